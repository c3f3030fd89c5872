#pragma once
// The module's preference file: INI text in Windows-1252 ("[Section]", "Key=Value" lines).
// Section and key names match without regard to case, as the profile functions of the
// desktop the format comes from match them. Lines other than the keys written are kept as
// they stand; a key written for the first time goes to the end of its section.

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace modules::framework {

class IniFile {
 public:
  IniFile() = default;
  // From the file's bytes; CR LF and LF line ends alike.
  explicit IniFile(std::string_view bytes);

  // A missing file reads as empty and succeeds. Anything but a regular file of at most
  // 1 MiB fails at once: a FIFO or a link to a device in its place neither blocks nor floods.
  static platform::Status read(const std::filesystem::path& file, IniFile& out);

  // The value without surrounding blanks (and without a pair of surrounding quotes); nullopt
  // when the key is missing.
  std::optional<QString> value(std::string_view section, std::string_view key) const;
  // Line breaks in `value` become blanks: a value is one line.
  void setValue(std::string_view section, std::string_view key, const QString& value);

  // The file's bytes, lines ended by CR LF.
  std::string bytes() const;
  // Written whole into a new file that then replaces the old one: a failed write leaves the
  // previous file as it was.
  platform::Status write(const std::filesystem::path& file) const;

 private:
  // The index of the section's heading line, or nullopt.
  std::optional<std::size_t> sectionLine(std::string_view section) const;
  // The index of the key's line within the section starting after `heading`, or nullopt.
  std::optional<std::size_t> keyLine(std::size_t heading, std::string_view key) const;
  std::size_t sectionEnd(std::size_t heading) const;

  std::vector<std::string> lines_;
};

}  // namespace modules::framework
