#pragma once
// The programs' one picture. The window and tray icons drawn at run time and the theme
// icons the build writes (SVG and PNG) come from the same shapes, so they cannot drift apart.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <string>
#include <vector>

namespace platform::widgets {

struct IconShape {
  QColor color;
  QPainterPath path;  // on a square of side 1, filled in order
};

// The trefoil of radiation warning signs on a yellow disc.
std::vector<IconShape> appIconShapes();
// Painted without a screen, as the build needs it.
QImage appIconImage(int size);
QPixmap appIconPixmap(int size);
// The picture at the sizes panels, task bars and trays ask for.
QIcon appIcon();
// The shapes as a standalone SVG document `size` units square.
std::string appIconSvg(int size);

}  // namespace platform::widgets
