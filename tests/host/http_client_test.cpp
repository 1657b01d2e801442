// The libcurl HTTP client against the real stand-in service on loopback (and, for what the
// stand-in cannot show, a small server or a bare socket inside the test).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "host/services/http/curl_http_client.h"
#include "host/services/http/transfer.h"
#include "support/standin.h"

namespace {

using namespace std::chrono_literals;
using host::http::client_options;
using host::http::curl_http_client;
using mxd::test::standin_files;
using mxd::test::standin_process;
using clock_type = std::chrono::steady_clock;

const std::string feed_key = "0123456789abcdef0123456789abcdef";

// What one request gave: run's outcome, then the body as read in 1024-byte chunks and the
// outcome of the read that ended it.
struct outcome {
    // The defaults also describe a request that could not be created: fetch then returns them
    // untouched, and the test sees a failed run.
    io_result run = io_result::failed;
    std::string error;
    uint32_t status = 0;
    std::string body;
    // Stays ok when run did not succeed, because no read takes place then. Look at run before
    // drawing anything from this value.
    io_result end = io_result::ok;
};

outcome fetch(http_client& client, const std::string& url, abort_callback& abort,
              const char* verb = "GET",
              const std::vector<std::pair<std::string, std::string>>& form = {}) {
    outcome o;
    auto request = service_ptr_t<http_request>::attach(client.create_request(verb));
    if (!request) return o;
    // The form is sent only if the request offers http_request_post. With a GET it is dropped
    // without a word.
    if (auto post = request.query<http_request_post>())
        for (const auto& [name, value] : form) post->add_post_data(name.c_str(), value.c_str());
    http_reply* raw = nullptr;
    string_sink_std error(o.error);
    o.run = request->run(url.c_str(), abort, &raw, error);
    // Wrapped before the result is looked at, so that a reply is released on the early return too.
    // A run that sets no reply leaves raw null and this pointer empty.
    auto reply = service_ptr_t<http_reply>::attach(raw);
    if (o.run != io_result::ok) return o;
    o.status = reply->get_status();
    char buffer[1024];
    for (;;) {
        size_t got = 0;
        o.end = reply->read(buffer, sizeof buffer, got, abort);
        // ok with zero bytes is the regular end of the body. Any other result also ends the loop
        // and stays in end, while the chunks appended so far are kept; bytes reported together
        // with a failing result are not appended.
        if (o.end != io_result::ok || got == 0) break;
        o.body.append(buffer, got);
    }
    return o;
}

outcome fetch(http_client& client, const std::string& url) {
    abort_callback_dummy never;
    return fetch(client, url, never);
}

// The stand-in, started once for all tests here; faults are cleared after each test.
class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = new standin_files();
        std::string tags;
        // Each line is 29 bytes plus the digits of i, 12690 bytes for all 400. That is more than
        // twelve of fetch's 1024-byte chunks, so a whole body proves that several reads were
        // joined correctly.
        for (int i = 0; i < 400; ++i) tags += "<tag><name>tag " + std::to_string(i) + "</name></tag>\n";
        top_tags_ = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">\n<toptags>\n" +
                    tags + "</toptags></lfm>\n";
        files_->add_fixture("tag.getTopTags", "index", top_tags_);
        standin_ = new standin_process({"--fixtures", files_->fixtures_dir()});
    }
    static void TearDownTestSuite() {
        // The process goes first, since it was started with a directory that files_ provides.
        delete standin_;
        delete files_;
    }
    void TearDown() override {
        standin_->clear_faults();
        // Several tests compare the log size with an exact number, so entries left by one test
        // would break the next.
        standin_->clear_log();
    }
    static std::string url(const std::string& path_and_query) {
        return standin_->base_url() + path_and_query;
    }
    // The method here is the one the fixture is registered for and the one the tests name in their
    // faults, so a fault set by a test meets this request.
    static std::string top_tags_url() { return url("/2.0/?method=tag.getTopTags&api_key=" + feed_key); }

    static standin_files* files_;
    static standin_process* standin_;
    static std::string top_tags_;
};

standin_files* HttpClientTest::files_ = nullptr;
standin_process* HttpClientTest::standin_ = nullptr;
std::string HttpClientTest::top_tags_;

