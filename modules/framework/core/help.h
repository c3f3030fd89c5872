#pragma once
// "Show Help...": the first help file found, opened with the desktop's default application
// for its type. Tests put a fake behind the opening.

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace modules::framework {

class Module;

class DocumentOpener {
 public:
  virtual ~DocumentOpener() = default;
  // False when the desktop has no application for it.
  virtual bool open(const std::filesystem::path& file) = 0;
};

inline constexpr const char* kNoHelpText = "Unable to locate Help file!";

// The first of `files` (relative paths, in order) that exists under the first of `folders`
// that holds one: each folder is tried with every file before the next folder.
std::optional<std::filesystem::path> findHelpFile(const std::vector<std::filesystem::path>& folders,
                                                  const std::vector<std::string>& files);

class Help {
 public:
  Help(Module& module, std::vector<std::filesystem::path> folders, std::vector<std::string> files)
      : module_(module), folders_(std::move(folders)), files_(std::move(files)) {}
  void setOpener(DocumentOpener* opener) { opener_ = opener; }

  void showHelp();

 private:
  Module& module_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::string> files_;
  DocumentOpener* opener_ = nullptr;
};

}  // namespace modules::framework
