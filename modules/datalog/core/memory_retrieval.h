#pragma once
// "Retrieve Memory" without widgets: the hub downloads the instrument's memory into the dump
// file inside the module's send; the module then shows the file in its data window, from
// which the user may save a copy.

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>

#include "platform/status.h"

namespace modules::framework {
class Module;
class SaveDialog;
}

namespace modules::datalog {

struct Variant;
class PanelHost;

// The hub's answer to "GetMem": how the download went.
enum DownloadAnswer : std::int64_t {
  kNoDownload = 0,          // no instrument with that serial number, or another download runs
  kDumpComplete = 1,
  kDumpIncomplete = 2,      // the instrument stopped answering: the file holds what was read
};

inline constexpr const char* kDumpFileName = "MemDump.txt";

class MemoryRetrieval : public QObject {
  Q_OBJECT

 public:
  // `panelShown`: whether the settings panel is open.
  MemoryRetrieval(framework::Module& module, const Variant& variant, PanelHost& host,
                  std::function<bool()> panelShown);
  // Where the hub writes the dump: the data folder.
  void setDataFolder(const std::filesystem::path& folder) { dataFolder_ = folder; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }

  // The retrieval: refusal while the settings panel is open, the question, the download
  // through the hub, the dump shown, one second, fresh settings.
  void retrieve();

  // The data window's text: the dump as last loaded, one line per line of the file.
  const QString& text() const { return text_; }
  // "Save": `text` as the memo holds it, to the file the user chooses, each line ended by
  // CR LF; a file that cannot be written is reported.
  void saveAs(const QString& text, framework::SaveDialog& dialog);
  static platform::Status saveText(const QString& text, const std::filesystem::path& file);

 signals:
  // The data window shows `text()` (it is shown if hidden).
  void dumpLoaded();

 private:
  bool loadDump();

  framework::Module& module_;
  const Variant& variant_;
  PanelHost& host_;
  std::filesystem::path dataFolder_;
  std::function<bool()> panelShown_;
  QString text_;
};

}  // namespace modules::datalog
