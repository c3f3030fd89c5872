#pragma once
// Starting another program of the suite, never through a shell.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace platform {

// Splits a parameter text as a Windows command line is split: blanks and tabs separate
// arguments, double quotes group blanks into one argument and are removed. So
// `Zephor #512` gives two arguments and `"Nimbrel 200 #77"` one.
std::vector<std::string> splitCommandLine(std::string_view parameter);

// Starts `program` with the split `parameter`, in `workingFolder` (empty: ours), detached so
// that it outlives us.
Status startDetached(const std::filesystem::path& program, std::string_view parameter,
                     const std::filesystem::path& workingFolder = {});

}  // namespace platform
