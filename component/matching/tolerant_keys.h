// Tolerant keys: one key for the spellings of a name that people read as the same song or the
// same artist ("Motörhead" and "Motorhead", "Don’t" and "Don't", "Come Together - Remastered 2009"
// and "Come Together", "Daft Punk feat. Pharrell Williams" and "Daft Punk"). Library tags and feed
// entries go through the same rules, so equal keys are the whole test.
//
// Suffixes that name another recording stay part of the key ("Live", "Remix", "Acoustic", "Demo",
// "Instrumental", an "Edit" that is no radio edit): a studio track never meets a live one.
#pragma once

#include <string>
#include <string_view>

namespace mxd {

// Replace out with the key of a title or of an artist.
void tolerant_title_key(std::string_view title, std::string& out);
void tolerant_artist_key(std::string_view artist, std::string& out);

// For a query artist's key that credits several artists ("a & b", "a, b", "a x b"): the key of
// the first one; empty when the key credits only one.
std::string_view first_credited_artist(std::string_view artist_key);

}  // namespace mxd
