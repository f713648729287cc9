#pragma once
// The one way an Orvane window asks the user: message boxes, the colour picker and modal dialogs
// go through the IUserDialogs in place (Qt's by default), so tests answer from a script and never
// enter a modal loop. User-interface thread only.

#include <span>
#include <string>

#include "platform/WinTypes.h"

class CWnd;
class QDialog;

// Message box buttons (the low four bits) and icons.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x00F0;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;

    // The button pressed (IDOK, IDYES, ...); closing the box gives the cancel answer of its type.
    virtual int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    // Lets the user choose a colour starting from colour; true and colour set when chosen.
    // customColours (up to 16) are shown and take back what the user changed.
    virtual bool PickColor(CWnd* owner, COLORREF& colour, std::span<COLORREF> customColours) = 0;
    // Runs the dialog modally; IDOK when it was accepted, else IDCANCEL.
    virtual int DoModal(QDialog& dialog) = 0;
};

// The dialogs in place: those set last, else Qt's.
IUserDialogs& GetUserDialogs();
// Not owned; null puts Qt's back. The caller keeps dialogs alive while they are set.
void SetUserDialogs(IUserDialogs* dialogs);
