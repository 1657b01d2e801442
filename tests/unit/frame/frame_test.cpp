/*
 * Tests the module's persistent settings and how it identifies itself to the host. The settings
 * live in process-wide variables, so order matters: the defaults are read first, and the test that
 * changes values ends by loading a stream it saved at its start. The identity tests construct
 * their own test_host, which installs itself as the module's host, before they touch any service.
 */
#include <gtest/gtest.h>

#include "identity.h"
#include "sdk/module/cfg_var.h"
#include "sdk/services/component.h"
#include "settings.h"
#include "support/test_host.h"

namespace mxd {
namespace {

TEST(Settings, DefaultsOnFirstRun) {
    EXPECT_EQ(cfg_lastfm_user.get(), "your_user_name");
    EXPECT_EQ(cfg_lastfm_password.get(), "");
    EXPECT_EQ(cfg_tracks_feed_limit.get(), 500u);
    EXPECT_EQ(cfg_social_feed_limit.get(), 10u);
    EXPECT_EQ(cfg_similar_tracks_feed_limit.get(), 20u);
    EXPECT_EQ(cfg_similar_tracks_recursion_limit.get(), 0u);
    EXPECT_EQ(cfg_track_preference.get(), 1u);
    EXPECT_FALSE(cfg_prefix_lfm.get());
    EXPECT_FALSE(cfg_tolerant_matching.get());
    std::string tags = cfg_custom_tags.get();
    EXPECT_EQ(tags.size(), 561u);
    std::vector<std::string> list;
    parse_bar_list(list, tags);
    EXPECT_EQ(list.size(), 73u);
    EXPECT_EQ(list.front(), "60s");
    EXPECT_EQ(list.back(), "xmas");
    size_t count = 0;
    // Walks the chain that links the settings together, so adding or removing one anywhere in the
    // module changes this count.
    for (cfg_var* v = cfg_var::list_head(); v; v = v->list_next()) ++count;
    EXPECT_EQ(count, 18u);
}

TEST(Settings, StreamRoundTripAndDamagedStream) {
    std::string saved = cfg_write_stream();
    cfg_lastfm_user = "alice";
    cfg_tracks_feed_limit = 1234;
    cfg_prefix_lfm = true;
    std::string stream = cfg_write_stream();
    // Moves away from the streamed values, so the checks below pass only if the read puts them
    // back.
    cfg_lastfm_user = "bob";
    cfg_tracks_feed_limit = 10;
    cfg_prefix_lfm = false;
    ASSERT_TRUE(cfg_read_stream(stream));
    EXPECT_EQ(cfg_lastfm_user.get(), "alice");
    EXPECT_EQ(cfg_tracks_feed_limit.get(), 1234u);
    EXPECT_TRUE(cfg_prefix_lfm.get());
    // A cut stream changes nothing.
    cfg_lastfm_user = "carol";
    // The stream holds "alice", so "carol" surviving shows that no value was applied before the
    // missing three bytes were noticed.
    EXPECT_FALSE(cfg_read_stream(std::string_view(stream).substr(0, stream.size() - 3)));
    EXPECT_EQ(cfg_lastfm_user.get(), "carol");
    ASSERT_TRUE(cfg_read_stream(saved));
    EXPECT_EQ(cfg_lastfm_user.get(), "your_user_name");
}

TEST(Settings, ParseBarList) {
    struct row {
        const char* text;
        std::vector<std::string> items;
    };
    // Empty pieces are dropped but spaces are kept: "|a||b |" gives just "a" and "b ".
    const row rows[] = {
        {"|a||b |", {"a", "b "}},
        {"", {}},
        {"|||", {}},
        {"one", {"one"}},
        {" x | y ", {" x ", " y "}},
        {"Björk|Sigur Rós", {"Björk", "Sigur Rós"}},
    };
    for (const auto& r : rows) {
        // The old entry must vanish: parsing replaces the list instead of appending to it.
        std::vector<std::string> list = {"stale"};
        parse_bar_list(list, r.text);
        EXPECT_EQ(list, r.items) << r.text;
    }
}

TEST(Identity, InstallationCheckOnFileName) {
    struct row {
        const char* path;
        bool ok;
    };
    // The file name starts after the last backslash, slash, colon or bar and must match whole,
    // including case. A trailing slash leaves no name.
    const row rows[] = {
        {"C:\\Program Files\\Player\\components\\foo_mixdrift.dll", true},
        {"/opt/player/foo_mixdrift.dll", true},
        {"foo_mixdrift.dll", true},
        {"C:foo_mixdrift.dll", true},
        {"archive|foo_mixdrift.dll", true},
        {"C:\\components\\Foo_Mixdrift.dll", false},
        {"C:\\components\\foo_mixdrift.dll.bak", false},
        {"/opt/foo_mixdrift.dll/", false},
    };
    for (const auto& r : rows) {
        test::test_host host(r.path);
        service_static_t<component_installation_validator_filename> check(expected_file_name);
        EXPECT_EQ(check.is_installed_correctly(), r.ok) << r.path;
    }
}

TEST(Identity, RegisteredServicesInDeclarationOrder) {
    test::test_host host;
    std::vector<GUID> classes;
    for (auto* f = service_factory_base::list_head(); f; f = f->get_next())
        classes.push_back(f->get_class_guid());
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(classes.size(), 3u);
    EXPECT_EQ(classes[0], componentversion::class_guid);
    EXPECT_EQ(classes[1], component_installation_validator::class_guid);
    auto* f = service_factory_base::list_head();
    // The cast relies on the first factory being the componentversion one, as checked above.
    auto ver = service_ptr_t<componentversion>::attach(static_cast<componentversion*>(f->instance_create()));
    std::string name, version;
    string_sink_std n(name), v(version);
    ver->get_component_name(n);
    ver->get_component_version(v);
    EXPECT_EQ(name, "Mixdrift");
    EXPECT_EQ(version, "2010-10-16");
}

}  // namespace
}  // namespace mxd
