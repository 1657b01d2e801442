#include "support/standin.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace mxd::test {

namespace {

using namespace std::chrono_literals;

std::string make_temp_dir(const char* label) {
    std::string pattern = (std::filesystem::temp_directory_path() / label).string() + ".XXXXXX";
    // mkdtemp replaces the six X in place, so `pattern` holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

// A file that cannot be opened reads as an empty string; the start-up loop relies on this while
// the port file does not exist yet.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty entry: "a\nb\n" gives two lines, and an empty text gives none.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

httplib::Client control_client(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2s);
    client.set_read_timeout(5s);
    return client;
}

}  // namespace

standin_files::standin_files() : dir_(make_temp_dir("mxd-standin-files")) {
    std::filesystem::create_directories(fixtures_dir());
}

standin_files::~standin_files() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(dir_, ec);
}

void standin_files::add_fixture(const std::string& method, const std::string& key,
                                const std::string& text, const std::string& variant) {
    std::filesystem::path folder = std::filesystem::path(fixtures_dir()) / method;
    std::filesystem::create_directories(folder);
    std::string name = standin_fixture_key(key);
    // The dot separates key and variant without doubt, because a dot inside either is written as
    // %2E. Key "demo user" with variant "overall" is stored as demo%20user.overall.xml.
    if (!variant.empty()) name += "." + standin_fixture_key(variant);
    std::ofstream(folder / (name + ".xml"), std::ios::binary) << text;
}

std::string standin_files::write_file(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return path;
}

std::string standin_fixture_key(const std::string& value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give a valid index after the shift. The two UTF-8 bytes
    // C3 A9 become %C3%A9. A '%' is itself written as %25, so different values cannot share a
    // name.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

standin_process::standin_process(const std::vector<std::string>& args)
    : dir_(make_temp_dir("mxd-standin")) {
    std::string binary = std::string(MXD_BINARY_DIR) + "/bin/lastfm-standin";
    std::string port_file = dir_ + "/port";
    std::vector<std::string> argv_text{binary, "--port-file", port_file};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    bool has_idle_exit = false;
    // A prefix test, so both "--idle-exit" with a separate value and "--idle-exit=N" count as
    // given.
    for (const auto& a : args) has_idle_exit = has_idle_exit || a.starts_with("--idle-exit");
    // A stand-in left behind by a crashed test ends by itself.
    if (!has_idle_exit) argv_text.insert(argv_text.end(), {"--idle-exit", "120"});
    // The pointers lead into the strings of argv_text, which must not change or grow from here
    // until the spawn.
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string out_path = dir_ + "/stdout";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number rather than setting errno. pid_ goes back to -1 because
    // its content is unspecified after a failed spawn.
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + binary + ": " + std::strerror(rc));
    }
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        // A zero timeout makes this a single check, so a child that ends at once is reported
        // without waiting out the ten seconds.
        if (wait_exit(0))
            throw std::runtime_error("lastfm-standin exited during start-up, status " +
                                     std::to_string(exit_status_));
        std::string text = read_file(port_file);
        // The newline shows that the number is complete; without this test a half-written "48" of
        // "48123" would be taken as the port.
        if (!text.empty() && text.back() == '\n') {
            port_ = std::stoi(text);
            return;
        }
    }
    // The destructor does not run for a constructor that throws, so the child has to be ended
    // here.
    stop();
    throw std::runtime_error("lastfm-standin did not write its port file in time");
}

standin_process::~standin_process() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string standin_process::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Looks at the child before it looks at the clock, so timeout_ms 0 still checks once. After the
// child has been collected, further calls return the remembered status.
std::optional<int> standin_process::wait_exit(int timeout_ms) {
    if (pid_ < 0) return exit_status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r != 0) {
            // Once collected, the process id may be given to another program, so it must not be
            // signalled or waited for again.
            pid_ = -1;
            exit_status_ = r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exit_status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

// May be called repeatedly, and the destructor calls it too: only the first call finds a child.
// The child gets three seconds to act on SIGTERM before SIGKILL, which cannot be caught, so the
// blocking wait after it ends.
int standin_process::stop() {
    if (pid_ < 0) return exit_status_;
    kill(pid_, SIGTERM);
    if (auto status = wait_exit(3000)) return *status;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    exit_status_ = -1;
    return exit_status_;
}

bool standin_process::post(const std::string& path, const std::string& body) const {
    auto client = control_client(port_);
    auto res = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    // `res` tests false when no reply came at all; it has to be checked before the status is read.
    return res && res->status == 200;
}

std::vector<std::string> standin_process::get_lines(const std::string& path_and_query) const {
    auto client = control_client(port_);
    auto res = client.Get(path_and_query.c_str());
    // A failed request gives the same empty list as a list without entries, so callers cannot tell
    // the two apart.
    if (!res || res->status != 200) return {};
    return split_lines(res->body);
}

bool standin_process::fault(const std::string& fault_text) {
    return post("/_standin/faults", fault_text);
}
bool standin_process::clear_faults() {
    return post("/_standin/faults/clear", "");
}
bool standin_process::release() { return post("/_standin/release", ""); }
bool standin_process::clear_log() {
    return post("/_standin/log/clear", "");
}
std::vector<std::string> standin_process::log() const {
    return get_lines("/_standin/log");
}

std::vector<std::string> standin_process::loved(const std::string& user) const {
    // Encoded so that a space or '&' in the name stays inside the one parameter.
    return get_lines("/_standin/loved?user=" + httplib::detail::encode_query_param(user));
}

std::vector<std::string> standin_process::banned(const std::string& user) const {
    return get_lines("/_standin/banned?user=" + httplib::detail::encode_query_param(user));
}

std::string standin_process::output() const {
    return read_file(dir_ + "/stdout");
}

}  // namespace mxd::test
