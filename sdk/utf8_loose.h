// A looser fold than the fold key of sdk/utf8.h, for finding texts that people read as the same
// although their characters differ: compatibility forms (ligatures, full-width letters), accents
// and other combining marks removed, invisible characters (zero-width spaces and joiners, soft
// hyphens) dropped, every space character a plain space and every dash a '-'. Case is folded as in
// the fold key. Bytes that are not valid UTF-8 stay as they are.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mxd {

// Replaces one code point before it is folded (returns it unchanged when it has nothing to say):
// the caller's own table for letters that are no base letter with a mark (ø, ł) and for
// punctuation it wants unified. Returning 0 drops the code point.
using utf8_code_point_map = char32_t (*)(char32_t code_point) noexcept;

class utf8_loose_folder {
public:
    // map may be null. Works out the fold of every one- and two-byte character once, here.
    explicit utf8_loose_folder(utf8_code_point_map map);

    // Appends the loose fold of text to out. Safe to call from several threads.
    void append(std::string_view text, std::string& out) const;

private:
    // The fold of one character of up to two bytes (U+0000 to U+07FF). Such a character folds
    // the same wherever it stands: the marks that could compose with it are removed.
    struct short_fold {
        uint8_t size;  // bytes in text; long_fold when they do not fit
        char text[7];
    };
    static constexpr uint8_t long_fold = 0xFF;

    void append_run(std::string_view run, std::string& out) const;

    utf8_code_point_map map_;
    // The fold of an ASCII character when it is one ASCII character or none (0); -1 otherwise.
    std::array<int16_t, 0x80> ascii_folds_;
    std::array<short_fold, 0x800> short_folds_;
};

}  // namespace mxd
