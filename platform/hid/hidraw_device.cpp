#include "platform/hid/hidraw_device.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/deadline.h"
#include "platform/hid/report_descriptor.h"
#include "platform/hid/wait_readable.h"

namespace platform::hid {
namespace {
// The kernel's limit for one report (HID_MAX_BUFFER_SIZE, not exported to user space).
constexpr std::size_t kMaxReport = 16384;
}  // namespace

Status HidrawDevice::open(const std::string& path, std::unique_ptr<RawHidDevice>& out) {
  std::unique_ptr<HidrawDevice> d(new HidrawDevice);
  d->path_ = path;
  // Non-blocking, so that a read after a spurious wake-up can never hang the caller.
  d->fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (d->fd_ < 0) return Status::fromErrno(path);

  int size = 0;
  if (::ioctl(d->fd_, HIDIOCGRDESCSIZE, &size) < 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE)
    return Status::fail(Fault::BadData, path + " is not a hidraw device");
  hidraw_report_descriptor rd{};
  rd.size = static_cast<__u32>(size);
  if (::ioctl(d->fd_, HIDIOCGRDESC, &rd) < 0) return d->failure(errno);
  d->descriptor_.assign(rd.value, rd.value + size);

  hidraw_devinfo info{};
  if (::ioctl(d->fd_, HIDIOCGRAWINFO, &info) < 0) return d->failure(errno);
  d->vendor_ = static_cast<std::uint16_t>(info.vendor);
  d->product_ = static_cast<std::uint16_t>(info.product);

  char name[256] = {};
  const int n = ::ioctl(d->fd_, HIDIOCGRAWNAME(sizeof name - 1), name);
  // The name is only shown to people; a device that will not tell it is still usable.
  if (n > 0) d->name_.assign(name, strnlen(name, sizeof name - 1));

  ReportDescriptor parsed;
  d->numbered_ = parseReportDescriptor(d->descriptor_, parsed) && parsed.usesReportIds();
  out = std::move(d);
  return Status::success();
}

HidrawDevice::~HidrawDevice() {
  if (fd_ >= 0) ::close(fd_);
}

Status HidrawDevice::failure(int err) const {
  // hidraw answers EIO once the device behind it has been disconnected.
  if (err == EIO || err == ENODEV || err == ESHUTDOWN) return Status::fail(Fault::DeviceGone, path_);
  return Status::fromErrno(err, path_);
}

Status HidrawDevice::readInput(std::vector<std::uint8_t>& report, int timeoutMs) {
  const Deadline deadline(timeoutMs);
  std::uint8_t buf[kMaxReport + 1];
  for (;;) {
    if (Status st = waitReadable(fd_, deadline.remainingMs(), path_); !st) return st;
    std::uint8_t* into = numbered_ ? buf : buf + 1;
    const ssize_t n = ::read(fd_, into, kMaxReport);
    if (n > 0) {
      buf[0] = numbered_ ? buf[0] : 0;
      report.assign(buf, into + n);
      return Status::success();
    }
    if (n == 0) return Status::fail(Fault::DeviceGone, path_);
    if (errno != EAGAIN && errno != EINTR) return failure(errno);
    // Another reader of the node took the report first; wait for the next within the time.
  }
}

Status HidrawDevice::writeOutput(std::span<const std::uint8_t> report) {
  if (report.empty()) return Status::fail(Fault::BadData, path_ + ": empty output report");
  const ssize_t n = ::write(fd_, report.data(), report.size());
  if (n < 0) return failure(errno);
  return Status::success();
}

Status HidrawDevice::getFeature(std::uint8_t reportId, std::size_t length, std::vector<std::uint8_t>& report) {
  if (length == 0 || length > kMaxReport) return Status::fail(Fault::TooLarge, path_);
  std::vector<std::uint8_t> buf(length, 0);
  buf[0] = reportId;
  // usbhid keeps the ID byte (0 for unnumbered reports) in front and counts it in the result.
  const int n = ::ioctl(fd_, HIDIOCGFEATURE(length), buf.data());
  if (n < 0) return failure(errno);
  buf.resize(static_cast<std::size_t>(n));
  report = std::move(buf);
  return Status::success();
}

Status HidrawDevice::setFeature(std::span<const std::uint8_t> report) {
  if (report.empty() || report.size() > kMaxReport) return Status::fail(Fault::TooLarge, path_);
  std::vector<std::uint8_t> buf(report.begin(), report.end());
  if (::ioctl(fd_, HIDIOCSFEATURE(buf.size()), buf.data()) < 0) return failure(errno);
  return Status::success();
}

}  // namespace platform::hid
