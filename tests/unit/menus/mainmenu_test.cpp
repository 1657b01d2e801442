// The Last.fm main-menu services as the host sees them: the whole tree against the tables,
// the list-driven and mixed sets as their lists change, and the jobs the commands start.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "menus/mainmenu_command_sets.h"
#include "menus/mainmenu_popups.h"
#include "sdk/services/mainmenu.h"
#include "sdk/services/threaded_process.h"
#include "settings.h"
#include "unit/lastfm/feed_test_fixture.h"

namespace mxd::test {
namespace {

// The fifteen Last.fm popups, in the order they are registered.
const GUID lastfm_popups[] = {
    guid_literal("{04BBBD41-2D63-4CE8-926F-9CEBBBFAC8AF}"),  // top tracks
    guid_literal("{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}"),  // loved
    guid_literal("{DB82F12A-27BB-48CE-B40A-58ABC5F905EF}"),  // recent
    guid_literal("{9298E62B-53A5-496D-BC5A-D43B816F21D9}"),  // user
    guid_literal("{5DC56F60-BB90-4732-9D91-26DBA85AB562}"),  // neighbours
    guid_literal("{5A40A26B-A9A8-4823-A621-44C45E0E96A5}"),  // friends
    guid_literal("{6D93C0A9-1FA9-4D1B-9D9F-1F17119281AF}"),  // custom user
    guid_literal("{65A9990B-C804-4F0E-86CB-D5EBFD692349}"),  // custom users
    guid_literal("{007AE230-7A3F-4E09-BB27-02A27BA895C4}"),  // top tags
    guid_literal("{8A5DF9C0-FB5D-4EA3-A522-2D3F51A5D221}"),  // custom tags
    guid_literal("{D6CA4A2A-1C87-430E-B23C-A5909094558C}"),  // the five periods
    guid_literal("{5F8100FD-79A0-4664-8309-41E18EDF0381}"),
    guid_literal("{1DBA5668-8CAF-49BC-8E0F-EA135E31E0C8}"),
    guid_literal("{94FF6A86-30FE-4DA2-9EE3-469DA1CEDE03}"),
    guid_literal("{CC828DE8-928F-4EED-B081-BFA73FAE5C1E}"),
};

// The module's registered main-menu services, as the host collects them.
struct registered_menus {
    // Plain groups and popups share this vector through their common base pointer, in list order.
    // Which entry is a popup is asked again later with a query, as print_children does.
    std::vector<mainmenu_group*> groups;  // popups included
    // Kept in list order, since print_children prints the sets under one parent in this order and
    // set_under returns the first match. Sets with parents outside the Last.fm popups are
    // collected too; lastfm_sets filters them out.
    std::vector<mainmenu_commands*> sets;

