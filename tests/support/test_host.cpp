/*
 * Plays the host for a module inside the test's own process. The module asks find_service for
 * services by GUID and gets the small implementations held in test_host::services: tracks,
 * playlists and HTTP replies live in memory, while file operations act on the real disk. What the
 * module does is recorded in lists on the test_host, guarded by mutex_, and tests read copies of
 * them. Tests steer the module the other way through hooks for HTTP answers, job items and the
 * file dialog. Jobs run to their end inside run_modeless, so their results are there when the call
 * returns.
 */
#include "support/test_host.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min below
#endif
#include <windows.h>

#include "sdk/text_win32.h"
#include "win-common/md5_bcrypt.h"
#else
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "sdk/services/console.h"
#include "sdk/services/core_api.h"
#include "sdk/services/file_dialog.h"
#include "sdk/services/filesystem.h"
#include "sdk/services/hasher_md5.h"
#include "sdk/services/playlist_manager.h"
#include "sdk/utf8.h"

namespace mxd::test {

namespace {

// The database lock's state, shared by the lock service and the tracks that check it.
struct lock_state {
    // How many database locks are held at the moment, nested ones included. It tells that some
    // thread holds the lock, not which one.
    std::atomic<int> depth{0};
    // Calls of get_info_locked that came while depth was 0; a module that keeps the locking rule
    // leaves it at 0.
    std::atomic<int> unlocked_reads{0};
};

class track : public metadb_handle {
    MXD_IMPLEMENTS(metadb_handle)
public:
    // Copies the description but keeps only a reference to the lock state, which belongs to the
    // host's services. A track must therefore not be asked for its info after the test_host is
    // gone.
    track(const track_spec& desc, lock_state& lock) : spec_(desc), lock_(lock) {
        for (auto& [name, value] : desc.tags) info_.meta_add(name.c_str(), value.c_str());
        info_.set_length(desc.length);
    }
    const char* get_location() const noexcept override { return spec_.path.c_str(); }
    const file_info* get_info_locked() const noexcept override {
        // A read without the lock is counted, not refused, so the module carries on and the test
        // checks the count afterwards.
        if (lock_.depth.load() == 0) ++lock_.unlocked_reads;
        return spec_.info_missing ? nullptr : &info_;
    }
    // Needs no lock, as the caller receives a copy built value by value. When the info is missing,
    // `out` is left untouched.
    bool get_info(file_info& out) const noexcept override {
        if (spec_.info_missing) return false;
        out.reset();
        for (size_t f = 0; f < info_.meta_get_count(); ++f)
            for (size_t v = 0; v < info_.meta_enum_value_count(f); ++v)
                out.meta_add(info_.meta_enum_name(f), info_.meta_enum_value(f, v));
        out.set_length(info_.get_length());
        return true;
    }
    t_filestats get_filestats() const noexcept override { return {spec_.size, 0}; }
    double get_length() const noexcept override { return spec_.length; }

private:
    track_spec spec_;
    lock_state& lock_;
    file_info_impl info_;
};

// Serves a prepared body in pieces and then ends in the way the test chose. With end_ ok, a body
// of 10 bytes read 4 at a time gives 4, 4, 2 and then 0 bytes, the 0 marking the end. With another
// end_, the fourth read returns that result instead, like a connection that breaks after part of
// the reply.
class memory_reply : public http_reply {
    MXD_IMPLEMENTS(http_reply)
public:
    memory_reply(std::string body, uint32_t status, io_result end)
        : body_(std::move(body)), status_(status), end_(end) {}
    io_result read(void* buffer, size_t size, size_t& got, abort_callback& abort) noexcept override {
        if (abort.is_aborting()) return io_result::aborted;
        // Tested only once the body is used up, so all its bytes are delivered before the failure.
        // With an empty body the first read already fails.
        if (at_ == body_.size() && end_ != io_result::ok) return end_;
        got = std::min(size, body_.size() - at_);
        std::memcpy(buffer, body_.data() + at_, got);
        at_ += got;
        return io_result::ok;
    }
    uint32_t get_status() noexcept override { return status_; }

private:
    std::string body_;
    uint32_t status_;
    io_result end_;
    size_t at_ = 0;
};

#ifdef _WIN32
// Paths are UTF-8; the files are opened with FILE_SHARE_DELETE so that, as on Linux, an open file
// can be renamed over or removed.
class win32_file : public file {
    MXD_IMPLEMENTS(file)
public:
    // Takes over the handle, which the destructor closes.
    explicit win32_file(HANDLE h) : h_(h) {}
    ~win32_file() override { CloseHandle(h_); }
    io_result get_size(uint64_t& size, string_sink& error) noexcept override {
        LARGE_INTEGER n;
        if (!GetFileSizeEx(h_, &n)) return fail(error);
        size = static_cast<uint64_t>(n.QuadPart);
        return io_result::ok;
    }
    io_result read(void* buffer, size_t size, size_t& got, abort_callback&,
                   string_sink& error) noexcept override {
        DWORD n = 0;
        // ReadFile counts in 32 bits, so one call asks for 1 GiB at most. A larger request comes
        // back short, and `got` tells the caller how much arrived.
        if (!ReadFile(h_, buffer, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &n, nullptr))
            return fail(error);
        got = n;
        return io_result::ok;
    }
    io_result write(const void* data, size_t size, abort_callback&,
                    string_sink& error) noexcept override {
        const char* p = static_cast<const char*>(data);
        // Repeats until everything is written, since each call takes at most 1 GiB and may write
        // less than asked. A size of 0 succeeds without a call.
        while (size > 0) {
            DWORD n = 0;
            if (!WriteFile(h_, p, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &n, nullptr))
                return fail(error);
            p += n;
            size -= n;
        }
        return io_result::ok;
    }
    io_result flush(string_sink& error) noexcept override {
        return FlushFileBuffers(h_) ? io_result::ok : fail(error);
    }
    static io_result fail(string_sink& error) noexcept {
        // Read before anything else, because later calls may overwrite the thread's last error.
        // For the same reason fail() belongs directly after the call that failed.
        DWORD code = GetLastError();
        // The callers are noexcept, so an exception while the message is built would end the
        // process; a fixed text is used instead.
        try {
            sink_set(error, windows_error_text(code));
        } catch (...) {
            sink_set(error, "file error");
        }
        return io_result::failed;
    }
    static std::wstring wide(const char* path) noexcept {
        try {
            return to_utf16(path);
        } catch (...) {
            // Text that cannot be converted becomes an empty path, which the Win32 call then
            // refuses, so the failure is reported in the usual way.
            return {};
        }
    }

private:
    HANDLE h_;
};
#else
class posix_file : public file {
    MXD_IMPLEMENTS(file)
public:
    // Takes over the descriptor, which the destructor closes.
    explicit posix_file(int fd) : fd_(fd) {}
    ~posix_file() override { ::close(fd_); }
    io_result get_size(uint64_t& size, string_sink& error) noexcept override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return fail(error);
        size = static_cast<uint64_t>(st.st_size);
        return io_result::ok;
    }
    io_result read(void* buffer, size_t size, size_t& got, abort_callback&,
                   string_sink& error) noexcept override {
        // One read call only: it may return fewer bytes than asked, and 0 bytes with an ok result
        // means the end of the file.
        ssize_t n = ::read(fd_, buffer, size);
        if (n < 0) return fail(error);
        got = static_cast<size_t>(n);
        return io_result::ok;
    }
    io_result write(const void* data, size_t size, abort_callback&,
                    string_sink& error) noexcept override {
        const char* p = static_cast<const char*>(data);
        // write may accept only part of the data, so the pointer and the remaining size move on
        // until nothing is left.
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            if (n < 0) return fail(error);
            p += n;
            size -= static_cast<size_t>(n);
        }
        return io_result::ok;
    }
    io_result flush(string_sink& error) noexcept override {
        return ::fsync(fd_) == 0 ? io_result::ok : fail(error);
    }
    static io_result fail(string_sink& error) {
        // Uses errno as the failed call left it, so no other system call may come between that
        // call and this one.
        sink_set(error, std::strerror(errno));
        return io_result::failed;
    }

private:
    int fd_;
};
#endif

}  // namespace

