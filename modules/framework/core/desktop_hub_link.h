#pragma once
// HubLink over the desktop link, and the module's own findable window.

#include <string_view>

#include "modules/framework/core/hub_link.h"
#include "platform/link/link.h"

namespace modules::framework {

class DesktopHubLink final : public HubLink {
 public:
  explicit DesktopHubLink(platform::link::Link& link) : link_(link) {}
  ~DesktopHubLink() override;

  // Makes the module's window findable by the hub under its class and caption.
  platform::Status open(std::string_view windowClass, std::string_view caption, platform::link::Handler handler);

  platform::Status sendToHub(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                             std::int64_t* result = nullptr) override;

 private:
  platform::link::Link& link_;
  platform::link::WindowId window_ = 0;
};

}  // namespace modules::framework
