// A dialog described as data: its controls with their places in dialog units, texts and styles.
// The one table of a dialog serves every platform: the Linux dialog model reads it, a Windows
// build turns it into an in-memory resource template.
#pragma once

#include <cstdint>
#include <span>

enum class dialog_control_kind : uint8_t { label, edit, check_box, radio_button };

// Control styles. Each stands for one Windows style bit (named beside it).
namespace dialog_style {
enum : uint32_t {
    tab_stop = 1u << 0,         // WS_TABSTOP
    group_start = 1u << 1,      // WS_GROUP: begins a group that runs to the next group start
    border = 1u << 2,           // WS_BORDER
    auto_hscroll = 1u << 3,     // ES_AUTOHSCROLL
    password = 1u << 4,         // ES_PASSWORD: characters hidden
    auto_check = 1u << 5,       // BS_AUTOCHECKBOX: a click toggles the check
    auto_radio = 1u << 6,       // BS_AUTORADIOBUTTON: a click checks it, unchecks its group
    center_vertical = 1u << 7,  // SS_CENTERIMAGE: label text vertically centred
};
}  // namespace dialog_style

// Styles of the dialog itself.
namespace dialog_frame_style {
enum : uint32_t {
    child = 1u << 0,       // WS_CHILD: lives inside its parent window
    no_caption = 1u << 1,  // no title bar (no WS_CAPTION)
    shell_font = 1u << 2,  // DS_SHELLFONT: the font below, as the shell draws it
};
}  // namespace dialog_frame_style

// The id of a control the code never addresses (a plain label).
inline constexpr int dialog_no_id = -1;

// Dialog units.
struct dialog_rect {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};

struct dialog_control {
    int id;  // dialog_no_id or unique within the dialog
    dialog_control_kind kind;
    dialog_rect rect;
    const char* text;  // UTF-8; "" for none
    uint32_t styles;   // dialog_style bits
};

struct dialog_template {
    unsigned resource_id;
    int16_t width;
    int16_t height;
    const char* font;
    uint16_t point_size;
    uint32_t styles;                           // dialog_frame_style bits
    std::span<const dialog_control> controls;  // in creation (tab) order
};
