/*
 * Serves the module's file operations and its questions for a file name on a POSIX system with a
 * command line. Opened files are handed out as posix_file objects made by open_fd, while
 * whole-file saves go through host::replace_file, whose exceptions become an io_result and an
 * error text. The file dialog shows no window: it takes its path from the host context or the
 * terminal, and notes in the context what it got or lacked. Both services are registered in the
 * context's service list, and the count of failed saves is read back through that list.
 */
#include "host/services/files/file_services.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "host/app/host_context.h"
#include "host/app/terminal_output.h"
#include "host/services/files/posix_file.h"
#include "host/services/files/replace_file.h"
#include "sdk/services/file_dialog.h"

namespace host {

namespace {

class filesystem_impl : public filesystem {
    MXD_IMPLEMENTS(filesystem)
public:
    // Without blocking in open() on a FIFO; only a regular file is read (a FIFO or a device
    // could keep the reader waiting or never end).
    io_result open_read(const char* path, file** out, string_sink& error) noexcept override {
        // is_regular_file clears O_NONBLOCK again on the file that is kept.
        io_result r = open_fd(path, O_RDONLY | O_NONBLOCK, out, error);
        if (r != io_result::ok) return r;
        auto opened = service_ptr_t<file>::attach(*out);
        *out = nullptr;
        // The cast holds because open_fd makes nothing but posix_file objects. On a refusal opened
        // drops its reference, which closes the descriptor, and the caller finds null in out.
        if (!static_cast<posix_file*>(opened.get())->is_regular_file()) {
            sink_set(error, "not a regular file");
            return io_result::failed;
        }
        *out = opened.detach();
        return io_result::ok;
    }
    io_result create_new(const char* path, file** out, string_sink& error) noexcept override {
        // O_EXCL makes open fail when the name exists, even as a dangling symbolic link, so of two
        // creators only one succeeds.
        return open_fd(path, O_WRONLY | O_CREAT | O_EXCL, out, error);
    }
    io_result rename(const char* from, const char* to, string_sink& error) noexcept override {
        if (::rename(from, to) != 0) return errno_failure(error);
        // The rename has already happened here, so a folder that cannot be opened or synced does
        // not turn the result into a failure.
        sync_folder_of(to);
        return io_result::ok;
    }
    io_result remove(const char* path, string_sink& error) noexcept override {
        return ::unlink(path) == 0 ? io_result::ok : errno_failure(error);
    }
    io_result replace_file(const char* path, const void* data, size_t size,
                           string_sink& error) noexcept override {
        try {
            // The host:: is needed: inside this class the plain name finds this method, not the
            // free function.
            host::replace_file(path, std::string_view(static_cast<const char*>(data), size));
            return io_result::ok;
        } catch (const std::exception& e) {
            sink_set(error, e.what());
        } catch (...) {
            sink_set(error, "out of memory");
        }
        // Both handlers end here. Only failed whole-file saves are counted; a failed open, rename
        // or remove is reported through its result alone.
        ++failed_writes_;
        return io_result::failed;
    }

    size_t failed_writes() const { return failed_writes_; }

private:
    std::atomic<size_t> failed_writes_{0};

    static io_result open_fd(const char* path, int flags, file** out, string_sink& error) noexcept {
        // The mode matters only with O_CREAT, and the umask narrows it: 0666 under a umask of 022
        // gives 0644.
        int fd = ::open(path, flags | O_CLOEXEC, 0666);
        if (fd < 0) return errno_failure(error);
        try {
            *out = service_new<posix_file>(fd).detach();
        } catch (...) {
            ::close(fd);
            sink_set(error, "out of memory");
            return io_result::failed;
        }
        return io_result::ok;
    }
    // A rename is durable only once its folder is on disk too.
    static void sync_folder_of(const char* path) noexcept {
        std::string p(path);
        size_t cut = p.find_last_of('/');
        // "a.xspf" gives ".", "/a.xspf" gives "/" and "/music/a.xspf" gives "/music".
        std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : p.substr(0, cut));
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
};

// A typed "~/" means the home folder, as it would in the shell.
std::string expand_home(const std::string& answer) {
    const char* home = std::getenv("HOME");
    // With HOME=/home/u, "~/a.xspf" becomes "/home/u/a.xspf", as substr(1) keeps the slash. A lone
    // "~", "~name/x" and an unset or empty HOME leave the answer as typed.
    if (answer.rfind("~/", 0) != 0 || !home || !*home) return answer;
    return std::string(home) + answer.substr(1);
}

class file_dialog_impl : public file_dialog {
    MXD_IMPLEMENTS(file_dialog)
public:
    explicit file_dialog_impl(host_context& ctx) : ctx_(ctx) {}

    bool get_file_name(window_handle, const char*, unsigned, const char*, const char* title,
                       const char*, const char*, bool, string_sink& path) noexcept override {
        try {
            std::string answer;
            if (ctx_.dialog_answer) {
                // Used as it stands; only an answer typed at the prompt goes through expand_home.
                answer = *ctx_.dialog_answer;
            } else if (ctx_.options.stdin_is_terminal) {
                prompt(std::string(title ? title : "File") + " path (empty to cancel): ");
                // The end of the input counts as an empty answer, so it cancels.
                if (!std::getline(std::cin, answer)) answer.clear();
                answer = expand_home(answer);
                // What made the playlist includes the file, so a refresh need not ask again.
                auto& running = ctx_.running_command;
                // A reference, so the path lands in the context itself. An argument that is
                // already there is kept.
                if (running && running->type == playlist_origin::kind::menu_command &&
                    running->argument.empty())
                    running->argument = answer;
            } else {
                host_message(std::string("mixdrift-host: '") + (title ? title : "file dialog") +
                             "' needs a file name: give it after the command; cancelled");
                // Tells a cancel for want of anyone to ask from an empty answer, which leaves this
                // flag alone.
                ctx_.dialog_unanswered = true;
                return false;
            }
            if (answer.empty()) return false;
            sink_set(path, answer);
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    host_context& ctx_;
};

}  // namespace

void install_filesystem(host_context& ctx) {
    auto s = service_new<filesystem_impl>();
    ctx.services.add(filesystem::class_guid, static_cast<filesystem*>(s.get()));
}

size_t failed_file_writes(host_context& ctx) {
    // The list hands back a service_base, so the way down to the implementation goes through
    // filesystem, the type it was registered as. The result is 0 when no such service is
    // registered.
    auto found =
        service_ptr_t<service_base>::attach(ctx.services.find_service(filesystem::class_guid));
    // Only install_filesystem offers this service in the host.
    return found ? static_cast<filesystem_impl*>(static_cast<filesystem*>(found.get()))->failed_writes()
                 : 0;
}

void install_file_dialog(host_context& ctx) {
    auto s = service_new<file_dialog_impl>(ctx);
    ctx.services.add(file_dialog::class_guid, static_cast<file_dialog*>(s.get()));
}

}  // namespace host
