// The "Last.fm" context-menu popup and its seven items: captions from the first selected track,
// the jobs they start and the lines of the track actions.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "menus/contextmenu_mxd.h"
#include "settings.h"
#include "unit/lastfm/feed_test_fixture.h"

namespace mxd::test {
namespace {

// Runs the menu items against the fake host of FeedTest, which records jobs, requests and console
// lines instead of doing real work.
class ContextMenu : public FeedTest {
protected:
    // The base fixture goes first because env_ and the host belong to it. The reload follows both
    // variables, so they are in place when the deployment values are read again. Requests get an
    // empty answer until a test installs another.
    void SetUp() override {
        FeedTest::SetUp();
        env_.set("MIXDRIFT_SIGNING_API_KEY", "a1f21ceeaab95adb242958711c60b9f0");
        env_.set("MIXDRIFT_SIGNING_SECRET", "0fabf4db4fc9e28984e52b5d08b5f9df");
        deployment_reload();
        answer_all("");
    }

    // Tags are a list of pairs, not a map, so one name can occur twice, as with two artists. The
    // counter gives each track its own path, which keeps tracks with equal tags apart.
    metadb_handle_ptr track(std::vector<std::pair<std::string, std::string>> tags) {
        track_spec desc;
        desc.path = "file:///music/" + std::to_string(++tracks_) + ".flac";
        desc.tags = std::move(tags);
        return host_.add_track(desc);
    }

    // Returns one entry per item in index order, so a test can compare the whole menu at once. The
    // raw pointers are borrowed from the selection, which has to outlive the call.
    std::vector<std::string> captions(const std::vector<metadb_handle_ptr>& selection) {
        std::vector<metadb_handle*> raw;
        for (auto& h : selection) raw.push_back(h.get());
        std::vector<std::string> out;
        for (uint32_t i = 0; i < items_.get_num_items(); ++i) {
            std::string caption = "not shown";
            string_sink_std sink(caption);
            uint32_t flags = 0;
            // Set again after a refusal, because the item may have written to the sink before it
            // returned false.
            if (!items_.context_get_display(i, raw.data(), raw.size(), sink, flags))
                caption = "not shown";
            out.push_back(caption);
        }
        return out;
    }

    // Passes the whole selection, so picking the first track is left to the item under test. An
    // empty selection arrives as a count of 0.
    void command(uint32_t index, const std::vector<metadb_handle_ptr>& selection) {
        std::vector<metadb_handle*> raw;
        for (auto& h : selection) raw.push_back(h.get());
        items_.context_command(index, raw.data(), raw.size(), guid_null);
    }

