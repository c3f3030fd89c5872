#include "modules/framework/core/autosave.h"

#include "modules/framework/core/module.h"

namespace modules::framework {

bool Autosave::save(Module& module, const FileWriter& write) {
  const QString name = automaticName(prefix_, module.clock().now());
  const platform::Status s = saveAsNew(folder_ / name.toStdString(), write);
  if (s.ok()) {
    failing_ = false;
    return true;
  }
  // The name is taken: another module saved in this very second, or the clock was set back
  // over an earlier save. That file is not ours to replace; the data waits for the next
  // second's name.
  if (s.fault == platform::Fault::Busy) return false;
  if (!failing_) module.notify(failureText_);
  failing_ = true;
  return false;
}

}  // namespace modules::framework
