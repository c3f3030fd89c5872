#include "sim/uhid_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/hid/report_descriptor.h"

namespace sim {
using platform::Fault;
using platform::Status;

namespace {

constexpr std::uint16_t kBusUsb = 0x03;  // BUS_USB of linux/input.h

bool writeEvent(int fd, const uhid_event& ev) {
  for (;;) {
    const ssize_t n = ::write(fd, &ev, sizeof ev);
    if (n == static_cast<ssize_t>(sizeof ev)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

template <std::size_t N>
void copyText(std::uint8_t (&into)[N], const std::string& text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(into, text.data(), n);
  into[n] = 0;
}

std::string firstEntry(const std::string& folder) {
  std::string found;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* de = ::readdir(d))
      if (std::strncmp(de->d_name, "hidraw", 6) == 0) found = de->d_name;
    ::closedir(d);
  }
  return found;
}

}  // namespace

Status checkUhid(const std::string& uhidPath) {
  const int fd = ::open(uhidPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    const std::string hint = err == ENOENT ? " (load the module: modprobe uhid)"
                       : err == EACCES ? " (run as root, or give your user access to it with a udev rule)"
                                       : "";
    Status st = Status::fromErrno(err, uhidPath);
    st.detail += hint;
    return st;
  }
  ::close(fd);
  return Status::success();
}

std::string hidrawNodeOf(const std::string& phys) {
  const std::string bus = "/sys/bus/hid/devices";
  std::string node;
  DIR* d = ::opendir(bus.c_str());
  if (!d) return node;
  while (dirent* de = ::readdir(d)) {
    if (de->d_name[0] == '.') continue;
    const std::string dev = bus + "/" + de->d_name;
    std::ifstream uevent(dev + "/uevent");
    std::string line;
    bool ours = false;
    while (std::getline(uevent, line))
      if (line == "HID_PHYS=" + phys) ours = true;
    if (!ours) continue;
    const std::string name = firstEntry(dev + "/hidraw");
    if (!name.empty()) node = "/dev/" + name;
    break;
  }
  ::closedir(d);
  return node;
}

Status UhidPort::open(platform::FdWatcher& watcher, PluggedDevice& device, const std::string& phys,
                      std::chrono::milliseconds nodeWait, std::unique_ptr<InstrumentPort>& out,
                      const std::string& uhidPath) {
  std::unique_ptr<UhidPort> port(new UhidPort(watcher, device));
  port->fd_ = ::open(uhidPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (port->fd_ < 0) return Status::fromErrno(uhidPath);

  const auto& descriptor = device.descriptor();
  if (descriptor.size() > HID_MAX_DESCRIPTOR_SIZE)
    return Status::fail(Fault::TooLarge, "report descriptor over " + std::to_string(HID_MAX_DESCRIPTOR_SIZE) + " bytes");
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_CREATE2;
  auto& c = ev->u.create2;
  copyText(c.name, device.productName());
  copyText(c.phys, phys);
  copyText(c.uniq, device.serialNumber());
  c.rd_size = static_cast<__u16>(descriptor.size());
  c.bus = kBusUsb;
  c.vendor = device.vendorId();
  c.product = device.productId();
  std::copy(descriptor.begin(), descriptor.end(), c.rd_data);
  if (!writeEvent(port->fd_, *ev)) return Status::fromErrno(uhidPath + ": create");

  platform::hid::ReportDescriptor parsed;
  port->numbered_ = platform::hid::parseReportDescriptor(descriptor, parsed) && parsed.usesReportIds();

  UhidPort* p = port.get();
  watcher.watch(port->fd_, [p] { p->serve(); });
  out = std::move(port);

  // The kernel adds the device from a work queue; its driver then makes the hidraw node.
  const auto until = std::chrono::steady_clock::now() + nodeWait;
  for (;;) {
    p->node_ = hidrawNodeOf(phys);
    if (!p->node_.empty() || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Status::success();
}

UhidPort::~UhidPort() {
  if (fd_ < 0) return;
  watcher_.unwatch(fd_);
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  // Closing the descriptor destroys the device as well; the explicit event only says it first.
  (void)writeEvent(fd_, ev);
  ::close(fd_);
}

void UhidPort::serve() {
  auto ev = std::make_unique<uhid_event>();
  auto reply = std::make_unique<uhid_event>();
  for (;;) {
    const ssize_t n = ::read(fd_, ev.get(), sizeof *ev);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      // The kernel never closes uhid on its own; a broken descriptor must not spin the loop.
      watcher_.unwatch(fd_);
      return;
    }
    std::memset(reply.get(), 0, sizeof *reply);
    switch (ev->type) {
      case UHID_OPEN: opened_ = true; break;
      case UHID_CLOSE: opened_ = false; break;
      case UHID_OUTPUT: {
        const auto& o = ev->u.output;
        const std::size_t size = std::min<std::size_t>(o.size, UHID_DATA_MAX);
        // The kernel waits for no answer to an output report, so a refused one is only dropped.
        if (o.rtype == UHID_OUTPUT_REPORT) (void)device_.takeOutput({o.data, size});
        break;
      }
      case UHID_GET_REPORT: {
        const auto& g = ev->u.get_report;
        reply->type = UHID_GET_REPORT_REPLY;
        auto& r = reply->u.get_report_reply;
        r.id = g.id;
        std::vector<std::uint8_t> report;
        if (g.rtype == UHID_FEATURE_REPORT) report = device_.featureReport(g.rnum, UHID_DATA_MAX);
        if (report.empty()) {
          r.err = EIO;
        } else {
          r.size = static_cast<__u16>(report.size());
          std::copy(report.begin(), report.end(), r.data);
        }
        (void)writeEvent(fd_, *reply);  // a lost answer times out in the kernel as EIO
        break;
      }
      case UHID_SET_REPORT: {
        const auto& s = ev->u.set_report;
        const std::span<const std::uint8_t> data{s.data, std::min<std::size_t>(s.size, UHID_DATA_MAX)};
        const int taken = s.rtype == UHID_FEATURE_REPORT  ? device_.takeFeature(data)
                          : s.rtype == UHID_OUTPUT_REPORT ? device_.takeOutput(data)
                                                          : -EINVAL;
        reply->type = UHID_SET_REPORT_REPLY;
        reply->u.set_report_reply.id = s.id;
        reply->u.set_report_reply.err = static_cast<__u16>(taken < 0 ? -taken : 0);
        (void)writeEvent(fd_, *reply);  // a lost answer times out in the kernel as EIO
        break;
      }
      default: break;  // START and STOP: the device serves whether or not a driver is bound
    }
  }
}

void UhidPort::deliver(const std::vector<std::uint8_t>& report) {
  if (report.empty()) return;
  // The kernel takes input reports without the ID byte of a device that numbers none.
  std::span<const std::uint8_t> data(report);
  if (!numbered_) data = data.subspan(1);
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_INPUT2;
  ev->u.input2.size = static_cast<__u16>(std::min<std::size_t>(data.size(), UHID_DATA_MAX));
  std::copy(data.begin(), data.begin() + ev->u.input2.size, ev->u.input2.data);
  // Before the kernel has started the device it refuses input; nobody could read it then.
  (void)writeEvent(fd_, *ev);
}

}  // namespace sim
