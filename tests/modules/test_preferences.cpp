// The preference file's text, how values are read and written, and the help look-up.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "modules/framework/core/help.h"
#include "modules/framework/core/ini_file.h"
#include "modules/framework/core/preferences.h"
#include "modules/framework/core/recording_settings.h"
#include "tests/modules/module_fakes.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace modules::framework;

// Section and key names are matched ignoring case and the spaces around them, read values are
// trimmed and lose their surrounding quotes, and both LF and CR LF ends are accepted. Edits keep
// every other line as it was and rewrite every line end as CR LF.
TEST(IniFile, ReadsAnyCaseAndLineEndKeepsOtherLinesAndAppendsNewKeysToTheirSection) {
  // The text mixes LF and CR LF lines, pads the section name, key and value with spaces, quotes
  // one value, and ends without a newline.
  const IniFile file(
      "; written by hand\n[Other]\nUnits=7\r\n[ preferences ]\r\n  units = 3 \r\nScaleMax=\"250\"\r\n\r\n[Last]\nX=1");
  EXPECT_EQ(file.value("Preferences", "Units"), "3");
  EXPECT_EQ(file.value("PREFERENCES", "scalemax"), "250");
  EXPECT_EQ(file.value("Other", "Units"), "7");
  // An absent key and an absent section both give nullopt, not an empty string, so callers can
  // tell them from a key written with no value.
  EXPECT_EQ(file.value("Preferences", "Alarm"), std::nullopt);
  EXPECT_EQ(file.value("Missing", "Units"), std::nullopt);

  // Edits go to a copy so that the original text stays as it was read.
  IniFile edited = file;
  // The replaced line is written as "Units=1": the padding and the lowercase key spelling are
  // dropped, while the padded section header is kept as is.
  edited.setValue("Preferences", "Units", "1");
  // A new key in an existing section goes after that section's last key, before the blank line
  // that separates it from the next section.
  edited.setValue("Preferences", "Alarm", "0");
  // A new section is appended after the last one. The value's newline becomes a space so that it
  // stays on one line, and its two-byte UTF-8 character comes out as a single byte.
  edited.setValue("New", "Key", QString::fromUtf8("2\xC2\xB5\nx"));
  EXPECT_EQ(edited.bytes(),
            "; written by hand\r\n[Other]\r\nUnits=7\r\n[ preferences ]\r\nUnits=1\r\nScaleMax=\"250\"\r\nAlarm=0\r\n\r\n"
            "[Last]\r\nX=1\r\n[New]\r\nKey=2\xB5 x\r\n");

  testing_support::TempDir dir;
  const fs::path path = dir.path() / "Halden4.ini";
  IniFile missing;
  // A missing preference file is not an error, so a first start proceeds with an empty file.
  ASSERT_TRUE(IniFile::read(path, missing).ok());  // none yet: empty
  EXPECT_EQ(missing.bytes(), "");
  ASSERT_TRUE(edited.write(path).ok());
  IniFile back;
  ASSERT_TRUE(IniFile::read(path, back).ok());
  // Bytes written and read back are identical, so a round trip changes nothing.
  EXPECT_EQ(back.bytes(), edited.bytes());
  // A file that cannot be made: its folder is a file.
  const platform::Status s = edited.write(path / "Halden4.ini");
  EXPECT_FALSE(s.ok());
  // The status detail names the full path it tried, so the message shows which file could not be
  // made.
  EXPECT_NE(s.detail.find("Halden4.ini/Halden4.ini"), std::string::npos);
}

// What stands in the file's place must neither hang the module at start (a FIFO nobody
// writes) nor fill its memory (a link to /dev/zero); it reads as a failure, at once.
TEST(IniFile, ReadsOnlyARegularFileOfSaneSize) {
  testing_support::TempDir dir;
  const fs::path fifo = dir.path() / "fifo.ini", zero = dir.path() / "zero.ini", big = dir.path() / "big.ini";
  // Opening a FIFO with no writer for reading would block, so the read has to reject it before
  // opening it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  // 1 << 20 + 1 = 1048577 bytes, one byte more than 1 MiB, which gives TooLarge rather than
  // BadData.
  std::ofstream(big) << std::string((1 << 20) + 1, ';');
  const std::vector<std::pair<fs::path, platform::Fault>> cases = {
      {fifo, platform::Fault::BadData},
      {zero, platform::Fault::BadData},
      {dir.path(), platform::Fault::BadData},
      {big, platform::Fault::TooLarge},
  };
  for (const auto& [path, fault] : cases) {
    // Each file starts with content, so the checks below show that a failed read empties it rather
    // than leaving the old text.
    IniFile file("[Old]\nKey=1");
    EXPECT_EQ(IniFile::read(path, file).fault, fault) << path;
    EXPECT_EQ(file.bytes(), "") << path;
  }
}

