// The About box: the product's name and version, the rights notice with the author's name as a
// mail link, the update page as a link, and the system requirements.
#pragma once

#include "HyperLink.h"
#include "dialog_base.h"

class CAboutDlg : public CDialogBase {
 public:
  CAboutDlg();

 protected:
  // Attaches the link controls to the template's texts, the author's name first.
  virtual void DoDataExchange();
  bool OnInitDialog() override;

  CHyperLink m_EmailLink;
  CHyperLink m_WebUpdateLink;

 private:
  void ShowProgramIcon();
};
