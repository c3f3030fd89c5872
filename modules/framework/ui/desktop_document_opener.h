#pragma once
// How "Show Help..." opens the help file in the program.

#include "modules/framework/core/help.h"

namespace modules::framework {

// Through xdg-open (QDesktopServices).
class DesktopDocumentOpener final : public DocumentOpener {
 public:
  bool open(const std::filesystem::path& file) override;
};

}  // namespace modules::framework
