// The signed methods: mobile sessions and the four track actions, checked as the service
// checks them (api key, then signature, then token or session key).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_text.h"
#include "options.h"
#include "replies.h"

namespace mxd::standin {

class signed_methods {
public:
    explicit signed_methods(const options& opts) : opts_(opts) {}

    // nullopt when method is not one of them. Track actions are answered only for POST.
    std::optional<reply> handle(std::string_view http_method, std::string_view method,
                                const params& p);

    // "ARTIST\tTITLE" lines of a user's loved or banned tracks, sorted.
    std::vector<std::string> tracks(const std::string& user, bool banned) const;

private:
    using track_id = std::pair<std::string, std::string>;  // artist, title
    struct session {
        std::string user;
        std::string api_key;
    };

    // The secret of a known signing key, checked signature; an error reply otherwise.
    std::optional<reply> check_signature(const params& p) const;
    reply mobile_session(const params& p);
    reply track_action(std::string_view method, const params& p);

    const options& opts_;
    mutable std::mutex mutex_;
    std::map<std::string, session> sessions_;  // by session key
    std::map<std::string, std::set<track_id>> loved_, banned_;
};

}  // namespace mxd::standin
