// The nine jobs that read the feeds of several users: the neighbours or friends of a user, or the
// custom users, each for top tracks (play counts summed and sorted), loved tracks and recent
// tracks (matches one after the other).
#pragma once

#include <string>
#include <vector>

#include "jobs/per_name_feed_job.h"

namespace mxd {

class GenerateNeighboursTopTracksPlaylist : public per_name_feed_job {
public:
    GenerateNeighboursTopTracksPlaylist(const std::string& user, std::string period);
};
class GenerateFriendsTopTracksPlaylist : public per_name_feed_job {
public:
    GenerateFriendsTopTracksPlaylist(const std::string& user, std::string period);
};
class GenerateCustomUsersTopTracksPlaylist : public per_name_feed_job {
public:
    GenerateCustomUsersTopTracksPlaylist(std::vector<std::string> users, std::string period);
};

class GenerateNeighboursLovedTracksPlaylist : public per_name_feed_job {
public:
    explicit GenerateNeighboursLovedTracksPlaylist(const std::string& user);
};
class GenerateFriendsLovedTracksPlaylist : public per_name_feed_job {
public:
    explicit GenerateFriendsLovedTracksPlaylist(const std::string& user);
};
class GenerateCustomUsersLovedTracksPlaylist : public per_name_feed_job {
public:
    explicit GenerateCustomUsersLovedTracksPlaylist(std::vector<std::string> users);
};

class GenerateNeighboursRecentTracksPlaylist : public per_name_feed_job {
public:
    explicit GenerateNeighboursRecentTracksPlaylist(const std::string& user);
};
class GenerateFriendsRecentTracksPlaylist : public per_name_feed_job {
public:
    explicit GenerateFriendsRecentTracksPlaylist(const std::string& user);
};
class GenerateCustomUsersRecentTracksPlaylist : public per_name_feed_job {
public:
    explicit GenerateCustomUsersRecentTracksPlaylist(std::vector<std::string> users);
};

}  // namespace mxd
