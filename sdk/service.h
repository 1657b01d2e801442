// Reference-counted service objects, smart pointers and the static factory list.
//
// Every interface that crosses the module/host boundary derives from service_base, declares its
// class GUID and parent with MXD_INTERFACE, and has only noexcept virtual functions: an exception
// never crosses the boundary (with static runtimes on Windows it would end the process).
#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "sdk/guid.h"

#define MXD_INTERFACE(name, parent, guid_text)                       \
public:                                                              \
    using parent_t = parent;                                         \
    static constexpr GUID class_guid = ::mxd::guid_literal(guid_text);

class service_base {
public:
    using parent_t = void;
    static constexpr GUID class_guid = mxd::guid_literal("{90B67822-F7AE-44FC-B6A2-E13E13DE1CDF}");

    virtual int service_release() noexcept = 0;
    virtual int service_add_ref() noexcept = 0;
    // On success stores an add-ref'd pointer to the interface `iid` in *out and returns true.
    virtual bool service_query(const GUID& iid, void** out) noexcept = 0;

protected:
    virtual ~service_base() = default;
};

namespace mxd::detail {
template <class I, class T>
bool query_chain(T* self, const GUID& iid, void** out) noexcept {
    if (iid == I::class_guid) {
        self->service_add_ref();
        *out = static_cast<I*>(self);
        return true;
    }
    if constexpr (!std::is_void_v<typename I::parent_t>)
        return query_chain<typename I::parent_t>(self, iid, out);
    else
        return false;
}
}  // namespace mxd::detail

// Smart pointer holding one reference.
template <class T>
class service_ptr_t {
public:
    service_ptr_t() noexcept = default;
    service_ptr_t(std::nullptr_t) noexcept {}
    // Takes a new reference to p.
    service_ptr_t(T* p) noexcept : p_(p) {
        if (p_) p_->service_add_ref();
    }
    service_ptr_t(const service_ptr_t& o) noexcept : service_ptr_t(o.p_) {}
    service_ptr_t(service_ptr_t&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    service_ptr_t(const service_ptr_t<U>& o) noexcept : service_ptr_t(o.get()) {}
    ~service_ptr_t() { release(); }

    service_ptr_t& operator=(service_ptr_t o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Adopts a pointer that already carries a reference (as host calls hand them out).
    static service_ptr_t attach(T* p) noexcept {
        service_ptr_t r;
        r.p_ = p;
        return r;
    }
    T* detach() noexcept { return std::exchange(p_, nullptr); }

    void release() noexcept {
        if (p_) std::exchange(p_, nullptr)->service_release();
    }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool is_valid() const noexcept { return p_ != nullptr; }
    bool operator==(const service_ptr_t& o) const noexcept { return p_ == o.p_; }

    // Asks the object for another interface; null when it has none.
    template <class U>
    service_ptr_t<U> query() const noexcept {
        void* out = nullptr;
        if (p_ && p_->service_query(U::class_guid, &out))
            return service_ptr_t<U>::attach(static_cast<U*>(out));
        return {};
    }

private:
    T* p_ = nullptr;
};

// Heap object counted by its references; deleted by the binary that created it.
template <class T>
class service_impl_t final : public T {
public:
    template <class... A>
    explicit service_impl_t(A&&... args) : T(std::forward<A>(args)...) {}
    int service_release() noexcept override {
        int n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    int service_add_ref() noexcept override { return ++refs_; }
    bool service_query(const GUID& iid, void** out) noexcept override {
        return mxd::detail::query_chain<typename T::interface_t>(static_cast<T*>(this), iid, out);
    }

private:
    std::atomic<int> refs_{0};
};

// Object that lives as long as the module; references are not counted.
template <class T>
class service_static_t final : public T {
public:
    template <class... A>
    explicit service_static_t(A&&... args) : T(std::forward<A>(args)...) {}
    int service_release() noexcept override { return 1; }
    int service_add_ref() noexcept override { return 1; }
    bool service_query(const GUID& iid, void** out) noexcept override {
        return mxd::detail::query_chain<typename T::interface_t>(static_cast<T*>(this), iid, out);
    }
};

// Creates a counted object and hands out the first reference.
template <class T, class... A>
service_ptr_t<T> service_new(A&&... args) {
    return service_ptr_t<T>(new service_impl_t<T>(std::forward<A>(args)...));
}

// Implementation classes name the most derived interface they implement, for service_query.
#define MXD_IMPLEMENTS(iface) \
public:                       \
    using interface_t = iface;

// One entry of the module's list of registered services. The host walks the list from
// foobar2000_client::get_service_list and calls only these virtual functions.
class service_factory_base {
public:
    virtual const GUID& get_class_guid() const noexcept = 0;
    // Returns an add-ref'd pointer to the service, as the interface named by get_class_guid.
    virtual service_base* instance_create() noexcept = 0;
    virtual service_factory_base* get_next() const noexcept = 0;

    // Head of the list, in registration (declaration) order.
    static service_factory_base* list_head() noexcept;

protected:
    service_factory_base() noexcept;
    virtual ~service_factory_base() = default;

private:
    friend class service_factory_registry;
    service_factory_base* next_ = nullptr;
};

// A single static instance of T, registered under the class GUID of interface I.
template <class T, class I = typename T::interface_t>
class service_factory_single_t final : public service_factory_base {
public:
    const GUID& get_class_guid() const noexcept override { return I::class_guid; }
    service_base* instance_create() noexcept override {
        instance_.service_add_ref();
        return static_cast<I*>(&instance_);
    }
    service_factory_base* get_next() const noexcept override { return next(); }
    T& get() noexcept { return instance_; }

private:
    service_factory_base* next() const noexcept;
    service_static_t<T> instance_;
};

class service_factory_registry {
public:
    static service_factory_base* next_of(const service_factory_base* f) noexcept { return f->next_; }
};

template <class T, class I>
service_factory_base* service_factory_single_t<T, I>::next() const noexcept {
    return service_factory_registry::next_of(this);
}

#define MXD_SERVICE_FACTORY_CONCAT2(a, b) a##b
#define MXD_SERVICE_FACTORY_CONCAT(a, b) MXD_SERVICE_FACTORY_CONCAT2(a, b)
// Registers one static instance of class T at load time.
#define MXD_SERVICE_FACTORY(T) \
    static service_factory_single_t<T> MXD_SERVICE_FACTORY_CONCAT(g_factory_, __LINE__)