    // Walks the linked list of service factories once and creates an instance for each of the
    // three menu classes. The class GUID decides which static_cast is valid for what
    // instance_create returns, so each branch must pair a GUID with its own type; other services
    // in the list are skipped.
    registered_menus() {
        for (auto* f = service_factory_base::list_head(); f; f = f->get_next()) {
            const GUID& c = f->get_class_guid();
            if (c == mainmenu_group::class_guid)
                groups.push_back(static_cast<mainmenu_group*>(f->instance_create()));
            else if (c == mainmenu_group_popup::class_guid)
                groups.push_back(static_cast<mainmenu_group_popup*>(f->instance_create()));
            else if (c == mainmenu_commands::class_guid)
                sets.push_back(static_cast<mainmenu_commands*>(f->instance_create()));
        }
    }
    // The thirteen Last.fm sets (the XSPF set is not ours to test here).
    std::vector<mainmenu_commands*> lastfm_sets() const {
        // A set counts as Last.fm's when its parent is one of the fifteen popups. Two of these,
        // top tracks and custom user, hold only other popups, which is why fifteen popups lead to
        // thirteen sets.
        std::vector<mainmenu_commands*> out;
        for (auto* s : sets)
            if (std::find(std::begin(lastfm_popups), std::end(lastfm_popups), s->get_parent()) !=
                std::end(lastfm_popups))
                out.push_back(s);
        return out;
    }
    // Returns the first set whose parent matches, so it suits popups that hold a single set. It
    // gives null when there is none, and the callers assert on that before they use the pointer.
    mainmenu_commands* set_under(const GUID& parent) const {
        for (auto* s : sets)
            if (s->get_parent() == parent) return s;
        return nullptr;
    }
};

// Runs a getter against a sink on a fresh string and returns what was written. A getter that
// writes nothing yields an empty string here, so checks for "left untouched" use their own
// prefilled string instead of this helper.
std::string text(const std::function<void(string_sink&)>& get) {
    std::string s;
    string_sink_std sink(s);
    get(sink);
    return s;
}

// One line per popup (caption, GUID, priority) and per command (name, GUID, then its
// description), children indented under their parent, siblings by priority.
void print_children(const registered_menus& m, const GUID& parent, int depth, std::string& out) {
    // The tree is not stored anywhere: children are found by comparing each group's parent GUID
    // with the GUID being printed, so a group whose parent is not reached from the root is missing
    // from the output.
    std::vector<mainmenu_group*> children;
    for (auto* g : m.groups)
        if (g->get_parent() == parent) children.push_back(g);
    // The sort is stable so that groups of equal priority keep their registration order and the
    // printed text stays the same from run to run.
    std::stable_sort(children.begin(), children.end(), [](auto* a, auto* b) {
        return a->get_sort_priority() < b->get_sort_priority();
    });
    // Two spaces per level: depth 1 gives two spaces, depth 3 gives six.
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (auto* g : children) {
        // The vector holds base pointers, so the popup interface has to be queried for. A plain
        // group has no caption to show and is printed as "[group]".
        service_ptr_t<mainmenu_group> ptr(g);
        auto popup = ptr.query<mainmenu_group_popup>();
        std::string caption = popup ? text([&](string_sink& s) { popup->get_display_string(s); })
                                    : "[group]";
        out += indent + caption + " " + guid_format(g->get_guid()) + " " +
               std::to_string(g->get_sort_priority()) + "\n";
        // Recursing here puts a popup's whole subtree right below its own line, before the next
        // sibling. The recursion ends at groups that no other group names as parent, so the parent
        // links must not form a loop.
        print_children(m, g->get_guid(), depth + 1, out);
    }
    // Commands come after all child popups of the same parent. Sets are taken in list order, not
    // by priority, and their commands by index, so the text also fixes the position of each
    // command.
    for (auto* s : m.sets) {
        if (s->get_parent() != parent) continue;
        for (uint32_t i = 0; i < s->get_command_count(); ++i) {
            std::string description;
            string_sink_std sink(description);
            // A non-fatal check: a command without a description is reported, but the dump goes on
            // and the later comparison still shows the full tree.
            EXPECT_TRUE(s->get_description(i, sink));
            // The description goes on its own line, two spaces deeper than the name, which makes
            // it line up with the children of a popup at the same depth.
            out += indent + text([&](string_sink& t) { s->get_name(i, t); }) + " " +
                   guid_format(s->get_command(i)) + "\n" + indent + "  " + description + "\n";
        }
    }
}

// Fixture that pairs the collected services with control over the three list settings. GoogleTest
// builds a new fixture object for each test, so the services are collected anew each time, while
// the settings are globals that outlive a test.
class MainMenu : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        // The tests judge a job by its start and by the requests it sends, not by what comes back,
        // so an empty answer is enough for all of them.
        answer_all("");
    }
    void TearDown() override {
        FeedTest::TearDown();
        // The derived lists are separate state from the settings. Rebuilding after the base
        // teardown brings them in line with the settings as they stand then, so the lists of one
        // test do not leak into the next.
        rebuild_derived_lists();
    }
    // Each argument is one '|'-separated list: "bob|carol|dave" stands for three entries and ""
    // for none. The settings must be assigned before the rebuild, because the menu sets follow the
    // derived lists and would otherwise still show the previous entries.
    void set_lists(const char* users, const char* top_tags, const char* custom_tags) {
        cfg_custom_users = users;
        cfg_top_tags = top_tags;
        cfg_custom_tags = custom_tags;
        rebuild_derived_lists();
    }
    // This is the first request of the whole test, not of the latest job, so it fits tests that
    // start a single job. With no request it returns an empty string, which makes a following find
    // fail cleanly instead of reading past the end.
    std::string first_url() const {
        auto u = urls();
        return u.empty() ? std::string() : u.front();
    }

    // Built together with the fixture, before SetUp and before a test sets its lists. The same
    // instances are then used throughout, so the tests also show that the services pick up changes
    // made after their creation.
    registered_menus menus_;
};

