#pragma once
// What the settings panel asks of the main window's side of the data-logging module.

#include <cstdint>
#include <string_view>

namespace modules::datalog {

class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // Sends "X" <serial number> "Y" <word> to the hub, addressed with the serial number of the
  // last block ("RefreshFeature", "ClearMem", "Pa".."Pd", "p").
  virtual void sendCommand(std::string_view word) = 0;
  // The sensitivity the main window converts with, cpm per mR/h; applied at once.
  virtual void setSensitivity(std::uint16_t cpmPerMRh) = 0;
};

}  // namespace modules::datalog
