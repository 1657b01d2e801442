#include "host/app/terminal_output.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace host {

namespace {
std::mutex g_mutex;

void write_line(std::string_view line) {
    std::lock_guard lock(g_mutex);
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
}  // namespace

void console_line(std::string_view line) { write_line(line); }

void host_message(std::string_view line) { write_line(line); }

}  // namespace host
