/*
 * Holds an exclusive, non-blocking flock through an open descriptor that is kept until
 * destruction.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

Status InstanceLock::acquire(const std::filesystem::path& file) {
  // A second call while the lock is held succeeds without reopening.
  if (fd_ >= 0) return Status::success();
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Status::fromErrno(file.string());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close() can overwrite it.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Status::fail(Fault::Busy, file.string());
    return Status::fromErrno(err, file.string());
  }
  fd_ = fd;
  return Status::success();
}

}  // namespace platform
