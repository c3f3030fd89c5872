#pragma once
// The dialogs seam on real message boxes, unless VANTOR_DIALOGS asks for the headless ones.

#include <QWidget>
#include <memory>

#include "platform/dialogs.h"

namespace platform {

class MessageBoxDialogs final : public Dialogs {
 public:
  explicit MessageBoxDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void message(const QString& title, const QString& text, Icon icon) override;
  bool ask(const QString& title, const QString& text, Icon icon) override;
  bool confirm(const QString& title, const QString& text, Icon icon) override;
  void notify(const QString& title, const QString& text, Icon icon) override;

 private:
  QWidget* parent_;
};

std::unique_ptr<Dialogs> makeDialogs(QWidget* parent = nullptr);

}  // namespace platform
