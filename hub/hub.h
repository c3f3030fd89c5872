#pragma once
// The hub's behaviour, without widgets: the instrument registry (identification, removal,
// device list), the hub side of the link to the modules, polling and relay, the module
// launcher and the farewell. The main window shows `display` and forwards user actions.
//
// Instruments whose data items are spread over several HID interfaces: an interface that
// supplies items the newest instrument still lacks joins that instrument instead of
// becoming a new one. A device number is always the instrument's position in the list, and
// the counts the hub shows ("N Devices Connected", grid columns) are counts of
// instruments, so numbers stay consistent however many interfaces an instrument has.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "hub/attached_instrument.h"
#include "hub/display.h"
#include "platform/dialogs.h"
#include "platform/hid/hid_agent.h"
#include "platform/link/link.h"
#include "platform/paths.h"

namespace hub {

// "Let pending window messages be handled", and the hub's short waits. A sleep handles
// nothing, not even the polling timer: it sits inside a module's pending send or between a
// command and the instrument's answer, where a polling tick would relay readings into the
// blocked module and send keep-alives into the instrument's exchange. A wait handles
// everything that comes meanwhile (module messages, device events, the polling timer): the
// memory download waits so, having taken its own instrument out of the polling.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void processPending() = 0;
  virtual void sleep(int ms) = 0;
  virtual void wait(int ms) = 0;
};

// Starting a module program (never through a shell).
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  virtual platform::Status start(const std::filesystem::path& program, const std::string& parameter) = 0;
};

struct HubContext {
  platform::hid::HidAgent& agent;
  platform::link::Link& link;
  platform::Dialogs& dialogs;
  EventPump& pump;
  ProgramStarter& starter;
  std::filesystem::path programFolder;  // where the module programs are
  std::function<void()> beep;
  // The user's data folder, made when missing (one a test gives).
  std::function<platform::Status(std::filesystem::path&)> dataFolder = platform::dataFolder;
};

class Hub {
 public:
  static constexpr int kMaxDevices = 256;
  static constexpr const char* kWindowClass = "TVantorUSB";
  static constexpr const char* kTitle = "Vantor USB";
  // The memory download: the file every module asks for, the wait before each page's
  // feature read, and how many wrong page echoes one page may bring before the download
  // is given up (an instrument that keeps presenting another page would otherwise hold the
  // hub and the requesting module for ever).
  static constexpr const char* kMemoryDumpFile = "MemDump.txt";
  static constexpr int kPageWaitMs = 30;
  static constexpr int kMaxEchoMismatches = 10;
  // The result of a download, which is also what the requesting module's send gets back.
  enum class Download : std::int64_t {
    NotRun = 0,      // no such instrument, another download running, or no folder or file
    Complete = 1,    // every page read
    Incomplete = 2,  // ended early: the file holds the lines read so far, "FAIL!" logged
  };

  // How long a module window may take to greet or to take one message. A stopped module
  // costs the polling of every instrument this long per reading of its own, so it stays
  // well under the one second between readings.
  static constexpr int kModuleAnswerMs = 400;

  explicit Hub(HubContext ctx);
  ~Hub();

  // Start-up: register the hub window, hook and start the agent, open and identify what is
  // attached (modules are started for each). Fails when the hub window cannot be
  // registered; the agent's own start problems are logged and do not stop the hub.
  platform::Status start();
  // Farewell: "X" to every instrument, "EXIT" to every module window, each once; then the
  // agent and the list are released whatever failed before. Runs once.
  void farewell();

  // ---- registry ----
  void openInstruments();
  int deviceCount() const { return static_cast<int>(instruments_.size()); }
  AttachedInstrument* instrument(int n);
  std::string serialOf(int n) const;
  const std::string& serialTable(int n) const { return serialTable_.at(n); }
  bool anyOpen() const { return anyOpen_; }

  // ---- link, hub side ----
  // False when the module window did not take the message: absent, gone or not answering.
  bool sendToModule(int n, std::uint64_t kind, std::span<const std::uint8_t> payload);
  bool sendCount(int n, std::uint32_t value);
  bool sendConfigBlock(int n);
  bool sendText(int n, const std::string& text);
  // The hub window's message handler.
  std::int64_t receive(const platform::link::Message& m);
  const std::string& addressedSerial() const { return addressedSerial_; }

  // ---- memory download ----
  // Reads instrument n's memory page by page into `fileName` in the data folder, the three
  // header lines and a line for each record, showing the progress. Only instrument n is
  // left out of the polling meanwhile; the waits between pages run the polling of the
  // others, module messages and device events. A second download asked for meanwhile is
  // refused. Returns when the file is closed.
  Download downloadMemory(int n, const std::string& fileName);
  bool downloading() const { return downloading_ != nullptr; }

  // ---- polling and relay ----
  // Every 10 ms, on the window's Timer1: a pass of readInputReports, a keep-alive to every
  // instrument every third time, and the closing of interfaces found gone.
  void pollInstruments();
  // One pass over the instruments: new readings are shown and relayed.
  void readInputReports();
  // Stops the whole polling.
  bool pollPaused = false;
  // Ticks since the last keep-alive; with nothing attached it wraps around.
  std::uint32_t tickCount() const { return tickCount_; }
  void setTickCount(std::uint32_t ticks) { tickCount_ = ticks; }

