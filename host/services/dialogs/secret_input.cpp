#include "host/services/dialogs/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace host {

namespace {

termios g_saved_mode;

void restore_and_die(int signal_number) {
    // Only async-signal-safe calls: put echo back, then end as the signal would have.
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Echo off (but the final newline still shown) for as long as it lives.
class echo_off {
public:
    echo_off() {
        if (tcgetattr(STDIN_FILENO, &g_saved_mode) != 0) return;
        termios quiet = g_saved_mode;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        struct sigaction on_signal {};
        on_signal.sa_handler = restore_and_die;
        sigemptyset(&on_signal.sa_mask);
        sigaction(SIGINT, &on_signal, &old_int_);
        sigaction(SIGTERM, &on_signal, &old_term_);
        active_ = true;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) restore();
    }
    ~echo_off() { restore(); }
    echo_off(const echo_off&) = delete;
    echo_off& operator=(const echo_off&) = delete;

private:
    void restore() {
        if (!active_) return;
        active_ = false;
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
    }

    bool active_ = false;
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

// Unbuffered, so nothing after the line is taken from the input.
std::optional<std::string> read_line() {
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        any = true;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!any) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void write_prompt(const std::string& prompt) {
    // No job runs while the page is open, so nothing else draws on stderr now.
    std::string_view rest = prompt;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

std::optional<std::string> read_secret_line(const std::string& prompt, bool from_terminal) {
    if (!from_terminal) return read_line();
    write_prompt(prompt);
    echo_off quiet;
    return read_line();
}

}  // namespace host
