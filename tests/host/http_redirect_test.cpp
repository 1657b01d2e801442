// Redirects through the libcurl client, over real TLS on loopback (a test CA handed to the client,
// never the system's store). A signed call follows none; a feed request follows them, but never
// from HTTPS to plain HTTP. Every request the plain server sees is recorded, to show that no token,
// signature or session key ever reached it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/services/http/curl_http_client.h"
#include "host/support/test_tls.h"

namespace {

using host::http::client_options;
using host::http::curl_http_client;
using mxd::test::test_tls;

const std::string token = "authtoken0123456789abcdef01234567";
const std::string signature = "apisig0123456789abcdef0123456789";
const std::string session_key = "sessionkey0123456789abcdef012345";

// One server of the pair: /to-http/REST and /to-https/REST redirect (302 for a GET, 307 for a
// POST, query kept, as a hostile redirect would) to REST on that scheme's server, or to its /end
// when REST is empty; /end answers "reached".
class redirect_server {
public:
    explicit redirect_server(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
        auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
            const std::string& to = req.matches[1].str() == "https" ? https_base : http_base;
            const std::string rest = req.matches[2].str();
            std::string query = req.target.substr(std::min(req.target.find('?'), req.target.size()));
            res.status = req.method == "POST" ? 307 : 302;
            res.set_header("Location", to + "/" + (rest.empty() ? "end" : rest) + query);
        };
        server_->Get(R"(/to-(https?)/(.*))", redirect);
        server_->Post(R"(/to-(https?)/(.*))", redirect);
        auto end = [](const httplib::Request&, httplib::Response& res) {
            res.set_content("reached", "text/plain");
        };
        server_->Get("/end", end);
        server_->Post("/end", end);
        // Every request, before it is routed and answered: the client has its reply only after.
        server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex_);
            seen_.push_back(req.method + " " + req.target + " " + req.body);
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // One request per connection: the client's cached connections would otherwise keep
        // stop() waiting for the keep-alive time.
        server_->set_keep_alive_max_count(1);
        // Listening from here on: a connection made before the thread accepts waits in the backlog.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~redirect_server() {
        server_->stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::vector<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }
    std::string http_base, https_base;  // where the redirects point

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

struct outcome {
    io_result run = io_result::failed;
    std::string error;
    std::string body;
};

enum class call { session_get, post, feed_get };

outcome send(http_client& client, call kind, const std::string& start) {
    outcome o;
    auto request = service_ptr_t<http_request>::attach(
        client.create_request(kind == call::post ? "POST" : "GET"));
    std::string url = start;
    if (kind == call::session_get)
        url += "?method=auth.getMobileSession&username=alice&authToken=" + token +
               "&api_key=key&api_sig=" + signature;
    else if (kind == call::feed_get)
        url += "?method=user.gettoptracks&user=alice&api_key=key";
    if (auto post = request.query<http_request_post>()) {
        post->add_post_data("method", "track.love");
        post->add_post_data("api_sig", signature.c_str());
        post->add_post_data("sk", session_key.c_str());
    }
    abort_callback_dummy never;
    http_reply* raw = nullptr;
    string_sink_std error(o.error);
    o.run = request->run(url.c_str(), never, &raw, error);
    auto reply = service_ptr_t<http_reply>::attach(raw);
    char buffer[256];
    size_t got = 0;
    while (reply && reply->read(buffer, sizeof buffer, got, never) == io_result::ok && got)
        o.body.append(buffer, got);
    return o;
}

class HttpRedirect : public ::testing::Test {
protected:
    HttpRedirect()
        : plain_(std::make_unique<httplib::Server>()),
          tls_(std::make_unique<httplib::SSLServer>(certs_.server_certificate(),
                                                    certs_.server_key())) {
        for (redirect_server* s : {&plain_, &tls_}) {
            s->http_base = "http://127.0.0.1:" + std::to_string(plain_.port());
            s->https_base = "https://127.0.0.1:" + std::to_string(tls_.port());
        }
        options_.limits.ca_file = certs_.ca_file();
    }
    test_tls certs_;
    redirect_server plain_, tls_;
    client_options options_;
};

TEST_F(HttpRedirect, TheTestAuthorityIsNeededAndEnough) {
    auto trusting = service_new<curl_http_client>(options_);
    outcome o = send(*trusting, call::feed_get, tls_.https_base + "/end");
    EXPECT_EQ(o.run, io_result::ok) << o.error;
    EXPECT_EQ(o.body, "reached");

    client_options system_store = options_;
    system_store.limits.ca_file.clear();
    auto stranger = service_new<curl_http_client>(system_store);
    EXPECT_EQ(send(*stranger, call::feed_get, tls_.https_base + "/end").run, io_result::failed);
}

TEST_F(HttpRedirect, SignedCallsFollowNoneAndNothingGoesBackToPlainHttp) {
    struct hop {
        const char* name;
        std::string start;
        bool feed_reaches_end;
    };
    const std::vector<hop> hops = {
        {"https->http", tls_.https_base + "/to-http/", false},
        {"https->https", tls_.https_base + "/to-https/", true},
        {"http->http", plain_.http_base + "/to-http/", true},
        // The start was plain, but once on TLS the chain never goes back.
        {"http->https->http", plain_.http_base + "/to-https/to-http/", false},
    };
    auto client = service_new<curl_http_client>(options_);
    for (call kind : {call::session_get, call::post, call::feed_get}) {
        const char* kind_name = kind == call::session_get ? "session GET"
                                : kind == call::post      ? "POST"
                                                          : "feed GET";
        for (const hop& h : hops) {
            SCOPED_TRACE(std::string(kind_name) + ", " + h.name);
            plain_.forget();
            tls_.forget();
            outcome o = send(*client, kind, h.start);

            const bool reached = kind == call::feed_get && h.feed_reaches_end;
            EXPECT_EQ(o.run, reached ? io_result::ok : io_result::failed) << o.error;
            EXPECT_EQ(o.body, reached ? "reached" : "");
            if (!reached) {
                EXPECT_NE(o.error.find("redirect"), std::string::npos) << o.error;
            }
            size_t ends = 0;
            for (redirect_server* s : {&plain_, &tls_})
                for (const std::string& line : s->seen())
                    ends += line.find(" /end") != std::string::npos;
            EXPECT_EQ(ends, reached ? 1u : 0u);
            // From an HTTPS start, not one request reached the plain server.
            if (h.start.rfind("https:", 0) == 0) {
                EXPECT_TRUE(plain_.seen().empty()) << plain_.seen().front();
            } else {
                const auto seen = plain_.seen();
                ASSERT_FALSE(seen.empty());
                EXPECT_NE(seen.front().find(" /to-"), std::string::npos) << seen.front();
                EXPECT_EQ(seen.size(), reached ? 2u : 1u);
            }
        }
    }
}

}  // namespace
