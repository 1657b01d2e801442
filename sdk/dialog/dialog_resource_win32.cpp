/*
 * Serializes a dialog_template into the byte layout Windows reads for an extended dialog.
 * build_dialog_resource writes the header, the font fields if the style calls for them, and then
 * one record per control, all through resource_writer. The style and class functions supply the
 * values that go into those records. Field order and widths are the format itself, so no write can
 * be moved or resized.
 */
#include "sdk/dialog/dialog_resource_win32.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "sdk/text_win32.h"

namespace mxd::win32 {

namespace {

// Appends little-endian fields; items start on DWORD boundaries.
class resource_writer {
public:
    void word(uint16_t v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void dword(uint32_t v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void byte(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    // Writes UTF-16 units and a terminating zero; null or "" becomes the single zero word that
    // also means "none" in the header.
    void text(const char* utf8) {
        for (wchar_t c : to_utf16(utf8 ? utf8 : "")) word(static_cast<uint16_t>(c));
        word(0);
    }
    void align_dword() {
        while (bytes_.size() % 4 != 0) bytes_.push_back('\0');
    }
    std::vector<uint32_t> take() {
        // Pads so the bytes fill whole 32-bit elements: 38 bytes become 40, which is 10 elements,
        // and the copy fits exactly.
        align_dword();
        std::vector<uint32_t> out(bytes_.size() / 4);
        std::memcpy(out.data(), bytes_.data(), bytes_.size());
        return out;
    }

private:
    std::string bytes_;
};

}  // namespace

uint32_t dialog_window_style(const dialog_template& tmpl) noexcept {
    uint32_t style = (tmpl.styles & dialog_frame_style::child) ? WS_CHILD | DS_CONTROL : WS_POPUP;
    if (!(tmpl.styles & dialog_frame_style::no_caption)) style |= WS_CAPTION | WS_SYSMENU;
    // DS_SHELLFONT includes the DS_SETFONT bit, so both branches make build_dialog_resource write
    // the font fields.
    if (tmpl.styles & dialog_frame_style::shell_font)
        style |= DS_SHELLFONT;
    else if (tmpl.font && *tmpl.font)
        style |= DS_SETFONT;
    return style;
}

uint32_t control_window_style(const dialog_control& control) noexcept {
    const uint32_t s = control.styles;
    uint32_t style = WS_CHILD | WS_VISIBLE;
    if (s & dialog_style::tab_stop) style |= WS_TABSTOP;
    if (s & dialog_style::group_start) style |= WS_GROUP;
    if (s & dialog_style::border) style |= WS_BORDER;
    switch (control.kind) {
    case dialog_control_kind::label:
        style |= SS_LEFT;
        if (s & dialog_style::center_vertical) style |= SS_CENTERIMAGE;
        break;
    case dialog_control_kind::edit:
        style |= ES_LEFT;
        if (s & dialog_style::auto_hscroll) style |= ES_AUTOHSCROLL;
        if (s & dialog_style::password) style |= ES_PASSWORD;
        break;
    case dialog_control_kind::check_box:
        // Button types are values in the low bits, not independent flags, so exactly one is
        // chosen; combining two would name another type.
        style |= (s & dialog_style::auto_check) ? BS_AUTOCHECKBOX : BS_CHECKBOX;
        break;
    case dialog_control_kind::radio_button:
        style |= (s & dialog_style::auto_radio) ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON;
        break;
    }
    return style;
}

uint16_t control_class_atom(dialog_control_kind kind) noexcept {
    switch (kind) {
    case dialog_control_kind::edit:
        return 0x0081;
    case dialog_control_kind::label:
        return 0x0082;
    case dialog_control_kind::check_box:
    case dialog_control_kind::radio_button:
        break;
    }
    // Check boxes and radio buttons share the button class; their window style tells them apart.
    return 0x0080;
}

std::vector<uint32_t> build_dialog_resource(const dialog_template& tmpl) {
    const uint32_t style = dialog_window_style(tmpl);
    resource_writer w;
    w.word(1);       // dlgVer
    w.word(0xFFFF);  // signature: the extended form
    w.dword(0);      // helpID
    w.dword(0);      // exStyle
    w.dword(style);
    w.word(static_cast<uint16_t>(tmpl.controls.size()));
    w.word(0);  // x, y: the parent places a child
    w.word(0);
    w.word(static_cast<uint16_t>(tmpl.width));
    w.word(static_cast<uint16_t>(tmpl.height));
    w.word(0);  // no menu
    w.word(0);  // the standard dialog class
    w.text("");  // no title
    // The font fields must be present exactly when this bit is set, or Windows would misread
    // everything after them.
    if (style & DS_SETFONT) {
        w.word(tmpl.point_size);
        w.word(FW_NORMAL);
        w.byte(0);  // not italic
        w.byte(DEFAULT_CHARSET);
        w.text(tmpl.font);
    }
    for (const dialog_control& c : tmpl.controls) {
        // Text makes records vary in length. One with the text "Yes" takes 38 bytes, so two zero
        // bytes go before the next. The last record is padded by take().
        w.align_dword();
        w.dword(0);  // helpID
        w.dword(0);  // exStyle
        w.dword(control_window_style(c));
        w.word(static_cast<uint16_t>(c.rect.x));
        w.word(static_cast<uint16_t>(c.rect.y));
        w.word(static_cast<uint16_t>(c.rect.width));
        w.word(static_cast<uint16_t>(c.rect.height));
        // The extended form has a 32-bit id, so dialog_no_id (-1) is stored as 0xFFFFFFFF.
        w.dword(static_cast<uint32_t>(c.id));
        w.word(0xFFFF);  // a predefined class by atom
        w.word(control_class_atom(c.kind));
        w.text(c.text);
        w.word(0);  // no creation data
    }
    return w.take();
}

}  // namespace mxd::win32