TEST_F(MainMenu, TreeMatchesTheTables) {
    // The lists have three, two and one entries, so a set that read the wrong list would show a
    // different number of commands in the dump. The user name is not set here, which is why the
    // expected text has your_user_name.
    set_lists("bob|carol|dave", "rock|jazz", "60s");
    mainmenu_group* group = nullptr;
    for (auto* g : menus_.groups)
        if (g->get_guid() == guid_literal("{1E935325-B96A-4CB2-9644-1FEAEB329DD4}")) group = g;
    ASSERT_NE(group, nullptr);
    // print_children prints only what lies below a GUID, so the root's line is built here. It also
    // carries the root's own parent, which the lines for the popups leave out, and so pins where
    // the whole tree is attached.
    std::string out = "[group] " + guid_format(group->get_guid()) + " in " +
                      guid_format(group->get_parent()) + " " +
                      std::to_string(group->get_sort_priority()) + "\n";
    // Starting at depth 1 indents the first popups by two spaces below the root line.
    print_children(menus_, group->get_guid(), 1, out);
    // In list-driven commands the first eight hex digits of the GUID are the position in the list
    // counted from 1: bob is 00000001 and dave 00000003, with the remaining digits fixed per set.
    // Under loved and recent tracks this count starts after the four fixed commands, so bob has
    // 00000001 there too. The number at the end of a popup line is its priority. The literal must
    // end with a line break, because the last description line does.
    EXPECT_EQ(out, R"([group] {1E935325-B96A-4CB2-9644-1FEAEB329DD4} in {15D22753-9D30-4929-AA14-5124016F7E68} 0
  Last.fm Top Tracks {04BBBD41-2D63-4CE8-926F-9CEBBBFAC8AF} 0
    your_user_name {9298E62B-53A5-496D-BC5A-D43B816F21D9} 0
      Overall {BEF25348-2D8D-4FA2-B9E4-F66CAA82A55A}
        Generates a playlist with the top tracks of Last.fm user 'your_user_name'.
      Over Last Year {C663991C-F33D-45E1-A50B-674288F33102}
        Generates a playlist with the top tracks of Last.fm user 'your_user_name' over the last year.
      Over Last 6 Months {2EE037A2-4A07-4829-A8C4-524AE8F92333}
        Generates a playlist with the top tracks of Last.fm user 'your_user_name' over the last 6 months.
      Over Last 3 Months {6F3C5327-900D-4FB9-B1B3-8848B12E2730}
        Generates a playlist with the top tracks of Last.fm user 'your_user_name' over the last 3 months.
      Over Last Week {96F90695-A739-4FF0-A3CD-32D8896EF7EA}
        Generates a playlist with the top tracks of Last.fm user 'your_user_name' over the last week.
    your_user_name's Neighbours {5DC56F60-BB90-4732-9D91-26DBA85AB562} 1
      Overall {FC55E766-D884-43C6-B03C-14F4BA0AC3A6}
        Generates a playlist with the top tracks of the neighbours of Last.fm user 'your_user_name'.
      Over Last Year {9DA6C35A-4FD2-4FB9-8282-5F574627ED27}
        Generates a playlist with the top tracks of the neighbours of Last.fm user 'your_user_name' over the last year.
      Over Last 6 Months {C7FFA2AE-1D24-491C-8E17-DFA5D7EC32FF}
        Generates a playlist with the top tracks of the neighbours of Last.fm user 'your_user_name' over the last 6 months.
      Over Last 3 Months {DBB5E15F-6C6F-400E-95E7-59C4AACD2428}
        Generates a playlist with the top tracks of the neighbours of Last.fm user 'your_user_name' over the last 3 months.
      Over Last Week {F1FAA036-DC8E-46EB-960C-0849FF01E6CF}
        Generates a playlist with the top tracks of the neighbours of Last.fm user 'your_user_name' over the last week.
    your_user_name's Friends {5A40A26B-A9A8-4823-A621-44C45E0E96A5} 2
      Overall {3582D806-C27A-4E16-AF66-050A4408117A}
        Generates a playlist with the top tracks of the friends of Last.fm user 'your_user_name'.
      Over Last Year {B31D64DF-F8BC-4620-9616-4A7AA935D731}
        Generates a playlist with the top tracks of the friends of Last.fm user 'your_user_name' over the last year.
      Over Last 6 Months {EFDBF6F1-1EB8-4731-AD6E-96AB36B6EC28}
        Generates a playlist with the top tracks of the friends of Last.fm user 'your_user_name' over the last 6 months.
      Over Last 3 Months {8B3304AC-6FBB-40D1-9B2A-84812B0D685F}
        Generates a playlist with the top tracks of the friends of Last.fm user 'your_user_name' over the last 3 months.
      Over Last Week {0B6F061C-311D-4E0A-B205-DCC177EC4CDB}
        Generates a playlist with the top tracks of the friends of Last.fm user 'your_user_name' over the last week.
    Custom User {6D93C0A9-1FA9-4D1B-9D9F-1F17119281AF} 3
      Overall {D6CA4A2A-1C87-430E-B23C-A5909094558C} 0
        bob {00000001-21BB-4C5C-BF37-A2A50106ED3A}
          Generates a playlist with the top tracks of Last.fm user 'bob'.
        carol {00000002-21BB-4C5C-BF37-A2A50106ED3A}
          Generates a playlist with the top tracks of Last.fm user 'carol'.
        dave {00000003-21BB-4C5C-BF37-A2A50106ED3A}
          Generates a playlist with the top tracks of Last.fm user 'dave'.
      Over Last Year {5F8100FD-79A0-4664-8309-41E18EDF0381} 1
        bob {00000001-7D3B-4EDA-88DD-AD27D30B09A6}
          Generates a playlist with the top tracks of Last.fm user 'bob' over the last year.
        carol {00000002-7D3B-4EDA-88DD-AD27D30B09A6}
          Generates a playlist with the top tracks of Last.fm user 'carol' over the last year.
        dave {00000003-7D3B-4EDA-88DD-AD27D30B09A6}
          Generates a playlist with the top tracks of Last.fm user 'dave' over the last year.
      Over Last 6 Months {1DBA5668-8CAF-49BC-8E0F-EA135E31E0C8} 2
        bob {00000001-C836-4EF0-A008-35AD791A8232}
          Generates a playlist with the top tracks of Last.fm user 'bob' over the last 6 months.
        carol {00000002-C836-4EF0-A008-35AD791A8232}
          Generates a playlist with the top tracks of Last.fm user 'carol' over the last 6 months.
        dave {00000003-C836-4EF0-A008-35AD791A8232}
          Generates a playlist with the top tracks of Last.fm user 'dave' over the last 6 months.
      Over Last 3 Months {94FF6A86-30FE-4DA2-9EE3-469DA1CEDE03} 3
        bob {00000001-851D-48E6-8F72-C03AE18BF6FD}
          Generates a playlist with the top tracks of Last.fm user 'bob' over the last 3 months.
        carol {00000002-851D-48E6-8F72-C03AE18BF6FD}
          Generates a playlist with the top tracks of Last.fm user 'carol' over the last 3 months.
        dave {00000003-851D-48E6-8F72-C03AE18BF6FD}
          Generates a playlist with the top tracks of Last.fm user 'dave' over the last 3 months.
      Over Last Week {CC828DE8-928F-4EED-B081-BFA73FAE5C1E} 4
        bob {00000001-B739-46B7-8C11-5F139BA5A0FF}
          Generates a playlist with the top tracks of Last.fm user 'bob' over the last week.
        carol {00000002-B739-46B7-8C11-5F139BA5A0FF}
          Generates a playlist with the top tracks of Last.fm user 'carol' over the last week.
        dave {00000003-B739-46B7-8C11-5F139BA5A0FF}
          Generates a playlist with the top tracks of Last.fm user 'dave' over the last week.
    Custom Users {65A9990B-C804-4F0E-86CB-D5EBFD692349} 4
      Overall {F049DD3A-BD6F-4851-A32C-669A6177B018}
        Generates a playlist with the top tracks of the custom Last.fm users.
      Over Last Year {A30204F7-D211-47C1-9F7F-C2EE85DE09EE}
        Generates a playlist with the top tracks of the custom Last.fm users over the last year.
      Over Last 6 Months {164A0303-7438-414D-B0FC-06D73C74A866}
        Generates a playlist with the top tracks of the custom Last.fm users over the last 6 months.
      Over Last 3 Months {FD16323B-9EC0-4513-9CBD-7A8A7845FCA1}
        Generates a playlist with the top tracks of the custom Last.fm users over the last 3 months.
      Over Last Week {E42F5E31-51D0-4D89-9AB5-C3838DFDFCEF}
        Generates a playlist with the top tracks of the custom Last.fm users over the last week.
    Top Tags {007AE230-7A3F-4E09-BB27-02A27BA895C4} 5
      rock {00000001-59ED-47A2-AAF1-C952DD485796}
        Generates a playlist with the top tracks on Last.fm with tag 'rock'.
      jazz {00000002-59ED-47A2-AAF1-C952DD485796}
        Generates a playlist with the top tracks on Last.fm with tag 'jazz'.
    Custom Tags {8A5DF9C0-FB5D-4EA3-A522-2D3F51A5D221} 6
      60s {00000001-49D7-4179-9DDA-A066097C0EB3}
        Generates a playlist with the top tracks on Last.fm with tag '60s'.
  Last.fm Loved Tracks {9A2381DA-5C66-49FA-89BF-DE35D6B796C0} 1
    your_user_name {F4ACA101-7C3D-4810-B8D3-490124B6F4F4}
      Generates a playlist with the loved tracks of Last.fm user 'your_user_name'.
    your_user_name's Neighbours {4B9585A7-9DE3-4B7F-87C3-8671558E04C4}
      Generates a playlist with the loved tracks of the neighbours of Last.fm user 'your_user_name'.
    your_user_name's Friends {32883C78-E23E-4384-9C40-C9D0DD2E475F}
      Generates a playlist with the loved tracks of the friends of Last.fm user 'your_user_name'.
    Custom Users {EFAEDB65-AAC4-4F23-A9A1-D3C7D89420E7}
      Generates a playlist with the loved tracks of the custom Last.fm users.
    bob {00000001-D518-474C-AC07-5362BB212414}
      Generates a playlist with the loved tracks of Last.fm user 'bob'.
    carol {00000002-D518-474C-AC07-5362BB212414}
      Generates a playlist with the loved tracks of Last.fm user 'carol'.
    dave {00000003-D518-474C-AC07-5362BB212414}
      Generates a playlist with the loved tracks of Last.fm user 'dave'.
  Last.fm Recent Tracks {DB82F12A-27BB-48CE-B40A-58ABC5F905EF} 2
    your_user_name {B48F4B6C-4885-407B-9806-C6AA8E2C8086}
      Generates a playlist with the recent tracks of Last.fm user 'your_user_name'.
    your_user_name's Neighbours {14801737-ADE5-47E3-A091-5214CE6FDF2D}
      Generates a playlist with the recent tracks of the neighbours of Last.fm user 'your_user_name'.
    your_user_name's Friends {3CF8239B-3734-4D2A-9F57-72F0A8424916}
      Generates a playlist with the recent tracks of the friends of Last.fm user 'your_user_name'.
    Custom Users {4103B644-CC68-4740-BD71-986E1C38E6B3}
      Generates a playlist with the recent tracks of the custom Last.fm users.
    bob {00000001-46B3-4A99-9B3F-2564BDD52190}
      Generates a playlist with the recent tracks of Last.fm user 'bob'.
    carol {00000002-46B3-4A99-9B3F-2564BDD52190}
      Generates a playlist with the recent tracks of Last.fm user 'carol'.
    dave {00000003-46B3-4A99-9B3F-2564BDD52190}
      Generates a playlist with the recent tracks of Last.fm user 'dave'.
)");
}

