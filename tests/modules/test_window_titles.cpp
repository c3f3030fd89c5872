// Window captions as the X server holds them, on a private Xvfb: each is exactly the
// program's own text (Qt on X11 appends an application display name to every caption when
// one is set), for the hub, the Halden4 program and the module's dialogs; the application
// title goes into the icon text instead.

#include <QApplication>
#include <QMessageBox>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <set>
#include <thread>

#include "modules/countrate/ui/cal_panel.h"
#include "modules/framework/ui/about_box.h"
#include "modules/framework/ui/module_assembly.h"
#include "modules/framework/ui/preferences_dialog.h"
#include "platform/widgets/message_box_dialogs.h"
#include "tests/modules/module_fakes.h"
#include "tests/support/private_desktop.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace module_testing;
using testing_support::Program;

namespace {

std::string displayName;  // ":N" of the private server

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// A text property of a window as the server holds it, empty when it has none.
std::string property(xcb_window_t window, const char* name) {
  xcb_connection_t* c = connection();
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (!atom) return {};
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
  std::free(atom);
  if (!reply) return {};
  const std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::free(reply);
  return text;
}

std::string caption(const QWidget& w) { return property(static_cast<xcb_window_t>(w.winId()), "_NET_WM_NAME"); }

// The captions of every top-level window shown on the server, whichever program owns it.
std::multiset<std::string> shownCaptions() {
  xcb_connection_t* c = connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::multiset<std::string> captions;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) return captions;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) captions.insert(property(children[i], "_NET_WM_NAME"));
    std::free(a);
  }
  std::free(tree);
  return captions;
}

std::string iconTextOf(const std::string& windowCaption) {
  xcb_connection_t* c = connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::string found;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (!tree) return found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
    if (property(children[i], "_NET_WM_NAME") == windowCaption) found = property(children[i], "_NET_WM_ICON_NAME");
  std::free(tree);
  return found;
}

void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

TEST(WindowTitles, Halden4WindowAndDialogsCarryExactlyTheirCaptions) {
  modules::framework::Profile profile = modules::countrate::halden4Profile("1.1.2.0");
  FakeHub hub;
  FakeClock clock;
  platform::MessageBoxDialogs dialogs;
  modules::framework::ModuleAssembly assembly(profile, modules::countrate::addCalPanel, hub, clock, dialogs);
  modules::framework::ModuleWindow& window = assembly.window();
  window.setCaption("Halden 4 #77 ");
  window.show();
  // An uncalibrated instrument: the application title is set, and its notice is shown
  // without waiting, titled with it.
  assembly.module().takeMessage(1, halden4Block("77", "0000"));
  assembly.familyPart().showPanel();
  assembly.preferencesDialog().show();
  assembly.aboutBox().show();
  settle();

  EXPECT_EQ(caption(window), "Halden 4 #77 ");
  EXPECT_EQ(property(static_cast<xcb_window_t>(window.winId()), "WM_NAME"), "Halden 4 #77 ");
  EXPECT_EQ(property(static_cast<xcb_window_t>(window.winId()), "_NET_WM_ICON_NAME"), "Hal4 #77");
  auto* panel = window.findChild<modules::countrate::CalPanel*>();
  ASSERT_TRUE(panel && panel->isVisible());
  EXPECT_EQ(caption(*panel), "Calibration Panel");
  EXPECT_EQ(caption(assembly.preferencesDialog()), "Vantor USB Preferences");
  EXPECT_EQ(caption(assembly.aboutBox()), profile.aboutCaption);
  QMessageBox* notice = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) notice = box;
  ASSERT_TRUE(notice);
  EXPECT_EQ(caption(*notice), "Hal4 #77");

  // A View change makes a new native window, which must take the same caption.
  window.setViewLayout(modules::framework::ModuleWindow::ViewLayout::Meter);
  window.setViewLayout(modules::framework::ModuleWindow::ViewLayout::All);
  settle();
  EXPECT_EQ(caption(window), "Halden 4 #77 ");
  EXPECT_EQ(property(static_cast<xcb_window_t>(window.winId()), "_NET_WM_ICON_NAME"), "Hal4 #77");
  notice->close();
}

// The real hub, shown, with the Halden4 program it starts for a simulated instrument.
TEST(WindowTitles, HubAndTheModuleItStartsAsTheServerShowsThem) {
  testing_support::TempDir tmp;
  const fs::path run = tmp.path() / "run", home = tmp.path() / "home", bus = tmp.path() / "bus";
  fs::create_directories(bus);
  std::map<std::string, std::string> env = testing_support::privateDesktop(run, home);
  env["DISPLAY"] = displayName;
  env["QT_QPA_PLATFORM"] = "xcb";
  Program simulator(fs::path(VANTOR_BIN_DIR) / "vantor-sim", {"--bus", bus.string()}, env, tmp.path());
  simulator.write("plug 1 77 cps=25");
  ASSERT_TRUE(simulator.waitFor("ok plugged 77", 5000)) << simulator.err();
  Program hub(fs::path(VANTOR_BIN_DIR) / "VantorUSB", {"--sim-bus", bus.string(), "--show"}, env, tmp.path());

  const std::string hubCaption = "Vantor USB -- 1 Devices Connected", moduleCaption = "Halden 4 #77 ";
  std::multiset<std::string> captions;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20); std::chrono::steady_clock::now() < end;) {
    captions = shownCaptions();
    if (captions.count(hubCaption) && captions.count(moduleCaption) && iconTextOf(moduleCaption) == "Hal4 #77") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(captions, (std::multiset<std::string>{hubCaption, moduleCaption})) << hub.err();
  EXPECT_EQ(iconTextOf(hubCaption), "Vantor USB");
  EXPECT_EQ(iconTextOf(moduleCaption), "Hal4 #77");

  hub.terminate();
  EXPECT_EQ(hub.wait(10000), 0) << hub.err();
  simulator.write("quit");
  EXPECT_TRUE(simulator.waitFor("ok bye", 5000));
  // The module goes with the server at the end of the run.
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A private X server; it writes the display number it chose to the pipe.
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  const pid_t xvfb = ::fork();
  if (xvfb == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char ch = 0;
  while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  ::close(fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "Xvfb did not start (is the xvfb package installed?)\n");
    ::kill(xvfb, SIGTERM);
    return 1;
  }
  displayName = ":" + number;
  ::setenv("DISPLAY", displayName.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int result = 1;
  {
    QApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  ::kill(xvfb, SIGTERM);
  ::waitpid(xvfb, nullptr, 0);
  return result;
}
