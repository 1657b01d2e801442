#include "host/services/library/read_only_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

using Position = TagLib::IOStream::Position;

// Every read returns exactly the file's bytes at the position, whether it is served from a
// buffered window (the one near the last reads, or the one of the file's end), crosses a
// window's edge, or is larger than a window.
TEST(ReadOnlyStream, ReadsTheFilesBytesWhereverItSeeks) {
    struct step {
        long offset;
        Position from;
        unsigned long length;
        long expect_at;   // where the bytes read begin
        size_t expect_n;  // how many come back
    };
    struct file_case {
        size_t size;
        std::vector<step> steps;
    };
    const file_case files[] = {
        {20000,
         {
             {0, Position::Beginning, 10, 0, 10},
             {0, Position::Current, 100, 10, 100},         // inside the window read first
             {8180, Position::Beginning, 20, 8180, 20},    // across the window's end
             {-100, Position::End, 500, 19900, 100},       // cut at the end of the file
             {-3000, Position::End, 1000, 17000, 1000},    // in the end's window
             {11800, Position::Beginning, 20, 11800, 20},  // across the end window's start
             {0, Position::Beginning, 10, 0, 10},          // back to the start
             {-50, Position::End, 50, 19950, 50},          // the end's window again
             {100, Position::Beginning, 9000, 100, 9000},  // larger than a window
             {8000, Position::Beginning, 0, 8000, 0},
             {-5, Position::Beginning, 4, 8000, 4},        // refused: the position stays
             {30000, Position::Beginning, 10, 30000, 0},   // past the end
         }},
        // Smaller than a window: the end's window holds all of it.
        {3000,
         {
             {2900, Position::Beginning, 200, 2900, 100},
             {0, Position::Beginning, 10, 0, 10},
             {1000, Position::Beginning, 1500, 1000, 1500},
         }},
    };
    for (const auto& f : files) {
        SCOPED_TRACE("a file of " + std::to_string(f.size) + " bytes");
        mxd::test::temp_folder tmp;
        std::string bytes(f.size, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        mxd::test::write_file(tmp / "file", bytes);
        host::read_only_stream s(::open((tmp / "file").c_str(), O_RDONLY), "file",
                                 static_cast<long>(f.size));
        ASSERT_EQ(s.length(), static_cast<long>(f.size));
        for (const auto& st : f.steps) {
            SCOPED_TRACE("seek " + std::to_string(st.offset) + " read " +
                         std::to_string(st.length));
            s.seek(st.offset, st.from);
            TagLib::ByteVector got = s.readBlock(st.length);
            EXPECT_EQ(std::string(got.data(), got.size()),
                      bytes.substr(std::min<size_t>(static_cast<size_t>(st.expect_at),
                                                    bytes.size()),
                                   st.expect_n));
            EXPECT_EQ(s.tell(), st.expect_at + static_cast<long>(st.expect_n));
        }
        EXPECT_EQ(s.read_error(), 0);
    }
}

TEST(ReadOnlyStream, AFailedReadIsReportedWithItsReason) {
    mxd::test::temp_folder tmp;
    // A folder opens but cannot be read.
    host::read_only_stream s(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY), "folder", 100);
    EXPECT_EQ(s.readBlock(10).size(), 0u);
    EXPECT_EQ(s.read_error(), EISDIR);
}

}  // namespace
