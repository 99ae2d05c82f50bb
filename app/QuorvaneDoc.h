// The document of the single-document window. The program never stores or loads one: every
// window starts with a new, empty document.
#pragma once

class CQuorvaneDoc {
 public:
  bool OnNewDocument() { return true; }
};
