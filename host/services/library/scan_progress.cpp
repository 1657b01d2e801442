/*
 * Shows how far a scan has come. listed gives the counts and restarts the clock that rate divides
 * by; read then redraws a bar or writes a plain line, and skips calls that come too soon after the
 * last output. finish takes the bar away, and the destructor calls it too, so a scan left early by
 * an exception clears its bar.
 */
#include "host/services/library/scan_progress.h"

#include <cstdio>
#include <string>

#include "host/app/terminal_output.h"

namespace host {

namespace {
constexpr size_t plain_line_every = 1000;
constexpr auto redraw_every = std::chrono::milliseconds(100);
constexpr int bar_width = 30;
}  // namespace

scan_progress::scan_progress(bool terminal)
    : terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

scan_progress::~scan_progress() { finish(); }

double scan_progress::rate(size_t done) const {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return seconds > 0 ? static_cast<double>(done) / seconds : 0;
}

void scan_progress::listed(size_t found, size_t to_read) {
    // Time spent before this point is left out of the files per second.
    start_ = std::chrono::steady_clock::now();
    char text[160];
    std::snprintf(text, sizeof text, "library scan: %zu audio files found, %zu to read", found,
                  to_read);
    host_message(text);
}

void scan_progress::read(size_t done, size_t total) {
    auto now = std::chrono::steady_clock::now();
    if (terminal_) {
        // The last file is drawn whatever the time, so the bar ends full.
        if (done < total && now - last_draw_ < redraw_every) return;
        last_draw_ = now;
        // 250 of 1000 files fill 7 of the 30 places, rounded down. A total of 0 counts as full,
        // which avoids dividing by it.
        int filled = total ? static_cast<int>(done * bar_width / total) : bar_width;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(bar_width, '-');
        char text[160];
        std::snprintf(text, sizeof text, "[%s] %zu/%zu files, %.0f files/s (Ctrl-C stops)",
                      bar.c_str(), done, total, rate(done));
        set_progress_lines({text});
        bar_shown_ = true;
        return;
    }
    // Reported one by one, 2500 files give lines at 1000, 2000 and 2500.
    if (done != total && done - last_line_at_ < plain_line_every) return;
    last_line_at_ = done;
    char text[160];
    std::snprintf(text, sizeof text, "library scan: %zu/%zu files read, %.0f files/s", done, total,
                  rate(done));
    host_message(text);
}

void scan_progress::finish() {
    if (!bar_shown_) return;
    set_progress_lines({});
    bar_shown_ = false;
}

}  // namespace host
