// Identifiers of the program's resources, commands and controls.
#pragma once

// Shared resources: menu, toolbar, accelerators, icon and document string of the main window.
#define IDR_MAINFRAME 128
#define IDR_QUORVANE 102
#define IDR_CTESTATL 103

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_ADDRESSBAR 128
#define IDD_PREFERENCES 134

// Controls.
#define IDOK 1
#define IDCANCEL 2
#define IDC_STATIC (-1)
#define IDC_NEW_WINDOW 1002
#define IDC_ADDRESS_BAR 1004
#define IDC_GO 1005
#define IDC_WEB_UPDATE 1006
#define IDC_EMAIL 1007
#define IDC_OPEN_NEW_MINIMIZED 1009

// Child ids of the two browser controls of the view.
#define ID_BROWSER 1000
#define ID_DOWNLOAD_BROWSER 1001

// Commands.
#define IDC_BACK 32771
#define IDC_FORWARD 32772
#define IDC_STOP 32773
#define IDC_REFRESH 32774
#define ID_PREFERENCES 32775
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393

// Bar window ids; the toolbar's and the status bar's equal their View commands.
#define AFX_IDW_TOOLBAR 59392
#define AFX_IDW_STATUS_BAR 59393
#define AFX_IDW_REBAR 59396
#define AFX_IDW_DIALOGBAR 59397

// Strings.
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345
