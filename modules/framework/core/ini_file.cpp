/*
 * Holds a preference file as its lines and edits them in place, so comments, order and unknown
 * keys survive a rewrite. read loads the bytes after a guarded open and a size check. value and
 * setValue first find a section's heading, then a key among the lines up to the next heading.
 * write saves every line into a file that replaces the old one only when it is complete.
 */
#include "modules/framework/core/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/encoding.h"

namespace modules::framework {
namespace {

// Far beyond any file the programs write (a few hundred bytes), far below what would hurt.
constexpr off_t kMaxFileBytes = 1 << 20;

// The unsigned cast keeps bytes above 127 from being passed to isspace as negative values.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The section name of a heading line "[Name]", or nullopt for any other line.
std::optional<std::string_view> headingName(std::string_view line) {
  const std::string_view t = trimmed(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // "[ Main ]" gives "Main"; text after the closing bracket is ignored, and "[]" gives an empty
  // name.
  return trimmed(t.substr(1, close - 1));
}

// The key of a "Key=Value" line; comments (";") and other lines have none.
std::optional<std::string_view> keyName(std::string_view line) {
  const std::string_view t = trimmed(line);
  // A line starting with ';' after blanks is a comment, even if it holds an '='.
  if (t.empty() || t.front() == ';') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // " Key = v" gives "Key"; the first '=' splits the line, so a value may contain more of them.
  return trimmed(t.substr(0, eq));
}

platform::Status fault(const std::filesystem::path& file, const QFileDevice& device, int err) {
  const std::string what = file.string() + ": " + device.errorString().toStdString();
  // Missing files and folders map to NotFound and other errors to System; the caller must read
  // errno right after the call that failed.
  return platform::Status::fail(err == ENOENT || err == ENOTDIR ? platform::Fault::NotFound : platform::Fault::System,
                                what);
}

}  // namespace

IniFile::IniFile(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    // A CR before the LF is dropped; a last line without an LF is kept, and a final LF adds no
    // empty line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
  }
}

platform::Status IniFile::read(const std::filesystem::path& file, IniFile& out) {
  // Cleared first, so that on failure out is empty and holds nothing from an earlier read.
  out = IniFile();
  // Non-blocking, so that opening a FIFO put in the file's place cannot hang the module; only
  // a regular file is then read, after its size is checked, so a link to a device cannot
  // exhaust it either.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return platform::Status::success();
    return platform::Status::fromErrno(file.string());
  }
  struct stat st {};
  platform::Status result;
  std::string bytes;
  // Each check runs only if the one before it passed; on failure bytes stays empty and result is
  // false, so the read loop does nothing.
  if (::fstat(fd, &st) != 0)
    result = platform::Status::fromErrno(file.string());
  else if (!S_ISREG(st.st_mode))
    result = platform::Status::fail(platform::Fault::BadData, file.string() + ": not a regular file");
  else if (st.st_size > kMaxFileBytes)
    result = platform::Status::fail(platform::Fault::TooLarge, file.string() + ": " + std::to_string(st.st_size) +
                                                                   " bytes, more than a preference file holds");
  else
    bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (result && got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // An interrupted read is retried; any other error ends the loop with its status, and 0 (end of
    // file) stops it early.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = platform::Status::fromErrno(file.string());
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The descriptor is already closed here on every path.
  if (!result) return result;
  // A file that shrank while being read gives what it still had.
  bytes.resize(got);
  out = IniFile(bytes);
  return platform::Status::success();
}

std::optional<std::size_t> IniFile::sectionLine(std::string_view section) const {
  // The first heading with that name wins, so a later repeat of the section is never read or
  // written.
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (auto name = headingName(lines_[i]); name && sameName(*name, section)) return i;
  return std::nullopt;
}

std::size_t IniFile::sectionEnd(std::size_t heading) const {
  std::size_t i = heading + 1;
  while (i < lines_.size() && !headingName(lines_[i])) ++i;
  return i;
}

std::optional<std::size_t> IniFile::keyLine(std::size_t heading, std::string_view key) const {
  const std::size_t end = sectionEnd(heading);
  // Here too, the first matching key in the section wins.
  for (std::size_t i = heading + 1; i < end; ++i)
    if (auto name = keyName(lines_[i]); name && sameName(*name, key)) return i;
  return std::nullopt;
}

std::optional<QString> IniFile::value(std::string_view section, std::string_view key) const {
  const auto heading = sectionLine(section);
  if (!heading) return std::nullopt;
  const auto line = keyLine(*heading, key);
  if (!line) return std::nullopt;
  const std::string& text = lines_[*line];
  // keyLine matched this line only because it has an '=', so find cannot return npos here.
  std::string_view v = trimmed(std::string_view(text).substr(text.find('=') + 1));
  // Only a matched pair of quotes is removed: "x y" reads as x y, and a single quote at one end
  // stays.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return platform::fromCp1252(v);
}

void IniFile::setValue(std::string_view section, std::string_view key, const QString& value) {
  QString oneLine = value;
  // Each CR and each LF becomes one blank, so a CR LF pair becomes two.
  oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  std::string line = std::string(key) + "=" + platform::toCp1252(oneLine);
  auto heading = sectionLine(section);
  if (!heading) {
    // A new section goes at the end of the file, together with its key.
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(line));
    return;
  }
  if (const auto at = keyLine(*heading, key)) {
    // The whole line is rewritten with the caller's spelling of the key, so the old key's case and
    // any blanks around '=' are not kept.
    lines_[*at] = std::move(line);
    return;
  }
  // After the section's last line that is not blank.
  std::size_t at = sectionEnd(*heading);
  while (at > *heading + 1 && trimmed(lines_[at - 1]).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::string IniFile::bytes() const {
  std::string out;
  for (const auto& line : lines_) {
    // Every line ends with CR LF, the last one included.
    out += line;
    out += "\r\n";
  }
  return out;
}

platform::Status IniFile::write(const std::filesystem::path& file) const {
  QSaveFile out(QString::fromStdString(file.string()));
  // Cleared so that a failure that leaves errno untouched maps to System rather than to a stale
  // NotFound.
  errno = 0;
  if (!out.open(QIODevice::WriteOnly)) return fault(file, out, errno);
  const std::string text = bytes();
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    const int err = errno;
    // Discards the partial file; commit is never reached, so the old file stays as it was.
    out.cancelWriting();
    return fault(file, out, err);
  }
  if (!out.commit()) return fault(file, out, errno);
  return platform::Status::success();
}

}  // namespace modules::framework
