/*
 * Draws an analog meter from four properties. Each setter returns early when nothing changed and
 * otherwise schedules a repaint through update(). paintEvent derives the layout from the widget's
 * size and maps values onto angles from 150 down to 30 degrees. It draws the bevels, scale, text,
 * overflow mark, needle and pivot in that order, so later parts lie over earlier ones. scaleLabel
 * formats the labels of the major ticks.
 */
#include "platform/widgets/meter120.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace platform::widgets {
namespace {

constexpr double kStartDeg = 150;  // the scale runs clockwise from 150 to 30 degrees
constexpr double kSweepDeg = 120;

QPointF polar(QPointF centre, double radius, double deg) {
  const double rad = qDegreesToRadians(deg);
  // Screen y grows downward, so the sine is subtracted to make positive angles point up.
  return {centre.x() + radius * std::cos(rad), centre.y() - radius * std::sin(rad)};
}

}  // namespace

Meter120::Meter120(QWidget* parent) : QWidget(parent) {
  setMinimumSize(120, 80);
  // paintEvent fills every pixel itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Meter120::setScale(double from, double to) {
  if (from == from_ && to == to_) return;
  from_ = from;
  to_ = to;
  update();
}

void Meter120::setValue(double value) {
  // NaN never equals itself, so two NaNs are checked apart to skip a repaint when the value stays
  // empty.
  if (value == value_ || (std::isnan(value) && std::isnan(value_))) return;
  value_ = value;
  update();
}

void Meter120::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  update();
}

void Meter120::setInnerBevelColour(const QColor& colour) {
  if (colour == innerBevel_) return;
  innerBevel_ = colour;
  update();
}

QString Meter120::scaleLabel(double v) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  // Fixed to four decimals, then trimmed: 2.5 gives "2.5000", then "2.5". Zeros are chopped only
  // when a decimal point is present, so "100" keeps its zeros.
  QString s = locale.toString(v, 'f', 4);
  const QChar point = locale.decimalPoint().front();
  if (s.contains(point)) {
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(point)) s.chop(1);
  }
  // A small negative value such as -0.00001 rounds to "-0.0000" and trims to "-0".
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

void Meter120::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all = rect();

  // Outer bevel: light top-left, dark bottom-right; then the inner bevel in its colour.
  p.fillRect(all, palette().window());
  QLinearGradient outer(all.topLeft(), all.bottomRight());
  outer.setColorAt(0, QColor(250, 250, 250));
  outer.setColorAt(1, QColor(110, 110, 110));
  p.setPen(Qt::NoPen);
  p.setBrush(outer);
  p.drawRect(all);
  const QRectF innerRect = all.adjusted(4, 4, -4, -4);
  p.setBrush(innerBevel_);
  p.drawRect(innerRect);
  const QRectF face = innerRect.adjusted(5, 5, -5, -5);
  p.setBrush(QColor(255, 255, 255));
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.drawRect(face);

  // Geometry: the arc's ends lie at 30 degrees above the pivot's horizontal.
  // Room for half a label beside each end of the scale and for a label above its top.
  const double radius = std::min((face.width() / 2 - 24) / std::cos(qDegreesToRadians(30.0)), face.height() - 30);
  const QPointF centre(face.center().x(), face.top() + 17 + radius);
  p.save();
  p.setClipRect(face);

  const double span = to_ - from_;
  auto angleOf = [&](double v) {
    // An empty or inverted scale puts the needle at the start; values beyond either end stop at
    // that end.
    const double f = span > 0 ? std::clamp((v - from_) / span, 0.0, 1.0) : 0.0;
    return kStartDeg - f * kSweepDeg;
  };

  // Scale arc, ticks and labels.
  p.setPen(QPen(Qt::black, 1.2));
  const QRectF arcBox(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  // QPainter angles are sixteenths of a degree counted counter-clockwise from three o'clock, so
  // this arc runs from 30 to 150 degrees.
  p.drawArc(arcBox, static_cast<int>(30 * 16), static_cast<int>(kSweepDeg * 16));
  QFont small = font();
  small.setPixelSize(9);
  p.setFont(small);
  // 5 steps of 10 intervals give 50 intervals and 51 ticks; every tenth tick, from the first, is
  // major and labelled.
  const int ticks = kSteps * (kSubSteps + 1);
  for (int i = 0; i <= ticks; ++i) {
    const double deg = kStartDeg - kSweepDeg * i / ticks;
    const bool major = i % (kSubSteps + 1) == 0;
    p.drawLine(polar(centre, radius, deg), polar(centre, radius - (major ? 8 : 4), deg));
    if (major) {
      const double v = from_ + span * i / ticks;
      const QPointF at = polar(centre, radius + 10, deg);
      const QRectF box(at.x() - 30, at.y() - 7, 60, 12);
      p.drawText(box, Qt::AlignCenter, scaleLabel(v));
    }
  }

  // Text line, between the scale's ends and the pivot.
  QFont line = font();
  line.setPixelSize(13);
  line.setBold(true);
  p.setFont(line);
  p.drawText(QRectF(face.left(), centre.y() - radius * 0.55, face.width(), 18), Qt::AlignCenter, text_);

  // Overflow mark at the end of the scale.
  const QPointF markAt = polar(centre, radius - 16, 30 + 4);
  p.setPen(Qt::NoPen);
  p.setBrush(overflow() ? QColor(230, 0, 0) : QColor(215, 215, 215));
  p.drawEllipse(markAt, 4, 4);

  // Needle and pivot.
  if (!std::isnan(value_)) {
    p.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, polar(centre, radius - 2, angleOf(value_)));
  }
  p.restore();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 40, 40));
  // Drawn after the clip is lifted and held 4 pixels above the face's bottom, so the pivot stays
  // visible when the centre falls below the face.
  p.drawEllipse(QPointF(centre.x(), std::min(centre.y(), face.bottom() - 4)), 5, 5);
}

}  // namespace platform::widgets
