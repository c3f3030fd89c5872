#pragma once
// Controls built by hand at the positions and under the object names of the designed
// windows: the names are what the desktop, the tests and users' scripts find them by.

#include <QString>

namespace modules::framework {

template <typename W>
W* named(W* w, const QString& name) {
  w->setObjectName(name);
  return w;
}

// Without a width the control keeps its natural size.
template <typename W>
W* placed(W* w, const QString& name, int x, int y, int width = -1, int height = -1) {
  if (width < 0) {
    w->move(x, y);
    w->adjustSize();
  } else {
    w->setGeometry(x, y, width, height);
  }
  return named(w, name);
}

}  // namespace modules::framework