// An HTTP error status is not a failed transfer: the 400 and 404 rows must also give ok for both
// run and end, with the server's error text as the body.
TEST_F(HttpClientTest, BodyComesWhateverTheStatus) {
    auto client = service_new<curl_http_client>();
    struct row {
        std::string url;
        uint32_t status;
        std::string body_part;
    };
    // Tag 399 is the last entry of the fixture, so finding it shows that reading went on to the
    // end.
    const row rows[] = {
        {top_tags_url(), 200, "<name>tag 399</name>"},
        {url("/2.0/?method=tag.getTopTags&api_key=nothex"), 400, "<error code=\"10\">"},
        {url("/nowhere"), 404, "404 Not Found"},
    };
    for (const row& r : rows) {
        outcome o = fetch(*client, r.url);
        ASSERT_EQ(o.run, io_result::ok) << r.url << ": " << o.error;
        EXPECT_EQ(o.status, r.status) << r.url;
        EXPECT_NE(o.body.find(r.body_part), std::string::npos) << r.url;
        EXPECT_EQ(o.end, io_result::ok);
    }
    // The rows look only for a part of the body. Comparing all of it would also show a chunk lost
    // or doubled between reads.
    EXPECT_EQ(fetch(*client, top_tags_url()).body, top_tags_);
}

TEST_F(HttpClientTest, ConnectionIsReusedAcrossRequests) {
    // A new thread starts without open connections.
    auto client = service_new<curl_http_client>();
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(fetch(*client, top_tags_url()).status, 200u);
    });
    worker.join();
    // Read after the join, when the worker is finished. The log size on the next line shows that
    // all three requests really were sent, so the single connection means reuse.
    EXPECT_EQ(client->connections_opened(), 1u);
    EXPECT_EQ(standin_->log().size(), 3u);
}

TEST_F(HttpClientTest, PostFormIsUrlEncoded) {
    auto client = service_new<curl_http_client>();
    abort_callback_dummy never;
    outcome o = fetch(*client, url("/2.0/"), never, "POST",
                      {{"method", "track.love"},
                       {"artist", "Simon & Garfunkel"},
                       {"track", "1+1=2"},
                       {"note", "Bj\xC3\xB6rk \xC3\xA9t\xC3\xA9 100%"},
                       {"empty", ""}});
    ASSERT_EQ(o.run, io_result::ok) << o.error;
    auto log = standin_->log();
    // An ASSERT, because log[0] below needs an entry to exist.
    ASSERT_EQ(log.size(), 1u);
    // A log entry holds the verb, the path and the form in the order the fields were added.
    // Characters with a meaning in a form are escaped inside values, so 1+1=2 becomes 1%2B1%3D2. A
    // space becomes %20, not a plus sign, and UTF-8 is escaped byte by byte: the two bytes C3 B6
    // give %C3%B6.
    EXPECT_EQ(log[0],
              "POST /2.0/ method=track.love&artist=Simon%20%26%20Garfunkel&track=1%2B1%3D2"
              "&note=Bj%C3%B6rk%20%C3%A9t%C3%A9%20100%25&empty=");
}

TEST_F(HttpClientTest, RedirectIsFollowedAndALoopFails) {
    auto client = service_new<curl_http_client>();
    ASSERT_TRUE(standin_->fault("kind=redirect&method=tag.getTopTags&count=1"));
    outcome o = fetch(*client, top_tags_url());
    ASSERT_EQ(o.run, io_result::ok) << o.error;
    EXPECT_EQ(o.status, 200u);
    EXPECT_EQ(o.body, top_tags_);
    // One entry for the request that was redirected and one for the request that followed the
    // redirect to the fixture.
    EXPECT_EQ(standin_->log().size(), 2u);

    ASSERT_TRUE(standin_->fault("kind=redirect-loop&method=tag.getTopTags&count=1"));
    // The first half left two entries. Without this the count at the end would be 8 instead of 6.
    standin_->clear_log();
    o = fetch(*client, top_tags_url());
    EXPECT_EQ(o.run, io_result::failed);
    EXPECT_NE(o.error.find("redirect"), std::string::npos) << o.error;
    // The request URL carried the key, so the message may speak of the redirect but must not quote
    // the query.
    EXPECT_EQ(o.error.find(feed_key), std::string::npos) << o.error;
    EXPECT_EQ(standin_->log().size(), 6u);  // the first request and five redirects
}

TEST_F(HttpClientTest, BrokenTransferGivesWhatArrivedThenFails) {
    auto client = service_new<curl_http_client>();
    ASSERT_TRUE(standin_->fault("kind=truncate&method=tag.getTopTags"));
    outcome o = fetch(*client, top_tags_url());
    ASSERT_EQ(o.run, io_result::ok) << o.error;
    // Part of the body had arrived before the cut, so run succeeds and the failure shows only in
    // the read that reaches the end of what came.
    EXPECT_EQ(o.end, io_result::failed);
    EXPECT_FALSE(o.body.empty());
    EXPECT_LT(o.body.size(), top_tags_.size());
    // What arrived must equal the beginning of the fixture byte for byte, not just be shorter.
    EXPECT_EQ(top_tags_.compare(0, o.body.size(), o.body), 0);

    ASSERT_TRUE(standin_->fault("kind=drop&method=tag.getTopTags"));
    o = fetch(*client, top_tags_url());
    // Unlike the truncated reply, a dropped one already fails in run, so fetch returns before it
    // reads.
    EXPECT_EQ(o.run, io_result::failed);
    EXPECT_FALSE(o.error.empty());
    // The next request finds a working connection again.
    EXPECT_EQ(fetch(*client, top_tags_url()).body, top_tags_);
}

