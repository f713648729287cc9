#pragma once
// The status bar of the display library's frames: named panes with their own texts, tips,
// visibility and colours, optionally switching between named colour modes ("Online"/"Offline"),
// that the user resizes, hides, shows and colours, and that the frame stores as XML
// (CCustomSBPersist).

#include <string>
#include <vector>

#include <QStatusBar>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

// Pane styles.
inline constexpr UINT SBPS_NORMAL = 0x00000000;
inline constexpr UINT SBPS_NOBORDERS = 0x01000000;
inline constexpr UINT SBPS_POPOUT = 0x02000000;
inline constexpr UINT SBPS_DISABLED = 0x04000000;
inline constexpr UINT SBPS_STRETCH = 0x08000000;
// Text style of an owner-drawn pane.
inline constexpr UINT SBT_OWNERDRAW = 0x1000;

// "No colour of its own": the system colour.
inline constexpr COLORREF kSystemColor = 0xFFFFFFFF;

class CCustomStatusBar : public QStatusBar, public CTWin {
public:
    // One colour state of a pane.
    struct SPaneModeItem {
        std::wstring m_strName;
        COLORREF m_crTextColor = kSystemColor;
        COLORREF m_crBackColor = kSystemColor;
        COLORREF m_crDefaultTextColor = kSystemColor;
        COLORREF m_crDefaultBackColor = kSystemColor;
        int m_nData = 0;   // bit 0: the user cannot change this mode's colours
    };

    // One pane, shown or hidden.
    struct SPaneItem {
        // Replaces the modes by copies of count modes.
        void SetPaneMode(const SPaneModeItem* modes, int count);
        void RemoveAllMode();

        std::wstring m_strName;
        std::wstring m_strText;      // drawn for every pane but the message pane
        std::wstring m_strTipText;
        UINT m_nID = 0;              // 0: the message (prompt) pane
        int m_nWidth = -1;
        UINT m_nStyle = 0;
        BOOL m_bVisible = TRUE;
        COLORREF m_crTextColor = kSystemColor;
        COLORREF m_crBackColor = kSystemColor;
        COLORREF m_crDefaultTextColor = kSystemColor;
        COLORREF m_crDefaultBackColor = kSystemColor;
        BOOL m_bSelectable = TRUE;   // the user may hide the pane
        int m_nCurrentMode = 0;
        std::vector<SPaneModeItem> m_modes;
    };

    explicit CCustomStatusBar(QWidget* parent = nullptr);
    ~CCustomStatusBar() override;
};
