/*
 * Lists hidraw nodes through a libudev enumeration and announces later additions and removals from
 * a udev netlink monitor whose fd the FdWatcher polls. A node becomes an entry only when its
 * parent hid device carries a HID_ID that parses, so other nodes are skipped. start() clears any
 * earlier run and watches the monitor before scanning; stop() unwatches before freeing. Opening
 * passes the path to HidrawDevice.
 */
#include "platform/hid/hidraw_source.h"

#include <libudev.h>

#include <cerrno>

#include "platform/hex.h"
#include "platform/hid/hidraw_device.h"

namespace platform::hid {
namespace {

// The parent belongs to dev, so it is not unref'd here. A node without a devnode or a HID_ID gives
// false.
bool entryOf(udev_device* dev, DeviceEntry& entry) {
  const char* node = udev_device_get_devnode(dev);
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
  const char* id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
  if (!node || !id) return false;
  entry.path = node;
  return parseHidId(id, entry.vendorId, entry.productId);
}

}  // namespace

bool parseHidId(std::string_view hidId, std::uint16_t& vendor, std::uint16_t& product) {
  // Each of the three parts has one to eight digits.
  const auto first = hidId.find(':');
  // With no first colon, second stays npos, so "3" and "3:1A" both fail, while "3:1A:2B" gives
  // vendor 0x1A and product 0x2B.
  const auto second = first == std::string_view::npos ? first : hidId.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const auto bus = parseHex<std::uint32_t>(hidId.substr(0, first));
  const auto v = parseHex<std::uint32_t>(hidId.substr(first + 1, second - first - 1));
  const auto p = parseHex<std::uint32_t>(hidId.substr(second + 1));
  // The bus is parsed only to check that it is hex.
  if (!bus || !v || !p || *v > 0xFFFF || *p > 0xFFFF) return false;
  vendor = static_cast<std::uint16_t>(*v);
  product = static_cast<std::uint16_t>(*p);
  return true;
}

HidrawSource::~HidrawSource() { stop(); }

Status HidrawSource::start(FdWatcher& watcher, Arrived arrived, Left left, std::vector<DeviceEntry>& present) {
  // A second start() first releases the previous context and monitor.
  stop();
  udev_ = udev_new();
  if (!udev_) return Status::fromErrno("libudev");
  arrived_ = std::move(arrived);
  left_ = std::move(left);

  // The "udev" source announces a node after udev's rules (and so the uaccess rule) ran.
  monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    // Built before stop(), so cleanup cannot change the errno it reports.
    Status st = Status::fromErrno("udev monitor for hidraw");
    stop();
    return st;
  }
  monitorFd_ = udev_monitor_get_fd(monitor_);
  watcher_ = &watcher;
  // Watching starts before the scan, so a node added during it is still announced.
  watcher.watch(monitorFd_, [this] { onMonitor(); });

  udev_enumerate* en = udev_enumerate_new(udev_);
  if (!en) return Status::fromErrno("udev enumeration");
  udev_enumerate_add_match_subsystem(en, "hidraw");
  udev_enumerate_scan_devices(en);
  udev_list_entry* item;
  udev_list_entry_foreach(item, udev_enumerate_get_list_entry(en)) {
    udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(item));
    if (!dev) continue;  // it left between the scan and now
    DeviceEntry e;
    if (entryOf(dev, e)) present.push_back(e);
    udev_device_unref(dev);
  }
  udev_enumerate_unref(en);
  return Status::success();
}

void HidrawSource::stop() {
  // Unwatching first means the watcher never calls onMonitor() on a freed monitor.
  if (watcher_ && monitorFd_ >= 0) watcher_->unwatch(monitorFd_);
  watcher_ = nullptr;
  monitorFd_ = -1;
  if (monitor_) udev_monitor_unref(monitor_);
  monitor_ = nullptr;
  if (udev_) udev_unref(udev_);
  udev_ = nullptr;
}

void HidrawSource::onMonitor() {
  udev_device* dev = udev_monitor_receive_device(monitor_);
  if (!dev) return;  // nothing complete to read yet; the watcher calls again
  const char* action = udev_device_get_action(dev);
  const char* node = udev_device_get_devnode(dev);
  const std::string act = action ? action : "";
  DeviceEntry e;
  // An add whose entry cannot be built is dropped, since it is not a remove.
  if (act == "add" && entryOf(dev, e)) {
    udev_device_unref(dev);
    if (arrived_) arrived_(e);
    return;
  }
  // Copied before the unref, because node points into dev.
  const std::string path = node ? node : "";
  udev_device_unref(dev);
  if (act == "remove" && !path.empty() && left_) left_(path);
}

Status HidrawSource::open(const DeviceEntry& entry, std::unique_ptr<RawHidDevice>& device) {
  return HidrawDevice::open(entry.path, device);
}

}  // namespace platform::hid
