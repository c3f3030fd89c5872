#pragma once
// What the hub's diagnostics window shows, kept apart from the widgets so that the hub's
// behaviour can be driven and checked without a display. Texts are Windows-1252 bytes.

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace hub {

struct Display {
  enum class Part { Caption, Devices, Log, Grid, SerialControls, Progress, ServiceEntries };

  static constexpr int kGridRows = 11;
  // The event log is kept to its newest lines: a hub runs for weeks, and a busy instrument
  // adds a line every second.
  static constexpr std::size_t kLogLines = 5000;

  std::string caption = "Vantor USB";
  std::vector<std::string> devices;  // memoDevices
  std::deque<std::string> log;       // Memo1
  std::vector<std::array<std::string, kGridRows>> grid;  // grdResults, one entry per column
  std::vector<std::string> devNumItems{"0"};             // cmbDevNum
  std::string devNumText = "0";
  bool serialControlsEnabled = false;  // btnWriteSN, edtSN, cmbDevNum
  // The service panel's entries as the user left them (devNumText is cmbDevNum's).
  std::string serialEntry;         // edtSN
  std::string pageIndex = "0";     // edtIdx
  std::string frequency = "1000";  // edtFreq
  // The memory download's progress window ("Retreiving Data").
  struct Progress {
    bool shown = false;
    int maximum = 0;
    int position = 0;
  } progress;

  // Told after each change, with the part that changed; for the grid, the column (-1: all).
  std::function<void(Part, int column)> changed;
  // Told of every log line as it is appended (the --verbose mirror).
  std::function<void(const std::string&)> logged;

  void appendLog(std::string line);
  void setCaption(std::string text);
  // The cells of a column, which is added when missing; notify(Part::Grid, column) after
  // writing them, once for all.
  std::array<std::string, kGridRows>& column(int index);
  // Empties every cell and sets the number of columns.
  void resetGrid(int columns);
  void notify(Part p, int column = -1) {
    if (changed) changed(p, column);
  }
};

}  // namespace hub