  // ---- launcher ----
  // Starts the module program of each instrument of the type whose window is not there.
  void openModuleWindows(int typeCode);
  // The same for every type in the grid ("Reopen All Windows", btnRefresh).
  void reopenModuleWindows();

  // ---- service panel (the lower part of the main window) ----
  // Each reads the panel's entries from `display` (devNumText, serialEntry, pageIndex,
  // frequency). A device number, page number or frequency that is not a whole number in its
  // range ends the action with a message box, and nothing is sent.
  //
  // The single commands; those of the buttons go to device 0, the tone, click source and
  // volume to the device cmbDevNum names. Only the bytes a command names change in the
  // instrument's command record: "Pulse OFF" leaves the pulse letter in byte 1.
  enum class ServiceCommand { Beep, ClearMemory, ResetPointer, PulsesA, PulsesB, PulsesOff };
  void sendServiceCommand(ServiceCommand c);
  void playTone();
  // One hertz up, then the tone.
  void raiseTone();
  void setClickSource(int item);  // "Both", "Pancake", "Peanut", "Off"
  void setVolume(int item);       // "Loud", "Medium", "Soft"
  // "Write SN": the serial number into the serial field of the instrument's own record
  // layout (16 characters on a count-rate instrument, fewer on the data-logging ones), after
  // the user's Yes; a longer one is refused. The record's other bytes go back as they are.
  void writeSerial();
  // "Bump": every listed device number's configuration block to its module again.
  void sendBlocksToModules();
  // "Refresh": device 0's record read again, given to its module and logged byte by byte.
  void refreshRecord();
  // "Get 1 Mem": the memory page in pageIndex of device 0, logged byte by byte; pageIndex
  // then names the next page.
  void readOnePage();

  Display display;

 private:
  using Page = std::array<std::uint8_t, AttachedInstrument::kFeatureSize>;
  // Asks for memory page p and reads it into `page` until it echoes p, `waitMs` after each
  // request. False (logged) when a read failed, the instrument left, or it kept presenting
  // another page.
  bool readPage(AttachedInstrument& inst, int p, int waitMs, const std::string& serial, Page& page);
  bool stillAttached(const AttachedInstrument& inst, const std::string& serial);
  // Has the instrument present its own record again ('F') and reads it into `record`.
  bool fetchRecord(AttachedInstrument& inst, Page& record);
  // After reading pages: the record back into the block, the instrument back into polling.
  void endPageReading(AttachedInstrument& inst);
  // The device number cmbDevNum names; -1 after telling the user it names none.
  int chosenDevice();
  // A service-panel entry as a whole number from 0 to `high`; none, said to the user as not
  // being `what`, otherwise.
  std::optional<long> enteredNumber(const std::string& text, long high, const std::string& what);
  void commandInstrument(int n, std::initializer_list<std::uint8_t> bytes, const char* what);
  void identify(int connIndex, int openIndex, int numOpen, const std::string& name);
  void remove(int numStillOpen, const std::string& name, int handle);
  void rebuildDeviceList(int tries);
  void installOwnHandlers();
  void afterDeviceChange(int columns);
  void receiveBlock(std::span<const std::uint8_t> payload);
  std::int64_t receiveText(const std::string& text);
  std::int64_t addressedCommand(const std::string& command);
  // The position of the instrument in the list now; -1 when it has gone.
  int indexOf(const AttachedInstrument* inst) const;
  // After a download: input reports queued while it ran are read and dropped, and the
  // newest is taken in as the instrument's reading when it is a new one.
  void takeNewestReading(int n);
  void decodeReading(int n, AttachedInstrument& inst);
  // Whether the module window of instrument n is being passed over for not answering.
  bool moduleSilent(int n) const;
  void setCaption(std::string caption);

  HubContext ctx_;
  platform::link::WindowId window_ = 0;
  std::vector<std::unique_ptr<AttachedInstrument>> instruments_;
  // Removed instruments live on until no hub operation is under way: a device event or a
  // module message handled inside a launch's pause or a nested send may remove an
  // instrument that an outer operation (or its own event handler) still holds.
  std::vector<std::unique_ptr<AttachedInstrument>> retired_;
  int depth_ = 0;
  struct Busy {
    explicit Busy(Hub& h) : hub(h) {
      if (hub.depth_++ == 0) hub.retired_.clear();
    }
    ~Busy() { --hub.depth_; }
    Hub& hub;
  };
  std::array<std::string, kMaxDevices> serialTable_;
  std::string addressedSerial_;
  // Captions of module windows that stopped answering, each logged once until it answers.
  std::set<std::string> silentModules_;
  std::uint32_t tickCount_ = 0;
  // The instrument whose memory is being read: the polling passes it over.
  AttachedInstrument* downloading_ = nullptr;
  bool startingUp_ = false;
  bool anyOpen_ = false;
  bool farewellDone_ = false;
};

}  // namespace hub
