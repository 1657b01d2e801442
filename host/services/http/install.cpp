/*
 * Builds the libcurl client from the host's options and registers it under the http_client class
 * id.
 */
#include "host/services/http/install.h"

#include "host/app/host_context.h"
#include "host/services/http/curl_http_client.h"
#include "host/services/http/shared_bucket_file.h"

namespace host {

void install_http_client(host_context& ctx) {
    http::client_options options;
    options.limits.deadline = ctx.options.request_time;
    // A signed call gets half the time: 60 s becomes 30 s.
    options.limits.signed_deadline = ctx.options.request_time / 2;
    options.shared_bucket = http::default_bucket_file();
    auto client = service_new<http::curl_http_client>(options);
    ctx.services.add(http_client::class_guid, static_cast<http_client*>(client.get()));
}

}  // namespace host
