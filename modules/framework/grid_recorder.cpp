/*
 * Builds the grid rows and serves them as a table model. processSecond adds up counts each second
 * while WriteToGrid is on. When IntervalSec seconds have passed, it fills a row with the time, the
 * interval's total and the two chosen rates. Once enough rows are written, it autosaves and clears
 * on success. rows_ is shared by the model methods, the file writers and the recorder. Row 0 is
 * the headings, so view row n is rows_[n + 1].
 */
#include "modules/framework/grid_recorder.h"

#include "modules/framework/module.h"
#include "modules/framework/save_dialog.h"
#include "modules/framework/units.h"

namespace modules::framework {
namespace {

// These become the view's header through headerData.
const GridRow kHeadings = {QStringLiteral("Date/Time"), QStringLiteral("Counts"), QStringLiteral("Val 1"),
                           QStringLiteral("Val 2")};

// Grid value columns show the rate with one decimal.
constexpr int kGridDecimals = 1;

// A blank or other non-unit code leaves the cell empty.
QString valueText(int code, const Rates& rates) {
  return isUnit(code) ? formatRate(rates.in(code), kGridDecimals, code) : QString();
}

// A time format without its time zone fields ("t" outside quotes) and the blanks before them.
QString withoutZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    // The quote itself is kept, so literal text in quotes passes through with any 't' in it.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    // For example, "h:mm:ss AP t" becomes "h:mm:ss AP".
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
    : module_(module), settings_(settings), autosave_(QStringLiteral("Grid "), QStringLiteral("Grid Autosave failed!")) {
  // The empty row after the headings shows as one blank row until the first write fills it.
  rows_ = {kHeadings, GridRow{}};
}

QString GridRecorder::timeText(const QDateTime& at, const QLocale& locale) {
  QString text = locale.toString(at.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 locale.toString(at.time(), withoutZone(locale.timeFormat(QLocale::LongFormat)));
  // Some locales put a narrow no-break space before AM/PM; the file's code page has none.
  text.replace(QChar(0x202F), QLatin1Char(' '));
  return text;
}

void GridRecorder::chkShowGridClick(bool checked) {
  showGrid_ = checked;
  emit showGridChanged(checked);
}

void GridRecorder::clearRows() {
  beginResetModel();
  rows_ = {kHeadings, GridRow{}};
  endResetModel();
}

void GridRecorder::btnClearGridClick() {
  // Nothing is cleared unless the user confirms.
  if (!module_.dialogs().confirm(
          QStringLiteral("Warning!"),
          QStringLiteral("This will permanently delete ALL data currently displayed in the Grid. Continue?")))
    return;
  clearRows();
}

platform::Status GridRecorder::WriteGridFile(const std::filesystem::path& file) const {
  return saveReplacing(file, [this](QIODevice& out) { return writeGridFile(out, rows_); });
}

void GridRecorder::SaveGrid1Click(SaveDialog& dialog) {
  // Cancel returns without writing. A failed write is reported with the status detail.
  const auto file = dialog.choose(QStringLiteral("Grid"));
  if (!file) return;
  if (const platform::Status s = WriteGridFile(*file); !s)
    module_.report(QStringLiteral("The grid was not saved: %1").arg(QString::fromStdString(s.detail)));
}

void GridRecorder::processSecond(const Second& s) {
  int written = 0;
  // Turning the grid off discards any partial interval, so turning it on again starts a fresh one.
  if (!settings_.WriteToGrid) {
    gridSeconds_ = 0;
    gridTotal_ = 0;
  } else {
    ++gridSeconds_;
    gridTotal_ += s.count;
    // An interval of 0 or below writes a row every second.
    if (gridSeconds_ >= settings_.IntervalSec) {
      // A still-empty last row, the one left after a clear, is filled in place. Otherwise a new
      // row is appended at the view's end.
      if (!rows_.back()[0].isEmpty()) {
        const int row = static_cast<int>(rows_.size()) - 1;  // the view's row number
        beginInsertRows({}, row, row);
        rows_.emplace_back();
        endInsertRows();
      }
      // The index of the filled row, which also equals the number of data rows.
      written = static_cast<int>(rows_.size()) - 1;
      rows_.back() = {timeText(s.now), QString::number(gridTotal_), valueText(settings_.GridOpt1, s.rates),
                      valueText(settings_.GridOpt2, s.rates)};
      // The view row is one less than the rows_ index because of the heading row.
      emit dataChanged(index(written - 1, 0), index(written - 1, kColumns - 1));
      gridSeconds_ = 0;
      gridTotal_ = 0;
    }
  }
  // With 0 rows or below, every processed second saves, a row written or not.
  if (settings_.AutoSaveGrid && written >= settings_.AutoSaveGridDatapoints) {
    // The grid is cleared only when the autosave reports success, so unsaved rows stay on failure.
    if (autosave_.save(module_, [this](QIODevice& out) { return writeGridFile(out, rows_); })) clearRows();
  }
}

void GridRecorder::lostSignalTick(const QDateTime&, int) {
  // A lost signal drops the partial interval's seconds and counts.
  gridSeconds_ = 0;
  gridTotal_ = 0;
}

int GridRecorder::rowCount(const QModelIndex& parent) const {
  // The heading row is not counted, so a cleared grid reports one row.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size()) - 1;
}

int GridRecorder::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant GridRecorder::data(const QModelIndex& index, int role) const {
  // Only display text is served, and rows beyond the data give an empty value.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() + 1 >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(index.row()) + 1][static_cast<std::size_t>(index.column())];
}

QVariant GridRecorder::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  return rows_.front()[static_cast<std::size_t>(section)];
}

}  // namespace modules::framework
