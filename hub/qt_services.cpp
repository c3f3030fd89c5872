/*
 * Implements the hub's event pump and program starter over Qt's event loop and the platform layer.
 */
#include "hub/qt_services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/process.h"

namespace hub {

void QtEventPump::processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Blocks the thread: no events run, unlike wait.
void QtEventPump::sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void QtEventPump::wait(int ms) {
  QEventLoop loop;
  // The loop is the timer's context, so the quit ends this nested loop; PreciseTimer keeps the
  // wait close to `ms`.
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

platform::Status DetachedStarter::start(const std::filesystem::path& program, const std::string& parameter) {
  return platform::startDetached(program, parameter);
}

}  // namespace hub
