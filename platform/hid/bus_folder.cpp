/*
 * Ensures that the bus folder exists as a folder of the effective user that group and others
 * cannot write, or returns why not.
 */
#include "platform/hid/bus_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::hid {

Status prepareBusFolder(const std::string& dir) {
  if (dir.empty()) return Status::fail(Fault::NotFound, "empty bus folder name");
  // An existing folder is accepted here and then checked below like a new one.
  if (::mkdir(dir.c_str(), 0700) < 0 && errno != EEXIST) return Status::fromErrno(dir);
  struct stat st{};
  if (::stat(dir.c_str(), &st) < 0) return Status::fromErrno(dir);
  if (!S_ISDIR(st.st_mode)) return Status::fail(Fault::NotFound, dir + " is not a folder");
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)))
    return Status::fail(Fault::Insecure, dir);
  return Status::success();
}

}  // namespace platform::hid
