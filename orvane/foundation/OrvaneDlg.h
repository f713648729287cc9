#pragma once
// The registry of the display library's windows: every display window, and the 2-D image windows
// that a contrast applied to all of them reaches. A node of the event model without a window of
// its own. User-interface thread only.

#include <list>
#include <string>

#include <QPointer>
#include <QWidget>

#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/PrivateMessage.h"
#include "qmvfileformat/ColorRecords.h"

// A contrast applied to all 2-D image windows: WPARAM of WM_ORQ2D_CONTRAST_CHANGED.
struct SApplyToOrq2D {
    tagSContrast* pContrast = nullptr;   // the sender's; valid while the message is delivered
    int nKind = 0;
    std::wstring strName;
};

inline constexpr UINT WM_ORQ2D_CONTRAST_CHANGED = WM_APP + 0x11A;

class COrvaneDlg : public CEventNode {
public:
    static COrvaneDlg* GetInstance();

    COrvaneDlg(const COrvaneDlg&) = delete;
    COrvaneDlg& operator=(const COrvaneDlg&) = delete;

    // Image child frames register in both lists, browser windows in the first.
    void RegisterWindowHandle(QWidget* window);
    void RegisterOrq2DImageWindowHandle(QWidget* window);
    // Remove the first entry of the window; FALSE when it was not there.
    BOOL UnRegisterWindowHandle(QWidget* window);
    BOOL UnRegisterOrq2DImageWindowHandle(QWidget* window);

    // Sends WM_ORQ2D_CONTRAST_CHANGED with {contrast, kind, name} to every 2-D image window still
    // alive, in the order they registered, each handled before the next is sent.
    void NotifyOrq2DContrastChanged(int kind, tagSContrast* contrast, const std::wstring& name);

    // The registered windows in order; a destroyed window's entry is null.
    const std::list<QPointer<QWidget>>& GetWindowList() const { return m_lstWindow; }
    const std::list<QPointer<QWidget>>& GetOrq2DImageWindowList() const { return m_lst2DImageWindow; }

private:
    COrvaneDlg() = default;
    ~COrvaneDlg() override = default;

    std::list<QPointer<QWidget>> m_lstWindow;
    std::list<QPointer<QWidget>> m_lst2DImageWindow;
};
