// The requests the module makes, each with a host command whose job (or page) makes it first,
// and where its outcome shows: the table that the fault and abort tests walk.
#pragma once

#include <string>
#include <vector>

namespace mxd::reliability {

// How a reply cut in half shows in the outcome.
enum class partial_shape {
    prefix,  // a single feed in feed order: the first entries of the full result
    subset,  // a list of names whose feeds are merged: some of the full result's tracks
};

struct feed_request {
    const char* method;
    std::vector<std::string> command;  // arguments of mixdrift-host after --profile
    const char* playlist;              // empty: the outcome is the top-tags list of the settings
    partial_shape partial;
    // The stand-in's "big" reply is a never-ending <toptracks> list of one track: read by the
    // requests whose feed element that is.
    bool reads_toptracks;
    bool abortable;  // by Ctrl-C: a job's download (the top tags are fetched by the page)
};

// Every feed method, in an order in which each command still finds its menu entry (the top
// tags come last: a faulted fetch empties the Top Tags popup).
const std::vector<feed_request>& feed_requests();

// The library track the tour's selection names: Velvet Static - Golden Garden.
extern const char* const selected_track;

}  // namespace mxd::reliability