TEST_F(HttpClientTest, ReplyAboveTheCapFails) {
    client_options small;
    // 1024 * 1024 is 1048576, the number the error message has to name.
    small.limits.max_body = 1024 * 1024;
    auto capped = service_new<curl_http_client>(small);
    ASSERT_TRUE(standin_->fault("kind=big&method=tag.getTopTags"));
    outcome o = fetch(*capped, top_tags_url());
    // Going over the cap fails run itself, so the caller gets no partial body as it does after a
    // cut transfer.
    EXPECT_EQ(o.run, io_result::failed);
    EXPECT_NE(o.error.find("larger than 1048576 bytes"), std::string::npos) << o.error;
    EXPECT_EQ(fetch(*capped, top_tags_url()).body, top_tags_);

    // 50 MB is within the default cap and arrives whole.
    auto client = service_new<curl_http_client>();
    ASSERT_TRUE(standin_->fault("kind=big&method=tag.getTopTags"));
    o = fetch(*client, top_tags_url());
    ASSERT_EQ(o.run, io_result::ok) << o.error;
    EXPECT_EQ(o.end, io_result::ok);
    EXPECT_GE(o.body.size(), 50u * 1024 * 1024);
}

// Each URL carries the key, and each must fail in run with a message that holds neither the key
// nor the parameter name api_key.
TEST_F(HttpClientTest, BadUrlsFailWithoutShowingTheQuery) {
    auto client = service_new<curl_http_client>();
    struct row {
        std::string url;
        const char* why;
    };
    const row rows[] = {
        {top_tags_url() + "\r\nX-Injected: 1", "control characters"},
        {"http://127.0.0.1:1/2.0/?method=user.getTopTracks&api_key=" + feed_key, ""},
        {"ftp://127.0.0.1/2.0/?api_key=" + feed_key, ""},
        {"not a url?api_key=" + feed_key, ""},
    };
    for (const row& r : rows) {
        outcome o = fetch(*client, r.url);
        EXPECT_EQ(o.run, io_result::failed) << r.url;
        EXPECT_FALSE(o.error.empty()) << r.url;
        EXPECT_NE(o.error.find(r.why), std::string::npos) << o.error;
        EXPECT_EQ(o.error.find(feed_key), std::string::npos) << o.error;
        EXPECT_EQ(o.error.find("api_key"), std::string::npos) << o.error;
    }
    EXPECT_TRUE(standin_->log().empty());
}

// Accepts connections (in the kernel's backlog) and never answers.
class silent_listener {
public:
    silent_listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero from the initialiser, which lets the kernel pick a free one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The || chain fixes the order and stops at the first failing call. getsockname comes
        // last, because it overwrites the address with the one really bound.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(a.sin_port);
    }
    ~silent_listener() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/2.0/"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(HttpClientTest, AbortEndsAStalledTransferPromptly) {
    silent_listener silent;
    ASSERT_TRUE(standin_->fault("kind=stall&method=tag.getTopTags&ms=20000"));
    struct row {
        const char* what;
        std::string url;
    };
    // One row aborts in the middle of a body, the other while waiting for the first byte. Both
    // expect run to return aborted, even where half the body is already there.
    const row rows[] = {{"stall after half the body", top_tags_url()},
                        {"server that sends nothing", silent.url()}};
    auto client = service_new<curl_http_client>();
    for (const row& r : rows) {
        abort_callback_impl abort;
        // Written by the aborter thread and read here only after the join, which makes the access
        // free of a race.
        clock_type::time_point signalled;
        std::thread aborter([&] {
            std::this_thread::sleep_for(300ms);
            signalled = clock_type::now();
            abort.abort();
        });
        outcome o = fetch(*client, r.url, abort);
        // Taken before the join, so that the end of the aborter thread does not count as latency.
        auto ended = clock_type::now();
        aborter.join();
        auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalled);
        std::printf("abort latency (%s): %lld ms\n", r.what, static_cast<long long>(latency.count()));
        EXPECT_EQ(o.run, io_result::aborted) << r.what << ": " << o.error;
        // The stall holds 20 s and the silent server forever: an abort that waited for the
        // transfer would take that long; a loaded machine still ends well inside this bound.
        EXPECT_LT(latency, 5000ms) << r.what;
    }
    // Already signalled: nothing is sent.
    abort_callback_impl abort;
    abort.abort();
    // Removes the entries of the stalled request, so that the log speaks only for the fetch that
    // follows.
    standin_->clear_log();
    EXPECT_EQ(fetch(*client, top_tags_url(), abort).run, io_result::aborted);
    EXPECT_TRUE(standin_->log().empty());
}

