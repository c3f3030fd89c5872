#pragma once
// The count-rate module programs as profiles of the module framework.

#include <string>

#include "modules/framework/core/profile.h"

namespace modules::countrate {

// `fileVersion` is the program's own four-part version.
framework::Profile halden4Profile(std::string fileVersion);
framework::Profile halden4ecProfile(std::string fileVersion);
framework::Profile pallasProfile(std::string fileVersion);
framework::Profile ostrelProfile(std::string fileVersion);

}  // namespace modules::countrate
