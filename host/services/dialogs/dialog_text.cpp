/*
 * Lets a dialog be read and addressed as text. describe_controls lists the controls with the names
 * a person would use, and find_control looks a typed word up in that list, by id or by name.
 * render_dialog works from the dialog itself: it groups controls into rows by top edge, sorts each
 * row by x and turns dialog units into character columns. Nothing is kept between calls, so a list
 * or drawing shows the dialog as it was when made.
 */
#include "host/services/dialogs/dialog_text.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "sdk/utf8.h"

namespace host {

namespace {

// Dialog units per character column: the two columns of a typical page (x 10 and 130) come out
// 40 characters apart.
constexpr int units_per_column = 3;

std::string text_of(dialog_window& dialog, size_t index) {
    std::string text;
    string_sink_std sink(text);
    dialog.get_text(index, sink);
    return text;
}

// Strips spaces and colons in any mix from the end, so "Name :" gives "Name" and a text of nothing
// else gives an empty name.
std::string without_colon(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
    return text;
}

std::string cell_of(dialog_window& dialog, const dialog_control_info& c, size_t index) {
    std::string text = text_of(dialog, index);
    bool checked = false;
    switch (c.kind) {
        case dialog_control_kind::label:
            return text;
        case dialog_control_kind::edit:
            // Tested before the empty case, so an empty password box shows "0 characters" and not
            // "(empty)".
            if (c.styles & dialog_style::password) return hidden_text_length(text);
            return text.empty() ? "(empty)" : text;
        case dialog_control_kind::check_box:
            dialog.get_check(index, checked);
            return (checked ? "[x] " : "[ ] ") + text;
        case dialog_control_kind::radio_button:
            dialog.get_check(index, checked);
            return (checked ? "(o) " : "( ) ") + text;
    }
    return text;
}

}  // namespace

std::vector<control_view> describe_controls(dialog_window& dialog) {
    std::vector<control_view> out;
    std::string last_label;
    // True only while the control just before was a label. A second box after the same label
    // therefore gets an empty name and can be found by id alone.
    bool label_pending = false;
    for (size_t i = 0; i < dialog.control_count(); ++i) {
        dialog_control_info c{};
        if (!dialog.get_control(i, c)) break;
        std::string text = text_of(dialog, i);
        std::string name;
        if (c.kind == dialog_control_kind::label) {
            last_label = text;
            label_pending = true;
            name = without_colon(text);
        } else {
            name = c.kind == dialog_control_kind::edit
                       ? (label_pending ? without_colon(last_label) : "")
                       : without_colon(text);
            label_pending = false;
        }
        out.push_back({i, c.id, c.kind, c.rect, c.styles, std::move(name)});
    }
    return out;
}

const control_view* find_control(const std::vector<control_view>& controls, std::string_view word) {
    // The label as the page shows it, with its trailing " :", means the same.
    if (word.size() > 2 && word.substr(word.size() - 2) == " :") word.remove_suffix(2);
    int id = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), id);
    // The whole word must be a number: "12" is an id, but "12 bands" stops at the space and is
    // compared as a name. A number too large for int is treated as a name as well.
    bool numeric = ec == std::errc() && end == word.data() + word.size();
    for (const control_view& c : controls) {
        if (c.kind == dialog_control_kind::label) continue;
        // Unnamed controls are skipped, so an empty word matches nothing. With duplicate names the
        // first in creation order wins.
        if (numeric ? c.id == id : (!c.name.empty() && stricmp_utf8(c.name, word) == 0)) return &c;
    }
    if (numeric) return nullptr;
    // The label's short name, up to its first comma: "Path Preference" for "Path Preference,
    // e.g. file://Z:\flac".
    for (const control_view& c : controls) {
        if (c.kind == dialog_control_kind::label) continue;
        // Reached only when no full name matched, so a full name wins over the short form of an
        // earlier control.
        const size_t comma = c.name.find(',');
        if (comma != std::string::npos && comma > 0 &&
            stricmp_utf8(std::string_view(c.name).substr(0, comma), word) == 0)
            return &c;
    }
    return nullptr;
}

std::vector<std::string> render_dialog(dialog_window& dialog) {
    struct cell {
        int x;
        int bottom;
        std::string text;
    };
    // Rows by their top edge, in order down the dialog.
    std::map<int, std::vector<cell>> rows;
    int left = 0;
    bool first = true;
    for (size_t i = 0; i < dialog.control_count(); ++i) {
        dialog_control_info c{};
        if (!dialog.get_control(i, c)) break;
        rows[c.rect.y].push_back({c.rect.x, c.rect.y + c.rect.height, cell_of(dialog, c, i)});
        // The smallest x becomes column 0: with left at 10, a control at x 130 lands in column
        // (130 - 10) / 3 = 40.
        left = first ? c.rect.x : std::min<int>(left, c.rect.x);
        first = false;
    }
    std::vector<std::string> lines;
    int previous_bottom = -1;
    for (auto& [y, cells] : rows) {
        // A gap of a row's height or more shows as an empty line.
        int height = 0;
        for (const cell& c : cells) height = std::max(height, c.bottom - y);
        // With a row ending at 20 and the next one 10 high, a top edge of 30 gives an empty line
        // and one of 24 does not.
        if (previous_bottom >= 0 && y - previous_bottom >= height) lines.emplace_back();
        // Stable, so controls at the same x stay in creation order.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const cell& a, const cell& b) { return a.x < b.x; });
        std::string line;
        for (const cell& c : cells) {
            // A cell whose column is already covered moves right, with at least one space between:
            // after 45 characters, a cell meant for column 40 starts at 46.
            size_t column = static_cast<size_t>((c.x - left) / units_per_column);
            if (!line.empty())
                line.resize(std::max(column, line.size() + 1), ' ');
            else
                line.assign(column, ' ');
            line += c.text;
        }
        lines.push_back(std::move(line));
        previous_bottom = y + height;
    }
    return lines;
}

std::string hidden_text_length(std::string_view text) {
    // UTF-8 continuation bytes have 10 as their top bits and are not counted, so a two-byte letter
    // adds one.
    size_t points = 0;
    for (char ch : text)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++points;
    return std::to_string(points) + (points == 1 ? " character" : " characters");
}

}  // namespace host
