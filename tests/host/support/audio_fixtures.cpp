/*
 * Makes short tagged audio files for tests by encoding a sine tone with ffmpeg once per file type
 * and copying the result to each target. The encoded tones sit in a folder that is made on first
 * use and removed at normal exit, so make_audio_file runs ffmpeg only while the tone of its type
 * is absent. write_tags then edits a copy through TagLib, which leaves the cached tone as it was.
 */
#include "audio_fixtures.h"

#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace mxd::test {

namespace fs = std::filesystem;

namespace {

// A key is also the extension of the cached file, from which ffmpeg picks the container; the
// options add only the codec and, for some types, a bit rate.
const std::map<std::string, std::string> encoder_options = {
    {"mp3", "-c:a libmp3lame -b:a 64k"}, {"flac", "-c:a flac"},
    {"ogg", "-c:a libvorbis"},           {"opus", "-c:a libopus -b:a 32k"},
    {"m4a", "-c:a aac -b:a 64k"},        {"wav", "-c:a pcm_s16le"},
};

// One folder per test run, readable by everyone (tests may run a check as another user).
// Never destroyed: the exit handler below would otherwise run after its destructor.
const fs::path& cache_folder() {
    static const fs::path* dir = [] {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
        // buffer then holds the real name.
        std::string pattern = (fs::temp_directory_path() / "mxd-audio-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        ::chmod(pattern.c_str(), 0755);
        auto* made = new fs::path(pattern);
        std::atexit([] {
            // An exception leaving an exit handler would end the program, so removal errors go to
            // ec.
            std::error_code ec;
            fs::remove_all(cache_folder(), ec);
        });
        return made;
    }();
    return *dir;
}

}  // namespace

bool have_audio_encoder() {
    static const bool found = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
    return found;
}

void make_audio_file(const std::string& type, const fs::path& target) {
    // Held from the existence check through the copy, so two threads cannot encode the same tone
    // at once.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto options = encoder_options.find(type);
    if (options == encoder_options.end()) throw std::runtime_error("no encoder for " + type);
    fs::path source = cache_folder() / ("tone." + type);
    if (!fs::exists(source)) {
        std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i "
                              "sine=frequency=440:duration=1:sample_rate=48000 -ac 1 " +
                              options->second + " '" + source.string() + "'";
        if (std::system(command.c_str()) != 0 || !fs::exists(source))
            throw std::runtime_error("ffmpeg could not make a " + type + " file");
        ::chmod(source.c_str(), 0644);
    }
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

void write_tags(const fs::path& file, const tag_list& tags) {
    TagLib::FileRef f(file.c_str());
    if (f.isNull()) throw std::runtime_error("TagLib cannot open " + file.string());
    TagLib::PropertyMap map;
    // Values are appended, so two "artist" pairs give ARTIST two values in the order of the list.
    for (const auto& [field, value] : tags)
        map[TagLib::String(field, TagLib::String::UTF8).upper()].append(
            TagLib::String(value, TagLib::String::UTF8));
    f.file()->setProperties(map);
    if (!f.save()) throw std::runtime_error("TagLib cannot save " + file.string());
}

}  // namespace mxd::test
