// Identifiers of the program's resources and controls.
#pragma once

// Controls of the dialogs.
#define IDOK 1
#define IDCANCEL 2
#define IDC_WEB_UPDATE 1006
#define IDC_EMAIL 1007
#define IDC_OPEN_NEW_MINIMIZED 1009

// Child ids of the two browser controls of the view.
#define ID_BROWSER 1000
#define ID_DOWNLOAD_BROWSER 1001

// Strings.
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345
