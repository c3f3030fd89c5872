#pragma once
// The data grid grdData without widgets: a row at the chosen interval with the time, the
// counts of the interval and two rates of the user's choice; Clear Grid, Show Grid, the grid
// file and its autosave. It is the model the grid view shows: the heading row as the
// view's header, the rows after it as its rows, made into text only when shown or saved.

#include <QAbstractTableModel>
#include <QLocale>
#include <cstdint>
#include <deque>
#include <filesystem>

#include "modules/framework/core/autosave.h"
#include "modules/framework/core/module_part.h"
#include "modules/framework/core/record_files.h"
#include "modules/framework/core/recording_settings.h"
#include "platform/status.h"

namespace modules::framework {

class Module;
class SaveDialog;

// One data row as it is kept: what its cells are written from, 40 bytes, so that a week of
// one-second rows stays near 24 MB. The texts are made when the row is shown or saved.
struct GridRecord {
  std::int64_t time = 0;  // ms since the epoch
  std::int64_t counts = 0;
  double value1 = 0, value2 = 0;       // NaN: no rate in that unit
  std::int8_t unit1 = -1, unit2 = -1;  // the value columns' units when written; -1 blank
};
static_assert(sizeof(GridRecord) == 40);

class GridRecorder : public QAbstractTableModel, public ModulePart {
  Q_OBJECT

 public:
  static constexpr int kColumns = 4;

  GridRecorder(Module& module, const RecordingSettings& settings);

  // The rows as the string grid counts them: row 0 the headings, at least one row after it
  // (empty until the first row is written).
  int gridRowCount() const;
  GridRow cells(int row) const;
  int GridSeconds() const { return gridSeconds_; }
  std::int64_t gridTotal() const { return gridTotal_; }
  // Bytes held for the rows.
  std::size_t memoryBytes() const { return records_.size() * sizeof(GridRecord); }

  bool showGrid() const { return showGrid_; }
  void setGridShown(bool checked);
  void clearGrid();
  // "OK" in the preferences: the next row comes one full interval later, with the counts
  // gathered so far.
  void restartInterval() { gridSeconds_ = 0; }

  // Creates or replaces the file.
  platform::Status writeFile(const std::filesystem::path& file) const;
  void saveGridAs(SaveDialog& dialog);
  void setDataFolder(const std::filesystem::path& folder) { autosave_.setFolder(folder); }

  // The grid step and the grid autosave.
  void processSecond(const Second& second) override;
  void lostSignalTick(const QDateTime& now, int averagingTime) override;

  // The first cell of a row: the short date, one blank and the long time, as the locale
  // writes them, but always with a four-digit year (a data file outlives a century's first
  // two digits); the time without a zone, as desktop long time formats have it.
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
  // The text of one cell; `column` 0..3.
  QString cell(int row, int column) const;
  bool writeFile(QIODevice& out) const;

  Module& module_;
  const RecordingSettings& settings_;
  // Grows in small blocks: no doubling that would briefly hold a long run twice.
  std::deque<GridRecord> records_;
  Autosave autosave_;
  int gridSeconds_ = 0;
  // 64 bits: a long interval of high counts would overflow 32.
  std::int64_t gridTotal_ = 0;
  bool showGrid_ = true;
};

}  // namespace modules::framework
