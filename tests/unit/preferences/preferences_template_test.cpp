// The dialog as the page creates it, against the page's description.
#include <cstring>

#include "preferences/preferences_dialog.h"
#include "preferences_fixture.h"

namespace mxd::test {
namespace {

using kind = dialog_control_kind;
namespace st = dialog_style;

// Only the labels carry group_start in the table below. The six radio rows 1015 to 1020 therefore
// follow one another with no group boundary between them.
constexpr uint32_t label = st::center_vertical | st::group_start;
// The style shared by the edit rows. The password row adds one bit on top of it, so a change here
// moves the expectation for that row too.
constexpr uint32_t box = st::border | st::auto_hscroll | st::tab_stop;

// What one control must look like once the dialog exists. Rows stand in creation order, because
// the test uses one index for this table, the live controls and the template's own list.
struct expected_control {
    // -1 marks the labels. Several rows share it, so a label can be told apart only by its
    // position.
    int id;
    kind type;
    // Given as x, y, width, height: {130, 10, 120, 12} covers 130 to 250 across and 10 to 22 down,
    // two units above the next row at 24.
    dialog_rect rect;
    // Left empty for edit boxes, whose text is not compared.
    const char* text;
    uint32_t styles;
};

// One row per control.
// clang-format off
const expected_control expected[] = {
    {-1, kind::label, {10, 10, 120, 12}, "Last.fm User :", label},
    {1001, kind::edit, {130, 10, 120, 12}, "", box},
    {-1, kind::label, {10, 24, 120, 12}, "Last.fm Password :", label},
    {1002, kind::edit, {130, 24, 120, 12}, "", box | st::password},
    {-1, kind::label, {10, 38, 120, 12}, "Tracks Feed Limit :", label},
    {1003, kind::edit, {130, 38, 120, 12}, "", box},
    {-1, kind::label, {10, 52, 120, 12}, "Friends, Neigbours Feed Limit :", label},
    {1004, kind::edit, {130, 52, 120, 12}, "", box},
    {-1, kind::label, {10, 66, 120, 12}, "Custom Users, separated by | :", label},
    {1005, kind::edit, {130, 66, 120, 12}, "", box},
    {-1, kind::label, {10, 80, 120, 12}, "Similar Artists Feed Limit :", label},
    {1006, kind::edit, {130, 80, 120, 12}, "", box},
    {-1, kind::label, {10, 94, 120, 12}, "Similar Tracks Feed Limit :", label},
    {1007, kind::edit, {130, 94, 120, 12}, "", box},
    {-1, kind::label, {10, 108, 120, 12}, "Similar Tracks Recursion Limit :", label},
    {1008, kind::edit, {130, 108, 120, 12}, "", box},
    {-1, kind::label, {10, 122, 120, 12}, "Top Tags Feed Limit :", label},
    {1009, kind::edit, {130, 122, 120, 12}, "", box},
    {-1, kind::label, {10, 136, 120, 12}, "Custom Tags, separated by | :", label},
    {1010, kind::edit, {130, 136, 120, 12}, "", box},
    {-1, kind::label, {10, 150, 120, 12}, "Path Preference, e.g. file://Z:\\flac :", label},
    {1011, kind::edit, {130, 150, 120, 12}, "", box},
    {1015, kind::radio_button, {10, 164, 120, 12}, "Prefer highest bit rate tracks", st::auto_radio},
    {1016, kind::radio_button, {130, 164, 120, 12}, "Prefer lowest bit rate tracks", st::auto_radio},
    {1017, kind::radio_button, {10, 178, 120, 12}, "Prefer longest tracks", st::auto_radio},
    {1018, kind::radio_button, {130, 178, 120, 12}, "Prefer shortest tracks", st::auto_radio},
    {1019, kind::radio_button, {10, 192, 120, 12}, "Prefer latest tracks", st::auto_radio},
    {1020, kind::radio_button, {130, 192, 120, 12}, "Prefer oldest tracks", st::auto_radio},
    {1012, kind::check_box, {10, 206, 240, 12}, "Output unmatched track info to console",
     st::auto_check | st::tab_stop},
    {1013, kind::check_box, {10, 220, 240, 12}, "Prefix Last.fm playlists with 'lfm: '",
     st::auto_check | st::tab_stop},
    {1014, kind::check_box, {10, 234, 240, 12}, "Also include partial title matches",
     st::auto_check | st::tab_stop},
    {1021, kind::check_box, {10, 248, 240, 12}, "Find near matches when there is no exact match",
     st::auto_check | st::tab_stop},
    {-1, kind::label, {10, 262, 240, 12}, "Top Tags Feed will be fetched when pressing Apply", label},
};
// clang-format on

TEST_F(PreferencesTest, DialogMatchesItsDescription) {
    cfg_lastfm_password_length = 0;
    open();
    const dialog_template& t = dialog_->get_template();
    EXPECT_EQ(t.resource_id, 101u);
    EXPECT_EQ(t.width, 300);
    EXPECT_EQ(t.height, 300);
    EXPECT_STREQ(t.font, "MS Shell Dlg");
    EXPECT_EQ(t.point_size, 8);
    // Equality on the whole mask, so an extra frame style fails the test just as a missing one
    // does.
    EXPECT_EQ(t.styles, dialog_frame_style::child | dialog_frame_style::no_caption |
                            dialog_frame_style::shell_font);

    // Fatal on purpose: the loop indexes the table, the dialog and the template with the same i.
    // One control too many or too few would misalign the rows after it.
    ASSERT_EQ(dialog_->control_count(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const expected_control& e = expected[i];
        dialog_control_info c{};
        // c has real contents only if the call succeeds, so a failure ends the test before its
        // fields are compared.
        ASSERT_TRUE(dialog_->get_control(i, c));
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_EQ(c.kind, e.type) << i;
        EXPECT_EQ(c.rect.x, e.rect.x) << i;
        EXPECT_EQ(c.rect.y, e.rect.y) << i;
        EXPECT_EQ(c.rect.width, e.rect.width) << i;
        EXPECT_EQ(c.rect.height, e.rect.height) << i;
        EXPECT_EQ(c.styles, e.styles) << i;
        // Boxes show settings; every other control its template text.
        if (e.type != kind::edit) {
            // The text is read back from the live control and also compared with the template, so
            // a difference between description and dialog shows up on whichever side has it.
            std::string shown;
            string_sink_std sink(shown);
            ASSERT_TRUE(dialog_->get_text(i, sink));
            EXPECT_EQ(shown, e.text) << i;
            EXPECT_STREQ(t.controls[i].text, e.text) << i;
        }
    }
}

TEST_F(PreferencesTest, RadioButtonsFormOneGroupApartFromTheCheckBoxes) {
    // Both settings are put in place before the dialog opens. The click then has to move the
    // selection, and the check box has a state it could lose.
    cfg_track_preference = 2;
    cfg_output_unmatched = true;
    open();
    click(idc_prefer_longest);
    // Walks the ids as consecutive integers, so the six preference ids must stay contiguous.
    // Testing each against idc_prefer_longest proves both that it is checked and that the others
    // are not.
    for (int id = idc_prefer_highest_bitrate; id <= idc_prefer_oldest; ++id)
        EXPECT_EQ(checked(id), id == idc_prefer_longest) << id;
    EXPECT_TRUE(checked(idc_output_unmatched));
    // Clicking the checked one keeps it checked.
    click(idc_prefer_longest);
    EXPECT_TRUE(checked(idc_prefer_longest));
}

// Every control inside the page and none overlapping another: the rows added to the page's
// description must fit between the ones it had.
TEST_F(PreferencesTest, ControlsFitThePageWithoutOverlapping) {
    // Reads the static description itself, so no dialog has to be opened.
    const dialog_template& t = preferences_dialog_template;
    for (size_t i = 0; i < t.controls.size(); ++i) {
        const dialog_rect& a = t.controls[i].rect;
        // An edge may touch the border of the page. The lowest row ends at 262 + 12 = 274, within
        // the height of 300.
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= t.width && a.y + a.height <= t.height)
            << t.controls[i].text;
        // Starting at i + 1 compares each pair once and no control with itself.
        for (size_t j = i + 1; j < t.controls.size(); ++j) {
            const dialog_rect& b = t.controls[j].rect;
            // Two rectangles are apart if one ends before the other begins on either axis.
            // Touching counts as apart: a label at x 10 with width 120 ends at 130, exactly where
            // its edit box starts.
            bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                         a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << t.controls[i].text << " / " << t.controls[j].text;
        }
    }
}

}  // namespace
}  // namespace mxd::test
