// TagLib's text as UTF-8. TagLib's own to8Bit(true) converts through a buffer of four bytes a
// character and two allocations, for each of a file's dozen texts; this appends straight to the
// string, with TagLib's result for every text.
#pragma once

#include <taglib/tstring.h>

#include <string>

namespace host {

// As TagLib::String::to8Bit(true): each 16-bit unit read as UTF-16; a text with a broken
// surrogate pair gives "".
std::string utf8_of(const TagLib::String& text);

}  // namespace host
