/*
 * Shows downloads to the user: one that is under way or asking gets an info bar of its own, and
 * one that has ended moves to a scrolling list behind a summary row. Each row listens to its
 * download's change signal, rebuilds its text and widgets from the download's state, then emits
 * its own signal. The bar answers that signal by placing the row again and recounting the ended
 * ones. Entries own their rows and info bars, so erasing an entry takes its widgets with it. The
 * callbacks find an entry by its row's address.
 */
#include "DownloadBar.h"

#include <giomm/appinfo.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include "download_folder.h"

namespace {

using State = CDownload::State;

// The list grows up to this height, then scrolls.
constexpr int kListMaxHeight = 320;
// The widest a download's text is laid out, in characters; longer texts wrap.
constexpr int kTextWidthChars = 40;
constexpr const char* kFailedIcon = "dialog-warning-symbolic";

std::string Quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

// g_format_size returns a buffer the caller must free; the returned string copies the text before
// g_autofree releases it.
std::string Size(std::int64_t bytes) {
  g_autofree gchar* text = g_format_size(static_cast<guint64>(bytes));
  return text;
}

// g_filename_to_uri answers NULL for a path that is not absolute or cannot be converted; that
// becomes an empty string, since a std::string must not be built from NULL.
std::string FileUri(const std::string& path) {
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  return uri ? uri : "";
}

std::string Downloads(int count) { return std::to_string(count) + (count == 1 ? " download" : " downloads"); }

// What the row of the ended downloads says of saved ones and failed ones.
std::string SummaryOf(int saved, int failed) {
  // With 2 saved and 1 failed the text is "2 downloads are saved, 1 failed."; with 1 and 0 it is
  // "1 download is saved.". Two zeros end in this branch too, but UpdateEnded hides the row then.
  if (failed == 0) return Downloads(saved) + (saved == 1 ? " is saved." : " are saved.");
  if (saved == 0) return Downloads(failed) + " failed.";
  return Downloads(saved) + (saved == 1 ? " is saved, " : " are saved, ") + std::to_string(failed) + " failed.";
}

Gtk::Box& ContentOf(Gtk::InfoBar& bar) { return dynamic_cast<Gtk::Box&>(*bar.get_content_area()); }

}  // namespace

CDownloadRow::CDownloadRow(std::shared_ptr<CDownload> download)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), m_download(std::move(download)) {
  m_failedIcon.set_from_icon_name(kFailedIcon, Gtk::ICON_SIZE_BUTTON);
  m_failedIcon.set_valign(Gtk::ALIGN_START);
  m_text.set_xalign(0);
  m_text.set_line_wrap(true);
  m_text.set_max_width_chars(kTextWidthChars);
  // The text can be selected and copied (a failure's reason) but takes no focus from the keyboard,
  // which would select all of it as the list opens.
  m_text.set_selectable(true);
  m_text.set_can_focus(false);
  m_progress.set_show_text(true);
  m_content.set_valign(Gtk::ALIGN_CENTER);
  m_content.pack_start(m_text, false, false);
  m_content.pack_start(m_progress, false, false);
  m_buttons.set_valign(Gtk::ALIGN_CENTER);
  for (Gtk::Button* button : {&m_save, &m_cancel, &m_open, &m_showFolder}) m_buttons.pack_start(*button, false, false);
  pack_start(m_failedIcon, false, false);
  pack_start(m_content, true, true);
  pack_start(m_buttons, false, false);
  // Save and Cancel touch no widget here: the row follows when the download's change signal runs
  // Update.
  m_save.signal_clicked().connect([this] { m_download->Save(); });
  m_cancel.signal_clicked().connect([this] { m_download->Cancel(); });
  m_open.signal_clicked().connect([this] { Launch(m_download->Path()); });
  m_showFolder.signal_clicked().connect([this] { Launch(m_download->Folder()); });
  m_download->signal_changed().connect(sigc::mem_fun(*this, &CDownloadRow::Update));
  // show_all makes every child visible, so Update must come after it to hide what the present
  // state does not use.
  show_all();
  Update();
}

// A cancelled download does not count as ended: its row enters neither the list nor the summary.
bool CDownloadRow::HasEnded() const {
  State state = m_download->GetState();
  return state == State::Finished || state == State::Failed;
}

