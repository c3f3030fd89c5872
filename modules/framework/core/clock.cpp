/*
 * Real time for the module: the current local date and time, and a pause that sleeps the calling
 * thread.
 */
#include "modules/framework/core/clock.h"

#include <thread>

namespace modules::framework {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

void SystemClock::pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace modules::framework
