#pragma once
// Context help of the display library: F1 in a dialog opens the help file in the desktop's viewer
// at the topic of the control asked about. The file is handed over as a file URL with the topic
// as its fragment ("#4338"), never through a shell.

#include <span>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CWnd;
class QWidget;

// Which of the two help files: offline analysis (GetOrqHelpPath) or real time (GetQuonHelpPath).
enum class EHelpFile { Analysis, RealTime };

// A control and its help topic.
struct SHelpTopic {
    int nControlId = 0;
    DWORD dwTopic = 0;
};

// The kinds of help request.
inline constexpr int HELPINFO_WINDOW = 1;
inline constexpr int HELPINFO_MENUITEM = 2;

// The path of the help file.
std::wstring GetHelpFilePath(EHelpFile file);

// Opens the help file at path with topic as the fragment (none for 0); whether it opened.
// A missing file shows "The help file %s is not available." through the dialogs in place, FALSE.
BOOL OpenHelpFile(CWnd* owner, const std::wstring& path, DWORD topic);
BOOL OpenHelp(CWnd* owner, EHelpFile file, DWORD topic);

// A help request of contextType about a control: menu requests give TRUE and show nothing; a
// control opens its topic from topics (the file's start when it has none there).
BOOL OnHelpRequest(CWnd* owner, EHelpFile file, int contextType, int controlId,
                   std::span<const SHelpTopic> topics);

// The "controlId" of widget or of its nearest parent below top that carries one; 0 for none.
int HelpControlId(const QWidget* widget, const QWidget* top);

// From now on F1 pressed in dialog or any of its controls (also those made later) is a help
// request about that control. Ends with the dialog.
void InstallHelpKey(QWidget& dialog, EHelpFile file, std::vector<SHelpTopic> topics);