TEST_F(MainMenu, RegisteredInTheDeclaredOrder) {
    // In the order the host receives them: group, popups 0-9, sets under 3-5, popups 10-14, sets under 10-14, then
    // sets under 7, 8, 9, 1, 2.
    std::vector<std::string> expected = {"group"};
    // The numbers in these loops are indexes into lastfm_popups, so the order of that array
    // matters to this test. Together with "group" the loops build 29 entries: 1 group, 15 popups
    // and 13 sets.
    for (int i = 0; i < 10; ++i) expected.push_back("popup " + guid_format(lastfm_popups[i]));
    for (int i : {3, 4, 5}) expected.push_back("set in " + guid_format(lastfm_popups[i]));
    for (int i = 10; i < 15; ++i) expected.push_back("popup " + guid_format(lastfm_popups[i]));
    for (int i = 10; i < 15; ++i) expected.push_back("set in " + guid_format(lastfm_popups[i]));
    for (int i : {7, 8, 9, 1, 2}) expected.push_back("set in " + guid_format(lastfm_popups[i]));

    // Filters out services of other features, which may stand between ours in the list. Groups and
    // popups are tested by their own GUID, sets by their parent. The root group counts as well, so
    // a set placed directly under it would appear in the result and break the comparison.
    auto ours = [&](const GUID& g) {
        return g == guid_literal("{1E935325-B96A-4CB2-9644-1FEAEB329DD4}") ||
               std::find(std::begin(lastfm_popups), std::end(lastfm_popups), g) != std::end(lastfm_popups);
    };
    std::vector<std::string> seen;
    // The factory list is walked again instead of using menus_, because that keeps groups and sets
    // in separate vectors and so loses the order between the two kinds.
    for (auto* f = service_factory_base::list_head(); f; f = f->get_next()) {
        const GUID& c = f->get_class_guid();
        if (c == mainmenu_group::class_guid) {
            auto* g = static_cast<mainmenu_group*>(f->instance_create());
            if (ours(g->get_guid())) seen.push_back("group");
        } else if (c == mainmenu_group_popup::class_guid) {
            auto* g = static_cast<mainmenu_group_popup*>(f->instance_create());
            if (ours(g->get_guid())) seen.push_back("popup " + guid_format(g->get_guid()));
        } else if (c == mainmenu_commands::class_guid) {
            auto* s = static_cast<mainmenu_commands*>(f->instance_create());
            if (ours(s->get_parent())) seen.push_back("set in " + guid_format(s->get_parent()));
        }
    }
    // Comparing the whole vectors catches a missing, doubled or extra entry as well as a wrong
    // order.
    EXPECT_EQ(seen, expected);
}

