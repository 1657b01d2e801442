/*
 * Checks how the preferences page carries values between the stored settings and its dialog boxes.
 * A test first puts values into the cfg_ variables, because open() is what loads them into the
 * boxes; it then types and clicks through the fixture and calls apply() or reset(). The outcome is
 * read from several sides: the settings, the box texts, the state flags, the page's report, the
 * console lines and the requests the host recorded. An apply() that goes through also downloads
 * the top tags, so the host's http handler has to be in place before it.
 */
#include <algorithm>

#include "preferences/preferences_dialog.h"
#include "preferences/preferences_page_mxd.h"
#include "allocation_limit.h"
#include "preferences_fixture.h"
#include "sdk/services/hasher_md5.h"

namespace mxd::test {
namespace {

// The state is compared as a whole, so the tests also require the resettable flag to stay set when
// nothing differs, and reject any further flag.
constexpr uint32_t unchanged = preferences_page_instance::state_resettable;
constexpr uint32_t changed =
    preferences_page_instance::state_resettable | preferences_page_instance::state_changed;

TEST_F(PreferencesTest, PageIdentity) {
    auto page = registered_page();
    ASSERT_TRUE(page);
    std::string name;
    string_sink_std sink(name);
    page->get_name(sink);
    EXPECT_EQ(name, "Mixdrift");
    // The GUIDs and the priority are fixed here as literals, so that a change to the page's
    // identity or place in the tree fails a test.
    EXPECT_EQ(mxd::guid_format(page->get_guid()), "{95335236-E531-401F-B23B-80E80F455B0B}");
    EXPECT_EQ(mxd::guid_format(page->get_parent_guid()), "{627C0767-0793-44F8-8087-BE4934311282}");
    EXPECT_EQ(page->get_sort_priority(), 0.0);
}

TEST_F(PreferencesTest, LoadShowsTheSettings) {
    // The name has a letter outside ASCII, so the box must return the UTF-8 text byte for byte.
    // The numbers below differ from each other, so a box wired to the wrong setting shows.
    cfg_lastfm_user = "Björk Fan";
    cfg_lastfm_password = "5eb65d433a752f20d1da4eb86c784c8a";
    cfg_lastfm_password_length = 7;
    cfg_tracks_feed_limit = 1234;
    cfg_social_feed_limit = 7;
    cfg_custom_users = "a|b";
    cfg_similar_artists_feed_limit = 11;
    cfg_similar_tracks_feed_limit = 12;
    cfg_similar_tracks_recursion_limit = 2;
    cfg_top_tags_feed_limit = 13;
    cfg_custom_tags = "x|y";
    cfg_path_preference = "file://Z:\\flac";
    cfg_prefix_lfm = true;
    cfg_track_preference = 4;
    open();
    EXPECT_EQ(text(idc_lastfm_user), "Björk Fan");
    // The stored digest is never shown: the box holds one 'f' for each unit of the stored length,
    // here 7.
    EXPECT_EQ(text(idc_lastfm_password), "fffffff");
    EXPECT_EQ(text(idc_tracks_feed_limit), "1234");
    EXPECT_EQ(text(idc_social_feed_limit), "7");
    EXPECT_EQ(text(idc_custom_users), "a|b");
    EXPECT_EQ(text(idc_similar_artists_feed_limit), "11");
    EXPECT_EQ(text(idc_similar_tracks_feed_limit), "12");
    EXPECT_EQ(text(idc_similar_tracks_recursion_limit), "2");
    EXPECT_EQ(text(idc_top_tags_feed_limit), "13");
    EXPECT_EQ(text(idc_custom_tags), "x|y");
    EXPECT_EQ(text(idc_path_preference), "file://Z:\\flac");
    EXPECT_FALSE(checked(idc_output_unmatched));
    EXPECT_TRUE(checked(idc_prefix_lfm));
    EXPECT_FALSE(checked(idc_partial_title_matches));
    // Relies on the six radio ids being consecutive and in the order of the stored values 1 to 6,
    // so the stored 4 checks the fourth, idc_prefer_shortest.
    for (int id = idc_prefer_highest_bitrate; id <= idc_prefer_oldest; ++id)
        EXPECT_EQ(checked(id), id == idc_prefer_shortest) << id;
    EXPECT_EQ(state(), unchanged);
    // Opening the page writes nothing and fetches nothing.
    EXPECT_EQ(top_tags_requests(), 0u);
    EXPECT_EQ(cfg_lastfm_password_length.get(), 7u);

    // A stored preference outside 1 to 6 checks no radio button, and that is no difference.
    cfg_track_preference = 9;
    open();
    for (int id = idc_prefer_highest_bitrate; id <= idc_prefer_oldest; ++id)
        EXPECT_FALSE(checked(id));
    EXPECT_EQ(state(), unchanged);
    cfg_lastfm_password_length = 0;
    open();
    // Length 0 gives a placeholder of no characters, so the box is empty.
    EXPECT_EQ(text(idc_lastfm_password), "");
}

TEST_F(PreferencesTest, StateFollowsEveryControlBackAndForth) {
    // These two set the starting texts that the rows below return to: 500 for the tracks limit and
    // "fff" for the password.
    cfg_tracks_feed_limit = 500;
    cfg_lastfm_password_length = 3;
    open();
    struct row {
        int id;
        std::string edit;
        std::string back;
    };
    // Numbers compare as numbers: "0500" is the stored 500.
    const row boxes[] = {
        {idc_lastfm_user, "someone", "your_user_name"},
        {idc_lastfm_password, "ffff", "fff"},
        {idc_lastfm_password, "ffg", "fff"},
        {idc_tracks_feed_limit, "501", "0500"},
        {idc_social_feed_limit, "abc", "10"},
        {idc_custom_users, "a", ""},
        {idc_similar_artists_feed_limit, "9", "10"},
        {idc_similar_tracks_feed_limit, "21", "20"},
        {idc_similar_tracks_recursion_limit, "1", "0"},
        {idc_top_tags_feed_limit, "4294967296", "20"},
        {idc_custom_tags, "rock", cfg_custom_tags.get()},
        {idc_path_preference, "file:///music", ""},
    };
    // Each row ends where it began, so the next starts from an unchanged page. The password is
    // tried with another length ("ffff") and with the same length but another letter ("ffg").
    // "abc" is no number and still counts as a change, and so does 4294967296, one more than 32
    // bits can hold.
    for (const row& r : boxes) {
        int before = callback_.calls;
        type(r.id, r.edit);
        EXPECT_EQ(state(), changed) << r.id << " " << r.edit;
        // Typing must report at least once; a click on a check box, below, must report exactly
        // once.
        EXPECT_GT(callback_.calls, before) << r.id;
        type(r.id, r.back);
        EXPECT_EQ(state(), unchanged) << r.id << " " << r.back;
    }
    for (int id : {idc_output_unmatched, idc_prefix_lfm, idc_partial_title_matches,
                   idc_tolerant_matching}) {
        int before = callback_.calls;
        click(id);
        EXPECT_EQ(state(), changed) << id;
        EXPECT_EQ(callback_.calls, before + 1) << id;
        click(id);
        EXPECT_EQ(state(), unchanged) << id;
    }
    // The stored preference is the default, 1, so the page starts with idc_prefer_highest_bitrate
    // checked. Going to another button and back must clear the one left each time and end with no
    // difference.
    click(idc_prefer_oldest);
    EXPECT_FALSE(checked(idc_prefer_highest_bitrate));
    EXPECT_EQ(state(), changed);
    click(idc_prefer_highest_bitrate);
    EXPECT_FALSE(checked(idc_prefer_oldest));
    EXPECT_EQ(state(), unchanged);
}

TEST_F(PreferencesTest, NumberBoxesAreClampedAndShowWhatWasStored) {
    struct row {
        int id;
        const char* entered;
        // A reference, so get() after apply() reads what the page has just stored and not a copy
        // made when the table was built.
        cfg_int_t<unsigned>& setting;
        unsigned stored;
        const char* label;
    };
    // The rows show the ranges: 10 to 10000 for tracks, 1 to 100 for the social limit, a lower
    // bound of 1 for similar artists and 10 for similar tracks, and an upper bound of 100 for top
    // tags. Text that is no number gives the lower bound. 4294967306 is 2^32 + 10: cut to 32 bits
    // it would be an acceptable 10, so the expected 10000 proves that nothing wrapped.
    const row rows[] = {
        {idc_tracks_feed_limit, "5", cfg_tracks_feed_limit, 10, "Tracks Feed Limit"},
        {idc_tracks_feed_limit, "10001", cfg_tracks_feed_limit, 10000, "Tracks Feed Limit"},
        {idc_tracks_feed_limit, "abc", cfg_tracks_feed_limit, 10, "Tracks Feed Limit"},
        {idc_tracks_feed_limit, "", cfg_tracks_feed_limit, 10, "Tracks Feed Limit"},
        // Beyond 32 bits: the largest value, clamped, never wrapped round to a small one.
        {idc_tracks_feed_limit, "4294967306", cfg_tracks_feed_limit, 10000, "Tracks Feed Limit"},
        {idc_tracks_feed_limit, "99999999999999999999999", cfg_tracks_feed_limit, 10000,
         "Tracks Feed Limit"},
        // Digits only: blanks around them make the text no number.
        {idc_tracks_feed_limit, " 42 ", cfg_tracks_feed_limit, 10, "Tracks Feed Limit"},
        {idc_social_feed_limit, "0", cfg_social_feed_limit, 1, "Friends, Neigbours Feed Limit"},
        {idc_social_feed_limit, "250", cfg_social_feed_limit, 100, "Friends, Neigbours Feed Limit"},
        {idc_similar_artists_feed_limit, "-3", cfg_similar_artists_feed_limit, 1,
         "Similar Artists Feed Limit"},
        {idc_similar_tracks_feed_limit, "9", cfg_similar_tracks_feed_limit, 10,
         "Similar Tracks Feed Limit"},
        {idc_top_tags_feed_limit, "101", cfg_top_tags_feed_limit, 100, "Top Tags Feed Limit"},
    };
    for (const row& r : rows) {
        // Settings carry over from row to row, but what was stored before lies within its range.
        // The only correction is therefore the one for the box typed into, and the count below can
        // be exactly 1.
        open();
        type(r.id, r.entered);
        instance_->apply();
        EXPECT_EQ(r.setting.get(), r.stored) << r.entered;
        // apply() writes the clamped number back into the box; without that the box would still
        // differ from the setting and the state would stay changed.
        EXPECT_EQ(text(r.id), std::to_string(r.stored)) << r.entered;
        EXPECT_EQ(state(), unchanged) << r.entered;
        ASSERT_EQ(report_->get_correction_count(), 1u) << r.entered;
        int id = 0;
        std::string label, entered;
        string_sink_std label_sink(label), entered_sink(entered);
        uint32_t stored = 0;
        // The report keeps the text exactly as typed next to the stored number: for " 42 " it
        // gives the blanks back together with 10.
        ASSERT_TRUE(report_->get_correction(0, id, label_sink, entered_sink, stored));
        EXPECT_EQ(id, r.id);
        EXPECT_EQ(label, r.label);
        EXPECT_EQ(entered, r.entered);
        EXPECT_EQ(stored, r.stored);
    }
    // A value inside its range is stored as typed and reported as nothing.
    open();
    type(idc_tracks_feed_limit, "777");
    instance_->apply();
    EXPECT_EQ(cfg_tracks_feed_limit.get(), 777u);
    // The report lists corrections only, not the values that were stored as typed.
    EXPECT_EQ(report_->get_correction_count(), 0u);
}

TEST_F(PreferencesTest, RecursionLimitKeepsTheDeepestLevelWithinTenThousandTracks) {
    struct row {
        const char* tracks_limit;
        const char* entered;
        unsigned stored;
    };
    // A level is allowed while limit^(level + 1) is at most 10000. With 20 tracks, level 2 gives
    // 20^3 = 8000 and level 3 gives 160000, so 9 becomes 2. 10 tracks reach exactly 10^4 at level
    // 3. 100 allows level 1 (10000) but 101 does not (10201), and 21 allows level 2 (9261) where
    // 22 does not (10648).
    const row rows[] = {
        {"20", "9", 2},   {"10", "9", 3},    {"200", "9", 0}, {"100", "9", 1}, {"101", "9", 0},
        {"20", "1", 1},   {"20", "0", 0},    {"5", "9", 3},  // the limit is clamped to 10 first
        {"10", "abc", 0}, {"10000", "4", 0}, {"21", "2", 2},  {"22", "2", 1},
    };
    for (const row& r : rows) {
        open();
        // Both boxes are typed before one apply(), so the level must be checked against the tracks
        // limit being stored now, after its own clamping, and not against the previous one.
        type(idc_similar_tracks_feed_limit, r.tracks_limit);
        type(idc_similar_tracks_recursion_limit, r.entered);
        instance_->apply();
        EXPECT_EQ(cfg_similar_tracks_recursion_limit.get(), r.stored)
            << r.tracks_limit << " " << r.entered;
        EXPECT_EQ(text(idc_similar_tracks_recursion_limit), std::to_string(r.stored));
    }
}

TEST_F(PreferencesTest, PasswordPlaceholderKeptReplacedOrCleared) {
    const std::string old_digest = "0123456789abcdef0123456789abcdef";
    struct row {
        const char* typed;  // nullptr: the box left as loaded
        const char* digest;
        unsigned length;
    };
    // In "pässwörd" two of the eight letters take two bytes each in UTF-8, hence the length 10. An
    // emptied box is a new password too: it gets a digest and the length 0.
    const row rows[] = {
        {nullptr, old_digest.c_str(), 7},
        {"fffffff", old_digest.c_str(), 7},  // typed as the placeholder: unchanged
        {"secret", "5eb65d433a752f20d1da4eb86c784c8a", 6},
        {"ffffffff", "3028879ab8d5c87dc023049fa5bb5c1a", 8},   // all 'f' but another length
        {"pässwörd", "12841e4ba5e37d2fbfc78458c6714ade", 10},  // byte length of the UTF-8 text
        {"", "d47674ac2c7e54972b55dccb0338e717", 0},
    };
    for (const row& r : rows) {
        // Every row starts from the same digest and length, since the row before may have replaced
        // both. They are set before open() because the placeholder is made from the length.
        cfg_lastfm_password = old_digest;
        cfg_lastfm_password_length = 7;
        open();
        if (r.typed) type(idc_lastfm_password, r.typed);
        instance_->apply();
        std::string what = r.typed ? r.typed : "(untouched)";
        EXPECT_EQ(cfg_lastfm_password.get(), r.digest) << what;
        EXPECT_EQ(cfg_lastfm_password_length.get(), r.length) << what;
        // After a replacement the box no longer holds the typed text but the placeholder of the
        // new length, and this is also why the state returns to unchanged.
        EXPECT_EQ(text(idc_lastfm_password), std::string(r.length, 'f')) << what;
        EXPECT_EQ(state(), unchanged) << what;
        // The expected outcome follows from the table: only the first two rows keep the old
        // digest.
        bool replaced = std::string(r.digest) != old_digest;
        EXPECT_EQ(report_->get_password_outcome(),
                  replaced ? preferences_page_instance_mxd_report::password_replaced
                           : preferences_page_instance_mxd_report::password_unchanged);
    }
    // An empty box is the placeholder of length 0.
    cfg_lastfm_password_length = 0;
    open();
    instance_->apply();
    // The digest expected here is the one the last row stored.
    EXPECT_EQ(cfg_lastfm_password.get(), "d47674ac2c7e54972b55dccb0338e717");
    // Looks through what was logged during the whole test: neither a typed password nor the start
    // of its digest may appear.
    for (const auto& line : host_.console_lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("5ebe2294"), std::string::npos) << line;
    }
}

// A stored length no one types (a damaged record) shows the placeholder of the bound: the page
// neither asks for gigabytes nor takes its own placeholder for a new password.
TEST_F(PreferencesTest, DamagedPasswordLengthShowsTheBoundAndKeepsTheDigest) {
    const std::string digest = "0123456789abcdef0123456789abcdef";
    // The bound itself, the first length above it, and the largest 32-bit value. All three show
    // 1024 characters.
    for (unsigned length : {1024u, 1025u, 4294967295u}) {
        cfg_lastfm_password = digest;
        cfg_lastfm_password_length = length;
        open();
        EXPECT_EQ(text(idc_lastfm_password), std::string(1024, 'f')) << length;
        EXPECT_EQ(state(), unchanged) << length;
        instance_->apply();
        EXPECT_EQ(cfg_lastfm_password.get(), digest) << length;
        // The stored length is not corrected to the bound: an Apply with an untouched placeholder
        // leaves both the digest and the length alone.
        EXPECT_EQ(cfg_lastfm_password_length.get(), length) << length;
        EXPECT_EQ(report_->get_password_outcome(),
                  preferences_page_instance_mxd_report::password_unchanged);
    }
    // The page of the last pass is still open, with 4294967295 stored. A really new password
    // replaces the digest and puts a true length in place of the damaged one.
    type(idc_lastfm_password, "secret");
    instance_->apply();
    EXPECT_EQ(cfg_lastfm_password.get(), "5eb65d433a752f20d1da4eb86c784c8a");
    EXPECT_EQ(cfg_lastfm_password_length.get(), 6u);
}

// Boxes that could not be filled hold nothing the user chose: Apply stores none of it, until a
// Reset has shown the defaults.
TEST_F(PreferencesTest, LoadOutOfMemoryStopsApply) {
    // 1 << 20 is 1048576 characters, and the limit below is half of that, 524288 bytes. Showing
    // this one text needs a larger block and fails, while the small blocks for creating the page
    // are still granted.
    const std::string tags(1 << 20, 't');
    cfg_custom_tags = tags;
    cfg_lastfm_user = "alice";
    cfg_tracks_feed_limit = 700;
    {
        // The limit covers open() alone. It ends with this scope, before apply(), so Apply is
        // refused because of the failed load and not because memory runs out again. The settings
        // are assigned before it, since copying the tags needs the large block too.
        test::allocation_limit limit(tags.size() / 2);
        open();
    }
    instance_->apply();
    EXPECT_EQ(cfg_custom_tags.get(), tags);
    // These short texts were not the ones too large to show, yet they are kept as well: one box
    // that failed stops the whole Apply, including the download.
    EXPECT_EQ(cfg_lastfm_user.get(), "alice");
    EXPECT_EQ(cfg_tracks_feed_limit.get(), 700u);
    EXPECT_FALSE(report_->has_applied());
    EXPECT_EQ(top_tags_requests(), 0u);
    auto lines = host_.console_lines();
    // The search is for a whole line equal to this text; the adjacent literals join into one
    // string.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "foo_mixdrift: the preferences were not applied: the page could not show "
                        "the stored settings"),
              lines.end());

    // Reset fills the boxes with defaults, which are short enough to show, and so lifts the block
    // on Apply. The user name ends as the default, not "alice".
    instance_->reset();
    instance_->apply();
    EXPECT_TRUE(report_->has_applied());
    EXPECT_EQ(cfg_lastfm_user.get(), "your_user_name");
}

