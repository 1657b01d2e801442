// The module's preferences page opened through its registered service inside the test host, and
// driven through the dialog model as a user would. Settings, derived lists and the deployment
// environment are put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "deployment.h"
#include "preferences/preferences_page_report.h"
#include "sdk/dialog/dialog_window.h"
#include "sdk/module/cfg_var.h"
#include "settings.h"
#include "support/test_host.h"

namespace mxd::test {

inline constexpr const char* prefs_api_key = "0123456789abcdef0123456789abcdef";

// Counts the page's on_state_changed calls.
class counting_callback final : public preferences_page_callback {
public:
    void on_state_changed() noexcept override { ++calls; }
    int calls = 0;
};

// Walks the linked list of registered factories and creates an instance from the first one with
// the page's class GUID. That comparison is all that makes the static_cast valid. The result is
// empty when no factory matches, so callers test it first.
inline service_ptr_t<preferences_page_v3> registered_page() {
    for (service_factory_base* f = service_factory_base::list_head(); f; f = f->get_next())
        if (f->get_class_guid() == preferences_page_v3::class_guid)
            return service_ptr_t<preferences_page_v3>::attach(
                static_cast<preferences_page_v3*>(f->instance_create()));
    return {};
}

// "<lfm status="ok"><toptags>" with one tag per name "</toptags></lfm>".
inline std::string top_tags_reply(const std::vector<std::string>& names) {
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"ok\"><toptags>";
    // Names go into the XML as they are, without escaping, so a name holding "&" or "<" would make
    // the reply malformed.
    for (const auto& n : names) body += "<tag><name>" + n + "</name><count>1</count></tag>";
    return body + "</toptags></lfm>";
}

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the test body can change a setting; TearDown reads this text back.
        settings_ = cfg_write_stream();
        set_env("MIXDRIFT_ENDPOINT_BASE", "http://ws.test");
        set_env("MIXDRIFT_API_KEY", prefs_api_key);
        // Must follow both set_env calls, so that the reload sees the new values.
        deployment_reload();
        answer_top_tags({"rock", "jazz"});
    }
    void TearDown() override {
        // The page goes first, while the test's settings and environment still stand; only then
        // are those put back, and the derived lists are rebuilt from the restored settings.
        report_.release();
        instance_.release();
        cfg_read_stream(settings_);
        rebuild_derived_lists();
        for (auto& [name, value] : saved_env_) {
            // An empty optional means the variable did not exist before, which differs from one
            // set to an empty text, so it is removed again.
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        deployment_reload();
    }

    void answer_top_tags(const std::vector<std::string>& names) {
        std::string body = top_tags_reply(names);
        // body is captured by value because the handler is called long after this function has
        // returned.
        host_.http_handler = [body](const http_call&) { return http_answer{io_result::ok, body}; };
    }

    // Opens the page with the current settings (closing any instance open before).
    void open() {
        report_.release();
        instance_.release();
        auto page = registered_page();
        // An ASSERT in a helper leaves only the helper. After a failure here the test body goes
        // on, with dialog_ not set for the new page.
        ASSERT_TRUE(page);
        std::string error;
        string_sink_std sink(error);
        instance_ = service_ptr_t<preferences_page_instance>::attach(
            page->instantiate(test_host::main_window(), &callback_, sink));
        ASSERT_TRUE(instance_) << error;
        report_ = instance_.query<preferences_page_instance_mxd_report>();
        ASSERT_TRUE(report_);
        // Not owned: the window belongs to the open instance, so the pointer must not be used once
        // instance_ is released. Each successful open() sets it anew.
        dialog_ = static_cast<dialog_window*>(instance_->get_wnd());
        ASSERT_NE(dialog_, nullptr);
    }

    size_t index_of(int id) const {
        size_t i = dialog_->find_control(id);
        // On a missing id the test is marked as failed but npos is still returned and handed to
        // the dialog call that follows.
        EXPECT_NE(i, dialog_window::npos) << "no control " << id;
        return i;
    }
    void type(int id, const std::string& text) {
        ASSERT_TRUE(dialog_->user_type(index_of(id), text.data(), text.size())) << id;
    }
    void click(int id) { ASSERT_TRUE(dialog_->user_click(index_of(id))) << id; }
    std::string text(int id) const {
        std::string out;
        string_sink_std sink(out);
        EXPECT_TRUE(dialog_->get_text(index_of(id), sink));
        return out;
    }
    bool checked(int id) const {
        bool c = false;
        EXPECT_TRUE(dialog_->get_check(index_of(id), c));
        return c;
    }
    uint32_t state() { return instance_->get_state(); }
    // Counts since the host was created, not since the last open() or apply(), so a second
    // download in one test gives 2.
    size_t top_tags_requests() const {
        size_t n = 0;
        for (const http_call& c : host_.http_calls())
            if (c.url.find("method=tag.getTopTags") != std::string::npos) ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the host and the callback outlive the page and
    // the report that use them.
    test_host host_;
    counting_callback callback_;
    service_ptr_t<preferences_page_instance> instance_;
    service_ptr_t<preferences_page_instance_mxd_report> report_;
    dialog_window* dialog_ = nullptr;

private:
    // Call it once per name in a test: a second call would save the test's own value as the one to
    // restore.
    void set_env(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv runs, since setenv may invalidate the pointer that
        // getenv returned.
        saved_env_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name, value, 1);
    }

    std::string settings_;
    std::map<std::string, std::optional<std::string>> saved_env_;
};

}  // namespace mxd::test
