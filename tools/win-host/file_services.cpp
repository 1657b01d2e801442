/*
 * Implements the module's file access and its open and save dialogs on Win32. Paths are converted
 * to UTF-16 on the way in and a chosen name to UTF-8 on the way out; failures become a result code
 * plus text in the caller's sink, since exceptions may not leave these noexcept methods. Under a
 * script the system dialog still opens, but a hook fills in the answer or cancels it, taking its
 * orders from the dialog_script that the host shares with the service.
 */
#include "file_services.h"

#include <commdlg.h>
#include <dlgs.h>

#include <vector>

#include "sdk/services/file_dialog.h"
#include "sdk/services/filesystem.h"
#include "sdk/text_win32.h"
#include "win_files.h"

namespace winhost {

namespace {

// Reads the thread's last error, so it belongs directly after the failed call, before another API
// call can replace the code.
io_result failure(string_sink& error) {
    sink_set(error, mxd::windows_error_text(GetLastError()));
    return io_result::failed;
}

// Owns the handle: it is closed when the object is destroyed.
class win32_file : public file {
    MXD_IMPLEMENTS(file)
public:
    explicit win32_file(HANDLE h) : h_(h) {}
    ~win32_file() { CloseHandle(h_); }

    io_result get_size(uint64_t& size, string_sink& error) noexcept override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(h_, &s)) return failure(error);
        size = static_cast<uint64_t>(s.QuadPart);
        return io_result::ok;
    }
    io_result read(void* buffer, size_t size, size_t& got, abort_callback& abort,
                   string_sink& error) noexcept override {
        got = 0;
        if (abort.is_aborting()) return io_result::aborted;
        DWORD n = 0;
        // ReadFile takes a 32-bit length, so one call asks for at most 1 GiB; a request for 3 GiB
        // gets no more than that, and the caller goes by `got`. The end of the file is ok with
        // `got` at 0.
        DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        if (!ReadFile(h_, buffer, piece, &n, nullptr)) return failure(error);
        got = n;
        return io_result::ok;
    }
    io_result write(const void* data, size_t size, abort_callback& abort,
                    string_sink& error) noexcept override {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // Asked before each piece of at most 1 GiB; bytes written before an abort stay in the
            // file.
            if (abort.is_aborting()) return io_result::aborted;
            DWORD n = 0;
            DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
            // A write that reports success but moved nothing counts as failed, since the loop
            // would otherwise never end.
            if (!WriteFile(h_, p, piece, &n, nullptr) || n == 0) return failure(error);
            p += n;
            size -= n;
        }
        return io_result::ok;
    }
    io_result flush(string_sink& error) noexcept override {
        return FlushFileBuffers(h_) ? io_result::ok : failure(error);
    }

private:
    HANDLE h_;
};

