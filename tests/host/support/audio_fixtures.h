// Real, short audio files for library tests: encoded once per run with ffmpeg (Debian package
// "ffmpeg"), copied where a test wants them, tagged with TagLib.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mxd::test {

using tag_list = std::vector<std::pair<std::string, std::string>>;

// Whether ffmpeg can be run; tests that need audio skip with a message otherwise.
bool have_audio_encoder();

// Copies a one-second file of that type ("mp3", "flac", "ogg", "opus", "m4a", "wav") to
// `target`. Throws std::runtime_error when it cannot be made.
void make_audio_file(const std::string& type, const std::filesystem::path& target);

// Replaces the file's tags: each pair is a field and one value; a repeated field gets several.
void write_tags(const std::filesystem::path& file, const tag_list& tags);

}  // namespace mxd::test
