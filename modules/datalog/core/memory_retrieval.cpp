/*
 * Runs the memory retrieval from start to finish. It first checks that the settings panel is
 * closed and that the user agrees. It then sends the addressed "GetMem" through the module and
 * reads the dump file from the data folder into the text that dumpLoaded announces. A refusal, a
 * No or a "no download" answer ends the run before the file is read. An incomplete dump is still
 * shown and then reported. Saving writes the window's text back as CP1252 with a CR LF after every
 * line.
 */
#include "modules/datalog/core/memory_retrieval.h"

#include <QFile>
#include <QStringList>
#include <chrono>
#include <fstream>

#include "modules/datalog/core/instrument_commands.h"
#include "modules/datalog/core/panel_host.h"
#include "modules/datalog/core/variant.h"
#include "modules/framework/core/module.h"
#include "modules/framework/core/save_dialog.h"
#include "platform/encoding.h"

namespace modules::datalog {

MemoryRetrieval::MemoryRetrieval(framework::Module& module, const Variant& variant, PanelHost& host,
                                 std::function<bool()> panelShown)
    : module_(module), variant_(variant), host_(host), panelShown_(std::move(panelShown)) {}

void MemoryRetrieval::retrieve() {
  // The callback is the only link to the settings panel; while it answers true nothing is sent to
  // the hub.
  if (panelShown_()) {
    module_.report(QStringLiteral(
        "Cannot retreive data while the Calibration Panel is open. Please close the Calibration Panel and try again."));
    return;
  }
  if (!module_.dialogs().ask(QStringLiteral("Warning"), QString::fromStdString(variant_.retrievalQuestion),
                             platform::Dialogs::Icon::Warning))
    return;
  // Returns once the hub has written the whole dump (or given up on the instrument).
  const std::optional<std::int64_t> answer = module_.sendText(addressedCommand(module_.serialText(), "GetMem"));
  // An empty optional never equals kNoDownload, so only a hub that actually answered 0 stops the
  // run here.
  if (answer == kNoDownload) {
    // The hub answered but read nothing: showing the dump an earlier retrieval left would
    // pass it off as this instrument's memory now.
    module_.report(QStringLiteral("No memory was retrieved: the hub found no instrument with serial number %1, "
                                  "or it is retrieving another instrument's memory. Please try again.")
                       .arg(platform::fromCp1252(module_.serialText())));
    return;
  }
  // Without a hub nothing was downloaded; the window shows what an earlier retrieval left.
  if (!loadDump()) return;
  // The report comes after the text is loaded and shown, so the user sees the partial records with
  // it.
  if (answer == kDumpIncomplete)
    module_.report(QStringLiteral("The instrument stopped answering during the retrieval: the memory data is "
                                  "incomplete. It holds the records read before the instrument stopped."));
  // The refresh command goes out only after this one-second pause through the module's clock.
  module_.clock().pause(std::chrono::seconds(1));
  host_.sendCommand("RefreshFeature");
}

bool MemoryRetrieval::loadDump() {
  // With no folder set the path is just the bare file name, which resolves against the working
  // directory.
  const std::filesystem::path file = dataFolder_ / kDumpFileName;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    module_.report(QStringLiteral("Cannot open file \"%1\".").arg(QString::fromStdString(file.string())));
    return false;
  }
  // Binary mode keeps the CR LF pairs intact for the replace below to fold.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QString text = platform::fromCp1252(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The last line's end is the memo's, not an empty line after it.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  text_ = text;
  // Emitted only after text_ holds the new dump, so a slot reading text() sees it.
  emit dumpLoaded();
  return true;
}

void MemoryRetrieval::saveAs(const QString& text, framework::SaveDialog& dialog) {
  // An empty result means the user cancelled, and nothing is written.
  const std::optional<std::filesystem::path> file = dialog.choose(QString::fromLatin1(kDumpFileName));
  if (!file) return;
  if (const platform::Status s = saveText(text, *file); !s)
    module_.report(QStringLiteral("The memory data was not saved: %1").arg(QString::fromStdString(platform::describe(s))));
}

platform::Status MemoryRetrieval::saveText(const QString& text, const std::filesystem::path& file) {
  std::string bytes;
  // Every piece from split gets CR LF, the last included, so "a\nb" becomes "a\r\nb\r\n" and an
  // empty text still writes one CR LF.
  for (const QString& line : text.split(QLatin1Char('\n'))) bytes += platform::toCp1252(line) + "\r\n";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return platform::Status::fromErrno(file.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  // Checked after flush so that a failure met while flushing is reported too.
  if (!out) return platform::Status::fromErrno(file.string());
  return {};
}

}  // namespace modules::datalog
