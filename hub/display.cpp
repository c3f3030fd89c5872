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

void Display::setCell(int column, int row, std::string text) {
  if (column < 0 || row < 0 || row >= kGridRows) return;
  if (column >= static_cast<int>(grid.size())) grid.resize(column + 1);
  grid[column][row] = std::move(text);
  notify(Part::Grid, column);
}

void Display::resetGrid(int columns) {
  grid.assign(columns < 0 ? 0 : columns, {});
  notify(Part::Grid);
}

}  // namespace hub
