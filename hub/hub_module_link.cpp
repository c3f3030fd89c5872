// The hub side of the link: what the hub sends to the module windows, and what it does with
// the records the modules send to its window (their kind in the low byte of dwData).

#include <algorithm>

#include "hub/hub.h"
#include "models/instrument_model.h"
#include "platform/byte_codec.h"
#include "platform/encoding.h"
#include "platform/hex.h"
#include "platform/link/records.h"

namespace hub {

bool Hub::sendToModule(int n, std::uint64_t kind, std::span<const std::uint8_t> payload) {
  AttachedInstrument* inst = instrument(n);
  if (!inst) return false;
  const models::ModuleProgram& module = models::modelFor(inst->typeCode()).module;
  if (module.program.empty()) return false;
  try {
    const std::string caption = module.caption(serialTable_[n]);
    // A module that does not answer in time (stopped, hung, or hung in its start before it
    // greets) is passed over, so that it cannot stop the polling of the others.
    auto silent = [&] {
      if (silentModules_.insert(caption).second)
        display.appendLog("Module window \"" + caption + "\" does not answer; passed over until it does");
      return false;
    };
    platform::Status why;
    auto window = ctx_.link.find(module.windowClass, caption, kModuleAnswerMs, &why);
    if (!window) {
      if (why.fault == platform::Fault::Timeout) return silent();
      if (!module.missingLog.empty()) display.appendLog(std::string(module.missingLog));
      return false;
    }
    // A window that goes away during the send drops the message, as a window message to a
    // destroyed window is dropped.
    const platform::Status sent = ctx_.link.send(*window, kind, payload, window_, nullptr, kModuleAnswerMs);
    if (sent.fault == platform::Fault::Timeout) return silent();
    if (sent) silentModules_.erase(caption);
    return sent.ok();
  } catch (const std::exception&) {
    if (ctx_.beep) ctx_.beep();
    return false;
  }
}

bool Hub::moduleSilent(int n) const {
  const models::ModuleProgram& module = models::modelFor(instruments_[n]->typeCode()).module;
  return !module.program.empty() && silentModules_.count(module.caption(serialTable_[n])) > 0;
}

bool Hub::sendCount(int n, std::uint32_t value) {
  return sendToModule(n, platform::link::kRecordCount, platform::LeWriter(4).u32(value).take());
}

bool Hub::sendConfigBlock(int n) {
  AttachedInstrument* inst = instrument(n);
  if (!inst) return false;
  // A copy: a handler in the module may send a block back that replaces ours meanwhile.
  const auto block = inst->block;
  return sendToModule(n, platform::link::kRecordBlock, block);
}

bool Hub::sendText(int n, const std::string& text) {
  return sendToModule(n, platform::link::kRecordText, platform::link::textPayload(text));
}

std::int64_t Hub::receive(const platform::link::Message& m) {
  Busy busy(*this);
  switch (m.dwData & 0xFF) {
    case platform::link::kRecordCount:
      if (!m.payload.empty() && m.payload[0] != 0)
        display.appendLog("Received value: " + std::to_string(m.payload[0] - 1));
      break;
    case platform::link::kRecordBlock:
      receiveBlock(m.payload);
      break;
    case platform::link::kRecordText:
      return receiveText(platform::link::payloadText(m.payload));
    default:
      break;  // no other kind is used
  }
  return 0;
}

void Hub::receiveBlock(std::span<const std::uint8_t> payload) {
  if (payload.size() != AttachedInstrument::kBlockSize) {
    display.appendLog("Refused a block of " + std::to_string(payload.size()) + " bytes (200 expected)");
    return;
  }
  int target = -1;
  for (int i = 0; i < deviceCount(); ++i)
    if (serialTable_[i] == addressedSerial_) {
      target = i;
      break;
    }
  if (target < 0) return;
  AttachedInstrument& inst = *instruments_[target];
  if (&inst == downloading_) {
    display.appendLog("Refused a block for instrument " + addressedSerial_ + ": its memory is being downloaded");
    return;
  }
  // A block for another model (an all-zero one, say) would overwrite the instrument's type
  // and serial number in its own record, after which no command reaches it.
  if (payload[0] != inst.block[0]) {
    display.appendLog("Refused a block of type " + std::to_string(payload[0]) + " for instrument " + addressedSerial_ +
                      " of type " + std::to_string(inst.block[0]));
    return;
  }
  std::copy(payload.begin(), payload.end(), inst.block.begin());
  const auto& b = inst.block;
  display.appendLog("dAlarmCPM: " + std::to_string(b[17]) + " " + std::to_string(b[18]) + " " + std::to_string(b[19]) +
                    " " + std::string(1, static_cast<char>(b[20])));
  inst.writeRecord();
  ctx_.pump.processPending();
}

std::int64_t Hub::receiveText(const std::string& text) {
  display.appendLog("Received string \"" + text + "\"");
  std::int64_t result = 0;
  if (!text.empty() && text[0] == 'X') {
    const auto y = text.find('Y');
    addressedSerial_ = y == std::string::npos ? std::string() : text.substr(1, y - 1);
    display.appendLog("s/n " + addressedSerial_);
    result = addressedCommand(y == std::string::npos ? text : text.substr(y + 1));
  } else {
    addressedSerial_ = text;
  }
  if (text == "bump!") sendBlocksToModules();
  if (text.rfind("Howdy", 0) == 0) {
    addressedSerial_ = text.size() > 6 ? text.substr(text.size() - 6) : text;
    display.appendLog("s/n " + addressedSerial_);
    const auto y = text.find('y');
    display.appendLog(y == std::string::npos ? std::string() : text.substr(y + 1));
    ctx_.dialogs.message(kTitle, platform::fromCp1252("Got a howdy from " + addressedSerial_));
  }
  return result;
}

namespace {

// The clock text "yy mm dd hh nn ss": six pairs at offsets 0, 3, ... 15, each read as a
// hexadecimal number, so that decimal figures become BCD bytes. False names the bad pair.
bool parseClock(const std::string& d, std::array<std::uint8_t, 6>& out, std::string& bad) {
  for (int i = 0; i < 6; ++i) {
    const std::string pair = d.size() > static_cast<std::size_t>(3 * i) ? d.substr(3 * i, 2) : std::string();
    const auto value = pair.size() == 2 ? platform::parseHex<std::uint8_t>(pair) : std::nullopt;
    if (!value) {
      bad = pair;
      return false;
    }
    out[i] = *value;
  }
  return true;
}

}  // namespace

// The result goes back to the sending module: for "GetMem" the download's (Hub::Download),
// 0 for every other command.
std::int64_t Hub::addressedCommand(const std::string& c) {
  std::vector<int> targets;
  for (int i = 0; i < deviceCount(); ++i)
    if (serialTable_[i] == addressedSerial_) targets.push_back(i);
  auto each = [&](auto&& action) {
    // By serial number, not by position: a nested message may renumber the list meanwhile.
    const std::string serial = addressedSerial_;
    for (int i : targets) {
      AttachedInstrument* inst = instrument(i);
      if (!inst || serialTable_[i] != serial) continue;
      // An instrument whose memory is being read takes nothing else meanwhile: a command
      // would change the page it presents, and "ClearMem" would erase what is being read.
      if (inst == downloading_) {
        display.appendLog("Command \"" + c + "\" for " + serial + " refused: its memory is being downloaded");
        continue;
      }
      action(i, *inst);
    }
  };
  auto command = [&](std::uint8_t b0, int b1) {
    each([&](int, AttachedInstrument& inst) {
      inst.command[0] = b0;
      if (b1 >= 0) inst.command[1] = static_cast<std::uint8_t>(b1);
      inst.sendCommand();
    });
  };

  if (c == "GetMem") {
    if (downloading_) {
      display.appendLog("Memory download for " + addressedSerial_ + " refused: a memory download is running");
      return 0;
    }
    // With several instruments of one serial number the file ends as the last one left it.
    Download result = Download::NotRun;
    each([&](int i, AttachedInstrument&) { result = downloadMemory(i, kMemoryDumpFile); });
    return static_cast<std::int64_t>(result);
  } else if (c == "ClearMem") {
    command('C', -1);
  } else if (c == "p") {
    command('p', -1);
  } else if (c.size() == 2 && c[0] == 'P' && c[1] >= 'a' && c[1] <= 'f') {
    command('P', c[1]);
  } else if (c.rfind("RefreshFeature", 0) == 0) {
    display.appendLog("RefreshFeature");
    each([&](int i, AttachedInstrument& inst) {
      inst.command[0] = 'F';
      inst.sendCommand();
      ctx_.pump.sleep(10);
      ctx_.pump.sleep(100);
      inst.readRecord();
      sendConfigBlock(i);
      serialTable_[i] = serialOf(i);
    });
  } else if (c.rfind("Time", 0) == 0) {
    const auto z = c.find('Z');
    const std::string d = z == std::string::npos ? std::string() : c.substr(z + 1);
    std::array<std::uint8_t, 6> clock{};
    std::string bad;
    if (!parseClock(d, clock, bad)) {
      ctx_.dialogs.message(kTitle,
                           platform::fromCp1252("The clock of instrument " + addressedSerial_ + " was not set: \"" +
                                                bad + "\" in \"" + d + "\" is not a two-digit number."),
                           platform::Dialogs::Icon::Error);
      return 0;
    }
    each([&](int, AttachedInstrument& inst) {
      inst.command[0] = 'T';
      std::copy(clock.begin(), clock.end(), inst.command.begin() + 1);
      inst.sendCommand();
    });
  }
  return 0;
}

}  // namespace hub
