#pragma once
// The About box: the product, the module and the program's version; shown without blocking
// the main window.

#include <QDialog>

class QLabel;

namespace modules::framework {

struct Profile;

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  AboutBox(const Profile& profile, QWidget* parent);

  // "Version " and the profile's four-part version, set whenever the box is shown; with no
  // version compiled in, the line keeps its text.
  static QString versionLine(const std::string& fileVersion);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const Profile& profile_;
  QLabel* lblVersion_ = nullptr;
};

}  // namespace modules::framework
