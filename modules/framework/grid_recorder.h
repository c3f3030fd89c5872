#pragma once
// The data grid grdData without widgets: a row at the chosen interval with the time, the
// counts of the interval and two rates of the user's choice; Clear Grid, Show Grid, the grid
// file and its autosave. It is the model the grid view shows: the heading row as the
// view's header, the rows after it as its rows.

#include <QAbstractTableModel>
#include <QLocale>
#include <filesystem>
#include <vector>

#include "modules/framework/autosave.h"
#include "modules/framework/module_part.h"
#include "modules/framework/record_files.h"
#include "modules/framework/recording_settings.h"
#include "platform/status.h"

namespace modules::framework {

class Module;
class SaveDialog;

class GridRecorder : public QAbstractTableModel, public ModulePart {
  Q_OBJECT

 public:
  static constexpr int kColumns = 4;

  GridRecorder(Module& module, const RecordingSettings& settings);

  // The rows as the string grid holds them: row 0 the headings, at least one row after it.
  const std::vector<GridRow>& rows() const { return rows_; }
  int GridSeconds() const { return gridSeconds_; }
  std::int64_t GridTotal() const { return gridTotal_; }

  bool showGrid() const { return showGrid_; }
  void chkShowGridClick(bool checked);
  void btnClearGridClick();
  // "OK" in the preferences: the next row comes one full interval later, with the counts
  // gathered so far.
  void restartInterval() { gridSeconds_ = 0; }

  // Creates or replaces the file.
  platform::Status WriteGridFile(const std::filesystem::path& file) const;
  void SaveGrid1Click(SaveDialog& dialog);
  void setDataFolder(const std::filesystem::path& folder) { autosave_.setFolder(folder); }

  // The grid step and the grid autosave.
  void processSecond(const Second& second) override;
  void lostSignalTick(const QDateTime& now, int averagingTime) override;

  // The first cell of a row: the short date, one blank and the long time, as the locale
  // writes them; the time without a zone, as desktop long time formats have it.
  static QString timeText(const QDateTime& at, const QLocale& locale = QLocale());

  // QAbstractTableModel.
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void showGridChanged(bool shown);

 private:
  // Row count 2, row 1 empty.
  void clearRows();

  Module& module_;
  const RecordingSettings& settings_;
  std::vector<GridRow> rows_;
  Autosave autosave_;
  int gridSeconds_ = 0;
  // 64 bits: a long interval of high counts would overflow 32.
  std::int64_t gridTotal_ = 0;
  bool showGrid_ = true;
};

}  // namespace modules::framework
