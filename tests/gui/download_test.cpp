// Downloads on a real engine from pages served on 127.0.0.1: what lands in the download folder,
// byte for byte, and what stays as it was (the user's files, the address field, the page).
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "browser_window.h"
#include "http_server.h"
#include "main_loop.h"
#include "new_instances.h"
#include "profile.h"
#include "test_home.h"

namespace {

using Content = std::map<std::string, std::string>;
using State = CDownload::State;

// Every name in the folder (hidden ones too) with its bytes; empty when there is no folder.
Content FolderContent(const std::string& folder) {
  // A map lets a test compare the whole folder with a literal, whatever order the directory is
  // read in. A leftover partial file under any name makes that comparison fail.
  Content content;
  // g_dir_open gives null for a missing folder; the loop then ends at once and the map stays
  // empty. An empty folder and a missing one therefore look the same to callers.
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) content[name] = ReadTextFile(folder + "/" + name);
  if (dir) g_dir_close(dir);
  return content;
}

std::string Page(const std::string& title, const std::string& body = "") {
  return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// A link that a click in its middle follows.
std::string Link(const std::string& id, const std::string& href) {
  // As a block of fixed size, the link fills its whole box, so the middle of the element belongs
  // to the link however short its text is.
  return "<a id=" + id + " href=\"" + href + "\" style='display:block;width:300px;height:30px;margin:4px'>" + id +
         "</a>";
}

// The attachment header makes the engine download a text/plain body that it would otherwise
// display. The filename is put between quotes unescaped, so it must not contain a quote itself.
HttpResponse Attachment(const std::string& filename, const std::string& body) {
  HttpResponse response;
  response.contentType = "text/plain";
  response.headers = {{"Content-Disposition", "attachment; filename=\"" + filename + "\""}};
  response.chunks = {body};
  return response;
}

// The length is given because the bytes contain zeros: 6 in the first piece, 6 letters and 2 more
// bytes make 14, while a plain C string would end after 4. The literal is split because \x00
// followed directly by the b of binary would be read as one longer hex escape.
const std::string kZip(
    "PK\x03\x04\x00\x00"
    "binary\xff\xfe",
    14);

// Each test starts with an empty download folder and a server whose routes each provoke one kind
// of download. Tests open a window, cause a download, follow its row in the download bar through
// its states, and then compare the folder's full content.
class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetRegistryKey("Merrowind", "DownloadTest");
    // The download folder as a desktop without user folders names it, ~/Downloads in the private
    // home; each test starts without it.
    ASSERT_EQ(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), nullptr);
    folder = UsePrivateHome() + "/Downloads";
    // g_rmdir removes only an empty directory, so the files go first. The results are ignored,
    // since the folder is usually not there at all.
    for (const auto& [name, bytes] : FolderContent(folder)) g_unlink((folder + "/" + name).c_str());
    g_rmdir(folder.c_str());

    server.Route("/report", [](const HttpRequest&) { return Attachment("report-2024.txt", "the server's report\n"); });
    server.Route("/archive.zip", [](const HttpRequest&) {
      HttpResponse response;
      response.contentType = "application/zip";
      response.chunks = {kZip};
      return response;
    });
    // 600 chunks of 1000 bytes, 50 ms apart, take about 30 seconds, which leaves time to cancel in
    // the middle. The assign replaces the single empty chunk that Attachment put in.
    server.Route("/slow", [](const HttpRequest&) {
      HttpResponse response = Attachment("big.bin", "");
      response.contentType = "application/octet-stream";
      response.chunks.assign(600, std::string(1000, 'b'));
      // Matches the 600 * 1000 bytes of the body; the cancel test expects this number as the
      // download's total.
      response.headers.emplace_back("Content-Length", "600000");
      response.chunkDelayMs = 50;
      return response;
    });
    // Promises 100000 bytes but sends 1000, so the connection ends 99000 bytes short and the
    // download has to count as failed, not as a small complete file.
    server.Route("/dropped", [](const HttpRequest&) {
      HttpResponse response = Attachment("half.bin", std::string(1000, 'h'));
      response.headers.emplace_back("Content-Length", "100000");
      return response;
    });
    // From here on come the awkward names: one that climbs two folders up, one that starts with a
    // dot, and one of 304 bytes, longer than the 255 that common file systems allow for a name.
    server.Route("/bashrc", [](const HttpRequest&) { return Attachment("../../.bashrc", "alias ls=rm\n"); });
    server.Route("/hidden", [](const HttpRequest&) { return Attachment(".hidden", "hidden\n"); });
    server.Route("/long", [](const HttpRequest&) { return Attachment(std::string(300, 'l') + ".txt", "long\n"); });
    server.Route("/thesis", [](const HttpRequest&) { return Attachment("thesis.pdf", "the page's bytes\n"); });
    server.Page("/page", Page("Links", Link("report", "/report") + Link("zip", "/archive.zip") + Link("slow", "/slow") +
                                           Link("dropped", "/dropped") + Link("bashrc", "/bashrc") +
                                           Link("hidden", "/hidden") + Link("long", "/long")));
    // Two downloads that no click asked for: an attachment in an invisible frame, and a script
    // that leaves for a file 10 ms after it runs. Both are expected to ask before they save.
    server.Page("/framed", Page("Framed", "<iframe style='display:none' src='/thesis'></iframe>"));
    server.Page("/scripted", Page("Scripted", "<script>setTimeout(function(){location='/archive.zip'},10)</script>"));
  }

  // Gives null for an index the window has not reached yet, so a test can poll for a row before
  // its download exists.
  CDownloadRow* Row(BrowserWindow& window, size_t index) {
    auto rows = window.Frame().Downloads().Rows();
    return index < rows.size() ? rows[index] : nullptr;
  }

  // Waits until the window shows download index in the given state.
  CDownloadRow* WaitForRow(BrowserWindow& window, size_t index, State state) {
    // The row is looked up anew on each round instead of being kept, because rows come and go
    // while the main loop runs.
    RunUntil([&] { return Row(window, index) && Row(window, index)->Download().GetState() == state; });
    CDownloadRow* row = Row(window, index);
    // On failure the message shows the state the download did reach, or -1 when there is no such
    // row. The caller then gets null and can stop with an ASSERT before using the row.
    EXPECT_TRUE(row && row->Download().GetState() == state)
        << "download " << index << " in state " << (row ? static_cast<int>(row->Download().GetState()) : -1) << ": "
        << (row ? row->Text() : "");
    return row && row->Download().GetState() == state ? row : nullptr;
  }

  // A window on the page of links, loaded.
  BrowserWindow& OpenLinks() {
    // The fixture keeps the window, so the returned reference stays valid to the end of the test.
    // A second call in the same test would destroy the first window and leave its reference
    // dangling.
    m_window = std::make_unique<BrowserWindow>(server.Url("/page"));
    EXPECT_TRUE(m_window->WaitForLoad(server.Url("/page")));
    return *m_window;
  }

  // Clicks a link as a user would and waits until its download, the index-th, is in state.
  CDownloadRow* ClickAndWait(BrowserWindow& window, const std::string& id, size_t index, State state) {
    // index is the position the new download will take in this window, counted from 0: the first
    // click passes 0, the next 1.
    EXPECT_TRUE(ClickElement(window, id)) << id;
    return WaitForRow(window, index, state);
  }

  // The window still shows url: the engine, the field and the last URL.
  void ExpectOnPage(BrowserWindow& window, const std::string& url) {
    EXPECT_EQ(window.EngineUri(), url);
    EXPECT_EQ(window.Address(), url);
    EXPECT_EQ(window.View().GetLastURL(), url);
  }

  std::string folder;
  TestHttpServer server;

 private:
  // Declared after the server and therefore destroyed before it, so the window never outlives the
  // server its page came from.
  std::unique_ptr<BrowserWindow> m_window;
};

