#include "allocation_limit.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace {
thread_local std::size_t g_largest_block = std::numeric_limits<std::size_t>::max();
}  // namespace

// The test program's allocation functions, every replaceable form but the aligned ones, so each
// pair matches (also under AddressSanitizer, whose own forms would otherwise meet ours): malloc
// as the standard library's, and failing above the limit.
namespace {
void* allocate(std::size_t size) {
    if (size > g_largest_block) return nullptr;
    return std::malloc(size ? size : 1);
}
void* allocate_or_throw(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace mxd::test {

allocation_limit::allocation_limit(std::size_t largest_block) noexcept : before_(g_largest_block) {
    g_largest_block = largest_block;
}

allocation_limit::~allocation_limit() { g_largest_block = before_; }

}  // namespace mxd::test
