/*
 * Implements the Dialogs interface on QMessageBox, with one button set per method: Ok for message,
 * Yes/No for ask, Ok/Cancel for confirm, and a box that does not block for notify. makeDialogs
 * returns whatever headlessDialogsFromEnvironment yields and otherwise falls back to message
 * boxes.
 */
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
  // Reached only for a value outside the three enumerators.
  return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxDialogs::message(const QString& title, const QString& text, Icon icon) {
  QMessageBox box(toQt(icon), title, text, QMessageBox::Ok, parent_);
  box.exec();
}

bool MessageBoxDialogs::ask(const QString& title, const QString& text, Icon icon) {
  QMessageBox box(toQt(icon), title, text, QMessageBox::Yes | QMessageBox::No, parent_);
  // Any result other than Yes, closing the box included, returns false.
  return box.exec() == QMessageBox::Yes;
}

bool MessageBoxDialogs::confirm(const QString& title, const QString& text, Icon icon) {
  QMessageBox box(toQt(icon), title, text, QMessageBox::Ok | QMessageBox::Cancel, parent_);
  return box.exec() == QMessageBox::Ok;
}

void MessageBoxDialogs::notify(const QString& title, const QString& text, Icon icon) {
  // Not modal and not waited for: the box goes when its user closes it.
  auto* box = new QMessageBox(toQt(icon), title, text, QMessageBox::Ok, parent_);
  // Nothing else keeps this pointer; deleting the box when it closes is what frees it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

std::unique_ptr<Dialogs> makeDialogs(QWidget* parent) {
  if (auto headless = headlessDialogsFromEnvironment()) return headless;
  return std::make_unique<MessageBoxDialogs>(parent);
}

}  // namespace platform
