// How `library scan` shows its progress on stderr: a bar redrawn in place on a terminal, plain
// lines (every 1000 files and at the end) otherwise.
#pragma once

#include <chrono>
#include <cstddef>

namespace host {

class scan_progress {
public:
    explicit scan_progress(bool terminal);
    ~scan_progress();  // clears a bar still shown
    scan_progress(const scan_progress&) = delete;
    scan_progress& operator=(const scan_progress&) = delete;

    void listed(size_t found, size_t to_read);
    void read(size_t done, size_t total);
    // Removes the bar, so the next line starts clean.
    void finish();

private:
    double rate(size_t done) const;
    bool terminal_;
    bool bar_shown_ = false;
    size_t last_line_at_ = 0;
    std::chrono::steady_clock::time_point start_, last_draw_;
};

}  // namespace host
