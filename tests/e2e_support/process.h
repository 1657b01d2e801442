// Runs a program to its end for end-to-end tests: arguments without a shell, optional stdin text,
// extra environment, captured stdout and stderr, and a time limit after which it is killed.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace mxd::e2e {

struct run_result {
    int exit_code = -1;  // -1 when killed by a signal or the time limit
    bool timed_out = false;
    std::string out;
    std::string err;
};

struct run_options {
    std::string stdin_text;
    std::map<std::string, std::string> env;  // added to (or replacing in) the test's environment
    std::vector<std::string> unset_env;
    std::chrono::milliseconds limit{60000};
};

run_result run_program(const std::vector<std::string>& argv, const run_options& options = {});

// A started program with its stdin, stdout and stderr on pipes (the parent's ends, close-on-exec)
// and in a process group of its own. `default_signals` gives it default signal handling and an
// empty mask whatever the test runner has set. Throws when it cannot be started.
struct piped_child {
    int pid = -1;
    int in = -1, out = -1, err = -1;
};
piped_child spawn_piped(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        bool default_signals);

// The test's environment with `extra` added (or replacing) and `unset` removed, as NAME=VALUE.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra,
                                          const std::vector<std::string>& unset = {});

// Paths of the built programs.
std::string host_binary();
std::string module_binary();
std::string standin_binary();

// A fresh temporary folder, removed when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace mxd::e2e
