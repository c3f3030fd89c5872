#pragma once
// The data-logging module programs as profiles of the module framework.

#include <string>

#include "modules/framework/core/profile.h"

namespace modules::datalog {

framework::Profile zephorProfile(std::string fileVersion);
framework::Profile halden1000ecProfile(std::string fileVersion);
framework::Profile halden200Profile(std::string fileVersion);
framework::Profile nimbrel200Profile(std::string fileVersion);

}  // namespace modules::datalog
