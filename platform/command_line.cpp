/*
 * Answers whether any argument exactly equals one of six help or version requests; a longer or
 * combined argument such as --help=x does not match.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace platform {

bool asksForHelpOrVersion(const std::vector<std::string>& arguments) {
  static constexpr std::array<std::string_view, 6> kRequests = {"-h", "-?", "--help", "--help-all", "-v", "--version"};
  return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
    return std::find(kRequests.begin(), kRequests.end(), a) != kRequests.end();
  });
}

}  // namespace platform