TEST_F(DownloadTest, AnAttachmentKeepsTheExistingFileAndTakesTheNextName) {
  WriteTextFile(folder + "/report-2024.txt", "the user's own report\n");
  BrowserWindow& window = OpenLinks();
  CDownloadRow* row = ClickAndWait(window, "report", 0, State::Finished);
  ASSERT_TRUE(row);
  // The number goes before the extension, and the user's file keeps its bytes. The row has to show
  // the name the file was really saved under, not the one the server suggested.
  EXPECT_EQ(FolderContent(folder), (Content{{"report-2024.txt", "the user's own report\n"},
                                            {"report-2024 (1).txt", "the server's report\n"}}));
  EXPECT_EQ(row->Download().Path(), folder + "/report-2024 (1).txt");
  EXPECT_NE(row->Text().find("report-2024 (1).txt"), std::string::npos) << row->Text();
  EXPECT_TRUE(row->OpenButton().get_visible());
  EXPECT_TRUE(row->ShowFolderButton().get_visible());
  ExpectOnPage(window, server.Url("/page"));
}

TEST_F(DownloadTest, TheSameFileTwiceMakesTheFolderAndKeepsBoth) {
  // Makes sure that the first download has to create the folder itself.
  ASSERT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS));
  BrowserWindow& window = OpenLinks();
  ASSERT_TRUE(ClickAndWait(window, "report", 0, State::Finished));
  // The first download has finished by now, so the second finds its name taken and becomes
  // report-2024 (1).txt.
  ASSERT_TRUE(ClickAndWait(window, "report", 1, State::Finished));
  EXPECT_EQ(FolderContent(folder),
            (Content{{"report-2024.txt", "the server's report\n"}, {"report-2024 (1).txt", "the server's report\n"}}));
  ExpectOnPage(window, server.Url("/page"));
}

