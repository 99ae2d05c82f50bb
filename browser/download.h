// One download of a web control, from the engine's first word to a file in the download folder.
// It writes to a partial file of its own and gives the file its name only when complete, so that
// no existing file is ever replaced and nothing stays behind a download that fails or is
// cancelled. A download the user did not ask for waits until the user says to save it.
#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <string>

class CDownload {
 public:
  enum class State {
    Starting,   // the engine has not yet said what the file is
    Asking,     // started by a page without the user: waits for Save or Cancel
    Running,    // writing to the partial file
    Finished,   // the file is in place under Path()
    Failed,     // Error() says why; nothing was kept
    Cancelled,  // nothing was kept
  };

  // Cancels a download that has not ended; what it wrote goes with it.
  ~CDownload();
  CDownload(const CDownload&) = delete;
  CDownload& operator=(const CDownload&) = delete;

  State GetState() const { return m_state; }
  // The file's name: the safe form of the one suggested, then the one it took in the folder.
  const std::string& Name() const { return m_name; }
  // The file's address, and the site of the page on show when it started.
  const std::string& Source() const { return m_source; }
  const std::string& Site() const { return m_site; }
  const std::string& Folder() const { return m_folder; }
  // Where the finished file lies; "" before.
  const std::string& Path() const { return m_path; }
  const std::string& Error() const { return m_error; }
  // Bytes received, and the expected total (0 when the server did not say).
  std::int64_t Received() const { return m_received; }
  std::int64_t Total() const { return m_total; }

  // The user's answers: Save starts a download that asks; Cancel ends one that asks or runs.
  void Save();
  void Cancel();

  // Emitted on every change of the above.
  sigc::signal<void()>& signal_changed() { return m_changed; }

 private:
  friend struct DownloadEngine;
  CDownload() = default;

  void Start();
  void OnDestination(const std::string& suggested);
  void OnReceived(std::int64_t received, std::int64_t total);
  void OnFailed(bool cancelled, const std::string& reason);
  void OnFinished(bool complete);
  void SetState(State state);

  // The engine's download; defined with the engine's types in the .cpp.
  std::unique_ptr<struct DownloadEngine> m_engine;
  State m_state = State::Starting;
  bool m_userRequested = false;
  bool m_failed = false;
  bool m_cancelling = false;
  std::string m_name;
  std::string m_source;
  std::string m_site;
  std::string m_folder;
  std::string m_partial;
  std::string m_path;
  std::string m_error;
  std::int64_t m_received = 0;
  std::int64_t m_total = 0;
  sigc::signal<void()> m_changed;
};
