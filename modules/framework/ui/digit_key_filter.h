#pragma once
// The key filter of the whole-number edits: typed characters other than backspace and 0-9
// are refused. Editing keys and control chords, which carry no printable character, go
// through; text pasted into the edit is not filtered.

#include <QObject>

namespace modules::framework {

class DigitKeyFilter : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace modules::framework
