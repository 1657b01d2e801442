/*
 * Checks the exact bytes of the terminal output by sending it to a temporary file. Each test makes
 * a scoped_target that plays a terminal of a given width or a plain file, sends progress blocks
 * and messages, and compares what the file holds. The target outlives a single call, so
 * scoped_target points it back at stderr when the test ends.
 */
#include "host/app/terminal_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string written(std::FILE* f) {
    std::fflush(f);
    std::string text;
    char buffer[1024];
    ssize_t n;
    off_t at = 0;
    // pread takes its own offset, so reading does not move the position at which the output code
    // writes next.
    while ((n = ::pread(fileno(f), buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

struct scoped_target {
    std::FILE* f = std::tmpfile();
    scoped_target(bool terminal, unsigned columns) {
        host::set_terminal_target(fileno(f), terminal, columns);
    }
    ~scoped_target() {
        // The target must change before the file is closed, or later output would go to a closed
        // descriptor.
        host::set_terminal_target(STDERR_FILENO, isatty(STDERR_FILENO) == 1);
        std::fclose(f);
    }
};

TEST(TerminalOutput, ConsoleLinesGoAboveTheProgressBlock) {
    scoped_target t(true, 12);
    host::set_progress_lines({"[1] one", "[2] Björk Guðmundsdóttir"});
    host::console_line("hello");
    host::set_progress_lines({"[1] one"});
    host::set_progress_lines({});
    host::host_message("bye");
    // Lines are cut below the width by characters, never inside one.
    const std::string block = "[1] one\n[2] Björk G";
    // At 12 columns a line keeps 11 characters: "[2] Björk G" is 11 characters but 12 bytes. The
    // block has no final newline, so from its second line one step up reaches its start; a block
    // of one line needs only the carriage return.
    EXPECT_EQ(written(t.f), block +
                                "\r\x1b[1A\x1b[J"
                                "hello\n" +
                                block +
                                "\r\x1b[1A\x1b[J"
                                "[1] one"
                                "\r\x1b[J"
                                "bye\n");
}

TEST(TerminalOutput, PlainFileGetsOnlyWholeLines) {
    scoped_target t(false, 80);
    EXPECT_FALSE(host::progress_in_place());
    host::set_progress_lines({"[1] one"});
    host::console_line("hello");
    EXPECT_EQ(written(t.f), "hello\n");
}

TEST(TerminalOutput, HostileTextCannotDriveTheTerminal) {
    scoped_target t(true, 80);
    host::set_progress_lines({"[1] \x1b]0;pwned\x07 neighbour"});
    host::console_line("foo_mixdrift: unmatched: 'Evil\x1b[1;5mArtist\nsecond line'");
    host::set_progress_lines({});
    // The block's own cursor moves stay; the texts' escapes are shown, one line per message.
    EXPECT_EQ(written(t.f),
              "[1] \\x1b]0;pwned\\x07 neighbour"
              "\r\x1b[J"
              "foo_mixdrift: unmatched: 'Evil\\x1b[1;5mArtist\\x0asecond line'\n"
              "[1] \\x1b]0;pwned\\x07 neighbour"
              "\r\x1b[J");
}

}  // namespace
