/*
 * Defines the icon once, as a list of filled paths on a unit square. That list is rendered three
 * ways: painted into an image of any pixel size, gathered into a QIcon at common sizes, or written
 * out as SVG path data. Shapes are filled in list order, so each one covers those before it.
 */
#include "platform/widgets/app_icon.h"

#include <QPainter>
#include <cstdio>

namespace platform::widgets {
namespace {

const QColor kYellow(250, 204, 21);

QPainterPath disc(double radius) {
  QPainterPath p;
  // Centred at (0.5, 0.5) so a radius is a fraction of the unit square; 0.49 leaves a thin margin
  // at each edge.
  p.addEllipse(QPointF(0.5, 0.5), radius, radius);
  return p;
}

std::string number(double v) {
  char buf[32];
  // Two decimals keep the SVG short: at size 256, a coordinate of 0.42 becomes "107.52".
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

std::vector<IconShape> appIconShapes() {
  std::vector<IconShape> shapes;
  shapes.push_back({kYellow, disc(0.49)});
  const double r = 0.42;
  QPainterPath blades;
  // Each blade is a 60-degree wedge from the centre starting at 60, 180 and 300 degrees, so blades
  // and gaps alternate evenly.
  for (int i = 0; i < 3; ++i) {
    blades.moveTo(0.5, 0.5);
    blades.arcTo(QRectF(0.5 - r, 0.5 - r, 2 * r, 2 * r), 60 + i * 120, 60);
    blades.closeSubpath();
  }
  shapes.push_back({Qt::black, blades});
  // A yellow disc and then a smaller black one over it leave a yellow ring between the blades and
  // the black centre.
  shapes.push_back({kYellow, disc(0.144)});
  shapes.push_back({Qt::black, disc(0.09)});
  return shapes;
}

QImage appIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Scaling maps the unit square onto the whole image, so the paths need no coordinates per size.
  p.scale(size, size);
  for (const auto& s : appIconShapes()) p.fillPath(s.path, s.color);
  return image;
}

QPixmap appIconPixmap(int size) { return QPixmap::fromImage(appIconImage(size)); }

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(appIconPixmap(size));
  return icon;
}

std::string appIconSvg(int size) {
  const std::string n = std::to_string(size);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n +
                    "\" height=\"" + n + "\" viewBox=\"0 0 " + n + " " + n + "\">\n";
  for (const auto& s : appIconShapes()) {
    std::string d;
    auto point = [&](const QPainterPath::Element& e) { return number(e.x * size) + " " + number(e.y * size); };
    for (int i = 0; i < s.path.elementCount(); ++i) {
      const auto e = s.path.elementAt(i);
      switch (e.type) {
        // Each subpath after the first closes the one before it; the " Z" appended below closes
        // the last.
        case QPainterPath::MoveToElement: d += (d.empty() ? "M" : "Z M") + point(e); break;
        case QPainterPath::LineToElement: d += " L" + point(e); break;
        case QPainterPath::CurveToElement:
          // A curve is its element and the two data elements after it.
          d += " C" + point(e) + " " + point(s.path.elementAt(i + 1)) + " " + point(s.path.elementAt(i + 2));
          i += 2;
          break;
        // Data elements were already consumed by the curve case.
        case QPainterPath::CurveToDataElement: break;
      }
    }
    svg += "  <path fill=\"" + s.color.name().toStdString() + "\" d=\"" + d + " Z\"/>\n";
  }
  return svg + "</svg>\n";
}

}  // namespace platform::widgets