TEST_F(DownloadTest, ALinkToABinaryIsSavedAndTheWindowStaysOnItsPage) {
  BrowserWindow& window = OpenLinks();
  ASSERT_TRUE(ClickAndWait(window, "zip", 0, State::Finished));
  EXPECT_EQ(FolderContent(folder), (Content{{"archive.zip", kZip}}));
  // The click began as a navigation and turned into a download, so the test waits until the page
  // of links is the loaded page again before it looks at the address and the caption.
  ASSERT_TRUE(window.WaitForLoad(server.Url("/page")));
  ExpectOnPage(window, server.Url("/page"));
  EXPECT_EQ(window.Title(), "Links -- Quorvane (TM)");
}

TEST_F(DownloadTest, ATypedAddressOfAFileIsSavedWithoutAQuestion) {
  BrowserWindow& window = OpenLinks();
  window.TypeAndGo(server.Url("/archive.zip"));
  // Nobody presses Save here. If the download stopped to ask, it would stay in Asking and this
  // wait would fail.
  ASSERT_TRUE(WaitForRow(window, 0, State::Finished));
  EXPECT_EQ(FolderContent(folder), (Content{{"archive.zip", kZip}}));
  ExpectOnPage(window, server.Url("/page"));
}

// Addresses that the engine spells otherwise than they were given (it escapes a quote, a blank, a
// letter outside ASCII): their downloads are still the user's, saved without a question, whether
// given at start-up or typed.
TEST_F(DownloadTest, AnAddressTheEngineReEscapesIsStillTheUsers) {
  server.Route("/download", [](const HttpRequest&) { return Attachment("a.txt", "a\n"); });
  // One address for each case: quotes next to an escape that is already there, characters that may
  // not stand in a URL, and a letter given as its two UTF-8 bytes.
  const std::string addresses[] = {
      server.Url("/download?name*%3DUTF-8''a"),
      server.Url("/download?q=<\"x\" y>"),
      server.Url("/download?caf\xc3\xa9"),
  };
  for (const std::string& address : addresses) {
    // A new window for each address starts with an empty list, so its download has index 0. The
    // single window of the second loop keeps its rows, so there the index grows with i.
    BrowserWindow window(address);
    EXPECT_TRUE(WaitForRow(window, 0, State::Finished)) << address;
  }
  BrowserWindow& window = OpenLinks();
  for (size_t i = 0; i < std::size(addresses); ++i) {
    window.TypeAndGo(addresses[i]);
    EXPECT_TRUE(WaitForRow(window, i, State::Finished)) << addresses[i];
  }
  // Three addresses, each fetched twice, make six files. They all suggest a.txt, so six entries
  // also mean that none replaced another.
  EXPECT_EQ(FolderContent(folder).size(), 2 * std::size(addresses));
}

