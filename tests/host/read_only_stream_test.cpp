#include "host/services/library/read_only_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_folder.h"

namespace {

using Position = TagLib::IOStream::Position;

// Every read returns exactly the file's bytes at the position, whether it is served from the
// buffered window, crosses its edge, or is larger than it.
TEST(ReadOnlyStream, ReadsTheFilesBytesWhereverItSeeks) {
    mxd::test::temp_folder tmp;
    std::string bytes(20000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    mxd::test::write_file(tmp / "file", bytes);
    host::read_only_stream s(::open((tmp / "file").c_str(), O_RDONLY), "file", 20000);
    ASSERT_EQ(s.length(), 20000);

    struct step {
        long offset;
        Position from;
        unsigned long length;
        long expect_at;   // where the bytes read begin
        size_t expect_n;  // how many come back
    };
    const step steps[] = {
        {0, Position::Beginning, 10, 0, 10},
        {0, Position::Current, 100, 10, 100},          // inside the window read first
        {4090, Position::Beginning, 20, 4090, 20},     // across the window's end
        {-100, Position::End, 500, 19900, 100},        // cut at the end of the file
        {100, Position::Beginning, 9000, 100, 9000},   // larger than the window
        {8000, Position::Beginning, 0, 8000, 0},
        {-5, Position::Beginning, 4, 8000, 4},         // refused: the position stays
        {30000, Position::Beginning, 10, 30000, 0},    // past the end
    };
    for (const auto& st : steps) {
        SCOPED_TRACE("seek " + std::to_string(st.offset) + " read " + std::to_string(st.length));
        s.seek(st.offset, st.from);
        TagLib::ByteVector got = s.readBlock(st.length);
        EXPECT_EQ(std::string(got.data(), got.size()),
                  bytes.substr(std::min<size_t>(static_cast<size_t>(st.expect_at), bytes.size()),
                               st.expect_n));
        EXPECT_EQ(s.tell(), st.expect_at + static_cast<long>(st.expect_n));
    }
    EXPECT_EQ(s.read_error(), 0);
}

TEST(ReadOnlyStream, AFailedReadIsReportedWithItsReason) {
    mxd::test::temp_folder tmp;
    // A folder opens but cannot be read.
    host::read_only_stream s(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY), "folder", 100);
    EXPECT_EQ(s.readBlock(10).size(), 0u);
    EXPECT_EQ(s.read_error(), EISDIR);
}

}  // namespace
