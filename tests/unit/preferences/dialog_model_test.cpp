// The Linux dialog model: controls from a template, texts and checks, the auto rules and the
// notifications, on a small dialog of its own.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "sdk/dialog/dialog.h"
#include "sdk/dialog/dialog_window.h"

namespace {

using kind = dialog_control_kind;
namespace st = dialog_style;

enum : int {
    idc_name = 10,
    idc_a = 11,
    idc_b = 12,
    idc_flag = 13,
    idc_manual = 14,
    idc_c = 15,
    idc_d = 16
};

// Two radio groups; the first also holds a check box, which no radio click touches.
constexpr dialog_control controls[] = {
    {dialog_no_id, kind::label, {0, 0, 50, 10}, "Name :", st::group_start},
    {idc_name, kind::edit, {50, 0, 50, 10}, "initial", st::tab_stop},
    {idc_a, kind::radio_button, {0, 10, 50, 10}, "A", st::auto_radio},
    {idc_b, kind::radio_button, {0, 20, 50, 10}, "B", st::auto_radio},
    {idc_flag, kind::check_box, {0, 30, 50, 10}, "Flag", st::auto_check},
    {idc_manual, kind::check_box, {0, 40, 50, 10}, "Manual", 0},
    {idc_c, kind::radio_button, {0, 50, 50, 10}, "C", st::auto_radio | st::group_start},
    {idc_d, kind::radio_button, {0, 60, 50, 10}, "D", st::auto_radio},
};
constexpr dialog_template test_dialog = {
    7, 100, 80, "MS Shell Dlg", 8, dialog_frame_style::child, controls};

// Keeps what a dialog tells its handler, so a test can compare it afterwards. The handler takes
// part in create_dialog itself, through on_init, so it must exist before the dialog is created.
struct recorder final : dialog_handler {
    void on_init(window_handle dialog) noexcept override {
        init_handle = dialog;
        init_text = uGetDlgItemText(dialog, idc_name);
        // One radio button in each group is checked here, which gives the click tests a known
        // start: A and C on, B and D off. These calls leave no entry in commands.
        uButtonSetCheck(dialog, idc_a, true);
        uButtonSetCheck(dialog, idc_c, true);
    }
    void on_command(window_handle, int id, dialog_notification what) noexcept override {
        // The order of arrival is kept, so tests compare whole sequences. The override is
        // noexcept, so a failed allocation here would end the program rather than fail one test.
        commands.emplace_back(id, what);
    }
    window_handle init_handle = nullptr;
    std::string init_text;
    std::vector<std::pair<int, dialog_notification>> commands;
};

class DialogModel : public ::testing::Test {
protected:
    void SetUp() override {
        dialog_ = dialog_ptr(create_dialog(test_dialog, nullptr, handler_));
        // The cast is unchecked: it holds only as long as create_dialog returns a handle to a
        // dialog_window. window_ owns nothing and is valid while dialog_ holds the dialog.
        window_ = static_cast<dialog_window*>(dialog_.get());
    }
    bool check(int id) { return uButtonGetCheck(dialog_.get(), id); }
    size_t at(int id) { return window_->find_control(id); }

