#include "host/services/http/install.h"

#include "host/app/host_context.h"
#include "host/services/http/curl_http_client.h"

namespace host {

void install_http_client(host_context& ctx) {
    auto client = service_new<http::curl_http_client>();
    ctx.services.add(http_client::class_guid, static_cast<http_client*>(client.get()));
}

}  // namespace host