// Owns one object per service. Those that record something or call a hook reach the test_host
// through their pointer h, which the constructor of test_host sets before the module can ask for
// any service.
struct test_host::services {
    explicit services(test_host& h) : host(h) {}
    test_host& host;

    struct console_impl : console {
        MXD_IMPLEMENTS(console)
        test_host* h;
        void print(const char* line) noexcept override {
            // Lines may come from several threads, and the text is copied, so the module's buffer
            // need not outlive the call.
            std::lock_guard lock(h->mutex_);
            h->console_.emplace_back(line);
        }
    };
    struct core_impl : core_api {
        MXD_IMPLEMENTS(core_api)
        test_host* h;
        window_handle get_main_window() noexcept override { return test_host::main_window(); }
        // The main thread is the one that constructed the test_host.
        bool is_main_thread() noexcept override {
            return std::this_thread::get_id() == h->main_thread_;
        }
    };
    struct metadb_impl : metadb {
        MXD_IMPLEMENTS(metadb)
        std::recursive_mutex m;
        // Counts every lock taken and is not reduced on unlock, unlike state.depth. lock_count()
        // returns it.
        int locks = 0;
        lock_state state;
        void database_lock() noexcept override {
            // The mutex comes first, so that `locks` changes only while it is held. It is
            // recursive, so a thread may lock again inside its own lock.
            m.lock();
            ++locks;
            ++state.depth;
        }
        void database_unlock() noexcept override {
            // Lowered while the mutex is still held; after the unlock another thread could already
            // have raised the depth, and the number would describe neither.
            --state.depth;
            m.unlock();
        }
    };
    struct library_impl : library_manager {
        MXD_IMPLEMENTS(library_manager)
        metadb_handle_list tracks;
        void get_all_items(handle_sink& out) noexcept override {
            for (auto& t : tracks) out.add(t.get());
        }
    };
    struct playlists_impl : playlist_manager {
        MXD_IMPLEMENTS(playlist_manager)
        test_host* h;
        // The host's own list rather than a copy, so the module's changes and the test's view are
        // the same data.
        std::vector<playlist_data>& pl() { return h->playlists_; }
        // The index check that the methods below make before they touch an entry; an unknown index
        // gives false, 0 or nothing instead of undefined access.
        bool valid(size_t i) { return i < pl().size(); }
        size_t get_playlist_count() noexcept override { return pl().size(); }
        size_t get_active_playlist() noexcept override { return h->active_playlist; }
        bool set_active_playlist(size_t i) noexcept override {
            if (!valid(i)) return false;
            h->active_playlist = i;
            return true;
        }
        bool playlist_get_name(size_t i, string_sink& out) noexcept override {
            if (!valid(i)) return false;
            sink_set(out, pl()[i].name);
            return true;
        }
        // The name comes with its length and need not end in a NUL. With several matches the
        // lowest index wins, and pfc_infinite means that none was found.
        size_t find_playlist(const char* name, size_t len) noexcept override {
            for (size_t i = 0; i < pl().size(); ++i)
                if (stricmp_utf8(pl()[i].name, std::string_view(name, len)) == 0) return i;
            return pfc_infinite;
        }
        size_t create_playlist(const char* name, size_t len, size_t pos) noexcept override {
            // A position past the end appends: with 3 playlists, pos 10 becomes 3, and 3 is
            // returned. Callers must use the returned index, not the one they passed.
            if (pos > pl().size()) pos = pl().size();
            pl().insert(pl().begin() + static_cast<std::ptrdiff_t>(pos),
                        playlist_data{std::string(name, len), {}, {}});
            return pos;
        }
        bool remove_playlist(size_t i) noexcept override {
            if (!valid(i)) return false;
            pl().erase(pl().begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        bool playlist_clear(size_t i) noexcept override {
            if (!valid(i)) return false;
            // items and selected run in parallel, one flag per track, so both are emptied
            // together, just as playlist_add_items extends both.
            pl()[i].items.clear();
            pl()[i].selected.clear();
            return true;
        }
        bool playlist_add_items(size_t i, metadb_handle* const* items, size_t count,
                                bool selected) noexcept override {
            if (!valid(i)) return false;
            for (size_t k = 0; k < count; ++k) {
                pl()[i].items.emplace_back(items[k]);
                pl()[i].selected.push_back(selected);
            }
            return true;
        }
        size_t playlist_get_item_count(size_t i) noexcept override {
            // An unknown playlist counts 0, the same as an empty one.
            return valid(i) ? pl()[i].items.size() : 0;
        }
        void playlist_get_all_items(size_t i, handle_sink& out) noexcept override {
            if (valid(i))
                for (auto& t : pl()[i].items) out.add(t.get());
        }
        bool playlist_is_item_selected(size_t i, size_t item) noexcept override {
            return valid(i) && item < pl()[i].selected.size() && pl()[i].selected[item];
        }
    };
    struct request_impl : http_request_post {
        MXD_IMPLEMENTS(http_request_post)
        test_host* h;
        http_call call;
        // Headers are dropped, so tests cannot see them in http_calls().
        void add_header(const char*, const char*) noexcept override {}
        void add_post_data(const char* name, const char* value) noexcept override {
            // Fields are kept in the order they were added and as plain values, before any form
            // encoding.
            call.form.emplace_back(name, value);
        }
        // Answers a request from the test's http_handler instead of the network. An HTTP error
        // status is still an ok result here, with the status in the reply; other results stand for
        // a request that got no reply, and then *reply is not set. The method is noexcept, so a
        // handler that throws ends the process.
        io_result run(const char* url, abort_callback& abort, http_reply** reply,
                      string_sink& error) noexcept override {
            call.url = url;
            {
                // Recorded before the first abort check, so a request started after an abort still
                // shows in http_calls(). The lock covers only this step, which lets the handler
                // below read the host's records itself.
                std::lock_guard lock(h->mutex_);
                h->calls_.push_back(call);
            }
            if (abort.is_aborting()) return io_result::aborted;
            // Without a handler the default http_answer is used as it stands.
            http_answer a;
            if (h->http_handler) a = h->http_handler(call);
            // Checked again because the abort may have come while the handler ran; its answer is
            // then thrown away.
            if (abort.is_aborting()) return io_result::aborted;
            if (a.result != io_result::ok) {
                sink_set(error, a.error);
                return a.result;
            }
            *reply = service_new<memory_reply>(a.body, a.status, a.read_end).detach();
            return io_result::ok;
        }
    };
    struct http_impl : http_client {
        MXD_IMPLEMENTS(http_client)
        test_host* h;
        // The caller receives the reference that detach gives up and has to release it.
        http_request* create_request(const char* verb) noexcept override {
            auto r = service_new<request_impl>();
            r->h = h;
            r->call.verb = verb;
            return r.detach();
        }
    };
    struct md5_impl : hasher_md5 {
        MXD_IMPLEMENTS(hasher_md5)
        bool process(const void* data, size_t size, uint8_t digest[16]) noexcept override {
#ifdef _WIN32
            return win::md5_bcrypt(data, size, digest);
#else
            // Receives the digest's length; MD5 gives 16 bytes, exactly the room the caller's
            // array has.
            unsigned int len = 16;
            return EVP_Digest(data, size, digest, &len, EVP_md5(), nullptr) == 1;
#endif
        }
    };
    struct status_impl : threaded_process_status {
        test_host* h;
        // Points at an object on the stack of run_modeless, as the status object itself is, so
        // neither may be kept after the job has ended.
        abort_callback_impl* abort;
        void set_item(const char* text) noexcept override {
            {
                std::lock_guard lock(h->mutex_);
                h->items_.emplace_back(text);
            }
            // Called after the lock is released, so the hook can read job_items() or the console.
            // It gets the job's own abort object, which lets a test act on the job at a chosen
            // item.
            if (h->on_item) h->on_item(text, *abort);
        }
        void set_title(const char*) noexcept override {}
        void set_progress(uint64_t, uint64_t) noexcept override {}
        void force_update() noexcept override {}
    };
    struct process_impl : threaded_process {
        MXD_IMPLEMENTS(threaded_process)
        test_host* h;
        // Runs the whole job on the calling thread before it returns. A job started from the main
        // thread therefore also finds is_main_thread() true while it works, and a test can look at
        // the outcome right after the call.
        bool run_modeless(threaded_process_callback* job, uint32_t flags, window_handle parent,
                          const char* title) noexcept override {
            // Holds a reference of its own, so the job stays alive through all its steps even if
            // the others let go of it.
            service_ptr_t<threaded_process_callback> keep(job);
            job_record rec;
            rec.title = title;
            rec.flags = flags;
            rec.parent = parent;
            std::string error;
            string_sink_std sink(error);
            abort_callback_impl abort;
            status_impl status;
            status.h = h;
            status.abort = &abort;
            // When the start step refuses, neither the run nor the done step follows, and the job
            // is recorded as failed.
            if (!job->on_init_guarded(parent, sink)) {
                rec.outcome = job_outcome::failed;
            } else {
                rec.outcome = job->run_guarded(status, abort, sink);
                // The done step follows a finished or an aborted run, with its second argument
                // true for the aborted one. After a failed run it is left out and on_done_called
                // keeps its initial value.
                if (rec.outcome != job_outcome::failed)
                    rec.on_done_called =
                        job->on_done_guarded(parent, rec.outcome == job_outcome::aborted, sink);
            }
            rec.error = error;
            // Taken only now: the job's own console lines, requests and items need the same mutex
            // while it runs. It also means that a job's record appears only after its last step.
            std::lock_guard lock(h->mutex_);
            h->jobs_.push_back(rec);
            // Says that the job was started, not that it succeeded; the outcome is in the record.
            return true;
        }
    };
    struct fs_impl : filesystem {
        MXD_IMPLEMENTS(filesystem)
#ifdef _WIN32
        io_result open(const char* path, DWORD access, DWORD disposition, file** out,
                       string_sink& error) {
            HANDLE h = CreateFileW(win32_file::wide(path).c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return win32_file::fail(error);
            *out = service_new<win32_file>(h).detach();
            return io_result::ok;
        }
        io_result open_read(const char* path, file** out, string_sink& error) noexcept override {
            return open(path, GENERIC_READ, OPEN_EXISTING, out, error);
        }
        io_result create_new(const char* path, file** out, string_sink& error) noexcept override {
            return open(path, GENERIC_WRITE, CREATE_NEW, out, error);
        }
        io_result rename(const char* from, const char* to, string_sink& error) noexcept override {
            return MoveFileExW(win32_file::wide(from).c_str(), win32_file::wide(to).c_str(),
                               MOVEFILE_REPLACE_EXISTING)
                       ? io_result::ok
                       : win32_file::fail(error);
        }
        io_result remove(const char* path, string_sink& error) noexcept override {
            return DeleteFileW(win32_file::wide(path).c_str()) ? io_result::ok
                                                                : win32_file::fail(error);
        }
#else
        io_result open_fd(const char* path, int flags, file** out, string_sink& error) {
            // O_CLOEXEC keeps the descriptor out of programs that the test starts. The mode
            // matters only when the file is created, and the umask may narrow it.
            int fd = ::open(path, flags | O_CLOEXEC, 0644);
            if (fd < 0) return posix_file::fail(error);
            *out = service_new<posix_file>(fd).detach();
            return io_result::ok;
        }
        io_result open_read(const char* path, file** out, string_sink& error) noexcept override {
            return open_fd(path, O_RDONLY, out, error);
        }
        io_result create_new(const char* path, file** out, string_sink& error) noexcept override {
            // O_EXCL makes the call fail when the path exists, so an existing file is not opened
            // or emptied by accident.
            return open_fd(path, O_WRONLY | O_CREAT | O_EXCL, out, error);
        }
        io_result rename(const char* from, const char* to, string_sink& error) noexcept override {
            return ::rename(from, to) == 0 ? io_result::ok : posix_file::fail(error);
        }
        io_result remove(const char* path, string_sink& error) noexcept override {
            return ::unlink(path) == 0 ? io_result::ok : posix_file::fail(error);
        }
#endif
        // A temporary beside the file, renamed over it once written whole.
        io_result replace_file(const char* path, const void* data, size_t size,
                               string_sink& error) noexcept override {
            // In the same folder as the target, so the rename stays within one file system and
            // readers see either the old content or the new.
            const std::string temp = std::string(path) + ".replacing";
            file* raw = nullptr;
            io_result r = create_new(temp.c_str(), &raw, error);
            // A ".replacing" file that is already there ends the call here, before the clean-up
            // below, so a file this call did not create is not removed.
            if (r != io_result::ok) return r;
            // attach takes over the reference that create_new handed out, without adding a second
            // one.
            auto f = service_ptr_t<file>::attach(raw);
            abort_callback_dummy never;
            r = f->write(data, size, never, error);
            // The data must reach the disk before the rename; otherwise a crash could leave the
            // final name on a file with missing content.
            if (r == io_result::ok) r = f->flush(error);
            // Lets go of the file, which closes it, before its name is changed or removed.
            f.release();
            if (r == io_result::ok) r = rename(temp.c_str(), path, error);
            if (r != io_result::ok) {
                // The removal reports into a string of its own, so `error` keeps the text of the
                // failure that led here.
                std::string ignored;
                string_sink_std sink(ignored);
                remove(temp.c_str(), sink);
            }
            return r;
        }
    };
    struct dialog_impl : file_dialog {
        MXD_IMPLEMENTS(file_dialog)
        test_host* h;
        bool get_file_name(window_handle, const char*, unsigned, const char*, const char* title,
                           const char*, const char*, bool save, string_sink& path) noexcept override {
            // No hook, or a hook that returns no value, acts like a cancelled dialog: false, with
            // `path` not written.
            if (!h->file_dialog_answer) return false;
            auto answer = h->file_dialog_answer(title, save);
            if (!answer) return false;
            sink_set(path, *answer);
            return true;
        }
    };

    // These objects are members and last as long as the test_host. A service pointer that the
    // module keeps must not be used after that.
    service_static_t<console_impl> console_svc;
    service_static_t<core_impl> core_svc;
    service_static_t<metadb_impl> metadb_svc;
    service_static_t<library_impl> library_svc;
    service_static_t<playlists_impl> playlists_svc;
    service_static_t<http_impl> http_svc;
    service_static_t<md5_impl> md5_svc;
    service_static_t<process_impl> process_svc;
    service_static_t<fs_impl> fs_svc;
    service_static_t<dialog_impl> dialog_svc;
};

test_host::test_host(std::string module_path)
    : services_(std::make_unique<services>(*this)), main_thread_(std::this_thread::get_id()) {
    // The back pointers are set before the module gets `this` below, since from then on it can
    // call find_service and use what it receives.
    services_->console_svc.h = this;
    services_->core_svc.h = this;
    services_->playlists_svc.h = this;
    services_->http_svc.h = this;
    services_->process_svc.h = this;
    services_->dialog_svc.h = this;
    foobar2000_client* client = foobar2000_get_interface(this, nullptr);
    // The part after the last slash or backslash: "out/module.so" gives "module.so". Without a
    // separator find_last_of returns npos, adding 1 wraps to 0 and the whole path is the name.
    std::string name(module_path.substr(module_path.find_last_of("/\\") + 1));
    client->set_library_path(module_path.c_str(), name.c_str());
    // Comes last, so the module already knows its path when its services start.
    client->services_init(true);
}

test_host::~test_host() {
    foobar2000_client* client = foobar2000_get_interface(nullptr, nullptr);
    // Members are destroyed only after this body, so the module can still use the host's services
    // while it shuts its own down.
    client->services_init(false);
}

service_base* test_host::find_service(const GUID& g) noexcept {
    // Looked at first, so a removed service appears missing to the module although its object
    // still exists.
    if (removed_.count(g)) return nullptr;
    auto& s = *services_;
    service_base* found = nullptr;
    if (g == console::class_guid) found = static_cast<console*>(&s.console_svc);
    else if (g == core_api::class_guid) found = static_cast<core_api*>(&s.core_svc);
    else if (g == metadb::class_guid) found = static_cast<metadb*>(&s.metadb_svc);
    else if (g == library_manager::class_guid) found = static_cast<library_manager*>(&s.library_svc);
    else if (g == playlist_manager::class_guid) found = static_cast<playlist_manager*>(&s.playlists_svc);
    else if (g == http_client::class_guid) found = static_cast<http_client*>(&s.http_svc);
    else if (g == hasher_md5::class_guid) found = static_cast<hasher_md5*>(&s.md5_svc);
    else if (g == threaded_process::class_guid) found = static_cast<threaded_process*>(&s.process_svc);
    else if (g == filesystem::class_guid) found = static_cast<filesystem*>(&s.fs_svc);
    else if (g == file_dialog::class_guid) found = static_cast<file_dialog*>(&s.dialog_svc);
    // The caller gets a reference of its own to release. An unknown GUID reaches this point with
    // `found` null and gives nullptr.
    if (found) found->service_add_ref();
    return found;
}

// Affects later lookups only; a pointer the module already fetched keeps working.
void test_host::remove_service(const GUID& g) { removed_.insert(g); }

// Returns a copy made under the lock, so a test can go through it while other threads still add
// lines. The other record getters work the same way.
std::vector<std::string> test_host::console_lines() const {
    std::lock_guard lock(mutex_);
    return console_;
}
void test_host::clear_console() {
    std::lock_guard lock(mutex_);
    console_.clear();
}

metadb_handle_ptr test_host::add_track(const track_spec& desc) {
    auto t = service_new<track>(desc, services_->metadb_svc.state);
    metadb_handle_ptr h(t.get());
    // The library and the caller share one track object, so tests can compare handles by pointer
    // with those found in playlists.
    services_->library_svc.tracks.push_back(h);
    return h;
}
metadb_handle_list test_host::all_tracks() const { return services_->library_svc.tracks; }
int test_host::lock_count() const { return services_->metadb_svc.locks; }
int test_host::unlocked_info_reads() const { return services_->metadb_svc.state.unlocked_reads; }

std::vector<http_call> test_host::http_calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}
std::vector<std::string> test_host::job_items() const {
    std::lock_guard lock(mutex_);
    return items_;
}
std::vector<test_host::job_record> test_host::jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

}  // namespace mxd::test
