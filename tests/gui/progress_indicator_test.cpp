// The download progress indicator in the main window's status bar, driven through the frame by
// real page loads on 127.0.0.1 and by the frame's operations directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtkmm/overlay.h>
#include <unistd.h>

#include <set>

#include "browser_window.h"
#include "http_server.h"
#include "main_loop.h"
#include "profile.h"
#include "test_home.h"

namespace {

// Collects what is written on stderr while it lives, where GTK's warnings go.
class StderrCapture {
 public:
  // Redirects descriptor 2 itself, so output is caught whichever code in the process writes it.
  // The flush comes first so that text already buffered goes to the old destination, not into the
  // capture.
  StderrCapture() : m_path(MakeTempFolder("stderr") + "/stderr.txt") {
    fflush(stderr);
    m_saved = dup(2);
    int fd = open(m_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    dup2(fd, 2);
    // Descriptor 2 now keeps the file open, so this second one is not needed.
    close(fd);
  }
  ~StderrCapture() { Restore(); }
  // Ends the capture before reading, so the file is complete. Anything written to stderr
  // afterwards is not collected.
  std::string Text() {
    Restore();
    return ReadTextFile(m_path);
  }

 private:
  void Restore() {
    // A negative m_saved means stderr is already back in place, which lets the destructor run
    // after Text without restoring twice.
    if (m_saved < 0) return;
    // Flushed while descriptor 2 still points at the file, or buffered text would miss the
    // capture.
    fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
    m_saved = -1;
  }
  std::string m_path;
  int m_saved = -1;
};

// Looks only for messages logged under the Gtk domain; a warning from another library does not
// count.
bool HasGtkWarning(const std::string& text) {
  return text.find("Gtk-WARNING") != std::string::npos || text.find("Gtk-CRITICAL") != std::string::npos;
}

// Fixture that serves the pages and opens a main window on a quick one. Tests then either load the
// slow page or call the frame's DownloadBegin, Progress and DownloadEnd themselves, and compare
// the bar's computed rectangle with the place GTK gave it.
class ProgressIndicatorTest : public testing::Test {
 protected:
  void SetUp() override {
    CQuorvaneApp::ChooseProfile();
    server.Page("/a", "<html><head><title>A</title></head><body>a</body></html>");
    server.Route("/slow", [](const HttpRequest&) {
      HttpResponse response;
      response.chunks.push_back("<html><head><title>Slow</title></head><body>");
      // With the opening and closing pieces this makes 14 chunks, which at 150 ms each take about
      // two seconds, long enough to watch the bar move.
      for (int i = 0; i < 12; ++i) response.chunks.push_back("<p>" + std::string(4000, 'x') + "</p>");
      response.chunks.push_back("<img src='/image'></body></html>");
      response.chunkDelayMs = 150;
      return response;
    });
    // The image is slower still, so the load goes on after the page's own text has arrived.
    server.Route("/image", [](const HttpRequest&) {
      HttpResponse response;
      response.contentType = "image/gif";
      response.chunks = {"GIF89a", std::string(64, '\0')};
      response.chunkDelayMs = 600;
      return response;
    });
  }

  // A window on a loaded page.
  std::unique_ptr<BrowserWindow> OpenMainWindow() {
    auto window = std::make_unique<BrowserWindow>(server.Url("/a"));
    EXPECT_TRUE(window->WaitForLoad(server.Url("/a")));
    // The bar's rectangle is worked out inside pane 0, so wait for the layout to give that pane a
    // width.
    RunUntil([&] { return window->Frame().StatusBar().GetItemRect(0).get_width() > 0; }, 5000);
    return window;
  }

  static std::string PaneText(BrowserWindow& window) { return window.Frame().StatusBar().GetPaneText(0); }

  static int CountIndicators(BrowserWindow& window) {
    int count = 0;
    // Looks at the pane's actual children, so a bar left behind or added twice shows up in the
    // count.
    for (Gtk::Widget* child : window.Frame().StatusBar().GetPane(0)->get_children())
      count += dynamic_cast<CProgressBar*>(child) != nullptr;
    return count;
  }

  // The bar's place as GTK gave it, in the status bar's coordinates.
  static BarRect Placed(BrowserWindow& window) {
    CProgressBar& bar = window.Frame().ProgressIndicator();
    int x = 0, y = 0;
    // Translates the bar's own origin into the status bar's coordinates, so that the result can be
    // compared directly with BarRectangle. Right and bottom are edges, not sizes: a bar at x 80
    // that is 100 wide has its right edge at 180.
    bar.translate_coordinates(window.Frame().StatusBar(), 0, 0, x, y);
    return {x, y, x + bar.get_allocated_width(), y + bar.get_allocated_height()};
  }

