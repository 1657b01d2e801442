// Makes operator new fail, on this thread, for blocks above a size: how a test shows what the page
// does when memory runs out while it fills its boxes. Off (no limit) unless a scope sets one.
#pragma once

#include <cstddef>

namespace mxd::test {

class allocation_limit {
public:
    explicit allocation_limit(std::size_t largest_block) noexcept;
    ~allocation_limit();
    allocation_limit(const allocation_limit&) = delete;
    allocation_limit& operator=(const allocation_limit&) = delete;

private:
    std::size_t before_;
};

}  // namespace mxd::test
