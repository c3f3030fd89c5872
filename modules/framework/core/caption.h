#pragma once
// The module's caption: how the hub names the window it looks for.

#include <string>
#include <vector>

namespace modules::framework {

// Each command-line argument followed by one blank: the hub's parameter "Halden 4 #77",
// passed quoted or not, gives "Halden 4 #77 ". Arguments are kept as the bytes they came
// in, because the hub compares the caption byte for byte with its own.
std::string captionFromArguments(const std::vector<std::string>& arguments);

}  // namespace modules::framework
