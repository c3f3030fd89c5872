#include "hub/qt_services.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/process.h"

namespace hub {

void QtEventPump::processPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::sleep(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

platform::Status DetachedStarter::start(const std::filesystem::path& program, const std::string& parameter) {
  return platform::startDetached(program, parameter);
}

}  // namespace hub
