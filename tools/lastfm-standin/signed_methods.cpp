/*
 * Serves the methods that need a signature. A client first gets a session key through
 * mobile_session, then passes it as sk to track_action, which edits that user's loved or banned
 * list; tracks reads the lists back. Sessions and lists live in memory behind one mutex, because
 * requests run on several threads.
 */
#include "signed_methods.h"

#include "signature.h"

namespace mxd::standin {

namespace {

struct track_action_method {
    std::string_view name;
    bool banned_list;
    bool add;
};

// Read twice: handle looks a name up to decide whether the method is known, and track_action takes
// the list and the direction from the same row. A new action of this kind needs just a row here.
constexpr track_action_method track_actions[] = {
    {"track.love", false, true},
    {"track.unlove", false, false},
    {"track.ban", true, true},
    {"track.unban", true, false},
};

constexpr std::string_view session_method = "auth.getMobileSession";

}  // namespace

std::optional<reply> signed_methods::handle(std::string_view http_method, std::string_view method,
                                            const params& p) {
    // Tested before the HTTP method, so a session can be requested by GET as well as POST. The
    // track actions change state and are refused for anything but POST.
    if (method == session_method) return mobile_session(p);
    if (http_method != "POST") return std::nullopt;
    for (const auto& action : track_actions)
        if (action.name == method) return track_action(method, p);
    return std::nullopt;
}

// An empty result means the signature is good. The key is looked up first because its secret is
// needed to compute the expected signature.
std::optional<reply> signed_methods::check_signature(const params& p) const {
    auto key = opts_.signing_keys.find(param_value(p, "api_key"));
    if (key == opts_.signing_keys.end()) return error_reply(lfm_error::invalid_api_key);
    if (api_signature(p, key->second) != param_value(p, "api_sig"))
        return error_reply(lfm_error::invalid_signature);
    return std::nullopt;
}

reply signed_methods::mobile_session(const params& p) {
    if (auto refused = check_signature(p)) return *refused;
    std::string user = param_value(p, "username");
    auto account = opts_.users.find(user);
    if (account == opts_.users.end() ||
        param_value(p, "authToken") != md5_hex(user + account->second))
        return error_reply(lfm_error::authentication_failed);

    std::string key = random_hex32();
    {
        // Held just for the insertion; the digests and the random key are computed outside it.
        std::lock_guard lock(mutex_);
        sessions_[key] = session{user, param_value(p, "api_key")};
    }
    return ok_reply("<session>\n<name>" + xml_escape(user) + "</name>\n<key>" + key +
                    "</key>\n<subscriber>0</subscriber>\n</session>\n");
}

reply signed_methods::track_action(std::string_view method, const params& p) {
    if (auto refused = check_signature(p)) return *refused;
    // Held to the end, since s points into sessions_ and the lists change below.
    std::lock_guard lock(mutex_);
    auto s = sessions_.find(param_value(p, "sk"));
    // A session works only with the API key that created it, even if another key signs correctly.
    if (s == sessions_.end() || s->second.api_key != param_value(p, "api_key"))
        return error_reply(lfm_error::invalid_session);
    track_id track{param_value(p, "artist"), param_value(p, "track")};
    if (track.first.empty() || track.second.empty()) return error_reply(lfm_error::not_found);

    for (const auto& action : track_actions) {
        if (action.name != method) continue;
        // The first action of a user creates the list. The two lists are independent: loving a
        // track does not lift a ban on it.
        auto& list = (action.banned_list ? banned_ : loved_)[s->second.user];
        if (action.add)
            list.insert(track);
        else
            list.erase(track);
    }
    return ok_reply("");
}

std::vector<std::string> signed_methods::tracks(const std::string& user, bool banned) const {
    std::lock_guard lock(mutex_);
    const auto& lists = banned ? banned_ : loved_;
    std::vector<std::string> lines;
    // Uses find because operator[] would add an entry and cannot be called on a const map; a user
    // with no list gets an empty result.
    if (auto it = lists.find(user); it != lists.end())
        for (const auto& [artist, title] : it->second) lines.push_back(artist + "\t" + title);
    return lines;
}

}  // namespace mxd::standin
