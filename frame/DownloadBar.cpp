#include "DownloadBar.h"

#include <giomm/appinfo.h>
#include <glib.h>
#include <glibmm/main.h>

#include "download_folder.h"

namespace {

std::string Quoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

std::string Size(std::int64_t bytes) {
  gchar* text = g_format_size(static_cast<guint64>(bytes));
  std::string size = text;
  g_free(text);
  return size;
}

std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

}  // namespace

CDownloadRow::CDownloadRow(std::shared_ptr<CDownload> download) : m_download(std::move(download)) {
  m_text.set_xalign(0);
  m_text.set_line_wrap(true);
  m_text.set_selectable(true);
  m_progress.set_show_text(true);
  m_content.pack_start(m_text, false, false);
  m_content.pack_start(m_progress, false, false);
  if (auto* area = dynamic_cast<Gtk::Container*>(get_content_area())) area->add(m_content);
  m_save = add_button("_Save", kSave);
  m_cancel = add_button("_Cancel", kCancel);
  m_open = add_button("_Open", kOpen);
  m_showFolder = add_button("Show in _Folder", kShowFolder);
  for (Gtk::Button* button : {m_save, m_cancel, m_open, m_showFolder}) button->set_use_underline(true);
  signal_response().connect(sigc::mem_fun(*this, &CDownloadRow::on_info_bar_response));
  m_download->signal_changed().connect(sigc::mem_fun(*this, &CDownloadRow::Update));
  show_all();
  Update();
}

void CDownloadRow::Update() {
  using State = CDownload::State;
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
  bool running = state == State::Starting || state == State::Running;
  m_progress.set_visible(running);
  if (download.Total() > 0) {
    m_progress.set_fraction(static_cast<double>(download.Received()) / static_cast<double>(download.Total()));
    m_progress.set_text(Size(download.Received()) + " of " + Size(download.Total()));
  } else {
    m_progress.pulse();
    m_progress.set_text(Size(download.Received()));
  }
  m_save->set_visible(state == State::Asking);
  m_cancel->set_visible(running || state == State::Asking);
  m_open->set_visible(state == State::Finished);
  m_showFolder->set_visible(state == State::Finished);
  set_show_close_button(state == State::Finished || state == State::Failed);
  set_message_type(state == State::Asking   ? Gtk::MESSAGE_QUESTION
                   : state == State::Failed ? Gtk::MESSAGE_WARNING
                                            : Gtk::MESSAGE_INFO);
  // Out of the download's own signal: the row, and with it the download, may then go.
  if (state == State::Cancelled)
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &CDownloadRow::on_cancelled_idle));
}

void CDownloadRow::on_info_bar_response(int response) {
  switch (response) {
    case kSave: m_download->Save(); break;
    case kCancel: m_download->Cancel(); break;
    case kOpen: Launch(m_download->Path()); break;
    case kShowFolder: Launch(m_download->Folder()); break;
    default:  // the close button
      m_done.emit();
      break;
  }
}

// The desktop's default application for the file or the folder; never a shell.
void CDownloadRow::Launch(const std::string& path) {
  m_launchError.clear();
  try {
    Gio::AppInfo::launch_default_for_uri(FileUri(path), get_display()->get_app_launch_context());
  } catch (const Glib::Error& error) {
    m_launchError = "It could not be opened: " + error.what();
  }
  Update();
}

CDownloadBar::CDownloadBar() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {}

void CDownloadBar::Add(const std::shared_ptr<CDownload>& download) {
  CDownloadRow& row = *m_rows.emplace_back(std::make_unique<CDownloadRow>(download));
  row.signal_done().connect(sigc::bind(sigc::mem_fun(*this, &CDownloadBar::on_row_done), &row));
  pack_start(row, false, false);
  show();
}

std::vector<CDownloadRow*> CDownloadBar::Rows() {
  std::vector<CDownloadRow*> rows;
  for (auto& row : m_rows) rows.push_back(row.get());
  return rows;
}

void CDownloadBar::on_row_done(CDownloadRow* row) {
  for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
    if (it->get() != row) continue;
    remove(*row);
    m_rows.erase(it);
    return;
  }
}