class filesystem_impl : public filesystem {
    MXD_IMPLEMENTS(filesystem)
public:
    io_result open_read(const char* path, file** out, string_sink& error) noexcept override {
        // Others may read the file while it is open here, but not write or delete it.
        return open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, out, error);
    }
    io_result create_new(const char* path, file** out, string_sink& error) noexcept override {
        // CREATE_NEW fails when the file already exists, so nothing is overwritten, and share mode
        // 0 keeps others out until the handle is closed.
        return open(path, GENERIC_WRITE, 0, CREATE_NEW, out, error);
    }
    io_result rename(const char* from, const char* to, string_sink& error) noexcept override {
        try {
            // An existing target is replaced, and the call returns only once the move has reached
            // the disk. Without MOVEFILE_COPY_ALLOWED a move of a file to another volume fails.
            if (!MoveFileExW(mxd::to_utf16(from).c_str(), mxd::to_utf16(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return failure(error);
            return io_result::ok;
        } catch (...) {
            sink_set(error, "out of memory");
            return io_result::failed;
        }
    }
    io_result replace_file(const char* path, const void* data, size_t size,
                           string_sink& error) noexcept override {
        try {
            // The qualified name picks the free function instead of this method calling itself. It
            // gets a copy of the data, and its exceptions are turned into error text below.
            winhost::replace_file(mxd::to_utf16(path), std::string(static_cast<const char*>(data), size));
            return io_result::ok;
        } catch (const std::exception& e) {
            sink_set(error, e.what());
            return io_result::failed;
        }
    }
    io_result remove(const char* path, string_sink& error) noexcept override {
        try {
            return DeleteFileW(mxd::to_utf16(path).c_str()) ? io_result::ok : failure(error);
        } catch (...) {
            sink_set(error, "out of memory");
            return io_result::failed;
        }
    }

private:
    static io_result open(const char* path, DWORD access, DWORD share, DWORD disposition,
                          file** out, string_sink& error) noexcept {
        try {
            HANDLE h = CreateFileW(mxd::to_utf16(path).c_str(), access, share, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return failure(error);
            try {
                *out = service_new<win32_file>(h).detach();
            } catch (...) {
                // Without a file object nobody owns the handle yet, so it is closed here before
                // the outer handler reports the failure.
                CloseHandle(h);
                throw;
            }
            return io_result::ok;
        } catch (...) {
            sink_set(error, "out of memory");
            return io_result::failed;
        }
    }
};

// "Name|pattern|Name|pattern" as the dialog wants it: NUL-separated, two NULs at the end.
std::wstring dialog_filter(const char* filter) {
    std::wstring out = mxd::to_utf16(filter ? filter : "");
    // "Text|*.txt" becomes Text, NUL, *.txt and two NULs: the first ends the pattern, the second
    // ends the list.
    for (auto& c : out)
        if (c == L'|') c = L'\0';
    out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

// The script's hand on the dialog: types the answer into the name box and presses OK, or
// cancels a dialog nobody can answer.
UINT_PTR CALLBACK scripted_hook(HWND hook, UINT message, WPARAM, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        // The initialisation message brings the dialog's OPENFILENAMEW; its custom data, the
        // script, is kept with the hook window for the notification handled below.
        SetWindowLongPtrW(hook, GWLP_USERDATA, reinterpret_cast<const OPENFILENAMEW*>(lp)->lCustData);
        return 0;
    }
    // CDN_INITDONE comes when the dialog has finished arranging its controls, so text set now is
    // not overwritten by its own set-up.
    if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lp)->code != CDN_INITDONE) return 0;
    auto* script = reinterpret_cast<dialog_script*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
    // An Explorer-style dialog gives the hook a child window; the name box and the buttons belong
    // to its parent.
    HWND dialog = GetParent(hook);
    if (script && script->next_answer) {
        const std::wstring answer = *script->next_answer;
        // One answer serves one dialog; the next one needs a new answer or is cancelled.
        script->next_answer.reset();
        // The name box is a combo box in some forms of the dialog and a plain edit control in
        // others, so the second id is tried when the first is not there.
        if (!SetDlgItemTextW(dialog, cmb13, answer.c_str())) SetDlgItemTextW(dialog, edt1, answer.c_str());
        // Posted rather than sent, so that the button press is handled after this notification has
        // returned.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    } else {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
    return 0;
}

class file_dialog_impl : public file_dialog {
    MXD_IMPLEMENTS(file_dialog)
public:
    explicit file_dialog_impl(dialog_script& script) : script_(script) {}

    bool get_file_name(window_handle parent, const char* filter, unsigned filter_index,
                       const char* default_extension, const char* title, const char* initial_folder,
                       const char* initial_name, bool save, string_sink& path) noexcept override {
        try {
            const std::wstring filters = dialog_filter(filter);
            const std::wstring extension = mxd::to_utf16(default_extension ? default_extension : "");
            const std::wstring caption = mxd::to_utf16(title ? title : "");
            const std::wstring folder = mxd::to_utf16(initial_folder ? initial_folder : "");
            std::vector<wchar_t> name(32768, L'\0');
            const std::wstring first = mxd::to_utf16(initial_name ? initial_name : "");
            // At most 32767 characters are copied into the zero-filled buffer, which leaves a
            // terminating NUL.
            std::copy(first.begin(), first.begin() + std::min<size_t>(first.size(), name.size() - 1),
                      name.begin());

            OPENFILENAMEW ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = static_cast<HWND>(parent);
            ofn.lpstrFilter = filters.c_str();
            ofn.nFilterIndex = filter_index;
            ofn.lpstrFile = name.data();
            ofn.nMaxFile = static_cast<DWORD>(name.size());
            ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
            ofn.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
            ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
            // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory. Saving
            // asks before overwriting, opening insists on an existing file.
            ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                        (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
            if (script_.scripted) {
                // Noted before the dialog opens, because the hook, finding no answer, will cancel
                // it.
                if (!script_.next_answer) script_.unanswered_title = title ? title : "file dialog";
                ofn.Flags |= OFN_ENABLEHOOK;
                ofn.lpfnHook = scripted_hook;
                ofn.lCustData = reinterpret_cast<LPARAM>(&script_);
            }
            // Cancelling and failing look the same to the caller: false, with `path` left
            // untouched.
            if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
            sink_set(path, mxd::to_utf8(name.data()));
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    dialog_script& script_;
};

}  // namespace

void install_filesystem(host::service_registry& services) {
    auto s = service_new<filesystem_impl>();
    services.add(filesystem::class_guid, static_cast<filesystem*>(s.get()));
}

// The service keeps a reference, so `script` must outlive it; the host changes the answer there
// between dialogs.
void install_file_dialog(host::service_registry& services, dialog_script& script) {
    auto s = service_new<file_dialog_impl>(script);
    services.add(file_dialog::class_guid, static_cast<file_dialog*>(s.get()));
}

}  // namespace winhost
