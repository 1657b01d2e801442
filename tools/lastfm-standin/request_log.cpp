/*
 * Turns each request into one masked line and keeps it both in memory and, if a path was given, in
 * a file opened for appending. record builds the line through log_line and mask_secrets, then
 * stores it under the mutex that text and clear also take, so server threads can share one log.
 */
#include "request_log.h"

#include <algorithm>
#include <cctype>

#include "form_text.h"

namespace mxd::standin {

namespace {

bool is_secret_name(std::string_view raw_name) {
    // Decoded and lower-cased first, so that "api%5Fsig" and "authToken" are recognised. "sk" must
    // match as a whole, since as a part it would also hit names like "task".
    std::string name = form_decode(raw_name);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "sk") return true;
    for (std::string_view word : {"sig", "token", "pass", "secret", "session"})
        if (name.find(word) != std::string::npos) return true;
    return false;
}

void append_printable(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and pass the test for control bytes. A line feed, 0x0a, becomes "%0A".
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string mask_secrets(std::string_view form_text) {
    // Walks the raw text so that everything but a masked value stays exactly as received.
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t amp = form_text.find('&', start);
        // For the last field amp is npos, which as a length means the rest of the text.
        // "a=1&sk=abc" becomes "a=1&sk=***".
        std::string_view field =
            form_text.substr(start, amp == std::string_view::npos ? amp : amp - start);
        size_t eq = field.find('=');
        if (eq != std::string_view::npos && is_secret_name(field.substr(0, eq))) {
            append_printable(out, field.substr(0, eq + 1));
            out += "***";
        } else {
            append_printable(out, field);
        }
        if (amp == std::string_view::npos) break;
        out += '&';
        start = amp + 1;
    }
    return out;
}

std::string log_line(std::string_view method, std::string_view target, std::string_view body) {
    std::string line;
    append_printable(line, method);
    line += ' ';
    size_t q = target.find('?');
    // Without a '?' q is npos and the whole target is taken as the path.
    append_printable(line, target.substr(0, q));
    if (q != std::string_view::npos) {
        line += '?';
        line += mask_secrets(target.substr(q + 1));
    }
    if (!body.empty()) {
        line += ' ';
        line += mask_secrets(body);
    }
    return line;
}

request_log::request_log(const std::string& path) : path_empty_(path.empty()) {
    // A failed open leaves file_ null, which file_ok reports; errno is still set for main's
    // message.
    if (!path_empty_) file_ = std::fopen(path.c_str(), "a");
}

request_log::~request_log() {
    if (file_) std::fclose(file_);
}

void request_log::record(std::string_view method, std::string_view target, std::string_view body) {
    std::string line = log_line(method, target, body);
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fprintf(file_, "%s\n", line.c_str());
        std::fflush(file_);
    }
    lines_.push_back(std::move(line));
    // Bounds the memory of a long run by dropping the oldest line; the file still has it.
    if (lines_.size() > max_lines_) lines_.pop_front();
}

std::string request_log::text() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += '\n';
    }
    return out;
}

void request_log::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace mxd::standin
