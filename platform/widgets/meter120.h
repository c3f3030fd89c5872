#pragma once
// An analog meter with a 120-degree scale: needle, labelled scale, a text line under the
// scale, a mark for values above full scale, and an outer and an inner bevel whose colour
// can signal an alarm.

#include <QColor>
#include <QWidget>

namespace platform::widgets {

class Meter120 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSteps = 5;     // labelled divisions
  static constexpr int kSubSteps = 9;  // ticks between two labels

  explicit Meter120(QWidget* parent = nullptr);

  void setScale(double from, double to);
  double valueFrom() const { return from_; }
  double valueTo() const { return to_; }
  // NaN: no value, and no needle.
  void setValue(double value);
  double value() const { return value_; }
  void setText(const QString& text);
  QString text() const { return text_; }
  void setInnerBevelColour(const QColor& colour);
  QColor innerBevelColour() const { return innerBevel_; }
  // The value lies above full scale; the needle rests at the end and the mark lights.
  bool overflow() const { return value_ > to_; }

  QSize sizeHint() const override { return {252, 157}; }

  // "##0.####": up to four decimals, no trailing zeros, no thousands separators.
  static QString scaleLabel(double v);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double from_ = 0.000001;
  double to_ = 100;
  double value_ = 0;
  QString text_;
  QColor innerBevel_ = QColor(255, 251, 240);
};

}  // namespace platform::widgets
