#include "allocation_limit.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {
thread_local std::size_t g_largest_block = std::numeric_limits<std::size_t>::max();
}  // namespace

// The test program's operator new: malloc as the standard library's, and failing above the limit.
// The array and nothrow forms go through this one.
void* operator new(std::size_t size) {
    if (size > g_largest_block) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace mxd::test {

allocation_limit::allocation_limit(std::size_t largest_block) noexcept : before_(g_largest_block) {
    g_largest_block = largest_block;
}

allocation_limit::~allocation_limit() { g_largest_block = before_; }

}  // namespace mxd::test
