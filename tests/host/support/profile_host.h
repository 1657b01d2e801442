// A host_context over a fresh profile in a temporary folder, with the library and playlists
// installed as at start-up: for testing the data services and their commands in-process.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/app/host_context.h"
#include "host/profile/profile.h"
#include "host/services/library/library_services.h"
#include "host/services/library/media_library.h"
#include "host/services/playlists/playlist_services.h"
#include "host/services/playlists/playlist_store.h"
#include "temp_folder.h"

namespace mxd::test {

class profile_host {
public:
    profile_host() { open(); }

    // As a new run of the program would: everything read again from the database.
    void reopen() {
        ctx_.reset();
        open();
    }

    host::host_context& ctx() { return *ctx_; }
    host::profile& prof() { return *ctx_->prof; }
    host::media_library& library() { return *host::library_of(*ctx_); }
    host::playlist_store& playlists() { return *host::playlists_of(*ctx_); }
    const temp_folder& folder() const { return tmp_; }

private:
    void open() {
        ctx_ = std::make_unique<host::host_context>();
        std::string error;
        ctx_->prof = host::profile::open(tmp_ / "profile", error);
        if (!ctx_->prof) throw std::runtime_error(error);
        host::install_library(*ctx_);
        host::install_playlists(*ctx_);
    }

    temp_folder tmp_;
    std::unique_ptr<host::host_context> ctx_;
};

}  // namespace mxd::test
