#include "platform/widgets/message_box_dialogs.h"

#include <QMessageBox>

namespace platform {
namespace {

QMessageBox::Icon toQt(Dialogs::Icon icon) {
  switch (icon) {
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Warning: return QMessageBox::Warning;
    case Dialogs::Icon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxDialogs::message(const QString& title, const QString& text, Icon icon) {
  QMessageBox box(toQt(icon), title, text, QMessageBox::Ok, parent_);
  box.exec();
}

bool MessageBoxDialogs::ask(const QString& title, const QString& text, Icon icon) {
  QMessageBox box(toQt(icon), title, text, QMessageBox::Yes | QMessageBox::No, parent_);
  return box.exec() == QMessageBox::Yes;
}

std::unique_ptr<Dialogs> makeDialogs(QWidget* parent) {
  if (auto headless = headlessDialogsFromEnvironment()) return headless;
  return std::make_unique<MessageBoxDialogs>(parent);
}

}  // namespace platform
