/*
 * Builds the caption with a blank after every argument; no arguments give an empty caption.
 */
#include "modules/framework/core/caption.h"

namespace modules::framework {

std::string captionFromArguments(const std::vector<std::string>& arguments) {
  std::string caption;
  for (const auto& a : arguments) caption += a + ' ';
  return caption;
}

}  // namespace modules::framework
