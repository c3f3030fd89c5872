#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::vector<std::string> splitCommandLine(std::string_view parameter) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false, quoted = false;
  for (char c : parameter) {
    if (c == '"') {
      quoted = !quoted;
      inArg = true;  // "" is an empty argument, as on Windows
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
    } else {
      current.push_back(c);
      inArg = true;
    }
  }
  if (inArg) args.push_back(std::move(current));
  return args;
}

// Arguments are passed as the bytes we were given (serial numbers are Windows-1252 and need
// not be valid in the locale), which is why this does not go through QProcess.
Status startDetached(const std::filesystem::path& program, std::string_view parameter,
                     const std::filesystem::path& workingFolder) {
  std::vector<std::string> args = splitCommandLine(parameter);
  const std::string path = program.string();
  const std::string folder = workingFolder.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The grandchild reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Status::fromErrno("pipe");
  const pid_t child = ::fork();
  if (child < 0) {
    Status s = Status::fromErrno("fork");
    ::close(report[0]);
    ::close(report[1]);
    return s;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on. The middle process exits at once so the
    // program is adopted by init and outlives us without becoming our zombie.
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
      int err = errno;
      (void)!::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    ::execv(path.c_str(), argv.data());
    int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int err = 0;
  ssize_t n;
  do n = ::read(report[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof err)) return Status::fromErrno(err, path);
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return Status::fail(Fault::System, "cannot start " + path);
  return Status::success();
}

}  // namespace platform
