#pragma once
// The base of every MDI child of the display library: a sub-window of the main frame's MDI area
// without a maximise button, and the conversion of older data files to the current format.
// Frames that need tool, status or docking bars put a QMainWindow inside. User-interface thread
// only.

#include <string>

#include <QMdiSubWindow>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CKyvPage;

class COrvaneMDIChildWnd : public QMdiSubWindow, public CTWin {
public:
    // The caption and text of the message that tells of a conversion.
    static constexpr UINT IDS_CONVERSION_CAPTION = 6026;
    static constexpr UINT IDS_CONVERSION_TEXT = 30309;

    explicit COrvaneMDIChildWnd(QWidget* parent = nullptr);
    ~COrvaneMDIChildWnd() override;
    COrvaneMDIChildWnd(const COrvaneMDIChildWnd&) = delete;
    COrvaneMDIChildWnd& operator=(const COrvaneMDIChildWnd&) = delete;

    // Writes the file oldPath with page in place of its page of the same id into a file of the
    // current format: oldPath with the extension of its file name replaced by ".WZ4" unless it is
    // that already (in any case). Interactive, the user is told and, when the new file exists,
    // asked for a name (cancel gives 0); otherwise an existing new file that is not the old one
    // is left alone and the result is 0. 1 with newPath only when the new file was written.
    BOOL SaveInNewFormat(CKyvPage* page, const std::wstring& oldPath, std::wstring& newPath, BOOL interactive);

    // oldPath with the extension of its file name (after its last dot) made ".WZ4"; a name that
    // has ".WZ4" in any case, or no dot, stays.
    static std::wstring NewFormatPath(const std::wstring& oldPath);
};
