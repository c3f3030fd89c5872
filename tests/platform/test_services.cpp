// Single-instance lock, paths, detached start, Windows-1252 text, dialogs, signals.

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/termination.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform;
using testing_support::ChildProcess;
using testing_support::Signal;
using testing_support::TempDir;

namespace {


}  // namespace

TEST(InstanceLock, RefusesSecondHolderAndFreesOnDeath) {
  TempDir tmp;
  const auto file = tmp.path() / "My_Unique_Application_Mutex_Name.lock";
  Signal held, release;
  // The child takes the lock, signals the parent, then waits until the parent kills it.
  ChildProcess holder([&] {
    InstanceLock lock;
    if (!lock.acquire(file).ok()) return 2;
    held.raise();
    release.wait();  // never raised: the parent kills us while we hold it
    return 0;
  });
  ASSERT_TRUE(held.wait());
  InstanceLock second;
  Status s = second.acquire(file);
  // While the child holds the lock, a second acquire on the same file gives Busy and leaves the
  // second lock not held.
  EXPECT_EQ(s.fault, Fault::Busy);
  EXPECT_FALSE(second.held());

  holder.kill();
  holder.wait();
  // Once the holder has died, the same InstanceLock object acquires the lock.
  EXPECT_TRUE(second.acquire(file).ok());
  EXPECT_TRUE(second.held());
}

TEST(CommandLine, SplitsAsWindowsDoes) {
  using V = std::vector<std::string>;
  struct Case { const char* line; V args; };
  // Blanks separate arguments, double quotes group text and join with the text next to them, an
  // empty pair gives an empty argument, and a blank line gives none.
  const Case cases[] = {
      {"Zephor #512", {"Zephor", "#512"}},
      {"\"Nimbrel 200 #77\"", {"Nimbrel 200 #77"}},
      {"  Halden 4 #77  ", {"Halden", "4", "#77"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"x \"\" y", {"x", "", "y"}},
      {"", {}},
      {"\t", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST(StartDetached, PassesArgumentsBytesAndFolder) {
  TempDir tmp;
  const auto script = tmp.path() / "Zephor";
  const auto out = tmp.path() / "out.txt";
  {
    std::ofstream s(script);
    // The script writes its working folder on one line and each argument in brackets on a second.
    s << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } > '" << out.string() << "'\n";
  }
  ::chmod(script.c_str(), 0755);
  const auto work = tmp.path() / "work";
  fs::create_directory(work);

  // A serial number in Windows-1252 (0xB5) must arrive as the same byte.
  ASSERT_TRUE(startDetached(script, "\"Nimbrel 200 #7\xB5\" x", work).ok());
  // Waits up to 200 × 10 ms until the output file has two newlines, since the detached start does
  // not wait for the script.
  for (int i = 0; i < 200 && testing_support::fileBytes(out).find('\n', testing_support::fileBytes(out).find('\n') + 1) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The quoted part stays one argument with its blanks and the raw 0xB5 byte, and the script runs
  // in `work`.
  EXPECT_EQ(testing_support::fileBytes(out), work.string() + "\n[Nimbrel 200 #7\xB5][x]\n");

  // A program that does not exist gives NotFound; this call passes no folder.
  Status missing = startDetached(tmp.path() / "Nothing", "a");
  EXPECT_EQ(missing.fault, Fault::NotFound);
}

TEST(Encoding, Windows1252RoundTrip) {
  struct Case { std::string bytes; QString text; };
  // Each case must convert both ways: 0x80 and 0x99 map to characters above U+00FF, an unassigned
  // byte maps to the C1 control of the same value, and an embedded NUL survives.
  const Case cases[] = {
      {"\xB5R/h", QString(QChar(0x00B5)) + "R/h"},
      {"\x80", QString(QChar(0x20AC))},
      {"\x99\x9F", QString(QChar(0x2122)) + QChar(0x0178)},
      {"\xE9t\xE9", QString::fromUtf8("été")},
      {"\x81", QString(QChar(0x0081))},  // unassigned: the C1 control, both ways
      {std::string("a\0b", 3), QString("a") + QChar(0) + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromCp1252(c.bytes), c.text);
    EXPECT_EQ(toCp1252(c.text), c.bytes);
  }
  // Characters with no Windows-1252 byte become '?', one per character.
  EXPECT_EQ(toCp1252(QString::fromUtf8("Ω→")), "??");

  // Every byte survives the trip, and 0xA0 to 0xFF (the no-break space first) are the Latin-1
  // characters of the same value.
  std::string all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  const QString text = fromCp1252(all);
  EXPECT_EQ(toCp1252(text), all);
  for (char16_t u = 0xA0; u <= 0xFF; ++u) EXPECT_EQ(text[u].unicode(), u);
}

TEST(Dialogs, HeadlessAnswersFromEnvironment) {
  ::setenv("VANTOR_DIALOGS", "no", 1);
  // VANTOR_DIALOGS set to "no" or "yes" gives a headless dialogs object answering that way; when
  // it is unset, no object is returned.
  auto d = headlessDialogsFromEnvironment();
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->ask("Vantor USB", "Write new serial number\r\n88"));
  ::setenv("VANTOR_DIALOGS", "yes", 1);
  EXPECT_TRUE(headlessDialogsFromEnvironment()->ask("t", "x"));
  ::unsetenv("VANTOR_DIALOGS");
  EXPECT_FALSE(headlessDialogsFromEnvironment());
  // dialogLine prefixes "dialog: " and the title, and replaces each CR LF in the text with a
  // single blank.
  EXPECT_EQ(dialogLine("Vantor USB", "Write new serial number\r\n88\r\nto Device #1"),
            "dialog: Vantor USB: Write new serial number 88 to Device #1");
}

TEST(Paths, DataFolderFollowsUserDirsAndIsCreated) {
  TempDir tmp;
  const auto config = tmp.path() / "config";
  fs::create_directories(config);
  // The documents entry uses $HOME, which must be expanded to the HOME set below.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  ::setenv("HOME", tmp.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  fs::path data, conf;
  ASSERT_TRUE(dataFolder(data).ok());
  // The data folder is the documents folder plus "Vantor USB Data", and the config folder is
  // "vantor-usb" under XDG_CONFIG_HOME; both are created.
  EXPECT_EQ(data, tmp.path() / "Papers" / "Vantor USB Data");
  EXPECT_TRUE(fs::is_directory(data));
  ASSERT_TRUE(configFolder(conf).ok());
  EXPECT_EQ(conf, config / "vantor-usb");
  EXPECT_TRUE(fs::is_directory(conf));

  // A file where the folder should be: a clear failure naming it.
  fs::remove_all(data);
  // A plain file now stands where the data folder belongs, so dataFolder fails with a description
  // naming the folder.
  std::ofstream(data.string()) << "x";
  fs::path again;
  Status s = dataFolder(again);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(describe(s).find("Vantor USB Data"), std::string::npos);
}

TEST(Termination, SignalRunsCallbackOnEventLoop) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  int calls = 0;
  onTerminationSignal([&] {
    ++calls;
    app.quit();
  });
  // The signal is raised only after exec() starts, so the callback must be delivered on the
  // running loop; the 5 s timer bounds the wait.
  QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  QTimer::singleShot(5000, &app, &QCoreApplication::quit);
  app.exec();
  // One SIGTERM runs the callback exactly once.
  EXPECT_EQ(calls, 1);
}
