// The stand-in bound to the process that loaded it: set up by the loader entry points of each system,
// used by the exports. Null while there is none.
#pragma once

#include "upgrade/testing/standin_library.h"

namespace halvex::upgrade::testing {

StandInUpgradeLibrary* BoundStandIn();

}  // namespace halvex::upgrade::testing
