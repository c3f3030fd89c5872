/*
 * Finds the program's folders: per-user data and configuration folders taken from Qt's standard
 * locations and created on demand by ensureFolder, plus folders derived from the path of the
 * running program file.
 */
#include "platform/paths.h"

#include <QStandardPaths>
#include <cerrno>
#include <system_error>

namespace platform {
namespace {

Status ensureFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return Status::success();
  // Parents too: a new account may have no documents folder yet.
  if (std::filesystem::create_directories(dir, ec) || std::filesystem::is_directory(dir, ec)) return Status::success();
  // When no error code is left in ec, ENOTDIR is reported for the path.
  return Status::fromErrno(ec ? ec.value() : ENOTDIR, dir.string());
}

}  // namespace

Status dataFolder(std::filesystem::path& out) {
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  out = std::filesystem::path(docs.toStdString()) / "Vantor USB Data";
  return ensureFolder(out);
}

Status configFolder(std::filesystem::path& out) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const std::filesystem::path base(config.toStdString());
  out = base / "vantor-usb";
  return ensureFolder(out);
}

std::filesystem::path programFolder() {
  std::error_code ec;
  // /proc/self/exe links to the running program file; if it cannot be read, the current working
  // folder is returned instead.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path installedDataFolder() {
  const auto bin = programFolder();
  std::error_code ec;
  // For a program in /usr/lib/vantor-usb this gives /usr/share/vantor-usb; when that folder is
  // absent, the share folder beside the program's folder is used.
  auto installed = bin.parent_path().parent_path() / "share" / "vantor-usb";
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return bin.parent_path() / "share";
}

}  // namespace platform
