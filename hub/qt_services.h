#pragma once
// The hub's seams on the real event loop and process start.

#include "hub/hub.h"

namespace hub {

class QtEventPump final : public EventPump {
 public:
  void processPending() override;
  void sleep(int ms) override;
  // A nested event loop: timers, sockets and user input all run.
  void wait(int ms) override;
};

class DetachedStarter final : public ProgramStarter {
 public:
  // In our own working folder, so modules start where the hub runs.
  platform::Status start(const std::filesystem::path& program, const std::string& parameter) override;
};

}  // namespace hub
