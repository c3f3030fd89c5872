#include "sim/sim_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace sim {

SimThread::SimThread(SimOptions options) {
  sim_ = std::make_unique<Simulator>(watcher_, std::move(options));
  started_ = sim_->start();
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    started_ = platform::Status::fromErrno("eventfd");
    return;
  }
  watcher_.watch(wakeFd_, [this] { drain(); });
  thread_ = std::thread([this] { run(); });
}

SimThread::~SimThread() {
  if (thread_.joinable()) {
    post([this] {
      sim_->unplugAll();
      stop_ = true;
    });
    thread_.join();
  }
  sim_.reset();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void SimThread::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  const std::uint64_t one = 1;
  // A full counter means a wake-up is already pending, which is all that is needed.
  (void)!::write(wakeFd_, &one, sizeof one);
}

void SimThread::drain() {
  std::uint64_t n;
  (void)!::read(wakeFd_, &n, sizeof n);  // resets the counter; the jobs list is what counts
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job();
}

void SimThread::run() {
  while (!stop_) watcher_.runOnce(-1);
}

std::string SimThread::control(const std::string& line) {
  return call([&](Simulator& s) { return runControlLine(s, line).text; });
}

}  // namespace sim
