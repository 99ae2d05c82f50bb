// The document of the single-document window. The program never stores or loads one: every
// window starts with a new, empty document, whose title names the window until its page has one.
#pragma once

#include <string>

class CQuorvaneDoc {
 public:
  // A new document has no name, so it gets the default title.
  bool OnNewDocument() {
    m_title = "Untitled";
    return true;
  }
  const std::string& GetTitle() const { return m_title; }

 private:
  std::string m_title;
};
