/*
 * Builds the About dialog as a fixed-size, non-modal, always-on-top column: the product title, the
 * module's title, a version line, a sample meter and a Close button. The version label is built
 * with fixed text, and showEvent replaces it from the profile through versionLine each time the
 * box is shown, so it keeps that text when the profile has no version.
 */
#include "modules/framework/ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "modules/framework/core/profile.h"
#include "platform/widgets/meter120.h"

namespace modules::framework {
namespace {

// Makes a centred, bold Tahoma label sized in pixels rather than points, coloured through the
// palette's WindowText role and parented so that the dialog deletes it.
QLabel* title(const QString& text, const char* name, int pixels, bool italic, QColor colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(pixels);
  f.setBold(true);
  f.setItalic(italic);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

AboutBox::AboutBox(const Profile& profile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      profile_(profile) {
  // mid(1) drops the first character of the profile's class name to form the object name.
  setObjectName(QString::fromStdString(profile.aboutClass).mid(1));  // "frmAboutH4"
  setWindowTitle(QString::fromStdString(profile.aboutCaption));
  setModal(false);
  setFixedSize(467, 496);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 28, 24, 20);
  column->setSpacing(10);
  column->addWidget(title(QStringLiteral("Vantor USB"), "lblProduct", 40, true, QColor(0, 0, 255), this));
  column->addWidget(title(QString::fromStdString(profile.moduleTitle), "lblModule", 28, false,
                          palette().color(QPalette::WindowText), this));
  lblVersion_ = new QLabel(QStringLiteral("Version 1.1"), this);
  lblVersion_->setObjectName(QStringLiteral("lblVersion"));
  lblVersion_->setAlignment(Qt::AlignHCenter);
  column->addWidget(lblVersion_);

  // The picture: the module's own meter, reading mid-scale.
  auto* picture = new platform::widgets::Meter120(this);
  picture->setObjectName(QStringLiteral("imgPicture"));
  picture->setFixedSize(picture->sizeHint());
  picture->setScale(0, 100);
  // 42 on a 0 to 100 scale puts the needle near mid-scale; the meter ignores the mouse, so the
  // picture cannot be clicked.
  picture->setValue(42);
  picture->setText(QStringLiteral("42.0 cpm"));
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addStretch(1);
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addStretch(1);

  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("btnClose"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);  // btnCloseClick
  column->addWidget(close, 0, Qt::AlignHCenter);
}

QString AboutBox::versionLine(const std::string& fileVersion) {
  return fileVersion.empty() ? QString() : QStringLiteral("Version ") + QString::fromStdString(fileVersion);
}

void AboutBox::showEvent(QShowEvent* event) {
  if (const QString line = versionLine(profile_.fileVersion); !line.isEmpty()) lblVersion_->setText(line);
  QDialog::showEvent(event);
}

}  // namespace modules::framework
