/*
 * Builds nine jobs from two kinds of constant table: where the user names come from, and which
 * feed is read for each name. The constructors only pick the entries and compose the playlist
 * name; per_name_feed_job does the downloading, matching and merging. Custom-user jobs pass a null
 * source and their own list, while the others pass a source, the user as its subject and an empty
 * list for it to fill. Jobs hold the tables by pointer or reference, so these must outlive them,
 * as they do at namespace scope.
 */
#include "jobs/multi_user_jobs.h"

namespace mxd {

namespace {

using lastfm::feed_tracks;

struct user_group {
    const name_source source;
    const char* name_word;  // between the quoted user name and the feed words
};

const user_group neighbours = {
    {"Downloading Last.fm Neighbours feed...",
     [](const std::string& user, std::vector<std::string>& names, abort_callback& a) {
         return lastfm::user_get_neighbours(user, names, a);
     }},
    "Neighbours"};
const user_group friends = {{"Downloading Last.fm Friends feed...",
                             [](const std::string& user, std::vector<std::string>& names,
                                abort_callback& a) { return lastfm::user_get_friends(user, names, a); }},
                            "Friends"};

struct user_feed {
    const per_name_feed feed;
    const char* name_words;
};

// The text starts with the quote that closes the one gather_one opens before the name: for ann,
// the second of five users, it shows "2/5: Downloading 'ann' Last.fm Top Tracks feed...".
const user_feed top_tracks = {
    {"' Last.fm Top Tracks feed...",
     [](const std::string& user, const std::string& period, feed_tracks& out, abort_callback& a) {
         // Summing needs the request that brings play counts: gather_one takes a missing count as
         // 0, and with equal sums the sort would change nothing.
         return lastfm::user_get_top_tracks_with_playcounts(user, period, out, a);
     },
     merge_mode::sum_playcounts},
    "Top Tracks"};
// The period parameter is unnamed because this feed does not use it. Matches follow the order of
// the users, and duplicate removal later keeps a track at the first user who has it.
const user_feed loved_tracks = {
    {"' Last.fm Loved Tracks feed...",
     [](const std::string& user, const std::string&, feed_tracks& out, abort_callback& a) {
         return lastfm::user_get_loved_tracks(user, out, a);
     },
     merge_mode::concatenate},
    "Loved Tracks"};
const user_feed recent_tracks = {
    {"' Last.fm Recent Tracks feed...",
     [](const std::string& user, const std::string&, feed_tracks& out, abort_callback& a) {
         return lastfm::user_get_recent_tracks(user, out, a);
     },
     merge_mode::concatenate},
    "Recent Tracks"};

// User ann with friends and loved_tracks gives "'ann' Friends Loved Tracks".
std::string group_name(const std::string& user, const user_group& group, const user_feed& feed) {
    return "'" + user + "' " + group.name_word + " " + feed.name_words;
}

// Holds no user names, so jobs for different custom lists but the same feed share one playlist
// name.
std::string custom_name(const user_feed& feed) {
    return std::string("Custom Users ") + feed.name_words;
}

}  // namespace

GenerateNeighboursTopTracksPlaylist::GenerateNeighboursTopTracksPlaylist(const std::string& user,
                                                                         std::string period)
    : per_name_feed_job(group_name(user, neighbours, top_tracks), &neighbours.source, user, {},
                        top_tracks.feed, std::move(period)) {}

GenerateFriendsTopTracksPlaylist::GenerateFriendsTopTracksPlaylist(const std::string& user,
                                                                   std::string period)
    : per_name_feed_job(group_name(user, friends, top_tracks), &friends.source, user, {},
                        top_tracks.feed, std::move(period)) {}

// With an empty list nothing is downloaded, so on_done sees no failure and fills the playlist with
// no tracks.
GenerateCustomUsersTopTracksPlaylist::GenerateCustomUsersTopTracksPlaylist(
    std::vector<std::string> users, std::string period)
    : per_name_feed_job(custom_name(top_tracks), nullptr, {}, std::move(users), top_tracks.feed,
                        std::move(period)) {}

// The first empty braces are the names, filled by the source; the last are the unused period.
GenerateNeighboursLovedTracksPlaylist::GenerateNeighboursLovedTracksPlaylist(
    const std::string& user)
    : per_name_feed_job(group_name(user, neighbours, loved_tracks), &neighbours.source, user, {},
                        loved_tracks.feed, {}) {}

GenerateFriendsLovedTracksPlaylist::GenerateFriendsLovedTracksPlaylist(const std::string& user)
    : per_name_feed_job(group_name(user, friends, loved_tracks), &friends.source, user, {},
                        loved_tracks.feed, {}) {}

GenerateCustomUsersLovedTracksPlaylist::GenerateCustomUsersLovedTracksPlaylist(
    std::vector<std::string> users)
    : per_name_feed_job(custom_name(loved_tracks), nullptr, {}, std::move(users), loved_tracks.feed,
                        {}) {}

GenerateNeighboursRecentTracksPlaylist::GenerateNeighboursRecentTracksPlaylist(
    const std::string& user)
    : per_name_feed_job(group_name(user, neighbours, recent_tracks), &neighbours.source, user, {},
                        recent_tracks.feed, {}) {}

GenerateFriendsRecentTracksPlaylist::GenerateFriendsRecentTracksPlaylist(const std::string& user)
    : per_name_feed_job(group_name(user, friends, recent_tracks), &friends.source, user, {},
                        recent_tracks.feed, {}) {}

GenerateCustomUsersRecentTracksPlaylist::GenerateCustomUsersRecentTracksPlaylist(
    std::vector<std::string> users)
    : per_name_feed_job(custom_name(recent_tracks), nullptr, {}, std::move(users),
                        recent_tracks.feed, {}) {}

}  // namespace mxd