  TestHttpServer server;
};

TEST_F(ProgressIndicatorTest, ASlowPageShowsDownloadingAndAMovingBarThenReady) {
  auto window = OpenMainWindow();
  CProgressBar& bar = window->Frame().ProgressIndicator();
  // Starts after the window has opened, so only warnings raised by the slow load count.
  StderrCapture warnings;
  window->TypeAndGo(server.Url("/slow"));
  ASSERT_TRUE(RunUntil([&] { return bar.GetSafeHwnd() && PaneText(*window) == "Downloading"; }));
  // A set keeps distinct values only, so its size tells how many different positions were seen. A
  // bar that stood still would give one.
  std::set<double> fractions;
  bool placedRight = false;
  // The condition serves as a sampler: it returns false, and so is run again, until the indicator
  // is gone. One good sample is enough for placedRight, because GTK's layout may lag behind a
  // newly computed rectangle.
  RunUntil([&] {
    if (!bar.GetSafeHwnd()) return true;
    fractions.insert(bar.get_fraction());
    BarRect placed = Placed(*window);
    placedRight |= placed == bar.BarRectangle() && placed.right > placed.left && bar.get_mapped();
    return false;
  });
  EXPECT_GE(fractions.size(), 3u) << "the bar should move while the page streams in";
  EXPECT_TRUE(placedRight) << "the bar should be seen at its computed rectangle";
  EXPECT_TRUE(window->WaitForLoad(server.Url("/slow")));
  EXPECT_TRUE(RunUntil([&] { return PaneText(*window) == "Ready"; }));
  EXPECT_FALSE(bar.get_visible());
  EXPECT_EQ(CountIndicators(*window), 0);
  std::string written = warnings.Text();
  EXPECT_FALSE(HasGtkWarning(written)) << written;
}

TEST_F(ProgressIndicatorTest, FollowsThePaneWhenTheWindowIsResized) {
  auto window = OpenMainWindow();
  CMainFrame& frame = window->Frame();
  frame.DownloadBegin();
  // Waits for the first layout to settle, so that the rectangle taken as the starting point is a
  // real one.
  ASSERT_TRUE(RunUntil([&] { return Placed(*window) == frame.ProgressIndicator().BarRectangle(); }));
  BarRect before = Placed(*window);
  EXPECT_GT(before.right, before.left);
  frame.resize(frame.get_width() + 200, frame.get_height());
  EXPECT_TRUE(RunUntil([&] {
    BarRect now = Placed(*window);
    // The first half rules out passing on the old layout before the resize has taken effect; the
    // second requires the bar to sit at the newly computed rectangle.
    return now.right > before.right && now == frame.ProgressIndicator().BarRectangle();
  }));
  frame.DownloadEnd();
}

TEST_F(ProgressIndicatorTest, ProgressAndEndWithoutABeginAreIgnored) {
  auto window = OpenMainWindow();
  // A text the frame would not write itself, so any change to the pane shows. With "Ready" here, a
  // needless reset would go unnoticed.
  window->Frame().StatusBar().SetPaneText(0, "something else");
  window->Frame().Progress(30, 100);
  window->Frame().DownloadEnd();
  EXPECT_FALSE(window->Frame().ProgressIndicator().GetSafeHwnd());
  EXPECT_EQ(PaneText(*window), "something else");
  EXPECT_EQ(CountIndicators(*window), 0);
}

TEST_F(ProgressIndicatorTest, TwoBeginsLeaveOneIndicatorAndEndRestoresReady) {
  auto window = OpenMainWindow();
  CMainFrame& frame = window->Frame();
  frame.StatusBar().SetPaneText(0, "something else");
  frame.DownloadBegin();
  frame.Progress(40, 100);
  // The second begin starts over instead of adding a bar: the fraction falls from 0.4 to 0 and the
  // count stays at one.
  frame.DownloadBegin();
  EXPECT_EQ(CountIndicators(*window), 1);
  EXPECT_EQ(PaneText(*window), "Downloading");
  EXPECT_EQ(frame.ProgressIndicator().get_fraction(), 0.0);
  frame.DownloadEnd();
  EXPECT_EQ(CountIndicators(*window), 0);
  // The end writes "Ready" itself; it does not bring back the text that was there before the
  // download.
  EXPECT_EQ(PaneText(*window), "Ready");
}

TEST_F(ProgressIndicatorTest, OddValuesGoToTheControlWithoutHarm) {
  auto window = OpenMainWindow();
  CMainFrame& frame = window->Frame();
  frame.DownloadBegin();
  struct {
    long progress, maximum;
    double fraction;
  } cases[] = {{10, 0, 0.0}, {-5, 100, 0.0}, {50, -100, 0.0}, {150, 100, 1.0}, {25, 100, 0.25}};
  // A zero or negative maximum gives 0, and other results are held between 0 and 1: -5 of 100
  // gives 0 and 150 of 100 gives 1. The ordinary 25 of 100 comes last to show that the bar still
  // works after the odd values.
  for (const auto& c : cases) {
    frame.Progress(c.progress, c.maximum);
    EXPECT_DOUBLE_EQ(frame.ProgressIndicator().get_fraction(), c.fraction) << c.progress << "/" << c.maximum;
  }
  EXPECT_TRUE(frame.ProgressIndicator().GetSafeHwnd());
  frame.DownloadEnd();
}

TEST_F(ProgressIndicatorTest, WithTheStatusBarHiddenItLaysOutButWritesNothing) {
  auto window = OpenMainWindow();
  CMainFrame& frame = window->Frame();
  frame.StatusBar().hide();
  frame.DownloadBegin();
  EXPECT_TRUE(frame.ProgressIndicator().GetSafeHwnd());
  EXPECT_TRUE(frame.ProgressIndicator().Resize());
  EXPECT_GT(frame.ProgressIndicator().BarRectangle().right, frame.ProgressIndicator().BarRectangle().left);
  // Only the text is held back while the status bar is hidden. The download is still under way, so
  // showing the bar again brings up "Downloading".
  EXPECT_EQ(PaneText(*window), "Ready");
  frame.StatusBar().show();
  EXPECT_TRUE(RunUntil([&] { return PaneText(*window) == "Downloading"; }));
  frame.DownloadEnd();
  EXPECT_EQ(PaneText(*window), "Ready");
}

TEST_F(ProgressIndicatorTest, NarrowRectanglesDownToNoneRaiseNoWarning) {
  auto window = OpenMainWindow();
  CProgressBar& bar = window->Frame().ProgressIndicator();
  StderrCapture warnings;
  // The sizes go below 0 and above the 100 passed next to them, as well as through very small
  // values.
  for (int size : {0, 1, 5, -10, 100, 150}) {
    ASSERT_TRUE(bar.Create("Downloading", size, 100, 0));
    // A bar too narrow to draw is not drawn; any other sits exactly at its rectangle.
    EXPECT_TRUE(RunUntil(
        [&] {
          // Computed anew on each try, as the layout may still be changing. A rectangle less than
          // 2 pixels wide must leave the bar unmapped.
          BarRect rect = bar.BarRectangle();
          return rect.right - rect.left < 2 ? !bar.get_child_visible() && !bar.get_mapped()
                                            : Placed(*window) == rect && bar.get_mapped();
        },
        5000))
        << size;
    // The bar must be destroyed before the next round, because Create returns false while an
    // indicator exists.
    bar.Clear();
    bar.DestroyWindow();
  }
  ASSERT_TRUE(bar.Create("", 100, 100, 0));
  EXPECT_EQ(bar.BarRectangle().left, window->Frame().StatusBar().GetItemRect(0).get_x());
  bar.Clear();
  bar.DestroyWindow();
  std::string written = warnings.Text();
  EXPECT_FALSE(HasGtkWarning(written)) << written;
}

TEST_F(ProgressIndicatorTest, WithoutAWindowEveryOperationAnswersNothing) {
  // This status bar belongs to no window and has no panes. It is declared before the bar that uses
  // it, so it is destroyed after it.
  CStatusBar statusBar;
  CProgressBar bar(statusBar);
  EXPECT_FALSE(bar.GetSafeHwnd());
  EXPECT_FALSE(bar.SetRange(0, 10));
  EXPECT_EQ(bar.SetPos(5), 0);
  EXPECT_FALSE(bar.Resize());
  bar.Clear();
  EXPECT_FALSE(bar.Create("Downloading", 50, 100, 1)) << "the status bar has no pane 1";
  EXPECT_FALSE(bar.GetSafeHwnd());
}

TEST_F(ProgressIndicatorTest, OperationsReturnWhatCameBefore) {
  auto window = OpenMainWindow();
  CProgressBar& bar = window->Frame().ProgressIndicator();
  ASSERT_TRUE(bar.Create("Working", 50, 10, 0));
  // A second Create is refused while the first indicator exists.
  EXPECT_FALSE(bar.Create("Again", 50, 10, 0));
  // SetPos returns the position it replaces, so the calls with 4, 9 and 0 return 0, 4 and 9.
  EXPECT_EQ(bar.SetPos(4), 0);
  EXPECT_EQ(bar.SetPos(9), 4);
  EXPECT_EQ(bar.SetPos(0), 9);
  bar.hide();
  bar.SetPos(1);
  EXPECT_TRUE(bar.get_visible()) << "setting the position shows the indicator";
  bar.Clear();
  bar.DestroyWindow();
}

}  // namespace
