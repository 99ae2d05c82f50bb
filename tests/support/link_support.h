// Looking at a hyperlink control as the user sees it: the colour and underline its text is drawn
// with, and the message box that a failed open shows.
#pragma once

#include <string>

#include "HyperLink.h"

// The foreground colour of the control's label (0xffffffff when none is set).
COLORREF DrawnColor(const CHyperLink& link);
bool DrawnUnderlined(const CHyperLink& link);
std::string LinkText(const CHyperLink& link);

// A message box as it was shown.
struct SeenMessageBox {
  bool shown = false;
  std::string text;
  std::string caption;
  bool warningIcon = false;
  bool stopIcon = false;
};

// From now on, answers every message box with OK as soon as it is on the screen and records it.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer();
  const SeenMessageBox& Seen() const { return m_seen; }

 private:
  static int Poll(void* self);
  SeenMessageBox m_seen;
  unsigned m_source = 0;
};

// Clicks the link as the first mouse button would, released over its top-left corner.
void ClickLink(CHyperLink& link);
