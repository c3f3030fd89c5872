#include "modules/framework/ui/run_module.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "modules/framework/core/alarm_sound.h"
#include "modules/framework/core/caption.h"
#include "modules/framework/core/desktop_hub_link.h"
#include "modules/framework/core/mqtt_settings.h"
#include "modules/framework/core/reading_publisher.h"
#include "modules/framework/core/traffic_trace.h"
#include "modules/framework/ui/module_assembly.h"
#include "modules/framework/mqtt/mosquitto_link.h"
#include "modules/framework/ui/wave_alarm_sound.h"
#include "platform/command_line.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/qt_fd_watcher.h"
#include "platform/system_log.h"
#include "platform/termination.h"
#include "platform/widgets/app_icon.h"
#include "platform/widgets/message_box_dialogs.h"

namespace modules::framework {
namespace {

constexpr const char* kAppId = "com.korvane.VantorUSB";

void nameApplication(const Profile& profile) {
  QCoreApplication::setApplicationName(QString::fromStdString(profile.programName));
  QCoreApplication::setApplicationVersion(QString::fromStdString(profile.fileVersion));
}

// Exits for --help and --version; needs a QCoreApplication.
int answerOptions(const Profile& profile) {
  nameApplication(profile);
  const QString prefix = QString::fromStdString(profile.captionPrefix);
  QCommandLineParser cli;
  cli.setApplicationDescription(
      QString::fromStdString(profile.programName) + ": the window of one " + prefix.chopped(2).trimmed() +
      " instrument.\nThe Vantor USB hub (vantor-usb) starts it for each instrument it finds, with the "
      "instrument's caption, as in \"" + prefix + "77\". Started with another caption or none, it "
      "ends at once.");
  cli.addHelpOption();
  cli.addVersionOption();
  cli.addPositionalArgument("caption", "The caption the hub gives, \"" + prefix + "<serial number>\".",
                            "[" + prefix + "<serial>]");
  cli.process(*QCoreApplication::instance());
  return 0;
}

// Started by hand: say what the program is for. Started for another model: nothing to serve,
// and nothing to say.
int endWithoutCaption(const Profile& profile, const std::vector<std::string>& arguments) {
  if (arguments.empty())
    std::fprintf(stderr, "%s shows one instrument, started by the Vantor USB hub (vantor-usb); see %s --help\n",
                 profile.programName.c_str(), profile.programName.c_str());
  return 0;
}

}  // namespace

int runModule(const Profile& profile, const PanelMaker& makePanel, int argc, char** argv) {
  const std::vector<std::string> raw(argv + 1, argv + argc);
  if (!captionFromArguments(raw).starts_with(profile.captionPrefix)) {
    if (platform::asksForHelpOrVersion(raw)) {
      QCoreApplication app(argc, argv);
      return answerOptions(profile);
    }
    // Without options for Qt to take out first, the caption is all there is to check.
    if (std::none_of(raw.begin(), raw.end(), [](const std::string& a) { return a.starts_with('-'); }))
      return endWithoutCaption(profile, raw);
  }
  QApplication app(argc, argv);
  // After the application took its own options (-platform, -display, ...).
  return runModule(profile, makePanel, std::vector<std::string>(argv + 1, argv + argc));
}

int runModule(const Profile& profile, const PanelMaker& makePanel, const std::vector<std::string>& arguments) {
  const std::string caption = captionFromArguments(arguments);
  if (!caption.starts_with(profile.captionPrefix)) {
    if (platform::asksForHelpOrVersion(arguments)) return answerOptions(profile);
    return endWithoutCaption(profile, arguments);
  }
  nameApplication(profile);
  QApplication::setWindowIcon(platform::widgets::appIcon());
  // Wayland and the task bars pair the windows with the hub's menu entry by this name.
  QGuiApplication::setDesktopFileName(kAppId);

  const auto dialogs = platform::makeDialogs();
  const QString programTitle = QString::fromStdString(profile.programName);
  std::filesystem::path linkDir;
  if (platform::Status s = platform::link::resolveLinkDir(linkDir); !s) {
    dialogs->message(programTitle, QString::fromStdString(platform::describe(s)), platform::Dialogs::Icon::Error);
    return 1;
  }
  platform::QtFdWatcher watcher;
  platform::link::Link link(linkDir, watcher);
  DesktopHubLink hub(link);
  const bool trace = traceRequested();
  TracedHubLink tracedHub(hub, profile.programName);
  SystemClock clock;
  ModuleServices services;
  std::filesystem::path configFolder;
  // A folder that cannot be made leaves the preferences at their defaults; writing them at
  // close then fails and says so.
  (void)platform::configFolder(configFolder);
  services.preferenceFile = configFolder / (profile.programName + ".ini");
  services.helpFolders = {platform::programFolder(), platform::installedDataFolder()};
  ModuleAssembly assembly(profile, makePanel, trace ? static_cast<HubLink&>(tracedHub) : hub, clock, *dialogs, services);
  Module& module = assembly.module();
  ModuleWindow& window = assembly.window();

  // The readings on an MQTT broker, when one is configured; declared after the assembly, so
  // that they stop before the module does.
  IniFile shared;
  // A shared file that cannot be read configures nothing, as a missing one does.
  if (configFolder.empty() || !IniFile::read(configFolder / kSharedIniName, shared)) shared = IniFile();
  const MqttConfiguration mqtt = mqttConfiguration(processEnvironment, shared);
  std::optional<platform::SystemLog> systemLog;
  std::unique_ptr<MosquittoLink> mqttLink;
  std::unique_ptr<ReadingPublisher> publisher;
  if (mqtt.settings || !mqtt.problem.empty()) {
    systemLog.emplace("vantor-usb");
    systemLog->setEcho(trace);
  }
  std::string logTag = caption;
  while (logTag.ends_with(' ')) logTag.pop_back();
  logTag += ": ";
  if (!mqtt.problem.empty()) systemLog->write(logTag + "MQTT is off: " + mqtt.problem);
  if (mqtt.settings) {
    mqttLink = std::make_unique<MosquittoLink>(*mqtt.settings, [&systemLog, logTag](const std::string& line) {
      systemLog->write(logTag + line);
    });
    publisher = std::make_unique<ReadingPublisher>(module, *mqttLink, mqtt.settings->topicPrefix,
                                                   [&assembly] { return assembly.alarm().alarmActive(); });
    module.attach(Stage::Publish, *publisher);
  }

  // Findable first: while a start-up message below waits for the user, the hub must not
  // take the window for missing and start the module again.
  const platform::Status opened =
      hub.open(profile.windowClass, caption, [&module, &profile, trace](const platform::link::Message& m) {
        const std::int64_t result = module.takeMessage(m.dwData, m.payload);
        if (trace) writeTrace(traceLine(profile.programName, "in", m.dwData, m.payload, result));
        return result;
      });
  if (!opened) {
    // Busy: a module for this instrument is running already and serves it.
    dialogs->message(programTitle, QString::fromStdString(platform::describe(opened)), platform::Dialogs::Icon::Error);
    return 1;
  }
  window.setCaption(caption);

  assembly.loadPreferences();

  std::unique_ptr<WaveAlarmSound> sound;
  std::error_code ec;
  if (const auto wave = findAlarmWave(std::filesystem::current_path(ec), platform::installedDataFolder())) {
    sound = std::make_unique<WaveAlarmSound>(*wave);
    assembly.setSound(sound.get());
  } else {
    module.report(QString::fromLatin1(kNoAlarmWaveText));
  }

  std::filesystem::path dataFolder;
  if (!platform::dataFolder(dataFolder))
    dialogs->message(module.applicationTitle(), QString::fromStdString(dataFolder.string() + "/"),
                     platform::Dialogs::Icon::Error);
  // Also when it could not be made: each autosave then tries again, and says once that it
  // fails, while the points and rows stay in memory.
  assembly.setDataFolder(dataFolder);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  window.show();

  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, &module, &Module::watchdogTick);
  watchdog.start(1000);
  platform::onTerminationSignal([&window] { window.close(); });
  // "EXIT" from the hub ends the program at once, without the close sequence: the
  // preferences stay as they were.
  QObject::connect(&module, &Module::quitRequested, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  // Closing the main window ends the program, whatever notices or dialogs are still open.
  QObject::connect(&window, &ModuleWindow::closing, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  return QApplication::exec();
}

}  // namespace modules::framework
