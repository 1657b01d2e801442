/*
 * Turns a tab-separated manifest into track records, one line at a time. The constructor reads the
 * first line and has row_parser note where the required columns are; next() then reads a line,
 * skips it if blank and lets row_parser build the record from those positions. Every line passes
 * through the same buffer and line_, so a record keeps copies of its text, not views. Malformed
 * input is thrown as manifest_error with the line number, while the end of the file is just a
 * false return.
 */
#include "host/common/library/manifest_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

namespace {

// n tabs give n + 1 cells, empty ones included: "a", tab, tab, "b" gives "a", "" and "b". The
// cells are views into line and last only as long as its text is unchanged.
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
    // from_chars stops at the first character it cannot use, so the whole cell must have been
    // consumed: "12k" is refused, as are a sign, a leading space and a number over 64 bits.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// The fixed format leaves the exponent of "1e3" unread, so that cell is refused. from_chars does
// accept "inf" and "nan", hence the check for a finite value.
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

}  // namespace

// header() must have succeeded before row() is called: row() uses the three column positions
// without checking that they are set.
class manifest_reader::row_parser {
public:
    explicit row_parser(std::string name) : name_(std::move(name)) {}

    [[noreturn]] void fail(size_t line, const std::string& why) const {
        throw manifest_error(name_ + ":" + std::to_string(line) + ": " + why);
    }

    void header(std::string_view line) {
        auto cells = split_tabs(line);
        for (size_t i = 0; i < cells.size(); ++i) {
            std::string name = lower_ascii(cells[i]);
            if (name.empty()) fail(1, "column " + std::to_string(i + 1) + " has no name");
            // The slot is an optional because column 0 is a valid position. Only the required
            // columns must be unique; a repeated tag column passes.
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
            // Required names are stored too, so that fields_[i] is the name of cell i in every
            // row.
            fields_.push_back(std::move(name));
        }
        for (const char* required : {"path", "size", "length"})
            if (std::find(fields_.begin(), fields_.end(), required) == fields_.end())
                fail(1, std::string("the header has no '") + required + "' column");
    }

    track_record row(size_t line_no, std::string_view line) {
        auto cells = split_tabs(line);
        // Empty cells still need their tabs: under a header of four columns, a row with two tabs
        // has three cells and is refused.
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
        // Tags follow the column order, so two columns of one name give their values from left to
        // right.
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

namespace {

// Longer lines are refused: an endless line would otherwise fill the memory.
constexpr size_t max_line_bytes = 64 * 1024;

enum class line_read { line, end, too_long };

// Room for the text, a carriage return and the NUL that getline writes; the line feed is taken out
// but not stored.
constexpr size_t line_buffer_bytes = max_line_bytes + 2;

// The next line without its line feed, read through `buffer` (line_buffer_bytes long: it is
// filled once per line, not cleared).
line_read next_line(std::istream& in, char* buffer, std::string& line) {
    in.getline(buffer, static_cast<std::streamsize>(line_buffer_bytes));
    // The length comes from gcount and not from the NUL at the end, so NUL bytes within a line
    // survive for row() to refuse.
    const auto got = static_cast<size_t>(in.gcount());
    // getline also fails when nothing is left to read, but then eof is set; without it the buffer
    // was full before a line feed came.
    if (in.fail() && !in.eof() && !in.bad()) return line_read::too_long;
    if (got == 0 && in.eof()) return line_read::end;
    // gcount counts the line feed it took out, unless the file ended first.
    line.assign(buffer, in.eof() ? got : got - 1);
    // eofbit stays set, so after a last line without a line feed the next call reads nothing and
    // returns end.
    if (in.eof()) in.clear(std::ios::eofbit);
    return line_read::line;
}

}  // namespace

manifest_reader::manifest_reader(std::istream& in, std::string name)
    : in_(in),
      name_(std::move(name)),
      parser_(std::make_unique<row_parser>(name_)),
      buffer_(std::make_unique_for_overwrite<char[]>(line_buffer_bytes)) {
    if (!read_line(1)) {
        if (in_.bad()) throw manifest_error(name_ + ": read error");
        fail(1, "the file is empty; the first line must name the columns");
    }
    // In a file with CRLF line ends the carriage return would otherwise become part of the last
    // column's name.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    // A UTF-8 byte order mark would otherwise stick to the first column's name, and "path" would
    // not be recognised there.
    if (line_.compare(0, 3, "\xEF\xBB\xBF") == 0) line_.erase(0, 3);
    parser_->header(line_);
}

// Defined here because unique_ptr needs the complete row_parser to delete it.
manifest_reader::~manifest_reader() = default;

bool manifest_reader::next(track_record& out) {
    for (;;) {
        if (!read_line(line_no_ + 1)) {
            if (in_.bad()) throw manifest_error(name_ + ": read error");
            return false;
        }
        // Counted before the blank check, so that skipped lines keep the numbers in messages in
        // step with the file.
        ++line_no_;
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        if (line_.empty()) continue;
        // If row() throws, out still holds what it held before.
        out = parser_->row(line_no_, line_);
        return true;
    }
}

bool manifest_reader::read_line(size_t line_no) {
    switch (next_line(in_, buffer_.get(), line_)) {
    case line_read::line: return true;
    case line_read::end: return false;
    case line_read::too_long: break;
    }
    // Reached only for too_long. The number is passed in because line_no_ has not yet moved on to
    // this line.
    fail(line_no, "the line is longer than 64 KiB; a manifest line holds one track");
}

void manifest_reader::fail(size_t line, const std::string& why) const { parser_->fail(line, why); }

}  // namespace host
