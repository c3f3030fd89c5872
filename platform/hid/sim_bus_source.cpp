/*
 * Tracks the instrument sockets in one bus folder. start() lists what is already there, then
 * inotify events on the folder, delivered through the FdWatcher, report later arrivals and
 * departures. known_ holds the paths already reported, so each socket is announced once and only a
 * reported one is announced gone. After a queue overflow, scan() compares a fresh listing with
 * known_. open() passes the path on to SimBusDevice::connect.
 */
#include "platform/hid/sim_bus_source.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/hid/bus_folder.h"
#include "platform/hid/sim_bus_device.h"
#include "platform/hid/sim_wire.h"

namespace platform::hid {

SimBusSource::SimBusSource(std::string folder) : folder_(std::move(folder)) {}

SimBusSource::~SimBusSource() { stop(); }

bool SimBusSource::entryFor(const std::string& name, DeviceEntry& e) const {
  // Names starting with a dot are sockets still being set up by the simulator.
  if (name.empty() || name[0] == '.') return false;
  // A name without the vendor-product prefix is skipped.
  if (!simwire::parseSocketName(name, e.vendorId, e.productId)) return false;
  e.path = folder_ + "/" + name;
  struct stat st{};
  // lstat does not follow links, so only a socket file itself counts, not a link pointing at one.
  return ::lstat(e.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

Status SimBusSource::start(FdWatcher& watcher, Arrived arrived, Left left, std::vector<DeviceEntry>& present) {
  // Stopping first lets start() be called again without leaking the earlier inotify descriptor or
  // watch.
  stop();
  if (Status st = prepareBusFolder(folder_); !st) return st;
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return Status::fromErrno("inotify for " + folder_);
  if (::inotify_add_watch(inotify_, folder_.c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
    Status st = Status::fromErrno(folder_);
    stop();
    return st;
  }
  arrived_ = std::move(arrived);
  left_ = std::move(left);
  watcher_ = &watcher;
  watcher.watch(inotify_, [this] { onEvents(); });
  // With known_ empty, scan() returns every socket present; these go back through `present`, not
  // through the arrived callback.
  known_.clear();
  present = scan();
  return Status::success();
}

void SimBusSource::stop() {
  if (watcher_ && inotify_ >= 0) watcher_->unwatch(inotify_);
  watcher_ = nullptr;
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = -1;
  known_.clear();
}

std::vector<DeviceEntry> SimBusSource::scan() {
  std::vector<DeviceEntry> found;
  std::set<std::string> now;
  if (DIR* d = ::opendir(folder_.c_str())) {
    while (dirent* de = ::readdir(d)) {
      DeviceEntry e;
      if (!entryFor(de->d_name, e)) continue;
      now.insert(e.path);
      if (!known_.count(e.path)) found.push_back(e);
    }
    ::closedir(d);
  }
  // A listing failure leaves `now` empty: every device is then taken as gone, which is what
  // an unreadable bus folder amounts to.
  std::vector<std::string> gone;
  for (const auto& p : known_)
    if (!now.count(p)) gone.push_back(p);
  known_ = std::move(now);
  for (const auto& p : gone)
    if (left_) left_(p);
  return found;
}

void SimBusSource::onEvents() {
  alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  std::vector<DeviceEntry> arrivals;
  std::vector<std::string> departures;
  bool rescan = false;
  for (;;) {
    const ssize_t n = ::read(inotify_, buf, sizeof buf);
    if (n <= 0) break;  // EAGAIN: drained
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      // Each record is a header plus ev->len name bytes, so the cursor advances before any
      // continue below.
      p += sizeof(inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        rescan = true;
        continue;
      }
      if (!ev->len) continue;
      const std::string name = ev->name;
      if (ev->mask & (IN_CREATE | IN_MOVED_TO)) {
        DeviceEntry e;
        // A failed insert means the path was already reported, for example by an earlier create,
        // so it gets no second arrival.
        if (entryFor(name, e) && known_.insert(e.path).second) arrivals.push_back(e);
      } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
        const std::string path = folder_ + "/" + name;
        // The file is gone, so there is nothing to lstat; only a path that was reported as arrived
        // is reported as left.
        if (known_.erase(path)) departures.push_back(path);
      }
    }
  }
  // Callbacks last: they may stop this source, which closes the descriptor read above.
  Arrived arrived = arrived_;
  Left left = left_;
  if (rescan) {
    for (const auto& e : scan()) arrivals.push_back(e);
  }
  for (const auto& p : departures)
    if (left) left(p);
  for (const auto& e : arrivals)
    if (arrived) arrived(e);
}

Status SimBusSource::open(const DeviceEntry& entry, std::unique_ptr<RawHidDevice>& device) {
  return SimBusDevice::connect(entry.path, device);
}

}  // namespace platform::hid
