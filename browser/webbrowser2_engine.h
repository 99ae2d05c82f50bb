// The engine view of one web control with its signal handlers, shared by the control's files: the
// view's signals turned into the control's events (webbrowser2.cpp), the navigation policy
// (webbrowser2_navigation.cpp), the pages' storage and messages (webbrowser2_storage.cpp,
// webbrowser2_messages.cpp), downloads (webbrowser2_downloads.cpp), and find, zoom and print
// (webbrowser2_find_zoom_print.cpp). Only those files include it.
#pragma once

#include <webkit2/webkit2.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database_lease.h"
#include "webbrowser2.h"

// One item of the program's write to a document's localStorage (reporter.js: take): the value it
// is to hold (none: no item), and for a conditional write the value the storage must still hold.
struct StorageItem {
  std::string key;
  std::optional<std::string> value;
  bool conditional = false;
  std::optional<std::string> expected;
};

// The handlers' data is the control; the view goes with this object.
struct CWebBrowser2::Engine {
  Engine(CWebBrowser2& owner, WebKitWebView* view);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  static void DestroyView(WebKitWebView* view);

  // The view's signals (webbrowser2.cpp).
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent loadEvent, gpointer data);
  static void on_uri_changed(GObject* view, GParamSpec*, gpointer data);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data);
  static void on_progress_changed(GObject* view, GParamSpec*, gpointer data);
  static void on_title_changed(GObject* view, GParamSpec*, gpointer data);
  static void EmitTitle(CWebBrowser2& self, WebKitWebView* view);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                                 GTlsCertificateFlags errors, gpointer data);
  static void on_mouse_target_changed(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data);
  static void on_close(WebKitWebView*, gpointer data);

  // The navigation policy (webbrowser2_navigation.cpp).
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static gboolean DecideMiddleClick(CWebBrowser2& self, WebKitNavigationPolicyDecision* decision);
  static gboolean DecideNavigation(CWebBrowser2& self, WebKitNavigationPolicyDecision* decision);

  // Downloads (webbrowser2_downloads.cpp).
  static gboolean DecideResponse(CWebBrowser2& self, WebKitResponsePolicyDecision* decision);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer data);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);

  // Find (webbrowser2_find_zoom_print.cpp).
  static void on_counted_matches(WebKitFindController*, guint count, gpointer data);
  static void on_failed_to_find_text(WebKitFindController*, gpointer data);

  // The messages between windows (webbrowser2_messages.cpp).
  void AttachChannels();
  static std::string PageWorldScript(std::initializer_list<const char*> names);
  static void on_channel_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static void on_opened_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static void SeverOpenerFor(CWebBrowser2& self, SoupMessageHeaders* headers);
  // Runs a function of the program's world of the page's document with string arguments, passed as
  // data, never as source.
  struct Argument {
    const char* name;
    const std::string& value;
  };
  void CallProgramWorld(const char* body, std::initializer_list<Argument> arguments = {});

  // localStorage (webbrowser2_storage.cpp).
  void AttachStorage();
  static void on_storage_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  bool FollowStorageOf(const std::string& origin);
  void FollowStorageWrite(const PageStorageWrite& write);
  std::vector<StorageItem> CatchUpStorage(const PageStorageSeed& contents);
  void TakeStorage(const std::string& change);
  void SetStartScript(const std::string& origin, const std::vector<StorageItem>& items);

  // The scripts of localStorage and of the messages between windows, which concern web origins alone.
  void AddScript(const std::string& source, const char* world);

  CWebBrowser2& owner;
  WebKitWebView* const view;
  sigc::connection processEnded;
  std::string hoveredLink;
  WebKitUserContentManager* content = nullptr;
  // Navigations accepted while the control holds its requests.
  std::vector<WebKitPolicyDecision*> heldDecisions;
  // Whether this control's view reports the pages' writes and takes the program's (a related view
  // shares its opener's content manager, and leaves them to it).
  bool storageAttached = false;
  bool channelsAttached = false;
  // The script that links the page on show to its opener in another instance, while it does.
  WebKitUserScript* openerScript = nullptr;
  // The script each origin's documents start with, replaced as the origin's contents change.
  std::map<std::string, WebKitUserScript*> seeds;
  using StorageItems = std::map<std::string, std::string>;
  // The origin of the page on show and its items in the engine's copy, as far as the program knows.
  std::string storageOrigin;
  StorageItems storageCopy;
  // The items that each origin's next document starts from, until the page commits.
  std::map<std::string, StorageItems> startContents;
  // The site lease of the pages' engine databases, with the storage scripts.
  std::unique_ptr<PageDatabaseLease> databaseLease;
};

// localStorage: the program's world of each document (res/storage/reporter.js) alone can reach the
// handler, and reads the origin and the values itself; the page's own world only hurries it along
// (page_hooks.js). A page cannot post reports in another origin's name, and none of ours runs
// where a page could change it. BroadcastChannel messages are reported in the same world
// (res/messaging/relay.js).
inline constexpr const char* kStorageWorld = "quorvane-storage";

// The write as reporter.js takes it, in JSON; flags are its other members.
std::string StorageChangeJson(const std::string& origin, const std::vector<StorageItem>& items,
                              const std::string& flags);