void CDownloadRow::Update() {
  const CDownload& download = *m_download;
  State state = download.GetState();
  std::string text;
  switch (state) {
    case State::Starting: text = "Starting a download from " + download.Site(); break;
    case State::Asking:
      text = "The page at " + download.Site() + " wants to download " + Quoted(download.Name()) +
             " to your download folder. Save it?";
      break;
    case State::Running: text = "Downloading " + Quoted(download.Name()); break;
    case State::Finished:
      text = Quoted(download.Name()) + " is saved in " + BaseName(download.Folder()) + ".";
      if (!m_launchError.empty()) text += " " + m_launchError;
      break;
    case State::Failed: text = Quoted(download.Name()) + " could not be downloaded: " + download.Error(); break;
    case State::Cancelled: text = "The download of " + Quoted(download.Name()) + " is cancelled."; break;
  }
  m_text.set_text(text);
  // While the download is asking there is no progress to show, but Cancel stays visible beside
  // Save so that the user can decline.
  bool running = state == State::Starting || state == State::Running;
  m_progress.set_visible(running);
  // A total of zero or less means the size is not known: the bar then moves one step at each
  // update and shows only what has arrived. Otherwise 512000 of 2048000 bytes gives the fraction
  // 0.25.
  if (download.Total() > 0) {
    m_progress.set_fraction(static_cast<double>(download.Received()) / static_cast<double>(download.Total()));
    m_progress.set_text(Size(download.Received()) + " of " + Size(download.Total()));
  } else {
    m_progress.pulse();
    m_progress.set_text(Size(download.Received()));
  }
  m_failedIcon.set_visible(state == State::Failed);
  m_save.set_visible(state == State::Asking);
  m_cancel.set_visible(running || state == State::Asking);
  m_open.set_visible(state == State::Finished);
  m_showFolder.set_visible(state == State::Finished);
  // Emitted once the text and the buttons are settled, because the bar's handler reads the row and
  // may move it to another parent.
  m_changed.emit();
  // Out of the download's own signal: the row, and with it the download, may then go.
  if (state == State::Cancelled)
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CDownloadRow::on_cancelled_idle));
}

// The desktop's default application for the file or the folder; never a shell.
void CDownloadRow::Launch(const std::string& path) {
  // Cleared first, so that a launch that succeeds removes the message of an earlier one. The
  // Update below runs in both cases and also carries the message to the bar's summary when this is
  // the one ended download.
  m_launchError.clear();
  try {
    Gio::AppInfo::launch_default_for_uri(FileUri(path), get_display()->get_app_launch_context());
  } catch (const Glib::Error& error) {
    m_launchError = "It could not be opened: " + error.what();
  }
  Update();
}

CDownloadBar::CDownloadBar() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  m_endedIcon.set_from_icon_name(kFailedIcon, Gtk::ICON_SIZE_BUTTON);
  m_endedText.set_xalign(0);
  m_endedText.set_ellipsize(Pango::ELLIPSIZE_END);
  m_showList.set_label("_Show Downloads");
  m_showList.set_use_underline(true);
  m_showList.set_popover(m_list);
  m_clear.set_tooltip_text("Forget the ended downloads; their files stay");
  m_clear.signal_clicked().connect(sigc::mem_fun(*this, &CDownloadBar::on_clear_clicked));
  m_ended.set_border_width(3);
  m_ended.pack_start(m_endedIcon, false, false);
  m_ended.pack_start(m_endedText, true, true);
  m_ended.pack_start(m_showList, false, false);
  m_ended.pack_start(m_clear, false, false);
  // The children are shown before no-show-all is set, since show_all on a widget with that flag
  // does nothing.
  m_ended.show_all();
  // The row shows only while there are ended downloads; the window's show_all leaves it alone.
  m_ended.set_no_show_all(true);
  m_ended.hide();

  m_listRows.set_border_width(12);
  m_listScroll.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // Passing on the natural size lets the popover fit its rows; without it the scrolled window
  // would ask for little more than its minimum height.
  m_listScroll.set_propagate_natural_width(true);
  m_listScroll.set_propagate_natural_height(true);
  m_listScroll.set_max_content_height(kListMaxHeight);
  m_listScroll.add(m_listRows);
  // Opening a popover shows the popover itself, not its content, so the content is made visible
  // here.
  m_listScroll.show_all();
  m_list.add(m_listScroll);

  pack_start(m_running, false, false);
  pack_start(m_ended, false, false);
}

