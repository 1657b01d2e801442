// A growable array of plain values kept with realloc: a large one grows by remapping its pages
// instead of copying them, and shrinks to its size in place.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace host {

// Values are relocated bytewise by realloc and memmove, without constructors, so T must be
// trivially copyable. size_ never exceeds capacity_, and a pointer into the data holds only until
// the next growth or shrink.
template <class T>
class flat_buffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    flat_buffer() noexcept = default;
    flat_buffer(const flat_buffer&) = delete;
    flat_buffer& operator=(const flat_buffer&) = delete;
    flat_buffer(flat_buffer&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)),
          size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)) {}
    // The swap hands the old block to o, whose destructor frees it; moving a buffer into itself
    // changes nothing.
    flat_buffer& operator=(flat_buffer&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        return *this;
    }
    ~flat_buffer() { std::free(data_); }

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T* data() const noexcept { return data_; }
    T* data() noexcept { return data_; }
    const T& operator[](size_t i) const noexcept { return data_[i]; }
    T& operator[](size_t i) noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }

    void push_back(T v) {  // by value: v may be one of ours, moved by the growth
        if (size_ == capacity_) grow(size_ + 1);
        data_[size_++] = v;
    }
    // Appends n values, uninitialised; returns the first.
    T* extend(size_t n) {
        if (capacity_ - size_ < n) grow(size_ + n);
        T* at = data_ + size_;
        size_ += n;
        return at;
    }
    // at may be anything up to the size, where this is a plain append. With 5 values and at = 2,
    // push_back makes the size 6, then 6 - 1 - 2 = 3 values move up one place.
    void insert(size_t at, T v) {
        push_back(v);
        std::memmove(data_ + at + 1, data_ + at, (size_ - 1 - at) * sizeof(T));
        data_[at] = v;
    }
    void reserve(size_t n) {
        if (n > capacity_) grow(n, n);
    }
    void shrink_to_fit() noexcept {
        if (size_ == capacity_) return;
        // What realloc does with zero bytes differs between C libraries, so an empty buffer is
        // freed by hand.
        if (size_ == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        // If realloc fails, the old block is still valid and the buffer just keeps its spare room.
        if (void* p = std::realloc(data_, size_ * sizeof(T))) {
            data_ = static_cast<T*>(p);
            capacity_ = size_;
        }
    }

private:
    // Values pushed one at a time give capacities of 16, 24, 36, 54.
    void grow(size_t needed) { grow(needed, capacity_ < 16 ? 16 : capacity_ + capacity_ / 2); }
    void grow(size_t needed, size_t capacity) {
        if (capacity < needed) capacity = needed;
        // Past this limit the byte count below would wrap and too little would be allocated.
        if (capacity > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        // Held in p first: on failure data_ still owns the old block, contents unchanged.
        void* p = std::realloc(data_, capacity * sizeof(T));
        if (!p) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace host