    service_static_t<contextmenu_item_simple_mxd> items_;
    int tracks_ = 0;
};

TEST_F(ContextMenu, PopupGroupAndItemTable) {
    service_static_t<contextmenu_group_mxd_lastfm> group;
    // Identifiers are compared as literal text, so a change fails here even if the group and its
    // items change together. The items' parent below must equal this value, which is what places
    // them in the popup.
    EXPECT_EQ(guid_format(group.get_guid()), "{A5DFFCAA-4904-4DF3-8FD5-62D79F0097D4}");
    EXPECT_EQ(guid_format(group.get_parent()), "{E6E7DC71-114B-4848-928C-2ADC3F86BEB4}");
    EXPECT_EQ(group.get_sort_priority(), 0.0);
    std::string caption;
    string_sink_std caption_sink(caption);
    group.get_display_string(caption_sink);
    EXPECT_EQ(caption, "Last.fm");

    struct item {
        const char* name;
        const char* guid;
        const char* description;
    };
    const item expected[] = {
        {"Last.fm Artist Top Tracks", "{F6551356-F794-472F-A374-B984C6B03205}",
         "Generates a playlist with the top tracks on Last.fm of the selected artist."},
        {"Last.fm Similar Artists Top Tracks", "{E922334D-A3C1-45F2-AE36-DB65CF23DE7E}",
         "Generates a playlist with the top tracks on Last.fm of artists similar to the selected "
         "artist."},
        {"Last.fm Similar Tracks", "{1AC77A99-C2B4-4579-A3C9-DB5C0E16DF77}",
         "Generates a playlist with tracks on Last.fm similar to the selected track."},
        {"Last.fm Love Track", "{C39006DD-54F0-41C0-B562-88B68A18747C}",
         "Love the selected track for Last.fm user."},
        {"Last.fm Unlove Track", "{8A210201-9AFF-4418-B32B-3B2C895B1A7A}",
         "Unlove the selected track for Last.fm user."},
        {"Last.fm Ban Track", "{DE700AD4-18EA-428B-97B2-7B8A35165710}",
         "Ban the selected track for Last.fm user."},
        {"Last.fm Unban Track", "{D872EF82-83D1-4A92-B754-B8C20C5923C1}",
         "Unban the selected track for Last.fm user."},
    };
    ASSERT_EQ(items_.get_num_items(), 7u);
    EXPECT_EQ(guid_format(items_.get_parent()), "{A5DFFCAA-4904-4DF3-8FD5-62D79F0097D4}");
    EXPECT_EQ(items_.get_sort_priority(), 0.0);
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(guid_format(items_.get_item_guid(i)), expected[i].guid);
        // The path starts as "x" so that a call that writes nothing cannot pass for one that
        // returns an empty path.
        std::string name, description, path = "x";
        string_sink_std name_sink(name), description_sink(description), path_sink(path);
        items_.get_item_name(i, name_sink);
        EXPECT_EQ(name, expected[i].name);
        EXPECT_TRUE(items_.get_item_description(i, description_sink));
        EXPECT_EQ(description, expected[i].description);
        items_.get_item_default_path(i, path_sink);
        EXPECT_EQ(path, "");
        EXPECT_EQ(items_.get_enabled_state(i), 2u);
    }
    // Index 7 is one past the last item and must give the null GUID and a refusal, not read beyond
    // the table.
    EXPECT_EQ(items_.get_item_guid(7), guid_null);
    std::string description = "untouched";
    string_sink_std sink(description);
    EXPECT_FALSE(items_.get_item_description(7, sink));
}

TEST_F(ContextMenu, CaptionsNameTheFirstSelectedTrack) {
    cfg_similar_tracks_recursion_limit = 2;
    // Two artist values: the captions must use only the first, and nothing from the second track.
    auto first = track({{"title", "Lithium"}, {"artist", "Nirvana"}, {"artist", "Second Artist"}});
    auto second = track({{"title", "Other"}, {"artist", "Someone Else"}});
    const std::vector<std::string> expected = {
        "Last.fm 'Nirvana' Top Tracks",
        "Last.fm 'Nirvana' Similar Artists Top Tracks",
        "Last.fm 'Lithium' By 'Nirvana' Level 2 Similar Tracks",
        "Last.fm Love 'Lithium' By 'Nirvana'",
        "Last.fm Unlove 'Lithium' By 'Nirvana'",
        "Last.fm Ban 'Lithium' By 'Nirvana'",
        "Last.fm Unban 'Lithium' By 'Nirvana'",
    };
    EXPECT_EQ(captions({first, second}), expected);

    // The level is read each time the caption is built.
    cfg_similar_tracks_recursion_limit = 3;
    EXPECT_EQ(captions({first})[2], "Last.fm 'Lithium' By 'Nirvana' Level 3 Similar Tracks");
}

TEST_F(ContextMenu, MissingTagsGivePlainNamesAndEmptySelectionShowsNothing) {
    // Without a title the two artist items still name the artist, and the five that need both tags
    // fall back to their plain names.
    auto no_title = track({{"artist", "Nirvana"}});
    EXPECT_EQ(captions({no_title}),
              (std::vector<std::string>{"Last.fm 'Nirvana' Top Tracks",
                                        "Last.fm 'Nirvana' Similar Artists Top Tracks",
                                        "Last.fm Similar Tracks", "Last.fm Love Track",
                                        "Last.fm Unlove Track", "Last.fm Ban Track",
                                        "Last.fm Unban Track"}));
    track_spec missing;
    missing.path = "file:///music/missing.flac";
    // This track has no tag information at all, so even the caption that needs only the artist
    // falls back.
    missing.info_missing = true;
    auto no_info = host_.add_track(missing);
    EXPECT_EQ(captions({no_info})[0], "Last.fm Artist Top Tracks");
    EXPECT_EQ(captions({}), std::vector<std::string>(7, "not shown"));

    // Nothing runs for an empty selection, nor for a playlist item without its tags.
    for (uint32_t i = 0; i < 7; ++i) command(i, {});
    // Item 2 needs the missing title and item 0 the missing artist. Both stay silent, unlike the
    // track actions below, which report the reason.
    command(2, {no_title});
    command(0, {no_info});
    EXPECT_TRUE(host_.jobs().empty());
    EXPECT_TRUE(host_.console_lines().empty());

    // A track action says why it cannot run.
    for (uint32_t i = 3; i < 7; ++i) command(i, {no_title});
    EXPECT_EQ(host_.console_lines(),
              (std::vector<std::string>{
                  "foo_mixdrift: failed to love track: title and/or artist not known",
                  "foo_mixdrift: failed to unlove track: title and/or artist not known",
                  "foo_mixdrift: failed to ban track: title and/or artist not known",
                  "foo_mixdrift: failed to unban track: title and/or artist not known"}));
    // The tags are checked before anything is sent, so a refused action leaves no request behind.
    EXPECT_TRUE(urls().empty());
}

TEST_F(ContextMenu, PlaylistItemsStartTheirJobWithTheFirstTrack) {
    auto first = track({{"title", "Lithium"}, {"artist", "Nirvana"}});
    auto second = track({{"title", "Other"}, {"artist", "Someone Else"}});
    // In the order of the item indexes. The closing "&" marks the end of the artist, so a longer
    // name beginning with "Nirvana" would not pass.
    const char* requests[] = {"?method=artist.getTopTracks&artist=Nirvana&",
                              "?method=artist.getSimilar&artist=Nirvana&",
                              "?method=track.getSimilar&track=Lithium&artist=Nirvana&"};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(requests[i]);
        // Earlier jobs have left their requests in the list, and a job may send several. The count
        // taken here makes u[before] the first request of this command.
        size_t before = urls().size();
        command(i, {first, second});
        // Fatal on purpose: back() below needs a job to exist, and exactly one more per command
        // shows that nothing starts twice.
        ASSERT_EQ(host_.jobs().size(), i + 1);
        EXPECT_EQ(host_.jobs().back().title, "Generating Playlist...");
        auto u = urls();
        ASSERT_GT(u.size(), before);
        EXPECT_NE(u[before].find(requests[i]), std::string::npos) << u[before];
    }
}

