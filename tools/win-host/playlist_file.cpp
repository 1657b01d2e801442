/*
 * Keeps the playlists in memory and in a tab-separated text file, and offers them through the
 * playlist_manager service. The constructor parses the file. A change is made under the mutex, on
 * a copy of the lists where their content changes, and goes through commit(), which writes the
 * file and then takes over the new state. The listener is called once the mutex is free again. The
 * service class at the end wraps the calls that can throw, since its own methods are noexcept.
 */
#include "playlist_file.h"

#include <stdexcept>

#include "host/common/playlists/playlist_rules.h"
#include "sdk/services/playlist_manager.h"
#include "win_files.h"

namespace winhost {

namespace {

// Has to equal the file's first line exactly. With another text here, files already written would
// be refused at start-up.
constexpr std::string_view first_line = "mixdrift playlists 1";

// Names and locations may hold any byte: tab, line ends and the backslash are escaped.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Undoes escape(). A backslash followed by a letter other than t, n or r gives that character
// itself, which is also how a doubled backslash becomes one again. A single backslash at the very
// end is kept.
std::string unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The views point into `text`, which has to outlive them. A line end at the close of the text adds
// no empty line: "a\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

playlist_file::playlist_file(std::wstring path, const manifest_library& library)
    : path_(std::move(path)), library_(library), active_(host::no_playlist) {
    auto bytes = read_whole_file(path_);
    // Without a file the host starts with no playlists and none active.
    if (!bytes) return;
    auto lines = lines_of(*bytes);
    if (lines.empty() || lines[0] != first_line)
        throw std::runtime_error("the playlists file is not one of this host's");
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // The active index comes before the playlists in the file, so it can be checked against
        // their number only after the loop.
        if (line.rfind("active\t", 0) == 0) {
            active_ = line.substr(7) == "-" ? host::no_playlist : std::stoul(std::string(line.substr(7)));
        } else if (line.rfind("playlist\t", 0) == 0) {
            // Opens a new list; the item lines that follow are added to it until the next playlist
            // line.
            lists_.push_back({unescape(line.substr(9)), {}});
        } else if (line.rfind("item\t", 0) == 0 && line.size() > 7 && !lists_.empty()) {
            // In "item\t1\tLOCATION" the flag is character 5, the second tab character 6, and the
            // location starts at 7. The size test above demands at least one character of
            // location.
            if (auto h = library_.find_by_location(unescape(line.substr(7))))
                lists_.back().items.push_back({h, line[5] == '1'});
        }
    }
    if (active_ >= lists_.size()) active_ = host::no_playlist;
}

// Takes no lock itself: the caller holds mutex_, and the reference is good only until the next
// commit().
const playlist_file::playlist& playlist_file::at(size_t index) const {
    if (index >= lists_.size()) throw std::out_of_range("no playlist at that index");
    return lists_[index];
}

// The caller holds mutex_. The lists come by value, so set_active() can pass lists_ itself while
// the other changes move their edited copy in.
void playlist_file::commit(std::vector<playlist> lists, size_t active) {
    std::string text(first_line);
    text += "\nactive\t" + (active == host::no_playlist ? std::string("-") : std::to_string(active)) + "\n";
    for (const auto& l : lists) {
        text += "playlist\t" + escape(l.name) + "\n";
        for (const auto& i : l.items)
            text += std::string("item\t") + (i.selected ? "1" : "0") + "\t" +
                    escape(i.handle->get_location()) + "\n";
    }
    // The steps that can throw end here. The two assignments below cannot fail, so file and memory
    // do not drift apart.
    replace_file(path_, text);
    lists_ = std::move(lists);
    active_ = active;
}

size_t playlist_file::count() const {
    std::lock_guard guard(mutex_);
    return lists_.size();
}

size_t playlist_file::active() const {
    std::lock_guard guard(mutex_);
    return active_;
}

std::string playlist_file::name(size_t index) const {
    std::lock_guard guard(mutex_);
    return at(index).name;
}

size_t playlist_file::find(std::string_view name) const {
    // The key is made once, outside the lock, and tried on each name; the first match in playlist
    // order wins.
    const host::playlist_name_key key(name);
    std::lock_guard guard(mutex_);
    for (size_t i = 0; i < lists_.size(); ++i)
        if (key.matches(lists_[i].name)) return i;
    return host::no_playlist;
}

// Returns a list of its own, so the caller can walk it after the mutex is released while the
// playlists change.
metadb_handle_list playlist_file::items(size_t index) const {
    std::lock_guard guard(mutex_);
    metadb_handle_list out;
    for (const auto& i : at(index).items) out.push_back(i.handle);
    return out;
}

bool playlist_file::is_selected(size_t index, size_t item) const {
    std::lock_guard guard(mutex_);
    const auto& items = at(index).items;
    if (item >= items.size()) throw std::out_of_range("no item at that index");
    return items[item].selected;
}

void playlist_file::set_active(size_t index) {
    {
        std::lock_guard guard(mutex_);
        // Called only for its range check, which throws before anything is written.
        at(index);
        // Leaves the whole method: choosing the playlist that is already active writes no file and
        // calls no listener.
        if (active_ == index) return;
        commit(lists_, index);
    }
    // The mutex is not recursive, so a listener that reads the playlists, say through count(),
    // would deadlock if it were called inside the block above.
    if (listener_) listener_();
}

size_t playlist_file::create(std::string_view name, size_t position) {
    {
        std::lock_guard guard(mutex_);
        // Replaces the requested position by the one really used. It has to lie within the list
        // for insert() below, and it is what the caller gets back.
        position = host::insert_position(position, lists_.size());
        auto lists = lists_;
        lists.insert(lists.begin() + static_cast<std::ptrdiff_t>(position), playlist{std::string(name), {}});
        // An insert moves later lists up: with playlist 2 active and a new one at 0, the active
        // list now sits at 3.
        commit(std::move(lists), host::active_after_insert(active_, position));
    }
    if (listener_) listener_();
    return position;
}

void playlist_file::remove(size_t index) {
    {
        std::lock_guard guard(mutex_);
        // Has to come before erase(), which is undefined for an index past the end.
        at(index);
        auto lists = lists_;
        lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(index));
        commit(std::move(lists), host::active_after_remove(active_, index));
    }
    if (listener_) listener_();
}

