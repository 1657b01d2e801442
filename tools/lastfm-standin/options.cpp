/*
 * Builds one options value from the environment and argv, or fails with a message. The signing
 * keys in the environment are read first, then argv from left to right, so a later entry for the
 * same key or user replaces an earlier one. Pairs from the environment, a file or the command line
 * go through the same add functions, which split and check them. The first failure ends parsing:
 * error is filled and parse_options returns nullopt, dropping whatever was gathered. A request for
 * help takes that same path with the usage text as its message.
 */
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "signature.h"

namespace mxd::standin {

namespace {

// The whole text must be one decimal number: "12x" stops before the x and fails, and "-1" fails
// because from_chars takes no minus sign for an unsigned type. A value too large for unsigned
// fails through ec and leaves out as it was.
bool parse_number(std::string_view text, unsigned& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// "LEFT<sep>RIGHT" split at the last separator; both sides non-empty.
bool split_last(std::string_view text, char sep, std::string& left, std::string& right) {
    // Searching from the right lets LEFT contain the separator: "a:b:c" split at ':' gives "a:b"
    // and "c". A separator in first or last place would leave one side empty, so ":c" and "a:" are
    // refused.
    size_t at = text.rfind(sep);
    if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
    left = std::string(text.substr(0, at));
    right = std::string(text.substr(at + 1));
    return true;
}

// Checks the digest's form before storing, since mobile_session later hashes it as text and an
// upper-case digest would never match. The message describes the form wanted and leaves out the
// entry itself, which holds a password digest.
bool add_user(std::string_view entry, options& o, std::string& error) {
    std::string name, digest;
    if (!split_last(entry, ':', name, digest) || !is_hex32(digest)) {
        error = "a user is NAME:PASSWORD_MD5_HEX (32 lower-case hex digits)";
        return false;
    }
    o.users[name] = digest;
    return true;
}

// The message leaves out the entry, because even a malformed one may hold a secret.
bool add_signing_key(std::string_view entry, options& o, std::string& error) {
    std::string key, secret;
    if (!split_last(entry, ':', key, secret)) {
        error = "a signing key is KEY:SECRET";
        return false;
    }
    o.signing_keys[key] = secret;
    return true;
}

// Lines "FIRST SECOND"; blank lines and lines starting with '#' are skipped. The entry is
// handed on as "FIRST:SECOND". The file's text never appears in a message.
bool read_pairs_file(const std::string& path, const std::function<bool(std::string_view)>& add,
                     std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream fields(line);
        std::string first, second, extra;
        // Extraction fails on a blank line, and it skips leading white space, so an indented '#'
        // starts a comment line too. A '#' further along is plain text and counts as part of a
        // field.
        if (!(fields >> first) || first[0] == '#') continue;
        std::string where = path + ":" + std::to_string(number) + ": ";
        // The second test tries to read a third field and treats success as an error, so "KEY
        // SECRET # note" is refused rather than cut short.
        if (!(fields >> second) || (fields >> extra)) {
            error = where + "expected two fields";
            return false;
        }
        if (!add(first + ":" + second)) {
            // The add callback has put its reason in this same error string, so the place is
            // joined in front of it, as in "users.txt:3: a user is ...". Callers must therefore
            // pass add and this function the same string.
            error = where + error;
            return false;
        }
    }
    return true;
}

// An unset variable is no error and leaves the keys empty.
bool read_signing_keys_env(options& o, std::string& error) {
    const char* value = std::getenv(signing_keys_env);
    if (!value) return true;
    std::string text(value);
    // With commas turned into spaces, one extraction loop handles both separators, and runs of
    // them yield no empty entries: "K1:S1, K2:S2" gives two entries.
    for (char& c : text)
        if (c == ',') c = ' ';
    std::istringstream entries(text);
    std::string entry;
    while (entries >> entry)
        if (!add_signing_key(entry, o, error)) {
            error = std::string(signing_keys_env) + ": " + error;
            return false;
        }
    return true;
}

}  // namespace

// main compares the error text with this result to tell a help request from a mistake, so repeated
// calls must return the same text.
std::string usage_text() {
    return "usage: lastfm-standin [options]\n"
           "  --port N                 listen on 127.0.0.1:N (default: a free port)\n"
           "  --port-file FILE         write the port number to FILE once listening\n"
           "  --fixtures DIR           reply fixtures, DIR/<method>/<key>.xml\n"
           "  --api-key KEY            accepted feed key (repeatable; default: any 32 hex)\n"
           "  --signing-keys-file FILE lines \"KEY SECRET\" for the signed methods\n"
           "  --signing-key KEY:SECRET (repeatable; puts a secret on the command line,\n"
           "                           prefer the file or " +
           std::string(signing_keys_env) +
           ")\n"
           "  --users-file FILE        lines \"NAME PASSWORD_MD5_HEX\"\n"
           "  --user NAME:PASSWORD_MD5_HEX (repeatable)\n"
           "  --log FILE               append one line per request\n"
           "  --delay MS               delay every reply\n"
           "  --fault SPEC             e.g. kind=stall&method=user.getTopTracks&count=1\n"
           "  --generate-loved USER=N  USER has N generated loved tracks\n"
           "  --synthetic-similar N    track.getSimilar without a fixture gives N tracks\n"
           "  --idle-exit SECONDS      exit after that long without a request\n"
           "  --threads N              worker threads (default 32)\n";
}

std::optional<options> parse_options(int argc, char** argv, std::string& error) {
    options o;
    // Must come before the argv loop, so that a --signing-key or --signing-keys-file entry
    // overrides the environment's secret for the same key.
    if (!read_signing_keys_env(o, error)) return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string name(arg), value;
        bool inline_value = false;
        // Cuts at the first '=', because values may hold more of them:
        // "--fault=kind=stall&count=1" gives the name "--fault" and the value
        // "kind=stall&count=1". A value in an argument of its own is not cut.
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = std::string(arg.substr(0, eq));
            value = std::string(arg.substr(eq + 1));
            inline_value = true;
        }
        // Tested before a value is demanded, so that --help can stand last on the command line.
        if (name == "--help" || name == "-h") {
            error = usage_text();
            return std::nullopt;
        }
        // Every option past this point takes a value. The next argument is consumed as it stands,
        // even if it begins with "--", and an unknown name at the end of the line is reported as
        // needing a value.
        if (!inline_value) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return std::nullopt;
            }
            value = argv[++i];
        }
        unsigned number = 0;
        bool ok = true;
        if (name == "--port") {
            // 65535 is the highest TCP port. 0 is accepted and means the same as leaving the
            // option out: run then binds to a free port.
            ok = parse_number(value, number) && number <= 65535;
            o.port = static_cast<int>(number);
        } else if (name == "--port-file") {
            o.port_file = value;
        } else if (name == "--fixtures") {
            o.fixtures_dir = value;
        } else if (name == "--api-key") {
            ok = !value.empty();
            o.feed_keys.insert(value);
        } else if (name == "--signing-key") {
            if (!add_signing_key(value, o, error)) return std::nullopt;
        } else if (name == "--signing-keys-file") {
            // The lambda shares error with read_pairs_file, which adds the file name and line
            // number to the message left there.
            auto add = [&](std::string_view e) { return add_signing_key(e, o, error); };
            if (!read_pairs_file(value, add, error)) return std::nullopt;
        } else if (name == "--user") {
            if (!add_user(value, o, error)) return std::nullopt;
        } else if (name == "--users-file") {
            auto add = [&](std::string_view e) { return add_user(e, o, error); };
            if (!read_pairs_file(value, add, error)) return std::nullopt;
        } else if (name == "--log") {
            o.log_file = value;
        } else if (name == "--delay") {
            ok = parse_number(value, o.delay_ms);
        } else if (name == "--fault") {
            auto fault = parse_fault_spec(value, error);
            if (!fault) return std::nullopt;
            o.faults.push_back(*fault);
        } else if (name == "--generate-loved") {
            std::string user, count;
            // The last '=' separates the count, so "a=b=5" means user "a=b" with 5 tracks. The
            // store below also happens after a failed split, but then ok is false and o is
            // discarded.
            ok = split_last(value, '=', user, count) && parse_number(count, number);
            o.generated_loved[user] = number;
        } else if (name == "--synthetic-similar") {
            ok = parse_number(value, o.synthetic_similar);
        } else if (name == "--idle-exit") {
            ok = parse_number(value, o.idle_exit_seconds);
        } else if (name == "--threads") {
            // The count sizes the server's thread pool, and a pool of 0 threads would answer
            // nothing.
            ok = parse_number(value, o.threads) && o.threads > 0;
        } else {
            error = "unknown option " + name + "\n" + usage_text();
            return std::nullopt;
        }
        if (!ok) {
            // Only options without secrets reach this line.
            error = "bad value for " + name + ": '" + value + "'";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace mxd::standin
