// Identifiers of the program's resources: the results of its dialogs and its strings.
#pragma once

// How a dialog ended.
#define IDOK 1
#define IDCANCEL 2

// Strings.
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDS_IDLEMESSAGE 57345
