// Writes the application icon into a hicolor theme tree: scalable/apps/<name>.svg and
// <N>x<N>/apps/<name>.png for the usual sizes.
//
//   make_icons THEME_DIR NAME

#include <QDir>
#include <QFile>
#include <cstdio>

#include "platform/widgets/app_icon.h"

// Exits with 2 on a wrong argument count and with 1 at the first file that cannot be written,
// leaving any files already written in place.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons THEME_DIR NAME\n");
    return 2;
  }
  const QString theme = QString::fromLocal8Bit(argv[1]), name = QString::fromLocal8Bit(argv[2]);

  const QString scalable = theme + "/scalable/apps";
  QFile svg(scalable + "/" + name + ".svg");
  // The checks run in order and stop at the first failure; flushing makes a write error show up
  // here rather than go unnoticed at close.
  if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(QByteArray::fromStdString(platform::widgets::appIconSvg(256))) < 0 || !svg.flush()) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // Both %1 take the same size, so 48 gives 48x48/apps.
    const QString dir = theme + QString("/%1x%1/apps").arg(size);
    const QString file = dir + "/" + name + ".png";
    if (!QDir().mkpath(dir) || !platform::widgets::appIconImage(size).save(file, "PNG")) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
