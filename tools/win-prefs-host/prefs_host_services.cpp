/*
 * Supplies a module with an in-process host whose answers are fixed and whose use is recorded. The
 * constructor builds one services object and wires it up, and find_service then hands out its
 * members by GUID. An HTTP call goes from the client to a new request, which logs the URL and, for
 * the one method it knows, returns a reply read from memory; nothing reaches the network. Console
 * lines and URLs gather in two lists shared through back pointers, and the accessors return copies
 * of them.
 */
#include "prefs_host_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "md5_bcrypt.h"
#include "sdk/services/console.h"
#include "sdk/services/core_api.h"
#include "sdk/services/hasher_md5.h"
#include "sdk/services/http_client.h"

namespace mxd::win {

namespace {

// Builds the XML from canned_top_tags, so the reply and a check against that array cannot drift
// apart.
std::string top_tags_reply() {
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<toptags>\n";
    int count = 1000;
    for (const char* tag : canned_top_tags) {
        body += "<tag><name>" + std::string(tag) + "</name><count>" + std::to_string(count) +
                "</count><url>https://www.last.fm/tag/" + tag + "</url></tag>\n";
        // The counts fall with the array's order: 1000 for the first tag, then 900, down to 600
        // for the fifth.
        count -= 100;
    }
    return body + "</toptags>\n</lfm>\n";
}

class memory_reply : public http_reply {
    MXD_IMPLEMENTS(http_reply)
public:
    explicit memory_reply(std::string body) : body_(std::move(body)) {}
    io_result read(void* buffer, size_t size, size_t& got, abort_callback& abort) noexcept override {
        if (abort.is_aborting()) return io_result::aborted;
        // at_ never passes the body's size, so the subtraction cannot wrap. A 10-byte body read 4
        // bytes at a time gives 4, 4, 2 and then 0 with ok, which marks the end.
        got = std::min(size, body_.size() - at_);
        std::memcpy(buffer, body_.data() + at_, got);
        at_ += got;
        return io_result::ok;
    }
    uint32_t get_status() noexcept override { return 200; }

private:
    std::string body_;
    size_t at_ = 0;
};

}  // namespace

struct prefs_host_api::services {
    // One thread (the window's) uses the host; the logs need no lock.
    std::vector<std::string> urls;
    std::vector<std::string> lines;

    struct console_impl : console {
        MXD_IMPLEMENTS(console)
        services* s = nullptr;
        void print(const char* line) noexcept override {
            std::printf("console: %s\n", line);
            // The method is noexcept, so an exception leaving it would end the process. If memory
            // runs out, the line is missing from the log but has already been printed.
            try {
                s->lines.emplace_back(line);
            } catch (...) {
            }
        }
    };
    struct core_impl : core_api {
        MXD_IMPLEMENTS(core_api)
        HWND main = nullptr;
        // Set when the object is built, so the thread that constructs prefs_host_api counts as the
        // main thread.
        DWORD thread = GetCurrentThreadId();
        window_handle get_main_window() noexcept override { return main; }
        bool is_main_thread() noexcept override { return GetCurrentThreadId() == thread; }
    };
    struct md5_impl : hasher_md5 {
        MXD_IMPLEMENTS(hasher_md5)
        bool process(const void* data, size_t size, uint8_t digest[16]) noexcept override {
            return md5_bcrypt(data, size, digest);
        }
    };
    struct request_impl : http_request {
        MXD_IMPLEMENTS(http_request)
        services* s = nullptr;
        void add_header(const char*, const char*) noexcept override {}
        io_result run(const char* url, abort_callback& abort, http_reply** reply,
                      string_sink& error) noexcept override {
            try {
                // Logged before the abort and method tests, so requested_urls also shows requests
                // that were then refused.
                s->urls.emplace_back(url);
                if (abort.is_aborting()) return io_result::aborted;
                // The text may stand anywhere in the URL; host, key and other parameters are not
                // looked at.
                if (!std::strstr(url, "method=tag.getTopTags")) {
                    sink_set(error, "win-prefs-host answers tag.getTopTags only");
                    return io_result::failed;
                }
                *reply = service_new<memory_reply>(top_tags_reply()).detach();
                return io_result::ok;
            } catch (...) {
                sink_set(error, "out of memory");
                return io_result::failed;
            }
        }
    };
    struct http_impl : http_client {
        MXD_IMPLEMENTS(http_client)
        services* s = nullptr;
        http_request* create_request(const char* verb) noexcept override {
            if (std::strcmp(verb, "GET") != 0) return nullptr;  // the page only reads
            try {
                auto r = service_new<request_impl>();
                r->s = s;
                // Detach gives the caller the reference, so the request outlives this function.
                return r.detach();
            } catch (...) {
                return nullptr;
            }
        }
    };

    service_static_t<console_impl> console_svc;
    service_static_t<core_impl> core_svc;
    service_static_t<md5_impl> md5_svc;
    service_static_t<http_impl> http_svc;
};

prefs_host_api::prefs_host_api(HWND main_window) : services_(std::make_unique<services>()) {
    // The back pointers start as null and print and run go through them, so they must be set
    // before find_service can hand anything out.
    services_->console_svc.s = services_.get();
    services_->http_svc.s = services_.get();
    services_->core_svc.main = main_window;
}

// Defined here, where services is a complete type, as unique_ptr needs that to delete it.
prefs_host_api::~prefs_host_api() = default;

service_base* prefs_host_api::find_service(const GUID& g) noexcept {
    service_base* found = nullptr;
    if (g == console::class_guid) found = static_cast<console*>(&services_->console_svc);
    else if (g == core_api::class_guid) found = static_cast<core_api*>(&services_->core_svc);
    else if (g == hasher_md5::class_guid) found = static_cast<hasher_md5*>(&services_->md5_svc);
    else if (g == http_client::class_guid) found = static_cast<http_client*>(&services_->http_svc);
    // Adds the reference that the caller will own; an unknown GUID skips this and returns null.
    if (found) found->service_add_ref();
    return found;
}

std::vector<std::string> prefs_host_api::requested_urls() const { return services_->urls; }
std::vector<std::string> prefs_host_api::console_lines() const { return services_->lines; }

}  // namespace mxd::win