TEST_F(MainMenu, EverySetKeepsPositionOrderAndShowsEveryCommand) {
    // No list is empty, so each of the sets has at least one command and the inner loop checks
    // something for all of them.
    set_lists("bob|carol", "rock", "60s|70s");
    // Fatal on purpose: with fewer sets the loop below would pass while checking less than it
    // claims.
    ASSERT_EQ(menus_.lastfm_sets().size(), 13u);
    for (auto* s : menus_.lastfm_sets()) {
        // All the sets report the same value, so priority puts none of them before another.
        EXPECT_EQ(s->get_sort_priority(), 0x80000000u);
        for (uint32_t i = 0; i < s->get_command_count(); ++i) {
            // The text and the flags start with values that the call must replace. If get_display
            // returned true without writing them, "untouched" and 99 would make the checks below
            // fail.
            std::string shown = "untouched";
            string_sink_std sink(shown);
            uint32_t flags = 99;
            EXPECT_TRUE(s->get_display(i, sink, flags));
            EXPECT_EQ(flags, 0u);
            EXPECT_EQ(shown, text([&](string_sink& t) { s->get_name(i, t); }));
        }
    }
}

// The seven sets with one command per list item, each with 0, 1 and 3 items.
TEST_F(MainMenu, ListDrivenSetsFollowTheirList) {
    // One row per set: where it hangs, the fixed part of its command GUIDs, the setting it
    // follows, and the text around the item in its descriptions.
    struct list_set {
        const char* popup;
        const char* tail;  // "-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
        // A pointer to the setting lets the loop change just the list that belongs to the row.
        cfg_string* setting;
        const char* description_start;
        const char* description_end;
    };
    const char* user_start = "Generates a playlist with the top tracks of Last.fm user '";
    const char* tag_start = "Generates a playlist with the top tracks on Last.fm with tag '";
    const list_set sets[] = {
        {"{D6CA4A2A-1C87-430E-B23C-A5909094558C}", "-21BB-4C5C-BF37-A2A50106ED3A}",
         &cfg_custom_users, user_start, "'."},
        {"{5F8100FD-79A0-4664-8309-41E18EDF0381}", "-7D3B-4EDA-88DD-AD27D30B09A6}",
         &cfg_custom_users, user_start, "' over the last year."},
        {"{1DBA5668-8CAF-49BC-8E0F-EA135E31E0C8}", "-C836-4EF0-A008-35AD791A8232}",
         &cfg_custom_users, user_start, "' over the last 6 months."},
        {"{94FF6A86-30FE-4DA2-9EE3-469DA1CEDE03}", "-851D-48E6-8F72-C03AE18BF6FD}",
         &cfg_custom_users, user_start, "' over the last 3 months."},
        {"{CC828DE8-928F-4EED-B081-BFA73FAE5C1E}", "-B739-46B7-8C11-5F139BA5A0FF}",
         &cfg_custom_users, user_start, "' over the last week."},
        {"{007AE230-7A3F-4E09-BB27-02A27BA895C4}", "-59ED-47A2-AAF1-C952DD485796}", &cfg_top_tags,
         tag_start, "'."},
        {"{8A5DF9C0-FB5D-4EA3-A522-2D3F51A5D221}", "-49D7-4179-9DDA-A066097C0EB3}",
         &cfg_custom_tags, tag_start, "'."},
    };
    // Besides a plain word, the items hold a space, a non-ASCII letter and an apostrophe. They
    // must come back unchanged, even inside the quotes of the description, where the third one
    // reads 'Björk's'.
    const std::vector<std::string> items = {"first", "sec ond", "Björk's"};
    for (const list_set& ls : sets) {
        // Looked up once per row, so the same object has to go from 0 to 1 to 3 commands as its
        // list changes.
        mainmenu_commands* s = menus_.set_under(*guid_parse(ls.popup));
        ASSERT_NE(s, nullptr) << ls.popup;
        for (size_t n : {0u, 1u, 3u}) {
            SCOPED_TRACE(std::string(ls.popup) + " with " + std::to_string(n) + " items");
            // All three lists are emptied before one is filled, so a set that followed another
            // row's setting would report 0 commands instead of n.
            set_lists("", "", "");
            std::string joined;
            // The separator goes before each item except the first: three items give "first|sec
            // ond|Björk's", and none gives an empty string.
            for (size_t i = 0; i < n; ++i) joined += (i ? "|" : "") + items[i];
            *ls.setting = joined;
            // The setting was assigned directly and not through set_lists, so the derived lists
            // have to be rebuilt here before the set is asked.
            rebuild_derived_lists();

            // Fatal, because the loop below reads items by index and would only add misleading
            // failures if the count were wrong.
            ASSERT_EQ(s->get_command_count(), n);
            for (uint32_t i = 0; i < n; ++i) {
                char data1[16];
                // Builds the first GUID group with its opening brace: i = 0 gives "{00000001", and
                // adding the tail of the first row gives "{00000001-21BB-4C5C-BF37-A2A50106ED3A}".
                // That is nine characters and the terminator, so 16 bytes are enough.
                std::snprintf(data1, sizeof data1, "{%08X", i + 1);
                EXPECT_EQ(guid_format(s->get_command(i)), data1 + std::string(ls.tail));
                EXPECT_EQ(text([&](string_sink& t) { s->get_name(i, t); }), items[i]);
                std::string description;
                string_sink_std sink(description);
                EXPECT_TRUE(s->get_description(i, sink));
                EXPECT_EQ(description, ls.description_start + items[i] + ls.description_end);
            }
            // Past the end: null GUID, untouched name, no description, and execute does nothing.
            EXPECT_EQ(s->get_command(static_cast<uint32_t>(n)), guid_null);
            // The prefilled text tells "wrote nothing" apart from "wrote an empty string".
            std::string name = "untouched";
            string_sink_std name_sink(name);
            s->get_name(static_cast<uint32_t>(n), name_sink);
            EXPECT_EQ(name, "untouched");
            std::string description = "untouched";
            string_sink_std description_sink(description);
            EXPECT_FALSE(s->get_description(static_cast<uint32_t>(n), description_sink));
            EXPECT_EQ(description, "untouched");
            // Index n is the first one past the end, where an off-by-one would show; with an empty
            // list this is index 0. The second call tries an index far outside.
            s->execute(static_cast<uint32_t>(n), nullptr);
            s->execute(1000, nullptr);
            EXPECT_TRUE(host_.jobs().empty());
        }
    }
}

