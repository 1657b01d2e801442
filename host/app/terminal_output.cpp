/*
 * Writes messages and a redrawn progress block to stderr, and command results to stdout, under one
 * mutex. A stderr line is built as a single buffer: the codes that erase the block, the escaped
 * text, then the block again. The helpers that touch the shared state take no lock themselves, so
 * their callers must hold g_mutex.
 */
#include "host/app/terminal_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "host/common/display_text.h"

namespace host {

namespace {

struct target {
    int fd = STDERR_FILENO;
    bool terminal = isatty(STDERR_FILENO) == 1;
    unsigned columns = 0;  // 0: ask the terminal
};

std::mutex g_mutex;
target g_target;
std::vector<std::string> g_progress;
size_t g_drawn = 0;  // progress lines on screen; the cursor ends the last one

// write() may take just part of the text, so the rest is sent again until nothing is left.
void write_all(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(g_target.fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report it
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

unsigned columns() {
    if (g_target.columns) return g_target.columns;
    winsize ws{};
    if (ioctl(g_target.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

// Cut to fewer code points than the width, so the line never wraps and the block can be
// cleared by moving up one row per line.
std::string fit(const std::string& line, unsigned width) {
    size_t points = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a code point, so they are not counted and a cut
        // cannot split a character.
        if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
        // With width 5, "abcdef" is cut where the fifth code point starts, giving "abcd".
        if (++points == width) return line.substr(0, i);
    }
    return line;
}

// The cursor stands on the block's last line, so three drawn lines need a move up of two before
// clearing to the end of the screen. g_drawn drops to 0 here, so the returned text has to be
// written.
std::string erase_block() {
    if (g_drawn == 0) return {};
    std::string out = "\r";
    if (g_drawn > 1) out += "\x1b[" + std::to_string(g_drawn - 1) + "A";
    out += "\x1b[J";
    g_drawn = 0;
    return out;
}

// No line end follows the last line; erase_block counts on that.
std::string draw_block() {
    std::string out;
    const unsigned width = columns();
    for (size_t i = 0; i < g_progress.size(); ++i) {
        if (i) out += '\n';
        out += fit(display_text(g_progress[i]), width);
    }
    g_drawn = g_progress.size();
    return out;
}

void write_line(std::string_view line, bool line_end = true) {
    std::lock_guard lock(g_mutex);
    std::string text = erase_block();
    append_display_text(line, text);
    if (line_end) text += '\n';
    text += draw_block();
    write_all(text);
}

void write_stdout(const std::string& text) {
    std::lock_guard lock(g_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

void console_line(std::string_view line) {
    write_line(line);
}

void host_message(std::string_view line) {
    write_line(line);
}

void prompt(std::string_view text) {
    write_line(text, false);
}

void print_line(std::string_view line) {
    std::string text = display_text(line);
    text += '\n';
    write_stdout(text);
}

void print_row(std::initializer_list<std::string_view> cells) {
    std::string text;
    bool first = true;
    for (std::string_view cell : cells) {
        if (!first) text += '\t';
        first = false;
        append_display_text(cell, text);
    }
    text += '\n';
    write_stdout(text);
}

void print_text(std::string_view text) {
    // "a\n\nb" prints three lines, but a final line end adds no empty one.
    while (!text.empty()) {
        size_t end = text.find('\n');
        print_line(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

bool progress_in_place() {
    std::lock_guard lock(g_mutex);
    return g_target.terminal;
}

void set_progress_lines(const std::vector<std::string>& lines) {
    std::lock_guard lock(g_mutex);
    if (!g_target.terminal) return;
    g_progress = lines;
    // The erase goes by g_drawn, the height on screen, so the new list may be longer or shorter.
    std::string text = erase_block();
    text += draw_block();
    write_all(text);
}

void set_terminal_target(int fd, bool is_terminal, unsigned cols) {
    std::lock_guard lock(g_mutex);
    g_target = target{fd, is_terminal, cols};
    g_progress.clear();
    g_drawn = 0;
}

}  // namespace host