TEST_F(PreferencesTest, WithoutAHasherThePasswordIsNotStored) {
    cfg_lastfm_password = "0123456789abcdef0123456789abcdef";
    cfg_lastfm_password_length = 7;
    // Removed before open(), so the page runs without the service from its start.
    host_.remove_service(hasher_md5::class_guid);
    open();
    type(idc_lastfm_password, "hunter2");
    type(idc_lastfm_user, "alice");
    instance_->apply();
    EXPECT_EQ(cfg_lastfm_password.get(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(cfg_lastfm_password_length.get(), 7u);
    EXPECT_EQ(report_->get_password_outcome(),
              preferences_page_instance_mxd_report::password_no_hasher);
    // The rest is applied, and the page still offers Apply for the password.
    EXPECT_EQ(cfg_lastfm_user.get(), "alice");
    // "hunter2" has 7 characters, as many as the stored placeholder, so it is the text and not the
    // length that still differs.
    EXPECT_EQ(state(), changed);
    auto lines = host_.console_lines();
    // Exactly one line may mention the missing hash, so a single Apply must not repeat the
    // message.
    ASSERT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("MD5") != std::string::npos; }),
        1);
    for (const auto& line : lines) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(PreferencesTest, ApplyStoresEveryBoxAndFetchesTopTagsWithTheNewLimit) {
    // Five tags are offered but the limit typed below is 3, fewer than the reply holds and other
    // than the default of 20, so the stored list shows which limit was used.
    answer_top_tags({"rock", "jazz", "drum and bass", "folk", "pop"});
    open();
    type(idc_lastfm_user, " alice ");
    type(idc_custom_users, "a||b");
    type(idc_custom_tags, "x|y|");
    type(idc_path_preference, "file:///srv/flac");
    type(idc_top_tags_feed_limit, "3");
    click(idc_output_unmatched);
    click(idc_partial_title_matches);
    click(idc_prefer_latest);
    int before = callback_.calls;
    instance_->apply();
    EXPECT_GT(callback_.calls, before);
    // The text is stored with its blanks; the page does not trim it.
    EXPECT_EQ(cfg_lastfm_user.get(), " alice ");
    EXPECT_EQ(cfg_custom_users.get(), "a||b");
    // The setting keeps the text as typed, while the list derived from it drops empty parts:
    // "a||b" gives two names, and so does "x|y|" with its closing separator.
    EXPECT_EQ(custom_users_list, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cfg_custom_tags.get(), "x|y|");
    EXPECT_EQ(custom_tags_list, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(cfg_path_preference.get(), "file:///srv/flac");
    EXPECT_TRUE(cfg_output_unmatched.get());
    EXPECT_FALSE(cfg_prefix_lfm.get());
    EXPECT_TRUE(cfg_partial_title_matches.get());
    // idc_prefer_latest is the fifth radio button, stored as 5.
    EXPECT_EQ(cfg_track_preference.get(), 5u);
    // The top-tags limit is stored before the download reads it.
    EXPECT_EQ(cfg_top_tags.get(), "rock|jazz|drum and bass");
    EXPECT_EQ(top_tags_list, (std::vector<std::string>{"rock", "jazz", "drum and bass"}));
    EXPECT_EQ(report_->get_top_tags_fetched(), 3u);
    EXPECT_EQ(top_tags_requests(), 1u);
    EXPECT_EQ(state(), unchanged);

    // Every Apply downloads again, even with nothing changed.
    instance_->apply();
    EXPECT_EQ(top_tags_requests(), 2u);
}

TEST_F(PreferencesTest, FailedTopTagsReplyEmptiesTheList) {
    cfg_top_tags = "old|tags";
    // Fills top_tags_list from the old text, so that finding it empty later means the failed reply
    // emptied it.
    rebuild_derived_lists();
    host_.http_handler = [](const http_call&) {
        // The transfer itself succeeds here; only the status inside the reply says failed, so the
        // page must look at the content as well as the result.
        return http_answer{io_result::ok,
                           "<lfm status=\"failed\"><error code=\"6\">No such tag</error></lfm>"};
    };
    open();
    instance_->apply();
    EXPECT_EQ(cfg_top_tags.get(), "");
    EXPECT_TRUE(top_tags_list.empty());
    EXPECT_EQ(report_->get_top_tags_fetched(), 0u);

    // No connection at all does the same.
    cfg_top_tags = "old|tags";
    host_.http_handler = [](const http_call&) {
        http_answer refused;
        refused.result = io_result::failed;
        return refused;
    };
    // The same page is applied a second time, now with a transfer that fails and no body to read.
    instance_->apply();
    EXPECT_EQ(cfg_top_tags.get(), "");
    EXPECT_TRUE(top_tags_list.empty());
}

TEST_F(PreferencesTest, ResetThenApplyGivesTheDefaultsButKeepsTheDigest) {
    const std::string digest = "5eb65d433a752f20d1da4eb86c784c8a";
    // The settings get values other than their defaults, so that a box or setting left out of
    // Reset would keep a value the checks below can tell apart.
    cfg_lastfm_user = "alice";
    cfg_lastfm_password = digest;
    cfg_lastfm_password_length = 6;
    cfg_tracks_feed_limit = 1000;
    cfg_social_feed_limit = 50;
    cfg_custom_users = "x|y";
    cfg_similar_artists_feed_limit = 20;
    cfg_similar_tracks_feed_limit = 30;
    cfg_similar_tracks_recursion_limit = 1;
    cfg_top_tags_feed_limit = 5;
    cfg_custom_tags = "mine";
    cfg_path_preference = "file:///x";
    cfg_output_unmatched = true;
    cfg_prefix_lfm = true;
    cfg_partial_title_matches = true;
    cfg_track_preference = 6;
    open();
    int before = callback_.calls;
    instance_->reset();
    EXPECT_GT(callback_.calls, before);
    // The stored length goes at once; everything else waits for Apply.
    EXPECT_EQ(cfg_lastfm_password_length.get(), 0u);
    EXPECT_EQ(cfg_lastfm_user.get(), "alice");
    EXPECT_EQ(text(idc_lastfm_user), "your_user_name");
    EXPECT_EQ(text(idc_lastfm_password), "");
    EXPECT_EQ(text(idc_custom_tags), defaults::custom_tags);
    EXPECT_TRUE(checked(idc_prefer_highest_bitrate));
    EXPECT_FALSE(checked(idc_prefer_oldest));
    // Nothing was typed: the state is changed because the default texts now differ from the
    // settings, which still hold the old values.
    EXPECT_EQ(state(), changed);

    instance_->apply();
    EXPECT_EQ(cfg_lastfm_user.get(), "your_user_name");
    EXPECT_EQ(cfg_lastfm_password.get(), digest);
    EXPECT_EQ(cfg_lastfm_password_length.get(), 0u);
    EXPECT_EQ(cfg_tracks_feed_limit.get(), 500u);
    EXPECT_EQ(cfg_social_feed_limit.get(), 10u);
    EXPECT_EQ(cfg_custom_users.get(), "");
    EXPECT_EQ(cfg_similar_artists_feed_limit.get(), 10u);
    EXPECT_EQ(cfg_similar_tracks_feed_limit.get(), 20u);
    EXPECT_EQ(cfg_similar_tracks_recursion_limit.get(), 0u);
    EXPECT_EQ(cfg_top_tags_feed_limit.get(), 20u);
    EXPECT_EQ(cfg_custom_tags.get(), defaults::custom_tags);
    EXPECT_EQ(custom_tags_list.size(), 73u);
    EXPECT_EQ(cfg_path_preference.get(), "");
    EXPECT_FALSE(cfg_output_unmatched.get());
    EXPECT_FALSE(cfg_prefix_lfm.get());
    EXPECT_FALSE(cfg_partial_title_matches.get());
    EXPECT_EQ(cfg_track_preference.get(), 1u);
    // These are the two tags of the fixture's standard reply, fetched by the single apply() of
    // this test.
    EXPECT_EQ(cfg_top_tags.get(), "rock|jazz");
    EXPECT_EQ(top_tags_requests(), 1u);
    // The defaults lie within the allowed ranges, so storing them corrects nothing.
    EXPECT_EQ(report_->get_correction_count(), 0u);
    EXPECT_EQ(state(), unchanged);
}

// The near-match check box is one more check box: loaded, compared, applied, reset and stored
// in the settings stream like the others.
TEST_F(PreferencesTest, NearMatchCheckBoxFollowsItsSetting) {
    cfg_tolerant_matching = true;
    open();
    EXPECT_TRUE(checked(idc_tolerant_matching));
    EXPECT_EQ(state(), unchanged);
    // The default is off, so Reset clears the box that was loaded as checked.
    instance_->reset();
    EXPECT_FALSE(checked(idc_tolerant_matching));
    EXPECT_TRUE(cfg_tolerant_matching.get());  // Reset waits for Apply
    EXPECT_EQ(state(), changed);
    instance_->apply();
    EXPECT_FALSE(cfg_tolerant_matching.get());
    // The page stays open after the first Apply, so this click is compared with the value just
    // stored, false, and not with the one loaded at open().
    click(idc_tolerant_matching);
    EXPECT_EQ(state(), changed);
    instance_->apply();
    EXPECT_TRUE(cfg_tolerant_matching.get());
    EXPECT_EQ(state(), unchanged);

    cfg_tolerant_matching = true;
    const std::string stream = cfg_write_stream();
    // The setting is turned off after the stream was written, so finding it on again proves that
    // the value came from the stream.
    cfg_tolerant_matching = false;
    ASSERT_TRUE(cfg_read_stream(stream));
    EXPECT_TRUE(cfg_tolerant_matching.get());
}

}  // namespace
}  // namespace mxd::test
