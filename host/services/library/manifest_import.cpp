#include "host/services/library/manifest_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/profile/profile.h"
#include "host/services/library/track_record.h"
#include "host/services/library/track_store.h"

namespace host {

namespace {

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> cells;
    for (size_t start = 0;;) {
        size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return cells;
        start = tab + 1;
    }
}

std::optional<uint64_t> parse_size(std::string_view s) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> parse_length(std::string_view s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

class manifest_reader {
public:
    explicit manifest_reader(const std::filesystem::path& file) : name_(file.string()) {}

    [[noreturn]] void fail(size_t line, const std::string& why) const {
        throw manifest_error(name_ + ":" + std::to_string(line) + ": " + why);
    }

    void header(std::string_view line) {
        auto cells = split_tabs(line);
        for (size_t i = 0; i < cells.size(); ++i) {
            std::string name = lower_ascii(cells[i]);
            if (name.empty()) fail(1, "column " + std::to_string(i + 1) + " has no name");
            auto set_required = [&](std::optional<size_t>& slot) {
                if (slot) fail(1, "the column '" + name + "' is given twice");
                slot = i;
            };
            if (name == "path")
                set_required(path_);
            else if (name == "size")
                set_required(size_);
            else if (name == "length")
                set_required(length_);
            fields_.push_back(std::move(name));
        }
        for (const char* required : {"path", "size", "length"})
            if (std::find(fields_.begin(), fields_.end(), required) == fields_.end())
                fail(1, std::string("the header has no '") + required + "' column");
    }

    track_record row(size_t line_no, std::string_view line) {
        auto cells = split_tabs(line);
        if (cells.size() != fields_.size())
            fail(line_no, std::to_string(cells.size()) + " columns where the header has " +
                              std::to_string(fields_.size()));
        // Text with a NUL byte would be cut short in the database: another path, another tag.
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].find('\0') != std::string_view::npos)
                fail(line_no, "the '" + fields_[i] + "' cell holds a NUL byte");
        track_record t;
        t.path = cells[*path_];
        if (t.path.empty() || t.path.front() != '/')
            fail(line_no, "the path '" + t.path + "' is not an absolute path");
        auto size = parse_size(cells[*size_]);
        if (!size) fail(line_no, "the size '" + std::string(cells[*size_]) + "' is not a number of bytes");
        auto length = parse_length(cells[*length_]);
        if (!length)
            fail(line_no, "the length '" + std::string(cells[*length_]) + "' is not a number of seconds");
        t.size = *size;
        t.length = *length;
        for (size_t i = 0; i < cells.size(); ++i)
            if (i != *path_ && i != *size_ && i != *length_ && !cells[i].empty())
                t.tags.emplace_back(fields_[i], std::string(cells[i]));
        return t;
    }

private:
    std::string name_;
    std::vector<std::string> fields_;
    std::optional<size_t> path_, size_, length_;
};

// Longer lines are refused: an endless line would otherwise fill the memory.
constexpr size_t max_line_bytes = 64 * 1024;

// The next line without its line feed; false at the end. Throws for a line over the cap.
bool next_line(std::istream& in, std::string& line, const manifest_reader& reader, size_t line_no) {
    line.resize(max_line_bytes + 2);
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    const auto got = static_cast<size_t>(in.gcount());
    if (in.fail() && !in.eof() && !in.bad())
        reader.fail(line_no, "the line is longer than 64 KiB; a manifest line holds one track");
    if (got == 0 && in.eof()) return false;
    // gcount counts the line feed it took out, unless the file ended first.
    line.resize(in.eof() ? got : got - 1);
    if (in.eof()) in.clear(std::ios::eofbit);
    return true;
}

}  // namespace

import_summary import_manifest(profile& prof, const std::filesystem::path& file,
                               const std::function<void()>& on_writing) {
    // A FIFO or a device would block or never end: a manifest is a file.
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw manifest_error(file.string() + ": not a regular file; a manifest is read from a file");
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw manifest_error(file.string() + ": cannot open the file" +
                             (errno ? std::string(": ") + std::strerror(errno) : std::string()));
    manifest_reader reader(file);
    std::string line;
    if (!next_line(in, line, reader, 1)) {
        if (in.bad()) throw manifest_error(file.string() + ": read error");
        reader.fail(1, "the file is empty; the first line must name the columns");
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    reader.header(line);

    // Row by row into one transaction: memory stays the same whatever the number of rows, and a
    // bad row (thrown) leaves nothing of the import.
    import_summary summary;
    // A larger page cache while importing: the paths' index takes rows in no order, and a big
    // manifest would otherwise read the same index pages back many times. A fixed size, so the
    // memory still does not grow with the rows.
    class larger_cache {
    public:
        explicit larger_cache(sqlite::database& db) : db_(db) {
            auto now = db.prepare("PRAGMA cache_size");
            if (now.step()) before_ = now.column_int(0);
            db.exec("PRAGMA cache_size = -65536");  // KiB
        }
        ~larger_cache() {
            const std::string restore = "PRAGMA cache_size = " + std::to_string(before_);
            sqlite3_exec(db_.handle(), restore.c_str(), nullptr, nullptr, nullptr);
        }

    private:
        sqlite::database& db_;
        int64_t before_ = -2000;
    } cache(prof.db());
    prof.write([&](sqlite::database& db) {
        if (on_writing) on_writing();
        // A track added by this import has an id above every earlier one; one it updated is
        // noted. Either met again is a path given twice.
        auto last = db.prepare("SELECT coalesce(max(id), 0) FROM tracks");
        last.step();
        const int64_t earlier_ids_end = last.column_int(0) + 1;
        std::unordered_set<int64_t> updated;
        track_writer w(db);
        for (size_t line_no = 2; next_line(in, line, reader, line_no); ++line_no) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            const track_record t = reader.row(line_no, line);
            int64_t id = 0;
            if (w.put(t, &id)) {
                ++summary.added;
            } else if (id < earlier_ids_end && updated.insert(id).second) {
                ++summary.updated;
            } else {
                reader.fail(line_no, "the path '" + t.path + "' is given twice");
            }
        }
        if (in.bad()) throw manifest_error(file.string() + ": read error");
    });
    return summary;
}

}  // namespace host