TEST_F(MainMenu, MixedSetsPutCustomUsersAfterTheFourFixedCommands) {
    mainmenu_commands* loved = menus_.set_under(*guid_parse("{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}"));
    mainmenu_commands* recent = menus_.set_under(*guid_parse("{DB82F12A-27BB-48CE-B40A-58ABC5F905EF}"));
    ASSERT_TRUE(loved && recent);
    // Without custom users the four fixed commands at indexes 0 to 3 remain, and index 4 is
    // already past the end.
    set_lists("", "", "");
    EXPECT_EQ(loved->get_command_count(), 4u);
    EXPECT_EQ(recent->get_command_count(), 4u);
    EXPECT_EQ(loved->get_command(4), guid_null);

    set_lists("bob|carol|dave", "", "");
    ASSERT_EQ(loved->get_command_count(), 7u);
    // A custom user's place in the list is the index minus 4: index 5 is the second user, carol,
    // whose GUID starts with 00000002 since that number counts from 1. Index 6 is likewise dave
    // with 00000003.
    EXPECT_EQ(guid_format(loved->get_command(5)), "{00000002-D518-474C-AC07-5362BB212414}");
    EXPECT_EQ(guid_format(recent->get_command(6)), "{00000003-46B3-4A99-9B3F-2564BDD52190}");
    EXPECT_EQ(text([&](string_sink& t) { loved->get_name(5, t); }), "carol");
    // Four fixed commands and three users fill the indexes 0 to 6, so 7 is the first invalid one.
    EXPECT_EQ(loved->get_command(7), guid_null);

    loved->execute(5, nullptr);
    ASSERT_EQ(host_.jobs().size(), 1u);
    // The '&' after the name makes sure that the value ends there, so a longer name that merely
    // begins with carol would not match.
    EXPECT_NE(first_url().find("?method=user.getLovedTracks&user=carol&"), std::string::npos)
        << first_url();
    ASSERT_EQ(host_.playlists().size(), 1u);
    EXPECT_EQ(host_.playlists()[0].name, "'carol' Loved Tracks");

    // The job count must stay at the 1 left by the previous call, as the host's record is not
    // cleared in between.
    loved->execute(7, nullptr);
    EXPECT_EQ(host_.jobs().size(), 1u);
}