// readPreference parses the text by the type held in the fallback. For a bool, "0" is false and
// any other integer, negative ones too, is true. For an int, text is trimmed and "$" or "0x" mean
// hex, so "$1F" gives 31. Text that is not a whole int, overflows or has a decimal point gives the
// fallback. A string is taken as it stands, even when empty.
TEST(Preferences, ValuesAreReadByTheirDefaultsTypeAndWrittenAsTheFileHasThem) {
  struct Case {
    // nullopt stands for a key absent from the file and gives the fallback.
    std::optional<QString> text;
    PreferenceValue fallback;
    PreferenceValue read;
  };
  const Case cases[] = {
      {std::nullopt, true, true}, {"0", true, false},  {"1", false, true},  {"-3", false, true},
      {"yes", false, false},      {"", true, true},    {"42", 60, 42},      {"-1", 9, -1},
      {" 7 ", 9, 7},              {"$1F", 9, 31},      {"0x10", 9, 16},     {"6O", 60, 60},
      {"99999999999", 60, 60},    {"2.5", 60, 60},     {"", QString("2"), QString("")},
      {"1,5", QString("100"), QString("1,5")},
  };
  // An absent text is printed as "-" in the failure message.
  for (const auto& c : cases) EXPECT_EQ(readPreference(c.text, c.fallback), c.read) << c.text.value_or("-").toStdString();
  // Booleans are written as 1 and 0, integers in decimal, and strings unchanged.
  EXPECT_EQ(writtenPreference(true), "1");
  EXPECT_EQ(writtenPreference(false), "0");
  EXPECT_EQ(writtenPreference(-1), "-1");
  EXPECT_EQ(writtenPreference(QString("300")), "300");
}

// Loads run in their list order and saves are written in theirs. insertLoadAfter and
// insertSaveAfter splice an entry in just after the named key, and remove drops the named key from
// the loads.
TEST(Preferences, AFamilysKeysGoWhereItSaysAndLeftOutKeysAreNeitherReadNorWritten) {
  std::vector<std::string> order;
  // Each load records its key when its setter is called, which makes the call order visible.
  auto load = [&order](const char* key) {
    return PreferenceLoad{key, false, [&order, key](const PreferenceValue&) { order.push_back(key); }};
  };
  // Every save returns true, which is written as "1".
  auto save = [](const char* key) { return PreferenceSave{key, [] { return PreferenceValue(true); }}; };
  Preferences p;
  p.loads = {load("AutoRange"), load("Range"), load("Units"), load("Alarm")};
  p.saves = {save("AveragingTime"), save("Units"), save("AutoRange")};
  p.insertLoadAfter("AutoRange", load("DTC"));
  p.insertSaveAfter("Units", save("DTC"));
  p.remove("Range");
  // Each load's setter runs even though the file is empty, with its fallback as the value.
  p.load(IniFile());
  EXPECT_EQ(order, (std::vector<std::string>{"AutoRange", "DTC", "Units", "Alarm"}));
  IniFile file;
  p.save(file);
  // Saving into an empty file creates the [Preferences] section with CR LF line ends.
  EXPECT_EQ(file.bytes(), "[Preferences]\r\nAveragingTime=1\r\nUnits=1\r\nDTC=1\r\nAutoRange=1\r\n");
}

// entryFromSettings fills the dialog entry from the settings, and takeEntry copies it back field
// by field. It stops at the first edit that is not an integer and returns that text, so the fields
// before it are taken and those after it are not.
TEST(PreferencesEntry, TakenInOrderUntilAnEditIsNoInteger) {
  RecordingSettings s;
  PreferencesEntry e = entryFromSettings(s);
  EXPECT_EQ(e.value1, 0);
  EXPECT_EQ(e.value2, 1);
  s.GridOpt1 = 42;  // any other code shows as "(blank)"
  EXPECT_EQ(entryFromSettings(s).value1, kBlankButton);

  // The blank button is stored as kGridBlank.
  e.value1 = kBlankButton;
  e.value2 = -1;  // none checked: unchanged
  e.intervalSec = "5";
  e.autoSaveGridDatapoints = "ten";
  e.autoSaveChartMin = "7";
  e.writeToGrid = false;
  // The text of the failing edit is returned so that the caller can name it in notAnIntegerText.
  EXPECT_EQ(takeEntry(e, s), QString("ten"));
  EXPECT_EQ(s.GridOpt1, kGridBlank);
  EXPECT_EQ(s.GridOpt2, 1);
  // IntervalSec comes before the failing field, so it has already been taken.
  EXPECT_EQ(s.IntervalSec, 5);
  EXPECT_EQ(s.AutoSaveChartMin, 60);  // after the failing edit: not taken
  // WriteToGrid comes after the failing field and keeps its earlier value.
  EXPECT_TRUE(s.WriteToGrid);
  EXPECT_EQ(notAnIntegerText("ten"), "'ten' is not a valid integer value");

  e.autoSaveGridDatapoints = "-2";  // no range checks
  // When every edit is an integer, nullopt is returned and all the fields are taken.
  EXPECT_EQ(takeEntry(e, s), std::nullopt);
  EXPECT_EQ(s.AutoSaveGridDatapoints, -2);
  EXPECT_EQ(s.AutoSaveChartMin, 7);
  EXPECT_FALSE(s.WriteToGrid);
}