void playlist_file::clear(size_t index) {
    {
        std::lock_guard guard(mutex_);
        at(index);
        auto lists = lists_;
        // Only the items go; the playlist keeps its name and place, so the active index stays as
        // it is.
        lists[index].items.clear();
        commit(std::move(lists), active_);
    }
    if (listener_) listener_();
}

void playlist_file::add_items(size_t index, std::span<metadb_handle* const> handles, bool selected) {
    {
        std::lock_guard guard(mutex_);
        at(index);
        auto lists = lists_;
        for (metadb_handle* h : handles) {
            // Throwing here drops the copy, so one foreign handle among three means that none of
            // them is added. The file stores only locations, which the constructor looks up in
            // this library again.
            if (!library_.owns(h)) throw std::invalid_argument("an item is not a track of the library");
            lists[index].items.push_back({metadb_handle_ptr(h), selected});
        }
        commit(std::move(lists), active_);
    }
    if (listener_) listener_();
}

namespace {

class playlist_manager_impl : public playlist_manager {
    MXD_IMPLEMENTS(playlist_manager)
public:
    playlist_manager_impl(playlist_file& lists, std::function<void(const std::string&)> report)
        : lists_(lists), report_(std::move(report)) {}

    size_t get_playlist_count() noexcept override { return lists_.count(); }
    size_t get_active_playlist() noexcept override { return lists_.active(); }
    bool set_active_playlist(size_t index) noexcept override {
        return guarded([&] { lists_.set_active(index); });
    }
    bool playlist_get_name(size_t index, string_sink& out) noexcept override {
        return guarded([&] { sink_set(out, lists_.name(index)); });
    }
    size_t find_playlist(const char* name, size_t length) noexcept override {
        // The result is set before the guarded call, here and in the methods below, so that a call
        // that throws still has a defined value to return.
        size_t found = pfc_infinite;
        guarded([&] { found = lists_.find(std::string_view(name, length)); });
        return found;
    }
    size_t create_playlist(const char* name, size_t length, size_t position) noexcept override {
        size_t created = pfc_infinite;
        guarded([&] { created = lists_.create(std::string_view(name, length), position); });
        return created;
    }
    bool remove_playlist(size_t index) noexcept override {
        return guarded([&] { lists_.remove(index); });
    }
    bool playlist_clear(size_t index) noexcept override {
        return guarded([&] { lists_.clear(index); });
    }
    bool playlist_add_items(size_t index, metadb_handle* const* items, size_t count,
                            bool selected) noexcept override {
        return guarded([&] { lists_.add_items(index, {items, count}, selected); });
    }
    size_t playlist_get_item_count(size_t index) noexcept override {
        size_t n = 0;
        guarded([&] { n = lists_.items(index).size(); });
        return n;
    }
    void playlist_get_all_items(size_t index, handle_sink& out) noexcept override {
        guarded([&] {
            // items() has released the mutex by the time the loop runs, so the sink may call back
            // into the playlists.
            for (const auto& h : lists_.items(index)) out.add(h.get());
        });
    }
    bool playlist_is_item_selected(size_t index, size_t item) noexcept override {
        bool selected = false;
        guarded([&] { selected = lists_.is_selected(index, item); });
        return selected;
    }

private:
    // A change the file refused is told to the person.
    template <class F>
    bool guarded(F&& change) noexcept {
        return host::guarded_change(change, report_);
    }

    playlist_file& lists_;
    std::function<void(const std::string&)> report_;
};

}  // namespace

void playlist_file::install(host::service_registry& services,
                            std::function<void(const std::string&)> report) {
    // The service holds a reference to this object, which has to live as long as the service is
    // used.
    auto manager = service_new<playlist_manager_impl>(*this, std::move(report));
    services.add(playlist_manager::class_guid, static_cast<playlist_manager*>(manager.get()));
}

}  // namespace winhost
