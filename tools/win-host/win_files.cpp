/*
 * Reads whole files and replaces them through the wide Win32 calls, turning failures into
 * exceptions that carry the path in UTF-8 and the system's own error text. A replacement is
 * written in pieces to a temporary file in the target's folder, flushed, closed and only then
 * moved over the target, so the old bytes stay in place until the new ones are complete. Folders
 * are created from the outermost missing parent inward.
 */
#include "win_files.h"

#include <windows.h>

#include <stdexcept>

#include "sdk/text_win32.h"

namespace winhost {

namespace {

[[noreturn]] void fail(const std::wstring& path, const char* what) {
    throw std::runtime_error("cannot " + std::string(what) + " '" + mxd::to_utf8(path) +
                             "': " + mxd::windows_error_text(GetLastError()));
}

class file_handle {
public:
    explicit file_handle(HANDLE h) noexcept : h_(h) {}
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;
    ~file_handle() { close(); }
    HANDLE get() const noexcept { return h_; }
    bool valid() const noexcept { return h_ != INVALID_HANDLE_VALUE; }
    // Gives up the handle even when CloseHandle fails, so the destructor cannot close it a second
    // time. A handle that never opened, or is closed already, counts as success.
    bool close() noexcept {
        if (!valid()) return true;
        bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

}  // namespace

std::optional<std::string> read_whole_file(const std::wstring& path) {
    file_handle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.valid()) {
        DWORD e = GetLastError();
        // A missing parent folder counts as a missing file too; other errors, such as denied
        // access, throw.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return std::nullopt;
        fail(path, "open");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(f.get(), buffer, sizeof buffer, &got, nullptr)) fail(path, "read");
        // A successful read of zero bytes is the end of the file, so an empty file gives an empty
        // string and not nullopt.
        if (got == 0) return bytes;
        bytes.append(buffer, got);
    }
}

void replace_file(const std::wstring& path, const std::string& bytes) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so a target that does not
    // exist yet must be ruled out before that bit is tested.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw std::runtime_error("cannot replace '" + mxd::to_utf8(path) + "': it is a folder");
    // A name of our own beside the target: never another writer's file.
    const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                                   std::to_wstring(GetCurrentThreadId()) + L".new";
    {
        file_handle f(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!f.valid()) fail(temporary, "create");
        size_t at = 0;
        while (at < bytes.size()) {
            // At most 1 MiB a call: 2.5 MiB goes out as 1, 1 and 0.5 when each write is taken
            // whole. After a short write the loop goes on from the first byte not taken.
            DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 20));
            DWORD written = 0;
            if (!WriteFile(f.get(), bytes.data() + at, piece, &written, nullptr) || written == 0) {
                // The file was opened with no sharing, so it cannot be deleted while this handle
                // is open.
                f.close();
                DeleteFileW(temporary.c_str());
                fail(temporary, "write");
            }
            at += written;
        }
        if (!FlushFileBuffers(f.get()) || !f.close()) {
            DeleteFileW(temporary.c_str());
            fail(temporary, "flush");
        }
    }
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // DeleteFileW may change the thread's last error, so the code of the failed move is kept
        // and put back for fail to report.
        DWORD e = GetLastError();
        DeleteFileW(temporary.c_str());
        SetLastError(e);
        fail(path, "replace");
    }
}

void make_folders(const std::wstring& path) {
    if (path.empty()) return;
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    size_t cut = path.find_last_of(L"\\/");
    // Stops at a drive's root, which cannot be created: for C:\a\b it recurses into C:\a, where
    // the character before the cut is the colon, creates C:\a and then C:\a\b.
    if (cut != std::wstring::npos && cut > 0 && path[cut - 1] != L':') make_folders(path.substr(0, cut));
    // Another process may create the folder between the check above and this call; that is as good
    // as creating it here.
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        fail(path, "create the folder");
}

}  // namespace winhost