namespace {

// Records each path that Help asks to open and returns works, so a test can see what was chosen
// and can play a desktop with no program to open it.
class FakeOpener final : public DocumentOpener {
 public:
  bool open(const fs::path& file) override {
    opened.push_back(file);
    return works;
  }
  std::vector<fs::path> opened;
  bool works = true;
};

}  // namespace

// Help searches the folders in the given order, and within each folder the names in the given
// order, then opens the first file that exists. For example, a PDF in the program folder wins over
// an HTML file in the installed one, while within one folder the HTML file wins.
TEST(Help, FoundInEachOfItsPlacesOrReportedMissing) {
  testing_support::TempDir program, installed;
  // The names are relative to each folder, and the first one contains a space.
  const std::vector<std::string> files = {"Help/Vantor USB.html", "Help/Vantor_USB.pdf", "Vantor_USB.pdf"};
  struct Case {
    std::vector<fs::path> present;
    std::optional<fs::path> opened;
  };
  const fs::path p = program.path(), i = installed.path();
  const Case cases[] = {
      {{}, std::nullopt},
      {{i / "Help/Vantor USB.html"}, i / "Help/Vantor USB.html"},
      {{i / "Vantor_USB.pdf", i / "Help/Vantor_USB.pdf"}, i / "Help/Vantor_USB.pdf"},
      {{p / "Vantor_USB.pdf", i / "Help/Vantor USB.html"}, p / "Vantor_USB.pdf"},
      {{p / "Help/Vantor_USB.pdf", p / "Vantor_USB.pdf"}, p / "Help/Vantor_USB.pdf"},
      {{p / "Help/Vantor USB.html", p / "Vantor_USB.pdf"}, p / "Help/Vantor USB.html"},
  };
  for (const auto& c : cases) {
    // Both temporary folders are reused across cases, so every candidate is removed before the
    // case lays out its own files.
    fs::remove_all(p / "Help");
    fs::remove_all(i / "Help");
    fs::remove(p / "Vantor_USB.pdf");
    fs::remove(i / "Vantor_USB.pdf");
    for (const auto& f : c.present) {
      fs::create_directories(f.parent_path());
      std::ofstream(f) << "help";
    }
    // A fresh module per case keeps the dialog texts of one case from another.
    module_testing::Halden4Module m;
    FakeOpener opener;
    Help help(m.module, {p, i}, files);
    help.setOpener(&opener);
    help.showHelp();
    if (c.opened) {
      // Exactly one open is attempted, for the file that was found first.
      EXPECT_EQ(opener.opened, std::vector<fs::path>{*c.opened});
      EXPECT_TRUE(m.dialogs.texts.isEmpty());
    } else {
      EXPECT_TRUE(opener.opened.empty());
      EXPECT_EQ(m.dialogs.texts, QStringList{"Unable to locate Help file!"});
    }
  }
  // Pallas keeps only the first path.
  module_testing::Halden4Module m;
  FakeOpener opener;
  // The .hlp file exists in neither folder, so the missing-file message is shown.
  Help pallas(m.module, {p, i}, {"Help/Vantor USB.hlp"});
  pallas.setOpener(&opener);
  pallas.showHelp();
  EXPECT_EQ(m.dialogs.texts, QStringList{"Unable to locate Help file!"});
  // A desktop with nothing to open it with says so.
  opener.works = false;
  // The program folder still holds the last case's files, so a file is found but opening it fails.
  Help help(m.module, {p, i}, files);
  help.setOpener(&opener);
  help.showHelp();
  // Its message is added after the earlier one from the same module.
  EXPECT_EQ(m.dialogs.texts.size(), 2);
  EXPECT_TRUE(m.dialogs.texts.back().startsWith("Unable to open "));
}
