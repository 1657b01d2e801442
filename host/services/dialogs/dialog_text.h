// A dialog of the dialog model as a person reads it on a terminal: every control named by what
// the person sees (a box by the label before it), and the dialog drawn as lines of text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/dialog/dialog_window.h"

namespace host {

struct control_view {
    size_t index;  // in the dialog_window
    int id;
    dialog_control_kind kind;
    dialog_rect rect;
    uint32_t styles;
    // A box: the text of the label just before it; any other control: its own text. Without a
    // trailing " :".
    std::string name;
};

// Controls in creation order.
std::vector<control_view> describe_controls(dialog_window& dialog);

// The control a person means by `word`: its id in decimal, its name (the label without its
// trailing " :", which may be given too) or the name's short form up to its first comma, both
// compared without regard to case. Labels are never meant (their box is). Null when there is
// none.
const control_view* find_control(const std::vector<control_view>& controls, std::string_view word);

// The dialog row by row, controls placed by their x position: labels as written, boxes as their
// text ("(empty)" when empty; a password box only as its length), check boxes as "[x] text" or
// "[ ] text", radio buttons as "(o) text" or "( ) text".
std::vector<std::string> render_dialog(dialog_window& dialog);

// "7 characters", "1 character": code points, never the text.
std::string hidden_text_length(std::string_view text);

}  // namespace host
