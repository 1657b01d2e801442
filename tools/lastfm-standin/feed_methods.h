// The unsigned feed methods: replies from fixtures or generators, paging of loved tracks.
#pragma once

#include <optional>
#include <string_view>

#include "fixture_store.h"
#include "form_text.h"
#include "options.h"
#include "replies.h"

namespace mxd::standin {

class feed_methods {
public:
    feed_methods(const options& opts, const fixture_store& fixtures)
        : opts_(opts), fixtures_(fixtures) {}

    // nullopt when method is not a feed method.
    std::optional<reply> handle(std::string_view method, const params& p) const;

private:
    bool known_key(const std::string& api_key) const;

    const options& opts_;
    const fixture_store& fixtures_;
};

}  // namespace mxd::standin
