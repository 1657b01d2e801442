#include "sdk/service.h"

namespace {
// Function-local statics so registration works whatever the order of static initialisation.
service_factory_base*& head() {
    static service_factory_base* h = nullptr;
    return h;
}
service_factory_base*& tail() {
    static service_factory_base* t = nullptr;
    return t;
}
}  // namespace

// Appends at the end, so the list keeps the order in which the services were declared.
service_factory_base::service_factory_base() noexcept {
    if (tail())
        tail()->next_ = this;
    else
        head() = this;
    tail() = this;
}

service_factory_base* service_factory_base::list_head() noexcept { return head(); }
