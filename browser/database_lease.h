// The program's side of the site lease for the engine's databases (IndexedDB, Cache Storage) of
// one content manager's pages. Each instance's engine keeps a site's databases in the files every
// instance shares, and two engines on one file neither wait for each other nor tell each other's
// pages of a version change; so one instance at a time uses a site's databases.
//
// What a user can expect: two windows of a site that uses IndexedDB take turns. The second waits
// (its page sees its open request `blocked`, as when another tab holds the database open) until the
// first leaves the site or is closed, then goes on with everything the first wrote; nothing is
// lost and nothing is corrupted. The lease is the instance's from the first use by any page or
// frame of the site until the window shows another site or ends.
#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "origin_lease.h"

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef int gboolean;
typedef void* gpointer;

// The leases of this instance, which holds a site's while any of its controls does; the
// application owns them and hands them to the views.
class DatabaseLeases {
 public:
  // folder: where the lock files are (session::OriginLeases).
  explicit DatabaseLeases(const std::string& folder);
  // Without waiting: false while another instance holds the site.
  bool TakeForControl(const std::string& site);
  void ReleaseForControl(const std::string& site);

 private:
  session::OriginLeases m_leases;
  std::map<std::string, int> m_holders;
};

class PageDatabaseLease {
 public:
  // Installs the scripts in content's documents and answers their requests from leases (which
  // must outlive this); does nothing when another control already answers for content (a related
  // view shares its opener's).
  PageDatabaseLease(WebKitUserContentManager* content, DatabaseLeases& leases);
  ~PageDatabaseLease();
  PageDatabaseLease(const PageDatabaseLease&) = delete;
  PageDatabaseLease& operator=(const PageDatabaseLease&) = delete;

  // The page on show is now of site (its web origin, "" for none): the lease of the site before
  // goes back, and a request of the page before that still waits is answered as gone.
  void PageCommitted(const std::string& site);

 private:
  struct Waiting {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string site;
  };
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data);
  bool TryTake();
  bool Retry();
  void GiveBack();
  static void Answer(WebKitScriptMessageReply* reply, JSCContext* context, const char* answer);
  // Answers the waiting requests that answerOf has an answer for (null: it waits on).
  void AnswerWaiting(const std::function<const char*(const Waiting&)>& answerOf);

  DatabaseLeases& m_leases;
  WebKitUserContentManager* m_content = nullptr;
  std::string m_site;
  bool m_held = false;
  std::vector<Waiting> m_waiting;
  sigc::connection m_retry;
};