    // Declared before dialog_, so it is destroyed after it: the dialog refers to this handler and
    // must not outlive it.
    recorder handler_;
    dialog_ptr dialog_;
    dialog_window* window_ = nullptr;
};

using note = std::pair<int, dialog_notification>;
constexpr auto clicked = dialog_notification::button_clicked;
constexpr auto changed = dialog_notification::edit_change;

TEST_F(DialogModel, InitSeesTheTemplateTextsBeforeCreateReturns) {
    EXPECT_EQ(handler_.init_handle, dialog_.get());
    EXPECT_EQ(handler_.init_text, "initial");
    EXPECT_TRUE(check(idc_a));
    // Setting checks from code notifies nothing and leaves the group alone.
    uButtonSetCheck(dialog_.get(), idc_b, true);
    // A and B are now both checked, a state that user_click would not leave behind: only a click
    // clears the rest of the group.
    EXPECT_TRUE(check(idc_a));
    EXPECT_TRUE(handler_.commands.empty());
}

TEST_F(DialogModel, ClicksFollowTheAutoRulesWithinTheirGroup) {
    uButtonSetCheck(dialog_.get(), idc_flag, true);
    // A was checked by on_init, so this click has something to clear. Flag lies in the same group
    // and was checked just above, to show that the clearing passes over check boxes.
    ASSERT_TRUE(window_->user_click(at(idc_b)));
    EXPECT_FALSE(check(idc_a));
    EXPECT_TRUE(check(idc_b));
    EXPECT_TRUE(check(idc_flag));
    EXPECT_TRUE(check(idc_c));  // the next group is not touched
    ASSERT_TRUE(window_->user_click(at(idc_d)));
    EXPECT_FALSE(check(idc_c));
    EXPECT_TRUE(check(idc_b));
    // Flag was set from code, so the automatic toggle takes it from checked to unchecked.
    ASSERT_TRUE(window_->user_click(at(idc_flag)));
    EXPECT_FALSE(check(idc_flag));
    // A check box without the auto style only reports the click.
    ASSERT_TRUE(window_->user_click(at(idc_manual)));
    EXPECT_FALSE(check(idc_manual));
    // Four clicks give exactly four entries, in click order. The radio buttons that lost their
    // check (A and C) report nothing, and neither does the uButtonSetCheck call at the start.
    EXPECT_EQ(handler_.commands,
              (std::vector<note>{
                  {idc_b, clicked}, {idc_d, clicked}, {idc_flag, clicked}, {idc_manual, clicked}}));
}

TEST_F(DialogModel, EditTextsNotifyWhoeverChangesThem) {
    ASSERT_TRUE(window_->user_type(at(idc_name), "typed", 5));
    EXPECT_EQ(uGetDlgItemText(dialog_.get(), idc_name), "typed");
    // Unlike a check set from code, a text set from code does notify, so this call adds the second
    // edit_change after the typed one.
    ASSERT_TRUE(uSetDlgItemText(dialog_.get(), idc_name, "from code"));
    EXPECT_EQ(uGetDlgItemText(dialog_.get(), idc_name), "from code");
    // A label's text changes without a notification.
    ASSERT_TRUE(window_->set_text(0, "Other :", 7));
    EXPECT_EQ(handler_.commands, (std::vector<note>{{idc_name, changed}, {idc_name, changed}}));
}

TEST_F(DialogModel, WhatAUserCannotDoIsRefused) {
    EXPECT_FALSE(window_->user_type(0, "x", 1));             // a label
    EXPECT_FALSE(window_->user_type(at(idc_flag), "x", 1));  // a check box
    EXPECT_FALSE(window_->user_click(0));
    EXPECT_FALSE(window_->user_click(at(idc_name)));
    // Indexes run from 0 to control_count() - 1, so this is the first one out of range.
    EXPECT_FALSE(window_->user_click(window_->control_count()));
    bool c = false;
    EXPECT_FALSE(window_->get_check(at(idc_name), c));
    EXPECT_EQ(window_->find_control(999), dialog_window::npos);
    // The label at index 0 carries dialog_no_id, yet a search for that value must not find it.
    EXPECT_EQ(window_->find_control(dialog_no_id), dialog_window::npos);
    EXPECT_FALSE(uSetDlgItemText(dialog_.get(), 999, "x"));
    // The read helpers have no way to report a missing control: an unknown id reads as an empty
    // text and as not checked.
    EXPECT_EQ(uGetDlgItemText(dialog_.get(), 999), "");
    EXPECT_FALSE(uButtonGetCheck(dialog_.get(), 999));
    EXPECT_TRUE(handler_.commands.empty());
}

TEST(DialogModelCreation, TwoControlsWithOneIdAreRefused) {
    // Id 5 stands at indexes 0 and 3, on controls of different kinds and with others between them,
    // so comparing only neighbours or only controls of one kind would miss it.
    constexpr dialog_control twice[] = {
        {5, kind::edit, {0, 0, 10, 10}, "", 0},
        {dialog_no_id, kind::label, {0, 0, 10, 10}, "", 0},
        {dialog_no_id, kind::label, {0, 0, 10, 10}, "", 0},
        {5, kind::check_box, {0, 0, 10, 10}, "", 0},
    };
    const dialog_template t = {9, 10, 10, "MS Shell Dlg", 8, 0, twice};
    recorder r;
    EXPECT_THROW(create_dialog(t, nullptr, r), std::runtime_error);
    // The refusal comes before on_init, so the handler never sees a half-built dialog.
    EXPECT_EQ(r.init_handle, nullptr);
}

}  // namespace