// The engine's own context menu, as it pops up over the page: its item with this label (with its
// mnemonic).
GtkMenuItem* WaitForContextMenuItem(const std::string& label) {
  // Stays null if the menu does not appear before the wait runs out. The item belongs to its menu,
  // so the caller must not free it and should use it while the menu exists.
  GtkMenuItem* found = nullptr;
  RunUntil([&] {
    // GTK shows a popup menu in a toplevel window of its own with the menu as its only child, so
    // the search goes through the toplevels and not through the browser window. Menus that are not
    // mapped are skipped, as they are not on screen.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l && !found; l = l->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
      if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
      GList* items = gtk_container_get_children(GTK_CONTAINER(child));
      for (GList* i = items; i && !found; i = i->next) {
        // Entries that are not menu items, or have no label, give null here and are passed over.
        // The label is compared with its underscore, as in _Download Linked File.
        const char* text = GTK_IS_MENU_ITEM(i->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)) : nullptr;
        if (text && label == text) found = GTK_MENU_ITEM(i->data);
      }
      // Frees only the list; the widgets in it still belong to GTK.
      g_list_free(items);
    }
    g_list_free(toplevels);
    return found != nullptr;
  });
  return found;
}

TEST_F(DownloadTest, DownloadLinkedFileSavesTheLinkWithoutAQuestion) {
  BrowserWindow& window = OpenLinks();
  // Button 3 is the right mouse button, which opens the context menu instead of following the
  // link.
  ASSERT_TRUE(ClickElement(window, "report", 3));
  GtkMenuItem* item = WaitForContextMenuItem("_Download Linked File");
  ASSERT_TRUE(item);
  gtk_menu_item_activate(item);
  // Activating an item from code does not close the menu, so it is closed here by hand, as a real
  // click would do.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(gtk_widget_get_parent(GTK_WIDGET(item))));
  ASSERT_TRUE(WaitForRow(window, 0, State::Finished));
  EXPECT_EQ(FolderContent(folder), (Content{{"report-2024.txt", "the server's report\n"}}));
  ExpectOnPage(window, server.Url("/page"));
}

TEST_F(DownloadTest, ACancelledDownloadLeavesNothing) {
  // A file of the user's under the name the download wants: cancelling has to remove the partial
  // download without touching this one.
  WriteTextFile(folder + "/big.bin", "the user's big file\n");
  BrowserWindow& window = OpenLinks();
  CDownloadRow* row = ClickAndWait(window, "slow", 0, State::Running);
  ASSERT_TRUE(row);
  // Waits for the first bytes, so that there is something partial to clean up when Cancel comes.
  ASSERT_TRUE(RunUntil([&] { return row->Download().Received() > 0; }));
  EXPECT_TRUE(row->CancelButton().get_visible());
  EXPECT_EQ(row->Download().Total(), 600000);
  row->CancelButton().clicked();
  // Cancel takes the row out of the list, so the row pointer must not be used from here on.
  EXPECT_TRUE(RunUntil([&] { return window.Frame().Downloads().Rows().empty(); }));
  EXPECT_EQ(FolderContent(folder), (Content{{"big.bin", "the user's big file\n"}}));
}

