#pragma once

#include "sdk/services/component.h"

namespace mxd {

// At start-up, after the stored settings are loaded: builds the derived lists.
class initquit_mxd : public initquit {
    MXD_IMPLEMENTS(initquit)
    void on_init() noexcept override;
    void on_quit() noexcept override {}
};

}  // namespace mxd
