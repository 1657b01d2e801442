// Jobs run through the test host: a small library, Last.fm replies keyed by request, the item
// texts and requests recorded, and an abort that a test can raise at a given item or request.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "jobs/start_generation_job.h"
#include "sdk/services/playlist_manager.h"
#include "unit/lastfm/feed_test_fixture.h"

namespace mxd::test::jobtest {

using strings = std::vector<std::string>;

struct feed_entry {
    std::string title;
    std::string artist;
    const char* playcount = nullptr;
};

// A track feed in the nested form: <feed attributes>items</feed>.
inline std::string track_reply(const std::string& feed, const std::vector<feed_entry>& entries,
                               const std::string& attributes = "") {
    std::string items;
    for (const auto& e : entries) items += nested_track(e.title, e.artist, e.playcount);
    return lfm("<" + feed + attributes + ">" + items + "</" + feed + ">");
}

inline std::string loved_reply(const std::vector<feed_entry>& entries) {
    return track_reply("lovedtracks", entries, " user=\"u\" page=\"1\" totalPages=\"1\"");
}

// Recent tracks carry the artist as text.
inline std::string recent_reply(const std::vector<feed_entry>& entries) {
    std::string items;
    for (const auto& e : entries)
        items += "<track><artist mbid=\"\">" + e.artist + "</artist><name>" + e.title +
                 "</name></track>";
    return lfm("<recenttracks user=\"u\">" + items + "</recenttracks>");
}

inline std::string names_reply(const std::string& feed, const std::string& item,
                               const strings& names) {
    std::string items;
    for (const auto& n : names) items += "<" + item + "><name>" + n + "</name></" + item + ">";
    return lfm("<" + feed + ">" + items + "</" + feed + ">");
}

inline const std::string unknown_reply =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<lfm status=\"failed\"><error code=\"6\">"
    "not found</error></lfm>";

class JobsTest : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        host_.http_handler = [this](const http_call& call) {
            const std::string q = query_of(call.url);
            if (q == abort_at_request && abort_) abort_->abort();
            auto it = replies.find(q);
            return http_answer{io_result::ok, it == replies.end() ? unknown_reply : it->second};
        };
        host_.on_item = [this](const std::string& item, abort_callback_impl& abort) {
            abort_ = &abort;
            if (item == abort_at_item) abort.abort();
        };
    }

    // A library track tagged with title and artist.
    metadb_handle_ptr add(const std::string& title, const std::string& artist,
                          const std::string& folder = "music") {
        auto h = host_.add_track({"file:///" + folder + "/" + title + ".flac",
                                  4000000,
                                  200,
                                  {{"title", title}, {"artist", artist}}});
        titles_[h.get()] = title;
        return h;
    }

    void run(service_ptr_t<threaded_process_callback> job) { start_generation_job(job); }

    // The requests made, as "method&fields" without endpoint and API key.
    strings requests() const {
        strings out;
        for (const auto& c : host_.http_calls()) out.push_back(query_of(c.url));
        return out;
    }

    playlist_data& active() {
        EXPECT_LT(host_.active_playlist, host_.playlists().size());
        return host_.playlists().at(host_.active_playlist);
    }
    strings active_titles() {
        strings out;
        for (const auto& h : active().items) out.push_back(titles_.at(h.get()));
        return out;
    }
    bool all_selected() {
        const auto& s = active().selected;
        return s.size() == active().items.size() &&
               std::all_of(s.begin(), s.end(), [](bool b) { return b; });
    }

    static std::string query_of(const std::string& url) {
        std::string q = url;
        const std::string head = std::string(feed_base) + "/2.0/?method=";
        const std::string tail = std::string("&api_key=") + feed_key;
        if (q.rfind(head, 0) == 0) q.erase(0, head.size());
        if (q.size() >= tail.size() && q.compare(q.size() - tail.size(), tail.size(), tail) == 0)
            q.erase(q.size() - tail.size());
        return q;
    }

    // Replies by request; anything else gets the service's error reply.
    std::map<std::string, std::string> replies;
    // The abort is raised when this item is shown, or inside this request.
    std::string abort_at_item;
    std::string abort_at_request;

private:
    abort_callback_impl* abort_ = nullptr;
    std::map<const metadb_handle*, std::string> titles_;
};

inline const std::string Q = "Querying Local Database...";
inline const std::string M = "Matching Tracks...";
inline const std::string S = "Sorting Tracks By Playcount...";
inline const std::string R = "Removing Duplicate Tracks...";

}  // namespace mxd::test::jobtest
