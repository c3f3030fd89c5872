// VantorUSB: the tray hub.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdlib>
#include <memory>

#include "hub/hub.h"
#include "hub/main_window.h"
#include "hub/qt_services.h"
#include "platform/command_line.h"
#include "platform/hid/hidraw_source.h"
#include "platform/hid/report_recording.h"
#include "platform/hid/sim_bus_source.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/qt_fd_watcher.h"
#include "platform/system_log.h"
#include "platform/termination.h"
#include "platform/widgets/app_icon.h"
#include "platform/widgets/message_box_dialogs.h"

namespace {

// Given to setDesktopFileName below.
constexpr const char* kAppId = "com.korvane.VantorUSB";

// Kept in one object, so that the display-free parser and the full parser below define the same
// option set.
struct HubOptions {
  QCommandLineOption simBus{"sim-bus", "Also use the simulated instruments of bus folder <dir> (or $VANTOR_SIM_BUS).",
                            "dir"};
  QCommandLineOption verbose{"verbose", "Write every line of the event log to standard error as well."};
  QCommandLineOption show{"show", "Show the diagnostics window at start."};
  QCommandLineOption record{"record",
                            "Write every report read from, written to and exchanged with the instruments, "
                            "time-stamped, to <file> (or $VANTOR_RECORD); vantor-sim --replay plays it back.",
                            "file"};
};

// The name and version are set before addVersionOption, so that --version prints them.
void defineOptions(QCommandLineParser& cli, const HubOptions& o) {
  QCoreApplication::setApplicationName("Vantor USB");
#ifdef VANTOR_FILE_VERSION
  QCoreApplication::setApplicationVersion(VANTOR_FILE_VERSION);
#endif
  cli.setApplicationDescription(
      "Vantor USB hub: finds the attached survey instruments, relays their readings and starts "
      "one display program per instrument.\n"
      "The hidden diagnostics window opens with --show, or by a click on the logo of the About box "
      "with Ctrl+Shift held.\n"
      "The event log also goes to the systemd journal (journalctl -t vantor-usb), or to standard "
      "error where there is none.");
  cli.addHelpOption();
  cli.addVersionOption();
  cli.addOptions({o.simBus, o.verbose, o.show, o.record});
}

}  // namespace

int main(int argc, char** argv) {
  HubOptions options;
  // Checked on the raw arguments, before any QApplication exists, since making one needs a
  // display.
  if (platform::asksForHelpOrVersion(std::vector<std::string>(argv + 1, argv + argc))) {
    // Answered without a display, so that it works in any terminal.
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    defineOptions(cli, options);
    // QCommandLineParser::process prints the help or version text and exits the process itself.
    cli.process(app);
    return 0;
  }
  QApplication app(argc, argv);
  QCommandLineParser cli;
  defineOptions(cli, options);
  // process() also exits with an error message on an unknown option, before any dialog or lock.
  cli.process(app);
  QApplication::setWindowIcon(platform::widgets::appIcon());
  // Wayland and the task bars pair the windows with the menu entry by this name.
  QGuiApplication::setDesktopFileName(kAppId);
  // A tray program: closing or hiding windows does not end it, only its Exit items do.
  QApplication::setQuitOnLastWindowClosed(false);

  // Made before anything can fail: every early failure below reports through it and returns 1.
  auto dialogs = platform::makeDialogs();

  std::filesystem::path linkDir;
  // Resolved first, because the single-instance lock file lives in the link folder.
  if (auto s = platform::link::resolveLinkDir(linkDir); !s) {
    dialogs->message("Vantor USB", QString::fromStdString(platform::describe(s)), platform::Dialogs::Icon::Error);
    return 1;
  }
  platform::InstanceLock lock;
  // The lock is held for as long as main runs. Busy means another hub holds it: that case gets a
  // plain notice, and any other failure gets an error box.
  if (auto s = lock.acquire(linkDir / "My_Unique_Application_Mutex_Name.lock"); !s) {
    if (s.fault == platform::Fault::Busy) {
      dialogs->message("Vantor USB", "Vantor USB is already running");
    } else {
      dialogs->message("Vantor USB", QString::fromStdString(platform::describe(s)), platform::Dialogs::Icon::Error);
    }
    return 1;
  }

  // The command-line value wins over the environment variable. Empty from both means no simulated
  // bus.
  std::string bus = cli.value(options.simBus).toStdString();
  if (bus.empty())
    if (const char* env = std::getenv("VANTOR_SIM_BUS")) bus = env;

  std::string recordFile = cli.value(options.record).toStdString();
  if (recordFile.empty())
    if (const char* env = std::getenv("VANTOR_RECORD")) recordFile = env;
  // It stays null without a file name, and then no source is wrapped.
  std::shared_ptr<platform::hid::ReportRecorder> recorder;
  if (!recordFile.empty())
    if (auto s = platform::hid::ReportRecorder::open(recordFile, recorder); !s) {
      dialogs->message("Vantor USB", QString::fromStdString("The report recording cannot be written: " + platform::describe(s)),
                       platform::Dialogs::Icon::Error);
      return 1;
    }

  platform::QtFdWatcher watcher;
  platform::link::Link link(linkDir, watcher);
  std::vector<std::unique_ptr<platform::hid::DeviceSource>> sources;
  // The hidraw source is always present; the simulated bus is added only when named.
  sources.push_back(std::make_unique<platform::hid::HidrawSource>());
  if (!bus.empty()) sources.push_back(std::make_unique<platform::hid::SimBusSource>(bus));
  // Wrapping after all sources are added lets one shared recorder see the reports of both real and
  // simulated instruments.
  if (recorder)
    for (auto& source : sources)
      source = std::make_unique<platform::hid::RecordingSource>(std::move(source), recorder);
  platform::hid::HidAgent agent(watcher, std::move(sources));

  hub::QtEventPump pump;
  hub::DetachedStarter starter;
  // The hub is declared after its collaborators, so it is destroyed before any of them.
  hub::Hub hub({agent, link, *dialogs, pump, starter, platform::programFolder(), [] { QApplication::beep(); }});
  platform::SystemLog systemLog("vantor-usb");
  systemLog.setEcho(cli.isSet(options.verbose));
  hub.display.logged = [&systemLog](const std::string& line) { systemLog.write(line); };
  // Why an instrument was passed over (most often no access to its device node) is worth a
  // line: the hub has no other way to say it.
  agent.events.onOpenFailed = [&hub](const std::string& path, const platform::Status& why) {
    hub.display.appendLog("Cannot open " + path + ": " + platform::describe(why));
  };

  hub::MainWindow window(hub);
  if (auto s = window.start(); !s) {
    dialogs->message("Vantor USB", QString::fromStdString(platform::describe(s)), platform::Dialogs::Icon::Error);
    return 1;
  }
  if (cli.isSet(options.show)) window.show();
  // A termination signal is handled by closing the main window instead of ending the process at
  // once.
  platform::onTerminationSignal([&window] { window.close(); });
  return app.exec();
}
