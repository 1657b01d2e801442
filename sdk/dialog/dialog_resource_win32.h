// A dialog_template in the form Windows creates dialogs from: an in-memory DLGTEMPLATEEX with one
// DLGITEMTEMPLATEEX per control, as a resource compiler would have written it. Windows builds only.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/dialog/dialog_template.h"

namespace mxd::win32 {

// Window styles (WS_*, DS_*) of the dialog: WS_CHILD | DS_CONTROL for a child (so that it takes
// part in its parent's keyboard navigation), else a pop-up; a caption unless no_caption;
// DS_SHELLFONT for shell_font, else DS_SETFONT when it names a font.
uint32_t dialog_window_style(const dialog_template& tmpl) noexcept;

// Window styles of one control: WS_CHILD | WS_VISIBLE and its kind's class style (SS_LEFT,
// ES_LEFT, BS_[AUTO]CHECKBOX, BS_[AUTO]RADIOBUTTON), with the dialog_style bits mapped to their
// Windows bits. A bit that means nothing for the kind (a password label) is left out, since its
// value means something else in that control class.
uint32_t control_window_style(const dialog_control& control) noexcept;

// Windows' predefined class atom of the control's kind: 0x0080 button, 0x0081 edit, 0x0082 static.
uint16_t control_class_atom(dialog_control_kind kind) noexcept;

// The template's bytes, DWORD-aligned as CreateDialogIndirectParamW needs them (the vector's
// storage is). Texts are converted from UTF-8. Throws std::bad_alloc only.
std::vector<uint32_t> build_dialog_resource(const dialog_template& tmpl);

}  // namespace mxd::win32
