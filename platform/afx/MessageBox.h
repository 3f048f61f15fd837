#pragma once

#include <functional>

#include "platform/afx/Types.h"

// Message-box styles and answers, with the framework's values.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFMASK = 0x0F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a message box; the caption is the application name. Returns the answer.
using MessageBoxHandler = std::function<int(const char* text, const char* caption, UINT type)>;

// The front end installs its message boxes here; until then a box goes to stderr
// and takes its default button. Returns the handler it replaced.
MessageBoxHandler AfxSetMessageBoxHandler(MessageBoxHandler handler);

// The answer a box gives when nobody can be asked: its default button.
int AfxDefaultMessageBoxAnswer(UINT type);

void AfxSetAppName(const char* name);
const char* AfxGetAppName();

int AfxMessageBox(const char* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = (UINT)-1);