// Which job each fixed command starts, told by its first request.
TEST_F(MainMenu, CommandsStartTheirJobWithTheCurrentArguments) {
    // Set after the services were created, so the requests below show that the commands take the
    // user name at the time they run.
    cfg_lastfm_user = "ann";
    set_lists("bob|carol", "rock|jazz", "60s");
    struct command_case {
        const char* popup;
        uint32_t index;
        const char* first_request;  // empty: the job makes none
    };
    // Where the command covers neighbours or friends, the first request fetches those users, so
    // the period chosen by the index does not show in it. Commands for all custom users begin with
    // the first entry of the list. That is why indexes 3 and 4 under recent tracks expect the same
    // request: 3 covers all custom users and starts with bob, 4 is bob's own command.
    const command_case cases[] = {
        {"{9298E62B-53A5-496D-BC5A-D43B816F21D9}", 0, "?method=user.getTopTracks&user=ann&period=overall&"},
        {"{9298E62B-53A5-496D-BC5A-D43B816F21D9}", 1, "?method=user.getTopTracks&user=ann&period=12month&"},
        {"{9298E62B-53A5-496D-BC5A-D43B816F21D9}", 2, "?method=user.getTopTracks&user=ann&period=6month&"},
        {"{9298E62B-53A5-496D-BC5A-D43B816F21D9}", 3, "?method=user.getTopTracks&user=ann&period=3month&"},
        {"{9298E62B-53A5-496D-BC5A-D43B816F21D9}", 4, "?method=user.getTopTracks&user=ann&period=7day&"},
        {"{5DC56F60-BB90-4732-9D91-26DBA85AB562}", 4, "?method=user.getNeighbours&user=ann&"},
        {"{5A40A26B-A9A8-4823-A621-44C45E0E96A5}", 1, "?method=user.getFriends&user=ann&"},
        {"{65A9990B-C804-4F0E-86CB-D5EBFD692349}", 4, "?method=user.getTopTracks&user=bob&period=7day&"},
        {"{CC828DE8-928F-4EED-B081-BFA73FAE5C1E}", 1, "?method=user.getTopTracks&user=carol&period=7day&"},
        {"{5F8100FD-79A0-4664-8309-41E18EDF0381}", 0, "?method=user.getTopTracks&user=bob&period=12month&"},
        {"{007AE230-7A3F-4E09-BB27-02A27BA895C4}", 1, "?method=tag.getTopTracks&tag=jazz&"},
        {"{8A5DF9C0-FB5D-4EA3-A522-2D3F51A5D221}", 0, "?method=tag.getTopTracks&tag=60s&"},
        {"{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}", 0, "?method=user.getLovedTracks&user=ann&"},
        {"{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}", 1, "?method=user.getNeighbours&user=ann&"},
        {"{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}", 2, "?method=user.getFriends&user=ann&"},
        {"{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}", 3, "?method=user.getLovedTracks&user=bob&"},
        {"{DB82F12A-27BB-48CE-B40A-58ABC5F905EF}", 0, "?method=user.getRecentTracks&user=ann&"},
        {"{DB82F12A-27BB-48CE-B40A-58ABC5F905EF}", 3, "?method=user.getRecentTracks&user=bob&"},
        {"{DB82F12A-27BB-48CE-B40A-58ABC5F905EF}", 4, "?method=user.getRecentTracks&user=bob&"},
    };
    // The host keeps the jobs of earlier rows, so this running total is needed to check that each
    // command adds exactly one.
    size_t jobs = 0;
    for (const command_case& c : cases) {
        SCOPED_TRACE(std::string(c.popup) + " #" + std::to_string(c.index));
        mainmenu_commands* s = menus_.set_under(*guid_parse(c.popup));
        ASSERT_NE(s, nullptr);
        // The number of requests so far is also the index of the next one. Taking it before
        // execute makes it possible to pick out this job's first request among those of all rows.
        size_t calls_before = host_.http_calls().size();
        // The job's record and requests are read right after this call, so the test relies on the
        // job having run by the time execute returns.
        s->execute(c.index, nullptr);
        auto records = host_.jobs();
        ASSERT_EQ(records.size(), ++jobs);
        EXPECT_EQ(records.back().title, "Generating Playlist...");
        EXPECT_EQ(records.back().flags, 17u);
        EXPECT_EQ(records.back().parent, test_host::main_window());
        auto u = urls();
        // Fatal, as the next line indexes the vector at calls_before, which is valid only if at
        // least one new request was made.
        ASSERT_GT(u.size(), calls_before);
        EXPECT_NE(u[calls_before].find(c.first_request), std::string::npos) << u[calls_before];
    }
}