TEST_F(ContextMenu, TrackActionLinesCarryTitleAndArtistAsArguments) {
    cfg_lastfm_user = "alice";
    // The percent signs would be garbled or read missing arguments if a tag were ever used as a
    // format string.
    auto selected = track({{"title", "100% Pure %s"}, {"artist", "AC/DC"}});
    // A GET is the request for a session and gets a key; any other verb is the action itself and
    // gets an empty success reply.
    host_.http_handler = [](const http_call& c) {
        if (c.verb == "GET")
            return http_answer{io_result::ok, lfm("<session><key>k</key></session>")};
        return http_answer{io_result::ok, lfm("")};
    };
    for (uint32_t i = 3; i < 7; ++i) command(i, {selected});
    EXPECT_EQ(host_.console_lines(),
              (std::vector<std::string>{"foo_mixdrift: successfully loved '100% Pure %s' by 'AC/DC'",
                                        "foo_mixdrift: successfully unloved '100% Pure %s' by 'AC/DC'",
                                        "foo_mixdrift: successfully banned '100% Pure %s' by 'AC/DC'",
                                        "foo_mixdrift: successfully unbanned '100% Pure %s' by 'AC/DC'"}));
    auto calls = host_.http_calls();
    // Four actions with two calls each: a session is requested every time. Index 7 is therefore
    // the unban call, whose form starts with the method and then the unmodified title.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[7].form.at(0).second, "track.unban");
    EXPECT_EQ(calls[7].form.at(1).second, "100% Pure %s");

    host_.clear_console();
    // With empty replies the session request already fails. Each action then writes two lines, the
    // reason first and the track second.
    answer_all("");
    for (uint32_t i = 3; i < 7; ++i) command(i, {selected});
    EXPECT_EQ(host_.console_lines(),
              (std::vector<std::string>{
                  "foo_mixdrift: failed to love track: authentication failed: empty reply",
                  "foo_mixdrift: failed to love '100% Pure %s' by 'AC/DC'",
                  "foo_mixdrift: failed to unlove track: authentication failed: empty reply",
                  "foo_mixdrift: failed to unlove '100% Pure %s' by 'AC/DC'",
                  "foo_mixdrift: failed to ban track: authentication failed: empty reply",
                  "foo_mixdrift: failed to ban '100% Pure %s' by 'AC/DC'",
                  "foo_mixdrift: failed to unban track: authentication failed: empty reply",
                  "foo_mixdrift: failed to unban '100% Pure %s' by 'AC/DC'"}));
}

TEST_F(ContextMenu, CommandOffTheMainThreadDoesNothing) {
    auto selected = track({{"title", "Lithium"}, {"artist", "Nirvana"}});
    // The same tags start jobs and requests on the main thread in the tests above, so the thread
    // is the only reason for nothing to happen. Not even the track actions may write a line. The
    // join comes before the host's records are read.
    std::thread worker([&] {
        for (uint32_t i = 0; i < 7; ++i) command(i, {selected});
    });
    worker.join();
    EXPECT_TRUE(host_.jobs().empty());
    EXPECT_TRUE(host_.http_calls().empty());
    EXPECT_TRUE(host_.console_lines().empty());
}

}  // namespace
}  // namespace mxd::test
