/*
 * Defines the settings, each a GUID paired with a default value, and the three lists split from
 * settings whose text uses '|' as separator. rebuild_derived_lists reads those settings and hands
 * each text to parse_bar_list, which refills the matching list. The lists are plain copies: code
 * that changes one of the three settings has to rebuild before the lists show it.
 */
#include "settings.h"

namespace mxd {

namespace defaults {
// The pieces join into one text, so each line but the last needs its closing '|': without it
// "breaks" and "classic rock" would become one tag.
const char* const custom_tags =
    "60s|70s|80s|90s|acoustic|alternative|ambient|asian|avant-garde|bluegrass|blues|breaks|"
    "classic rock|classical|country|dance|disco|dream pop|drum and bass|dubstep|electronic|emo|"
    "experimental|folk|funk|garage|goth|grime|grindcore|grunge|hardcore|hip-hop|house|idm|indie|"
    "industrial|j-pop|jazz|kids|latin|lounge|metal|musical|new age|new wave|no wave|noise|"
    "noise rock|ost|pop|pop punk|post-punk|post-rock|progressive rock|proto-punk|psychedelic|"
    "psytrance|punk|rap|reggae|rnb|rock|screamo|ska|soul|synthpop|techno|trance|trip-hop|"
    "uk garage|video game music|world|xmas";
}  // namespace defaults

// Declaration order is the stored order.
cfg_string cfg_lastfm_user(guid_literal("{2AF28116-BC8D-4D16-B87E-E35E2B4B1468}"), defaults::lastfm_user);
cfg_string cfg_lastfm_password(guid_literal("{3A9E2774-9C71-4DDE-841D-211532D1B13E}"), "");
// Stored beside the digest because an MD5 hex digest has 32 characters whatever the password; the
// page's placeholder is made from this length, so 8 becomes eight 'f's.
cfg_int_t<unsigned> cfg_lastfm_password_length(guid_literal("{E967267C-7C2E-4E36-A0D7-1C4FED64FE1E}"), 0);
cfg_int_t<unsigned> cfg_tracks_feed_limit(guid_literal("{A8DAE287-113E-4AA8-9DDB-58EF64B3C165}"), defaults::tracks_feed_limit);
cfg_int_t<unsigned> cfg_social_feed_limit(guid_literal("{C0B5181C-4334-4360-9177-F686D8C7FE50}"), defaults::social_feed_limit);
cfg_string cfg_custom_users(guid_literal("{5A54C8C8-E8D8-41CB-ACA7-29A534059470}"), "");
cfg_int_t<unsigned> cfg_similar_artists_feed_limit(guid_literal("{AF0A26E1-AC3C-4371-8CBB-3A8A642732D8}"), defaults::similar_artists_feed_limit);
cfg_int_t<unsigned> cfg_similar_tracks_feed_limit(guid_literal("{DF954488-B878-4C51-B159-571FE0FFDEA3}"), defaults::similar_tracks_feed_limit);
// highest_recursion_limit ties this depth to the tracks per level: at 20 the most it allows is 2,
// since 20^3 = 8000 stays within 10000 and 20^4 = 160000 does not.
cfg_int_t<unsigned> cfg_similar_tracks_recursion_limit(guid_literal("{05ACEEBA-B515-4D03-9435-3C7CD7866D49}"), defaults::similar_tracks_recursion_limit);
cfg_int_t<unsigned> cfg_top_tags_feed_limit(guid_literal("{A1F84AA4-6AEA-4264-BDE8-E21F84D769BA}"), defaults::top_tags_feed_limit);
cfg_string cfg_top_tags(guid_literal("{04E0E9CA-6989-43B4-835D-C162409AA5F2}"), "");
cfg_string cfg_custom_tags(guid_literal("{DE672D37-F94A-4D98-BC81-541D140A5A2C}"), defaults::custom_tags);
cfg_string cfg_path_preference(guid_literal("{4B693564-9774-46F2-A2F6-9174E88A7AC6}"), "");
cfg_int_t<bool> cfg_output_unmatched(guid_literal("{D6E8090E-9C94-41B7-AF29-FB92BEBB0068}"), false);
cfg_int_t<bool> cfg_prefix_lfm(guid_literal("{5E870B95-486A-4E73-989B-D0CC866AEDE1}"), false);
cfg_int_t<bool> cfg_partial_title_matches(guid_literal("{AB3F614D-143A-4611-A33F-6C70C5FBB516}"), false);
cfg_int_t<unsigned> cfg_track_preference(guid_literal("{0B74977E-913C-4BCD-AEAF-C7352C87659C}"), defaults::track_preference);
cfg_int_t<bool> cfg_tolerant_matching(guid_literal("{0FAA7702-976E-40BF-A1D9-D605B96F410B}"), false);

std::vector<std::string> top_tags_list;
std::vector<std::string> custom_tags_list;
std::vector<std::string> custom_users_list;

// '|' is ASCII and never part of a multi-byte UTF-8 sequence, so a byte walk splits at code
// point boundaries.
void parse_bar_list(std::vector<std::string>& list, std::string_view text) {
    // text must not point into list, whose strings are gone after this.
    list.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        // Without this, npos + 1 would wrap start to 0 and the loop would never end. As it is,
        // "a||b" gives "a", skips the empty run at 2, takes "b" up to the end at 4, and start = 5
        // ends the walk.
        if (bar == std::string_view::npos) bar = text.size();
        if (bar > start) list.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

void rebuild_derived_lists() {
    parse_bar_list(top_tags_list, cfg_top_tags.get());
    parse_bar_list(custom_tags_list, cfg_custom_tags.get());
    parse_bar_list(custom_users_list, cfg_custom_users.get());
}

}  // namespace mxd