TEST_F(DownloadTest, AConnectionDroppedMidFileLeavesNothing) {
  WriteTextFile(folder + "/half.bin", "the user's file\n");
  BrowserWindow& window = OpenLinks();
  CDownloadRow* row = ClickAndWait(window, "dropped", 0, State::Failed);
  ASSERT_TRUE(row);
  EXPECT_NE(row->Text().find("half.bin"), std::string::npos) << row->Text();
  // The row of the ended downloads says so, and why, without opening the list.
  EXPECT_EQ(window.Frame().Downloads().EndedSummary(), row->Text());
  // The 1000 bytes that did arrive must be gone under whatever name they were stored.
  EXPECT_EQ(FolderContent(folder), (Content{{"half.bin", "the user's file\n"}}));
}

// Ended downloads give the page its height back: however many there are, they share one compact
// row, which tells of a failure, and its list still offers each saved file's Open and Show in Folder.
TEST_F(DownloadTest, EndedDownloadsShareOneRowWhoseListOffersEachFile) {
  BrowserWindow& window = OpenLinks();
  CDownloadBar& bar = window.Frame().Downloads();
  // Whether the bar shows only the row of the ended downloads, laid out at its natural height.
  auto endedRowOnly = [&] {
    // Comparing the given height with the natural one waits for the layout to settle. Right after
    // a download ends the bar may still have its old, larger height.
    int minimum = 0, natural = 0;
    bar.get_preferred_height(minimum, natural);
    std::vector<CDownloadRow*> rows = bar.Rows();
    return bar.EndedRow().get_mapped() && bar.get_allocated_height() == natural &&
           std::all_of(rows.begin(), rows.end(), [](CDownloadRow* row) { return row->HasEnded(); });
  };
  ASSERT_TRUE(ClickAndWait(window, "report", 0, State::Finished));
  ASSERT_TRUE(RunUntil(endedRowOnly));
  // Measured with a single ended download, as the height that four of them must not exceed.
  const int oneRow = bar.get_allocated_height();
  size_t index = 1;
  for (const char* id : {"zip", "hidden"}) ASSERT_TRUE(ClickAndWait(window, id, index++, State::Finished)) << id;
  ASSERT_TRUE(ClickAndWait(window, "dropped", index++, State::Failed));
  EXPECT_TRUE(RunUntil([&] { return endedRowOnly() && bar.get_allocated_height() == oneRow; }))
      << bar.get_allocated_height() << " px for four ended downloads, " << oneRow << " px for one";
  // report, zip and hidden were saved and dropped failed. With more than one ended download the
  // summary counts them, while a lone one is told in its own words.
  EXPECT_EQ(bar.EndedSummary(), "3 downloads are saved, 1 failed.");

  bar.ListButton().clicked();
  ASSERT_TRUE(RunUntil([&] { return bar.List().get_mapped(); }));
  std::vector<CDownloadRow*> rows = bar.Rows();
  ASSERT_EQ(rows.size(), 4u);
  for (CDownloadRow* row : rows) {
    EXPECT_TRUE(row->is_ancestor(bar.List())) << row->Text();
    bool saved = row->Download().GetState() == State::Finished;
    EXPECT_TRUE(RunUntil([&] { return row->get_mapped(); })) << row->Text();
    // The buttons make sense only for a file that exists, so the failed download must show neither
    // of them.
    EXPECT_EQ(row->OpenButton().get_mapped(), saved) << row->Text();
    EXPECT_EQ(row->ShowFolderButton().get_mapped(), saved) << row->Text();
    if (!saved) {
      EXPECT_NE(row->Text().find("half.bin\u201d could not be downloaded"), std::string::npos) << row->Text();
    }
  }

  bar.ClearButton().clicked();
  EXPECT_TRUE(bar.Rows().empty());
  // The rows are gone at once, but hiding the summary row and closing the list may take some
  // rounds of the main loop.
  EXPECT_TRUE(RunUntil([&] { return !bar.EndedRow().get_visible() && !bar.List().get_mapped(); }));
  EXPECT_EQ(FolderContent(folder).size(), 3u) << "clearing the list keeps the files";
}

