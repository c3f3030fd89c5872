// Starting the module programs: one per instrument of a type that has one, when its window
// cannot be found.

#include "hub/hub.h"
#include "models/instrument_model.h"
#include "platform/encoding.h"

namespace hub {

void Hub::openModuleWindows(int typeCode) {
  Busy busy(*this);
  const models::InstrumentModel& model = models::modelFor(typeCode);
  if (!model.hasModule()) {
    ctx_.dialogs.message(kTitle, "Device type not supported by this version of Vantor USB.");
    return;
  }
  const models::ModuleProgram& module = model.module;
  // The list can change while messages run below; go by the entries as they stand.
  for (int i = 0; i < static_cast<int>(display.devNumItems.size()); ++i) {
    AttachedInstrument* inst = instrument(i);
    if (!inst || inst->typeCode() != typeCode) continue;
    const std::string serial = serialTable_[i];
    // A window that exists but does not greet in time is a module already running (hung,
    // or busy starting): a second copy would only find its window name taken.
    platform::Status why;
    if (ctx_.link.find(module.windowClass, module.caption(serial), kModuleAnswerMs, &why) ||
        why.fault == platform::Fault::Timeout)
      continue;
    const std::string text = std::string(module.captionPrefix) + serial;
    const std::string parameter = module.quoteParameter ? "\"" + text + "\"" : text;
    if (module.quoteParameter) display.appendLog("Opening: " + text);
    // A program that is missing or cannot start is passed over: the block sent below then
    // finds no window, and the next identification or "Reopen All Windows" tries again.
    if (auto s = ctx_.starter.start(ctx_.programFolder / std::string(module.program), parameter); !s)
      display.appendLog("Cannot start " + std::string(module.program) + ": " + platform::describe(s));
    ctx_.pump.processPending();
    ctx_.pump.sleep(100);
    ctx_.pump.processPending();
    sendConfigBlock(i);
  }
}

void Hub::reopenModuleWindows() {
  for (int c = 0; c < static_cast<int>(display.grid.size()); ++c) {
    // The bound is read anew each time: a launch lets messages run that may reshape the grid.
    const std::string type = display.grid[c][10];
    if (type.empty() || type == "?") continue;
    try {
      openModuleWindows(std::stoi(type));
    } catch (const std::exception&) {
      // Row 10 holds only what the polling wrote there: a type code or "?".
    }
  }
}

}  // namespace hub
