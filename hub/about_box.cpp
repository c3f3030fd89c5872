/*
 * Builds a fixed-size About dialog as one column of labels and a Close button. Each time the
 * dialog is shown, showEvent refreshes the version label from the application version. An event
 * filter on the logo image turns any press on it into hiding the dialog; with Ctrl and Shift held,
 * it first calls the toggle callback stored at construction. That callback may be empty, in which
 * case the press only hides.
 */
#include "hub/about_box.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "hub/named_controls.h"
#include "platform/widgets/app_icon.h"

namespace hub {

AboutBox::AboutBox(std::function<void()> toggleMainWindow, QWidget* parent)
    : QDialog(parent), toggleMainWindow_(std::move(toggleMainWindow)) {
  setObjectName("frmAbout");
  setWindowTitle("About Vantor USB");
  setFixedSize(460, 445);
  setFont(QFont("Tahoma"));
  auto* v = new QVBoxLayout(this);
  auto* product = label(this, "ProductName", "Vantor USB");
  QFont big("Garamond");
  big.setPixelSize(59);
  big.setBold(true);
  big.setItalic(true);
  product->setFont(big);
  product->setStyleSheet("color: blue");
  product->setAlignment(Qt::AlignCenter);
  v->addWidget(product);
  // showEvent sets this label from versionLine() each time the dialog is shown, so this text is
  // replaced before the user sees it.
  version_ = label(this, "Version", "Version 1.1");
  version_->setAlignment(Qt::AlignCenter);
  v->addWidget(version_);
  image_ = label(this, "Image1", "");
  image_->setPixmap(logo(140));
  image_->setAlignment(Qt::AlignCenter);
  // A QLabel emits no click signal, so the dialog filters the image's events to see presses on the
  // logo in eventFilter.
  image_->installEventFilter(this);
  v->addWidget(image_);
  auto* brand = label(this, "lblBrand", "Survey instrument software for Linux");
  brand->setAlignment(Qt::AlignCenter);
  v->addWidget(brand);
  auto* legal = label(this, "lblLegal",
                      "This program is free to use with the instruments it supports.\n"
                      "It comes without warranty of any kind.");
  legal->setAlignment(Qt::AlignCenter);
  v->addWidget(legal);
  auto* contact = label(this, "lblContact", "<a href=\"mailto:support@vantor-usb.example\">support@vantor-usb.example</a>");
  contact->setAlignment(Qt::AlignCenter);
  contact->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // The interaction flags set above make the link clickable; the activated link is handed to the
  // desktop's default handler.
  connect(contact, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
  v->addWidget(contact);
  auto* close = button(this, "btnClose", "Close");
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  v->addWidget(close, 0, Qt::AlignCenter);
}

QString AboutBox::versionLine() {
  // The program sets its compiled-in file version as the application version.
  const QString v = QCoreApplication::applicationVersion();
  return v.isEmpty() ? QStringLiteral("Version 1.1") : QStringLiteral("Version ") + v;
}

void AboutBox::showEvent(QShowEvent* e) {
  // The text is set before the base handler runs, so it is current when the dialog appears.
  version_->setText(versionLine());
  QDialog::showEvent(e);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* e) {
  if (watched == image_ && e->type() == QEvent::MouseButtonPress) {
    // Ctrl+Shift and a click on the logo: the way to the hidden diagnostics window.
    const auto mods = static_cast<QMouseEvent*>(e)->modifiers();
    // Both modifiers are needed: Ctrl alone or Shift alone only hides the dialog. The toggle runs
    // before the hide.
    if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier) && toggleMainWindow_) toggleMainWindow_();
    hide();
    // Returning true consumes the press, so the label does not see it.
    return true;
  }
  // Events of other objects, and the image's other events, go on to the base filter.
  return QDialog::eventFilter(watched, e);
}

QPixmap AboutBox::logo(int size) { return platform::widgets::appIconPixmap(size); }

}  // namespace hub