TEST_F(MainMenu, CustomUsersCommandsStartJobsWithAnEmptyList) {
    set_lists("", "", "");
    for (const char* popup : {"{65A9990B-C804-4F0E-86CB-D5EBFD692349}",
                              "{9A2381DA-5C66-49FA-89BF-DE35D6B796C0}",
                              "{DB82F12A-27BB-48CE-B40A-58ABC5F905EF}"}) {
        mainmenu_commands* s = menus_.set_under(*guid_parse(popup));
        ASSERT_NE(s, nullptr);
        // Index 3 is a fixed command in all three sets, so it stays valid with an empty list,
        // unlike the commands made from list entries. Under custom users it is the one for the
        // last 3 months, under loved and recent tracks the one for all custom users.
        s->execute(3, nullptr);
    }
    // Each command still starts its job, but with no user in the list there is nobody to ask
    // Last.fm about, so no request follows.
    EXPECT_EQ(host_.jobs().size(), 3u);
    EXPECT_TRUE(urls().empty());
}

TEST_F(MainMenu, TextsFollowTheSettingsEachTimeTheHostAsks) {
    // These are separate instances made from the concrete classes, not the ones in menus_. They
    // are created before the user name changes, so a text cached at construction would show up as
    // the old name.
    service_static_t<mainmenu_group_popup_mxd_lastfm_ttp_n> neighbours;
    service_static_t<mainmenu_commands_mxd_lastfm_ttp_u> top;
    service_static_t<mainmenu_commands_mxd_lastfm_ltp> loved;
    auto caption = [&] { return text([&](string_sink& s) { neighbours.get_display_string(s); }); };
    // Drops the result of get_description, so a refused index would come back as an empty string
    // and fail the comparison.
    auto description = [&](mainmenu_commands& s, uint32_t i) {
        std::string d;
        string_sink_std sink(d);
        s.get_description(i, sink);
        return d;
    };
    EXPECT_EQ(caption(), "your_user_name's Neighbours");
    // There is no rebuild_derived_lists after this assignment: unlike the custom lists, the user
    // name must take effect on the next call without one.
    cfg_lastfm_user = "Zoë";
    EXPECT_EQ(caption(), "Zoë's Neighbours");
    EXPECT_EQ(description(top, 4),
              "Generates a playlist with the top tracks of Last.fm user 'Zoë' over the last week.");
    EXPECT_EQ(text([&](string_sink& s) { loved.get_name(2, s); }), "Zoë's Friends");
    EXPECT_EQ(description(loved, 1),
              "Generates a playlist with the loved tracks of the neighbours of Last.fm user 'Zoë'.");
}

TEST_F(MainMenu, ExecuteOffTheMainThreadDoesNothing) {
    // Gives each set at least one command. Index 0 is then valid everywhere, and the absence of
    // jobs can only come from the thread the call is made on, not from a bad index.
    set_lists("bob", "rock", "60s");
    std::thread worker([&] {
        for (auto* s : menus_.lastfm_sets())
            if (s->get_command_count() > 0) s->execute(0, nullptr);
    });
    // Joining before the checks ensures that all the calls have finished and that the host's
    // records are not read while the worker may still be running.
    worker.join();
    EXPECT_TRUE(host_.jobs().empty());
    EXPECT_TRUE(urls().empty());
}

}  // namespace
}  // namespace mxd::test
