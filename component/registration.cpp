// Every service of the module, registered at load in this order.
#include "identity.h"
#include "initquit_mxd.h"
#include "preferences/preferences_page_mxd.h"

namespace mxd {

MXD_SERVICE_FACTORY(componentversion_myimpl);

class installation_validator_mxd : public component_installation_validator_filename {
public:
    installation_validator_mxd() : component_installation_validator_filename(expected_file_name) {}
};
MXD_SERVICE_FACTORY(installation_validator_mxd);

MXD_SERVICE_FACTORY(preferences_page_mxd);

MXD_SERVICE_FACTORY(initquit_mxd);

// Main-menu groups, popups and command sets (Last.fm, then XSPF)

// Context-menu popup group and items

}  // namespace mxd
