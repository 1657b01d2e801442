// A test host whose fake HTTP answers feed requests, with a valid API key and a known endpoint
// base; the settings and the deployment environment are put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "deployment.h"
#include "lastfm/feed_requests.h"
#include "sdk/module/cfg_var.h"
#include "settings.h"
#include "support/test_host.h"

namespace mxd::test {

inline constexpr const char* feed_base = "http://ws.test";
inline constexpr const char* feed_key = "0123456789abcdef0123456789abcdef";

// Sets environment variables for one test and restores them afterwards.
class scoped_env {
public:
    void set(const char* name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name, value.c_str(), 1);
    }
    void restore() {
        for (auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        saved_.clear();
    }
    ~scoped_env() { restore(); }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The reply text "<lfm status="ok">" inner "</lfm>".
inline std::string lfm(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\">" + inner + "</lfm>";
}

// One track item in the nested form, with an optional play count.
inline std::string nested_track(const std::string& title, const std::string& artist,
                                const char* playcount = nullptr) {
    std::string t = "<track><name>" + title + "</name>";
    if (playcount) t += std::string("<playcount>") + playcount + "</playcount>";
    return t + "<artist><name>" + artist + "</name><mbid/></artist></track>";
}

class FeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = cfg_write_stream();
        env_.set("MIXDRIFT_ENDPOINT_BASE", feed_base);
        env_.set("MIXDRIFT_API_KEY", feed_key);
        deployment_reload();
    }
    void TearDown() override {
        cfg_read_stream(settings_);
        env_.restore();
        deployment_reload();
    }

    // Every request is answered with body (status 200).
    void answer_all(const std::string& body) {
        host_.http_handler = [body](const http_call&) { return http_answer{io_result::ok, body}; };
    }
    std::vector<std::string> urls() const {
        std::vector<std::string> out;
        for (const http_call& c : host_.http_calls()) out.push_back(c.url);
        return out;
    }

    test_host host_;
    scoped_env env_;

private:
    std::string settings_;
};

}  // namespace mxd::test