void CDownloadBar::Add(const std::shared_ptr<CDownload>& download) {
  Entry& entry = m_entries.emplace_back();
  entry.row = std::make_unique<CDownloadRow>(download);
  CDownloadRow* row = entry.row.get();
  row->signal_changed().connect(sigc::bind(sigc::mem_fun(*this, &CDownloadBar::on_row_changed), row));
  row->signal_done().connect(sigc::bind(sigc::mem_fun(*this, &CDownloadBar::on_row_done), row));
  // The row's first Update ran in its constructor, before these handlers were connected, so the
  // first placing and counting are done by hand. A download that has already ended goes straight
  // to the list.
  Place(entry);
  UpdateEnded();
  show();
}

std::vector<CDownloadRow*> CDownloadBar::Rows() {
  std::vector<CDownloadRow*> rows;
  for (Entry& entry : m_entries) rows.push_back(entry.row.get());
  return rows;
}

CDownloadBar::Entry* CDownloadBar::Find(CDownloadRow* row) {
  for (Entry& entry : m_entries)
    if (entry.row.get() == row) return &entry;
  return nullptr;
}

// A row moves once, from its info bar to the list, and newest first there.
void CDownloadBar::Place(Entry& entry) {
  CDownloadRow& row = *entry.row;
  if (row.HasEnded()) {
    // No info bar but a parent means the row is already in the list; a later change, such as a
    // failed launch, must not move it to the top again.
    if (!entry.bar && row.get_parent()) return;
    if (entry.bar) {
      // A widget has one parent at a time, and the row outlives its info bar: it is taken out
      // before the bar is destroyed, then packed into the list.
      ContentOf(*entry.bar).remove(row);
      entry.bar.reset();
    }
    m_listRows.pack_start(row, false, false);
    // pack_start appends, so with A in the list and B ending next the order is A, B until this
    // makes it B, A.
    m_listRows.reorder_child(row, 0);
    return;
  }
  if (!entry.bar) {
    entry.bar = std::make_unique<Gtk::InfoBar>();
    ContentOf(*entry.bar).pack_start(row, true, true);
    entry.bar->show();
    m_running.pack_start(*entry.bar, false, false);
  }
  // Set at each change, so the same info bar turns from a question into plain information once the
  // user has answered.
  entry.bar->set_message_type(row.Download().GetState() == State::Asking ? Gtk::MESSAGE_QUESTION : Gtk::MESSAGE_INFO);
}

void CDownloadBar::UpdateEnded() {
  int saved = 0, failed = 0;
  // Holds the last ended row met, which is the sole one when the count is 1; it is null when
  // nothing has ended and is read only for a count of 1.
  CDownloadRow* only = nullptr;
  for (Entry& entry : m_entries) {
    if (!entry.row->HasEnded()) continue;
    only = entry.row.get();
    ++(entry.row->Download().GetState() == State::Failed ? failed : saved);
  }
  int ended = saved + failed;
  // One ended download is said as its row says it, so that a failure is told with its reason.
  m_endedText.set_text(ended == 1 ? only->Text() : SummaryOf(saved, failed));
  m_endedText.set_tooltip_text(m_endedText.get_text());
  m_endedIcon.set_visible(failed > 0);
  // With no ended rows left the list would stand open and empty.
  if (ended == 0) m_list.popdown();
  m_ended.set_visible(ended > 0);
}

void CDownloadBar::on_row_changed(CDownloadRow* row) {
  if (Entry* entry = Find(row)) Place(*entry);
  UpdateEnded();
}

void CDownloadBar::on_row_done(CDownloadRow* row) {
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->row.get() != row) continue;
    // This destroys the row, so its pointer must not be used afterwards, and the loop stops
    // because the erased iterator cannot be advanced.
    m_entries.erase(it);
    break;
  }
  UpdateEnded();
}

// The ended downloads' rows go; their files stay where they were saved.
void CDownloadBar::on_clear_clicked() {
  // Rows still asking, running or cancelled keep their entries and info bars.
  m_entries.remove_if([](const Entry& entry) { return entry.row->HasEnded(); });
  UpdateEnded();
}
