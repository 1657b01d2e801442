// The demo's world for reliability tests: the stand-in serving demo/fixtures with a known user,
// password and keys, and a profile holding the demo library (demo/library.tsv) with that user's
// preferences applied. Every command goes through the real mixdrift-host binary.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e_support/process.h"
#include "reliability/support/child_process.h"
#include "support/standin.h"

namespace mxd::reliability {

struct tour_setup {
    bool import_library = true;  // false: the profile starts without tracks
    std::string user = "demo_user";
    std::string password = "demo password";
    std::string feed_key = "5d41402abc4b2a76b9719d911017c592";
    std::string signing_key = "7d793037a0760186574b0282f2f435e7";
    std::string signing_secret = "c4ca4238a0b923820dcc509a6f75849b";
};

// One library track beyond the demo's: the title and artist of every track of the stand-in's
// "big" reply, so that reply is seen to be read.
inline constexpr const char* endless_path = "/srv/music/Endless Artist/Endless Track.mp3";

// Lower-case hex MD5 of the bytes of text.
std::string md5_hex(const std::string& text);

class tour {
public:
    // Starts the stand-in (extra_standin_args added to its command line) and prepares the
    // profile. Throws std::runtime_error when a step fails.
    explicit tour(tour_setup setup = {}, std::vector<std::string> extra_standin_args = {});

    const tour_setup& setup() const { return setup_; }
    test::standin_process& standin() { return *standin_; }
    const std::string& folder() const { return dir_.path(); }
    // An empty folder "music" in folder(), made on the first call, for audio files to scan.
    std::string music_folder() const;
    const std::string& profile() const { return profile_; }
    const std::string& standin_log_file() const { return log_file_; }
    // The deployment values the module reads, pointing at the stand-in.
    const std::map<std::string, std::string>& env() const { return env_; }

    // mixdrift-host --profile PROFILE args..., to its end.
    e2e::run_result host(const std::vector<std::string>& args, const std::string& stdin_text = "",
                         std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same in the background.
    std::unique_ptr<child_process> start_host(const std::vector<std::string>& args,
                                              const std::string& stdin_text = "");
    std::vector<std::string> host_argv(const std::vector<std::string>& args) const;

    // Paths of a playlist's tracks in order; nullopt when there is no playlist of that name.
    std::optional<std::vector<std::string>> playlist(const std::string& name);
    // Applies preference edits (--set/--check arguments) with the tour's password.
    void apply_prefs(const std::vector<std::string>& edits);
    // Waits until the stand-in has logged a request of `method` (then true) or `limit` passed.
    // With a "kind=hold" fault the request then waits for standin().release().
    bool wait_for_request(const std::string& method, size_t times = 1,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Every stdout and stderr text of the host runs so far.
    const std::vector<std::string>& outputs() const { return outputs_; }

private:
    tour_setup setup_;
    e2e::temp_dir dir_;
    std::string profile_;
    std::string log_file_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<test::standin_process> standin_;
    std::vector<std::string> outputs_;
};

// Paths (the fourth column) of `mixdrift-host playlist show` output.
std::vector<std::string> shown_paths(const std::string& show_output);

// `sqlite3 FILE .dump` of a profile folder's database: its whole content as SQL text.
std::string profile_dump(const std::string& profile_dir);
// The rows `sqlite3` prints for `sql` on a profile folder's database, one per line.
std::string profile_query(const std::string& profile_dir, const std::string& sql);

// "min 12.0 ms, median 14.1 ms, max 30.2 ms (n=18)".
std::string figures_ms(std::vector<double> ms);

}  // namespace mxd::reliability
