/*
 * Sends hub messages over the desktop link from the module's own registered window, which open
 * creates and the destructor removes.
 */
#include "modules/framework/core/desktop_hub_link.h"

namespace modules::framework {

DesktopHubLink::~DesktopHubLink() {
  // Only a nonzero window id is unregistered, which is the id that open may have set.
  if (window_) link_.unregisterWindow(window_);
}

platform::Status DesktopHubLink::open(std::string_view windowClass, std::string_view caption,
                                      platform::link::Handler handler) {
  return link_.registerWindow(windowClass, caption, std::move(handler), &window_);
}

platform::Status DesktopHubLink::sendToHub(std::uint64_t dwData, std::span<const std::uint8_t> payload,
                                           std::int64_t* result) {
  // The hub is looked up on every send, so a hub started after the module is still found; with
  // none, the status is NotFound and names the class.
  const auto hub = link_.findClass(kHubWindowClass);
  if (!hub) return platform::Status::fail(platform::Fault::NotFound, kHubWindowClass);
  return link_.send(*hub, dwData, payload, window_, result);
}

}  // namespace modules::framework
