#pragma once
// The module's main window: shows what the Module and its MeterPanel hold and forwards the
// user's actions to them. Controls carry the object names the tests find them by.
//
// Client area: the top panel (chart and its controls) over the bottom panel, 218 pixels
// high, with the meter panel on the left and the grid on the right. Chart, chart controls,
// grid and alarm controls are placed into chartArea(), chartControlsArea(), gridArea() and
// alarmArea(); a model's own controls into modelArea(), on the meter panel below the alarm
// controls (120 x 60, under the lost-signal text while that shows). A profile without the
// meter gauge gets a taller bottom panel whose modelArea() (376 x 136) takes the family's
// readout at the top, with the selectors and the alarm controls below it.

#include <QMainWindow>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::widgets {
class Meter120;
}

namespace modules::framework {

class MeterPanel;
class Module;

class ModuleWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum class ViewLayout { All, Chart, Meter };

  ModuleWindow(Module& module, MeterPanel& meter, QWidget* parent = nullptr);

  // The caption the hub finds the window by, shown as the window title.
  void setCaption(const std::string& caption);

  void setViewLayout(ViewLayout layout);
  ViewLayout viewLayout() const { return layout_; }

  QWidget* chartArea() const { return chartArea_; }
  QWidget* chartControlsArea() const { return chartControls_; }
  QWidget* gridArea() const { return gridArea_; }
  QWidget* alarmArea() const { return alarmArea_; }
  QWidget* modelArea() const { return modelArea_; }

 signals:
  // The close sequence, before the window goes.
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus();
  QWidget* buildTopPanel();
  QWidget* buildBottomPanel();
  void connectModule();
  void showMeter();
  void showSelectors();
  void setClientSize(QSize size);
  int bottomHeight() const;

  Module& module_;
  MeterPanel& meter_;
  ViewLayout layout_ = ViewLayout::All;

  QWidget* topPanel_ = nullptr;
  QWidget* bottomPanel_ = nullptr;
  QWidget* meterPanel_ = nullptr;
  QWidget* chartArea_ = nullptr;
  QWidget* chartControls_ = nullptr;
  QWidget* gridArea_ = nullptr;
  QWidget* alarmArea_ = nullptr;
  QWidget* modelArea_ = nullptr;
  QLabel* lblMessage_ = nullptr;
  QLabel* lblMessage2_ = nullptr;
  QLineEdit* edtTemp_ = nullptr;
  platform::widgets::Meter120* meterGauge_ = nullptr;
  QCheckBox* chkAutoRange_ = nullptr;
  QComboBox* cmbRange_ = nullptr;
  QLineEdit* edtScaleMax_ = nullptr;
  QComboBox* cmbUnits_ = nullptr;
  QComboBox* cmbAveragingTime_ = nullptr;
  QAction* layoutActions_[3] = {};
};

}  // namespace modules::framework
