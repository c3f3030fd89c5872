/*
 * Keeps grid rows as compact records and serves them both as a table model for the grid view and
 * as text for the grid file. processSecond sums each second's counts and writes a record once the
 * interval is full; the autosave may then write the file and empty the rows. Cell text is made on
 * demand by cell, which the model's data and the file writer both use. The view's row r is the
 * grid's row r + 1, because row 0 holds the headings.
 */
#include "modules/framework/core/grid_recorder.h"

#include <cmath>

#include "modules/framework/core/module.h"
#include "modules/framework/core/save_dialog.h"
#include "modules/framework/core/units.h"

namespace modules::framework {
namespace {

const GridRow kHeadings = {QStringLiteral("Date/Time"), QStringLiteral("Counts"), QStringLiteral("Val 1"),
                           QStringLiteral("Val 2")};

// Grid value columns show the rate with one decimal.
constexpr int kGridDecimals = 1;

// A blank cell when the column has no unit, or when the second had no rate in that unit.
QString valueText(int unit, double value) {
  return isUnit(unit) && !std::isnan(value) ? formatRate(value, kGridDecimals, unit) : QString();
}

// A format with every year field ("y" runs outside quotes) written with four digits.
QString withFourDigitYear(const QString& format) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('y')) {
      out += c;
      ++i;
      continue;
    }
    while (i < format.size() && format[i] == QLatin1Char('y')) ++i;
    out += QLatin1String("yyyy");
  }
  return out;
}

// A time format without its time zone fields ("t" outside quotes) and the blanks before them.
QString withoutZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    // "h:mm:ss AP t" gives "h:mm:ss AP": the blanks before a zone field are dropped along with it.
    if (!quoted && c == QLatin1Char('t')) {
      while (out.endsWith(QLatin1Char(' '))) out.chop(1);
      continue;
    }
    out += c;
  }
  return out.trimmed();
}

}  // namespace

GridRecorder::GridRecorder(Module& module, const RecordingSettings& settings)
    : module_(module), settings_(settings), autosave_(QStringLiteral("Grid "), QStringLiteral("Grid Autosave failed!")) {}

QString GridRecorder::timeText(const QDateTime& at, const QLocale& locale) {
  QString text = locale.toString(at.date(), withFourDigitYear(locale.dateFormat(QLocale::ShortFormat))) +
                 QLatin1Char(' ') + locale.toString(at.time(), withoutZone(locale.timeFormat(QLocale::LongFormat)));
  // Some locales put a narrow no-break space before AM/PM; the file's code page has none.
  text.replace(QChar(0x202F), QLatin1Char(' '));
  return text;
}

// At least 2: with no records, the heading row and one empty row, so neither the view nor the file
// is ever without a data row.
int GridRecorder::gridRowCount() const { return 1 + std::max(1, static_cast<int>(records_.size())); }

QString GridRecorder::cell(int row, int column) const {
  if (row == 0) return kHeadings[static_cast<std::size_t>(column)];
  // Rows past the records give blank cells; this includes the empty row 1 before any record is
  // written.
  if (row < 1 || row > static_cast<int>(records_.size())) return {};
  const GridRecord& r = records_[static_cast<std::size_t>(row - 1)];
  switch (column) {
    case 0: return timeText(QDateTime::fromMSecsSinceEpoch(r.time));
    case 1: return QString::number(r.counts);
    case 2: return valueText(r.unit1, r.value1);
    default: return valueText(r.unit2, r.value2);
  }
}

GridRow GridRecorder::cells(int row) const { return {cell(row, 0), cell(row, 1), cell(row, 2), cell(row, 3)}; }

void GridRecorder::setGridShown(bool checked) {
  showGrid_ = checked;
  emit showGridChanged(checked);
}

void GridRecorder::clearRows() {
  beginResetModel();
  records_ = {};  // an empty deque gives its blocks back; clear() may keep some
  endResetModel();
}

void GridRecorder::clearGrid() {
  if (!module_.dialogs().confirm(
          QStringLiteral("Warning!"),
          QStringLiteral("This will permanently delete ALL data currently displayed in the Grid. Continue?")))
    return;
  clearRows();
}

bool GridRecorder::writeFile(QIODevice& out) const {
  // Writes every grid row, the headings included, and the empty row when there are no records.
  return writeGridFile(out, gridRowCount(), [this](int row) { return cells(row); });
}

platform::Status GridRecorder::writeFile(const std::filesystem::path& file) const {
  return saveReplacing(file, [this](QIODevice& out) { return writeFile(out); });
}

void GridRecorder::saveGridAs(SaveDialog& dialog) {
  const auto file = dialog.choose(QStringLiteral("Grid"));
  if (!file) return;
  if (const platform::Status s = writeFile(*file); !s)
    module_.report(QStringLiteral("The grid was not saved: %1").arg(QString::fromStdString(s.detail)));
}

void GridRecorder::processSecond(const Second& s) {
  int written = 0;
  // With writing off, the interval restarts, so turning writing on begins a full interval.
  if (!settings_.WriteToGrid) {
    gridSeconds_ = 0;
    gridTotal_ = 0;
  } else {
    ++gridSeconds_;
    gridTotal_ += s.count;
    // An interval of 0 or below writes a row every second.
    if (gridSeconds_ >= settings_.IntervalSec) {
      // A code that is not a unit is stored as -1, which its cell shows as a blank.
      auto unitOf = [](int code) { return static_cast<std::int8_t>(isUnit(code) ? code : -1); };
      const GridRecord record{s.now.toMSecsSinceEpoch(), gridTotal_, s.rates.in(settings_.GridOpt1),
                              s.rates.in(settings_.GridOpt2), unitOf(settings_.GridOpt1), unitOf(settings_.GridOpt2)};
      // The first row fills the empty row the grid starts with; later ones are added.
      const int row = static_cast<int>(records_.size());  // the view's row number
      // View row 0 already exists as the empty row, so it is only changed; later rows are inserted
      // at the end, matching what rowCount reports.
      if (row > 0) beginInsertRows({}, row, row);
      records_.push_back(record);
      if (row > 0)
        endInsertRows();
      else
        emit dataChanged(index(0, 0), index(0, kColumns - 1));
      // The record count after this push, which is what the autosave threshold below is compared
      // with.
      written = row + 1;
      gridSeconds_ = 0;
      gridTotal_ = 0;
    }
  }
  // With 0 rows or below, every processed second saves, a row written or not.
  if (settings_.AutoSaveGrid && written >= settings_.AutoSaveGridDatapoints) {
    // The rows are emptied only after a successful save; a failed save leaves them as they are.
    if (autosave_.save(module_, [this](QIODevice& out) { return writeFile(out); })) clearRows();
  }
}

void GridRecorder::lostSignalTick(const QDateTime&, int) {
  // A lost signal drops the interval's seconds and counts, so the next row only covers seconds
  // after the signal.
  gridSeconds_ = 0;
  gridTotal_ = 0;
}

// One fewer than gridRowCount, because the heading row is the header; this is 1 even when there
// are no records.
int GridRecorder::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : gridRowCount() - 1; }

int GridRecorder::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant GridRecorder::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.column() < 0 || index.column() >= kColumns) return {};
  return cell(index.row() + 1, index.column());
}

QVariant GridRecorder::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  return kHeadings[static_cast<std::size_t>(section)];
}

}  // namespace modules::framework