TEST_F(HttpClientTest, SilenceLongerThanTheStallTimeFails) {
    client_options impatient;
    impatient.limits.stall_time = 1s;
    auto client = service_new<curl_http_client>(impatient);
    silent_listener silent;
    auto start = clock_type::now();
    outcome o = fetch(*client, silent.url());
    auto took = clock_type::now() - start;
    EXPECT_EQ(o.run, io_result::failed);
    EXPECT_FALSE(o.error.empty());
    // 900 ms lies just under the stall time of 1 s, so an immediate failure would not pass as a
    // timeout.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 10s);
}

// A reply that trickles (the stand-in's drip: one byte each 100 ms) never stalls, but is far
// slower than the least speed over the stall time: it ends as a cut reply, with the reason.
TEST_F(HttpClientTest, AReplySlowerThanTheLeastSpeedIsCut) {
    host::http::transfer_limits limits;
    limits.stall_time = 1s;
    // The drip gives 10 bytes/s, a tenth of this. At that pace the fixture of over 12 KB would
    // need more than 20 minutes.
    limits.min_speed = 100;
    ASSERT_TRUE(standin_->fault("kind=drip&ms=100&method=tag.getTopTags"));
    host::http::transfer_request request;
    request.url = top_tags_url();
    abort_callback_dummy never;
    // Called without the client, so that result, body_complete and error can be checked side by
    // side: a cut reply has the result ok and an error text at once.
    auto r = host::http::perform_transfer(request, limits, never);
    // What came before the end is the caller's to read, marked as cut.
    EXPECT_EQ(r.result, io_result::ok) << r.error;
    EXPECT_FALSE(r.body_complete);
    EXPECT_LT(r.body.size(), top_tags_.size());
    // The text is built from both limits set above, min_speed and stall_time.
    EXPECT_EQ(r.error, "the reply came slower than 100 bytes/s for 1 s");
}

// Headers and a body without a length, which the stand-in does not show or send.
class header_echo_server {
public:
    header_echo_server() {
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Puts both headers and the raw form into one reply, one per line, so that a single
            // body comparison checks them all.
            res.set_content(req.get_header_value("User-Agent") + "\n" +
                                req.get_header_value("Content-Type") + "\n" + req.body,
                            "text/plain");
        });
        server_.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            // A chunked reply has no Content-Length, so the client cannot refuse it from the
            // headers and has to count what arrives.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::string chunk(64 * 1024, 'x');
                // 64 chunks of 64 KiB make 4 MiB, four times the cap the test sets. A failed write
                // means the client is gone, and returning false ends the reply.
                for (int i = 0; i < 64; ++i)
                    if (!sink.write(chunk.data(), chunk.size())) return false;
                sink.done();
                return true;
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The port is bound before the thread starts, so url() is valid from then on. The wait
        // below keeps the destructor's stop() from coming before the server runs.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~header_echo_server() {
        // stop() makes listen_after_bind return; without it the join would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpClient, UserAgentFormTypeAndCapOnABodyWithoutLength) {
    header_echo_server server;
    client_options small;
    small.limits.max_body = 1024 * 1024;
    auto client = service_new<curl_http_client>(small);
    abort_callback_dummy never;
    outcome o = fetch(*client, server.url("/echo"), never, "POST", {{"a b", "c&d"}});
    ASSERT_EQ(o.run, io_result::ok) << o.error;
    // The last line shows names escaped like values: a b with c&d becomes a%20b=c%26d.
    EXPECT_EQ(o.body, std::string("Mixdrift/") + MXD_VERSION +
                          "\napplication/x-www-form-urlencoded\na%20b=c%26d");
    o = fetch(*client, server.url("/endless"));
    EXPECT_EQ(o.run, io_result::failed);
    EXPECT_NE(o.error.find("larger than"), std::string::npos) << o.error;
}

// The verb is matched without regard to case, and PUT gives a null request instead of a failure in
// run. A GET request has no post interface, which is what fetch relies on to skip the form.
TEST(HttpClient, RequestsForGetAndPostOnly) {
    auto client = service_new<curl_http_client>();
    struct row {
        const char* verb;
        bool made;
        bool post_form;
    };
    const row rows[] = {{"GET", true, false}, {"post", true, true}, {"POST", true, true},
                        {"PUT", false, false}, {"", false, false}};
    for (const row& r : rows) {
        auto request = service_ptr_t<http_request>::attach(client->create_request(r.verb));
        EXPECT_EQ(request.is_valid(), r.made) << r.verb;
        EXPECT_EQ(request.query<http_request_post>().is_valid(), r.post_form) << r.verb;
    }
    EXPECT_EQ(client->create_request(nullptr), nullptr);
}

}  // namespace
