/*
 * Each mutator changes one part of the display and then reports that part through notify; log
 * lines go to the mirror first and are trimmed to the newest kLogLines.
 */
#include "hub/display.h"

namespace hub {

void Display::appendLog(std::string line) {
  if (logged) logged(line);
  log.push_back(std::move(line));
  while (log.size() > kLogLines) log.pop_front();
  notify(Part::Log);
}

void Display::setCaption(std::string text) {
  caption = std::move(text);
  notify(Part::Caption);
}

std::array<std::string, Display::kGridRows>& Display::column(int index) {
  // Growing the grid here does not notify: the caller reports the column once after writing its
  // cells.
  if (index >= static_cast<int>(grid.size())) grid.resize(index + 1);
  return grid[index];
}

void Display::resetGrid(int columns) {
  // A negative column count gives an empty grid.
  grid.assign(columns < 0 ? 0 : columns, {});
  notify(Part::Grid);
}

}  // namespace hub
