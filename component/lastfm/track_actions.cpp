/*
 * Carries out one signed write on the user's account in two exchanges. run_track_action picks the
 * texts for the action and checks the signing keys, request_session trades the user name and
 * password digest for a session key, post_write sends the signed form, and read_write_reply judges
 * the answer. The order is fixed, since the session key is part of what the second request signs.
 * Each step that fails prints its own console line and ends the run, so the later steps add no
 * second one.
 */
#include "lastfm/track_actions.h"

#include <optional>
#include <stdexcept>
#include <string_view>

#include "deployment.h"
#include "lastfm/feed_urls.h"
#include "lastfm/http_get_text.h"
#include "lastfm/xml_reader.h"
#include "sdk/module/host_calls.h"
#include "sdk/module/runtime.h"
#include "sdk/services/http_client.h"
#include "settings.h"

namespace mxd::lastfm {

namespace {

// The four actions differ only in the method called and the verb of their lines; the lines are
// fixed texts, "%s" being the only field.
struct action_spec {
    // Used twice for a write, in the signature and in the posted form, which must agree.
    const char* method;
    const char* session_empty;
    const char* session_refused;
    const char* write_empty;
    const char* write_error;  // "%s": the error text of the reply
    const char* write_unknown;
};

// Indexed by the value of track_action, so the rows must stay in the order of that enum: love,
// unlove, ban, unban. A new action needs its row at the same position.
constexpr action_spec action_specs[] = {
    {"track.love", "foo_mixdrift: failed to love track: authentication failed: empty reply",
     "foo_mixdrift: failed to love track: authentication failed: possibly wrong username/password",
     "foo_mixdrift: failed to love track: empty reply",
     "foo_mixdrift: failed to love track: error: %s",
     "foo_mixdrift: failed to love track: error: unknown"},
    {"track.unlove", "foo_mixdrift: failed to unlove track: authentication failed: empty reply",
     "foo_mixdrift: failed to unlove track: authentication failed: possibly wrong username/password",
     "foo_mixdrift: failed to unlove track: empty reply",
     "foo_mixdrift: failed to unlove track: error: %s",
     "foo_mixdrift: failed to unlove track: error: unknown"},
    {"track.ban", "foo_mixdrift: failed to ban track: authentication failed: empty reply",
     "foo_mixdrift: failed to ban track: authentication failed: possibly wrong username/password",
     "foo_mixdrift: failed to ban track: empty reply",
     "foo_mixdrift: failed to ban track: error: %s",
     "foo_mixdrift: failed to ban track: error: unknown"},
    {"track.unban", "foo_mixdrift: failed to unban track: authentication failed: empty reply",
     "foo_mixdrift: failed to unban track: authentication failed: possibly wrong username/password",
     "foo_mixdrift: failed to unban track: empty reply",
     "foo_mixdrift: failed to unban track: error: %s",
     "foo_mixdrift: failed to unban track: error: unknown"},
};

constexpr const char* session_method = "auth.getMobileSession";
constexpr size_t chunk_size = 1024;

// track_action::ban has the value 2 and so selects the "track.ban" row. There is no range check;
// only the named values of the enum may be passed.
const action_spec& spec_of(track_action action) {
    return action_specs[static_cast<size_t>(action)];
}

// What one call works with; the key and secret never leave this file.
struct signing {
    std::string api_key;
    std::string secret;
    std::string endpoint;  // ".../2.0/"
};

// md5hex through the host's hasher; nullopt (with a console line) when the host has none.
std::optional<std::string> md5hex(std::string_view text) {
    auto hex = md5_hex(text);
    if (!hex) console_print("foo_mixdrift: unable to start md5 service");
    return hex;
}

// Looks at the value of the first attribute only, whatever its name. An element without attributes
// counts as not ok.
bool status_ok(const xml::node& lfm) {
    if (xml::attribute_count(lfm) == 0) return false;
    auto status = xml::attribute_at(lfm, 0).value;
    return status && xml::names_equal(*status, "ok");
}

// The session key of a new mobile session; nullopt after printing why there is none.
std::optional<std::string> request_session(const action_spec& a, const signing& s,
                                           abort_callback& abort) {
    // Read once, so the token, the signature and the URL are all made from the same name even if
    // the setting changes in between.
    const std::string user = cfg_lastfm_user.get();
    auto token = md5hex(user + cfg_lastfm_password.get());
    if (!token) return std::nullopt;
    // The service expects the parameters in alphabetical order, each name directly followed by its
    // value without separators, and the secret at the end. Changing the order or adding a
    // parameter to the URL alone makes the signature wrong.
    auto sig = md5hex("api_key" + s.api_key + "authToken" + *token + "method" + session_method +
                      "username" + user + s.secret);
    if (!sig) return std::nullopt;
    // The name is escaped so that "&", "#" or a space cannot change the request; the signature
    // covers the raw name, as the service decodes it before checking.
    std::string url = s.endpoint + "?method=" + session_method +
                      "&username=" + escape_query_value(user) + "&authToken=" + *token +
                      "&api_key=" + s.api_key + "&api_sig=" + *sig;
    xml::node lfm = xml::parse_document(http_get_text(url, abort), "lfm");
    // Tested before the status so that a reply without an "lfm" element is reported as empty and
    // not as a wrong password.
    if (xml::is_empty(lfm)) {
        console_print(a.session_empty);
        return std::nullopt;
    }
    if (!status_ok(lfm)) {
        console_print(a.session_refused);
        return std::nullopt;
    }
    return std::string(
        xml::first_text(xml::child(xml::child(lfm, "session"), "key")).value_or(""));
}

// The reply body of the signed POST; nullopt after printing why there is none.
std::optional<std::string> post_write(const action_spec& a, const signing& s,
                                      const std::string& session_key, const std::string& title,
                                      const std::string& artist, abort_callback& abort) {
    // Signed in the same way as the session request: api_key, artist, method, sk, track, then the
    // secret. Title and artist go in unescaped, in the same form as they are added to the POST
    // data below.
    auto sig = md5hex("api_key" + s.api_key + "artist" + artist + "method" + a.method + "sk" +
                      session_key + "track" + title + s.secret);
    if (!sig) return std::nullopt;
    auto client = try_service<http_client>();
    // attach takes over the reference that create_request returns, so the request is released on
    // every way out.
    auto request = client ? service_ptr_t<http_request>::attach(client->create_request("POST"))
                          : service_ptr_t<http_request>();
    auto form = request.query<http_request_post>();
    // Tested before any field is added, since everything below goes through form.
    if (!form) {
        console_print("foo_mixdrift: unable to start http service");
        return std::nullopt;
    }
    // These must be the signed parameters with the same values; api_sig is the one addition, as a
    // signature cannot cover itself. A new field also has to go into the signed text above, at its
    // alphabetical place.
    form->add_post_data("method", a.method);
    form->add_post_data("track", title.c_str());
    form->add_post_data("artist", artist.c_str());
    form->add_post_data("api_key", s.api_key.c_str());
    form->add_post_data("api_sig", sig->c_str());
    form->add_post_data("sk", session_key.c_str());
    std::string text;
    // Unlike http_get_reply, this drops a partial body when the transfer fails, so a cut-off reply
    // never reaches read_write_reply.
    try {
        auto reply = http_run(*form, s.endpoint, abort);
        char buffer[chunk_size];
        while (size_t got = http_read(*reply, buffer, sizeof buffer, abort)) text.append(buffer, got);
    } catch (const exception_aborted&) {
        // Caught first so that an abort reaches the caller as itself and is not reported as an
        // empty reply.
        throw;
    } catch (const std::exception&) {
        // A transfer that failed tells nothing about the request: the action did not happen.
        console_print(a.write_empty);
        return std::nullopt;
    }
    return text;
}

// The last judgement of a write. Without an ok status the service's own error text is printed,
// provided there is exactly one "error" element; with none or several, the fixed line for an
// unknown error is used.
bool read_write_reply(const action_spec& a, const std::string& text) {
    xml::node lfm = xml::parse_document(text, "lfm");
    if (xml::is_empty(lfm)) {
        console_print(a.write_empty);
        return false;
    }
    if (status_ok(lfm)) return true;
    if (xml::child_count(lfm, "error") == 1)
        console_printf(a.write_error, xml::first_text(xml::child(lfm, "error")).value_or(""));
    else
        console_print(a.write_unknown);
    return false;
}

}  // namespace

bool run_track_action(track_action action, const std::string& title, const std::string& artist,
                      abort_callback& abort) {
    const action_spec& a = spec_of(action);
    deployment_config d = deployment();
    // Both values are checked before anything is sent, so a missing secret does not cost a session
    // request that could not be signed.
    if (!is_valid_api_key(d.signing_api_key) || !is_valid_api_key(d.signing_secret)) {
        console_print(
            "foo_mixdrift: no valid Last.fm signing key: set MIXDRIFT_SIGNING_API_KEY and "
            "MIXDRIFT_SIGNING_SECRET or signing_api_key and signing_secret in foo_mixdrift.conf");
        return false;
    }
    // The moves take two members of the local copy and leave endpoint_base alone, so it can still
    // be read on the next line.
    const signing s{std::move(d.signing_api_key), std::move(d.signing_secret),
                    d.endpoint_base + "/2.0/"};
    auto session_key = request_session(a, s, abort);
    if (!session_key) return false;
    auto reply = post_write(a, s, *session_key, title, artist, abort);
    // When there is no reply, post_write has already printed the reason, and && keeps
    // read_write_reply from printing another.
    return reply && read_write_reply(a, *reply);
}

}  // namespace mxd::lastfm
