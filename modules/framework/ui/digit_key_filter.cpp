#include "modules/framework/ui/digit_key_filter.h"

#include <QKeyEvent>

namespace modules::framework {

// Swallows one printable character unless it is an ASCII digit; digits of other scripts are
// refused too, and backspace, being unprintable, passes.
bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (typed.size() == 1 && typed[0].isPrint()) return !typed[0].isDigit() || typed[0].unicode() > '9';
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace modules::framework
