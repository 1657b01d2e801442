#include "reliability/support/tour.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace mxd::reliability {

namespace {

const std::string source_dir = MXD_SOURCE_DIR;

// The unnamed stream is destroyed at the end of its statement, so the text is written out and the
// file closed before the mode is set.
void write_private_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), 0600);
}

}  // namespace

std::string md5_hex(const std::string& text) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Sets n to the digest's length, 16 bytes for MD5, which the loop turns into 32 characters.
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) {
        // High half first: the byte 0x5d becomes '5' and then 'd'.
        hex += digits[d[i] >> 4];
        hex += digits[d[i] & 15];
    }
    return hex;
}

tour::tour(tour_setup setup, std::vector<std::string> extra_standin_args)
    : setup_(std::move(setup)) {
    const std::string& dir = dir_.path();
    profile_ = dir + "/profile";
    log_file_ = dir + "/standin.log";
    // Key and account files, never command-line values.
    std::string signing = dir + "/signing-keys";
    write_private_file(signing, setup_.signing_key + " " + setup_.signing_secret + "\n");
    std::string users = dir + "/users";
    write_private_file(users, setup_.user + " " + md5_hex(setup_.password) + "\n");
    std::vector<std::string> args = {"--fixtures", source_dir + "/demo/fixtures", "--users-file",
                                     users, "--signing-keys-file", signing, "--log", log_file_};
    args.insert(args.end(), extra_standin_args.begin(), extra_standin_args.end());
    // Both files must be complete before this line, and the port is known only after it, which is
    // why env_ is filled next. standin_ is declared after dir_, so the process is stopped before
    // the folder object goes.
    standin_ = std::make_unique<test::standin_process>(args);
    env_ = {{"MIXDRIFT_ENDPOINT_BASE", standin_->base_url()},
            {"MIXDRIFT_API_KEY", setup_.feed_key},
            {"MIXDRIFT_SIGNING_API_KEY", setup_.signing_key},
            {"MIXDRIFT_SIGNING_SECRET", setup_.signing_secret}};

    std::string extra = dir + "/endless.tsv";
    std::ofstream(extra) << "path\tsize\tlength\ttitle\tartist\n"
                         << endless_path << "\t4000000\t250\tEndless Track\tEndless Artist\n";
    for (const std::string& manifest : {source_dir + "/demo/library.tsv", extra}) {
        // Checked inside the loop, so with import_library false neither the demo library nor the
        // endless track is imported.
        if (!setup_.import_library) break;
        auto r = host({"library", "import", manifest});
        if (r.exit_code != 0) throw std::runtime_error("library import failed: " + r.err);
    }
    // Similar tracks one request deep, so each feed method is one request of its job.
    apply_prefs(
        {"--set", "Last.fm User=" + setup_.user, "--set", "Similar Tracks Recursion Limit=0"});
    // Requests logged during the set-up would otherwise count towards the first wait_for_request.
    standin_->clear_log();
}

std::string tour::music_folder() const {
    const std::string music = dir_.path() + "/music";
    ::mkdir(music.c_str(), 0700);
    // From the second call on, mkdir finds the folder there and the path is returned all the same.
    return music;
}

std::vector<std::string> tour::host_argv(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {e2e::host_binary(), "--profile", profile_};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

e2e::run_result tour::host(const std::vector<std::string>& args, const std::string& stdin_text,
                           std::chrono::milliseconds limit) {
    e2e::run_options o;
    o.env = env_;
    o.stdin_text = stdin_text;
    o.limit = limit;
    auto r = e2e::run_program(host_argv(args), o);
    // Recorded whatever the exit code. Programs from start_host are not added here; their text
    // stays in the child_process.
    outputs_.push_back(r.out);
    outputs_.push_back(r.err);
    return r;
}

std::unique_ptr<child_process> tour::start_host(const std::vector<std::string>& args,
                                                const std::string& stdin_text) {
    return std::make_unique<child_process>(host_argv(args), env_, stdin_text);
}

std::optional<std::vector<std::string>> tour::playlist(const std::string& name) {
    auto r = host({"playlist", "show", name});
    if (r.exit_code != 0) return std::nullopt;
    return shown_paths(r.out);
}

void tour::apply_prefs(const std::vector<std::string>& edits) {
    std::vector<std::string> args = {"prefs"};
    args.insert(args.end(), edits.begin(), edits.end());
    // The password goes in as a line on stdin, so it is not part of the argument list.
    args.insert(args.end(), {"--password-stdin", "--apply"});
    auto r = host(args, setup_.password + "\n");
    if (r.exit_code != 0) throw std::runtime_error("prefs --apply failed: " + r.err);
}

// Counts the matching lines in the whole log since it was last cleared, not since this call, so a
// second wait for the same method needs a higher `times` or a clear_log() first. With a limit of
// zero it returns false without reading the log.
bool tour::wait_for_request(const std::string& method, size_t times,
                            std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        size_t seen = 0;
        for (const auto& line : standin_->log())
            if (line.find("method=" + method) != std::string::npos) ++seen;
        if (seen >= times) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the log; orders nothing
    }
    return false;
}

std::vector<std::string> shown_paths(const std::string& show_output) {
    std::vector<std::string> paths;
    for (const auto& line : e2e::lines_of(show_output)) {
        size_t at = 0;
        // Steps past three tabs, leaving `at` on the first character of the fourth column. For
        // "1\tA\tB\t/m/x.mp3\tT" it ends at 6, and the next tab at 14 gives a path of 8
        // characters. Lines with fewer than three tabs are skipped.
        for (int tab = 0; tab < 3 && at != std::string::npos; ++tab) {
            at = line.find('\t', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) continue;
        // When the path is the last column, find returns npos and substr takes the rest of the
        // line.
        paths.push_back(line.substr(at, line.find('\t', at) - at));
    }
    return paths;
}

std::string profile_dump(const std::string& profile_dir) {
    auto r = e2e::run_program({"/usr/bin/sqlite3", profile_dir + "/profile.sqlite", ".dump"});
    if (r.exit_code != 0) throw std::runtime_error("sqlite3 .dump failed: " + r.err);
    return r.out;
}

std::string profile_query(const std::string& profile_dir, const std::string& sql) {
    auto r = e2e::run_program({"/usr/bin/sqlite3", profile_dir + "/profile.sqlite", sql});
    if (r.exit_code != 0) throw std::runtime_error("sqlite3 failed: " + r.err);
    return r.out;
}

std::string figures_ms(std::vector<double> ms) {
    if (ms.empty()) return "no figures";
    std::sort(ms.begin(), ms.end());
    // An even count takes the mean of the middle two: 10, 12, 14 and 30 give (12 + 14) / 2 = 13.
    // An odd count has one middle value.
    double median = ms.size() % 2 ? ms[ms.size() / 2]
                                  : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    char text[160];
    std::snprintf(text, sizeof text, "min %.1f ms, median %.1f ms, max %.1f ms (n=%zu)", ms.front(),
                  median, ms.back(), ms.size());
    return text;
}

}  // namespace mxd::reliability