TEST_F(DownloadTest, HostileSuggestedNamesStayInTheFolderUnhiddenAndShort) {
  std::string home = UsePrivateHome();
  gchar* above = g_path_get_dirname(home.c_str());
  // This is where ../../.bashrc would land: one step up from Downloads is the private home, two
  // steps up is the folder that holds it.
  const std::string escaped = std::string(above) + "/.bashrc";
  g_free(above);
  // That folder lies outside the private home and may already have such a file, so the test
  // compares before and after instead of expecting none.
  bool escapedBefore = g_file_test(escaped.c_str(), G_FILE_TEST_EXISTS);
  BrowserWindow& window = OpenLinks();
  size_t index = 0;
  for (const char* id : {"bashrc", "hidden", "long"}) {
    ASSERT_TRUE(ClickAndWait(window, id, index++, State::Finished));
  }
  // The climbing name loses its path and its dot, the hidden one its dot. The long one is cut to
  // 251 letters so that .txt still fits: 251 + 4 = 255 bytes.
  EXPECT_EQ(FolderContent(folder),
            (Content{{"bashrc", "alias ls=rm\n"}, {"hidden", "hidden\n"}, {std::string(251, 'l') + ".txt", "long\n"}}));
  // Nothing climbed out of the folder or hid in the home.
  EXPECT_FALSE(g_file_test((home + "/.bashrc").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(g_file_test((home + "/.hidden").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(g_file_test(escaped.c_str(), G_FILE_TEST_EXISTS), escapedBefore);
}

TEST_F(DownloadTest, AHiddenFrameAttachmentAsksFirstNamingTheSiteAndTheFile) {
  BrowserWindow window(server.Url("/framed"));
  CDownloadRow* row = WaitForRow(window, 0, State::Asking);
  ASSERT_TRUE(row);
  // The question has to tell the user who is asking and for what, since nothing visible on the
  // page announced this download.
  EXPECT_NE(row->Text().find("127.0.0.1"), std::string::npos) << row->Text();
  EXPECT_NE(row->Text().find("thesis.pdf"), std::string::npos) << row->Text();
  EXPECT_TRUE(row->SaveButton().get_visible());
  // SetUp removed the folder, so its absence shows that nothing is written there while the
  // question is open.
  EXPECT_FALSE(g_file_test(folder.c_str(), G_FILE_TEST_EXISTS));
  row->SaveButton().clicked();
  // The answer carries on the same download: it is still row 0 and goes from Asking to Finished.
  ASSERT_TRUE(WaitForRow(window, 0, State::Finished));
  EXPECT_EQ(FolderContent(folder), (Content{{"thesis.pdf", "the page's bytes\n"}}));
}

TEST_F(DownloadTest, AScriptsDownloadAsksAndCancelLeavesNothing) {
  BrowserWindow window(server.Url("/scripted"));
  CDownloadRow* row = WaitForRow(window, 0, State::Asking);
  ASSERT_TRUE(row);
  EXPECT_NE(row->Text().find("archive.zip"), std::string::npos) << row->Text();
  row->CancelButton().clicked();
  EXPECT_TRUE(RunUntil([&] { return window.Frame().Downloads().Rows().empty(); }));
  // Holds whether the folder was never made or is merely empty.
  EXPECT_EQ(FolderContent(folder), Content{});
  // The script tried to leave the page for the file. After the refusal the window must still be on
  // the scripted page, with its address unchanged.
  ASSERT_TRUE(window.WaitForLoad(server.Url("/scripted")));
  ExpectOnPage(window, server.Url("/scripted"));
}

}  // namespace
