#pragma once
// The status bar of the display library's frames: named panes with their own texts, tips,
// visibility and colours, optionally switching between named colour modes ("Online"/"Offline"),
// that the user resizes, hides, shows and colours, and that the frame stores as XML
// (CCustomSBPersist). The bar keeps two lists: every pane, shown or hidden (the pane index of
// every public operation), and the visible panes as the Windows bar had them, with their
// widths, styles, texts and tips (the bar index of the hit tests and drawing). Everything is
// painted by the bar itself; it tells its parent of structural changes with SendNotify.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include <QRect>
#include <QStatusBar>

#include "orvane/foundation/ChildNotify.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class QPainter;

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

    // What the bar tells its parent: code kIndicatorsSet after SetIndicators (apply the stored
    // arrangement), kPaneStructChanged after every change the user makes (store it).
    struct CSB_NMHDR {
        NMHDR hdr;
        int nData = 0;
    };
    static constexpr UINT kIndicatorsSet = 0;
    static constexpr UINT kPaneStructChanged = 1;

    // The idle update of one visible pane, as the frame's command handlers see it.
    class CCStatusCmdUI {
    public:
        CCStatusCmdUI(CCustomStatusBar& bar, UINT id, int index) : m_nID(id), m_nIndex(index), m_pOther(&bar) {}
        // Clears (on) or sets SBPS_DISABLED.
        void Enable(BOOL on = TRUE);
        // Sets (nonzero) or clears SBPS_POPOUT.
        void SetCheck(int check = 1);
        void SetText(const wchar_t* text);

        UINT m_nID;
        int m_nIndex;               // the bar index
        CCustomStatusBar* m_pOther;
    };

    // What DrawPaneItem is given for one visible pane.
    struct SDrawPaneItem {
        QPainter* pDC = nullptr;
        int itemID = 0;             // the bar index
        QRect rcItem;
        SPaneItem* itemData = nullptr;
    };

    // Context menu commands. A hidden pane's "Show" entry is kShowPane + its id, so that no
    // entry shares 0 with a menu closed without a choice.
    static constexpr UINT kMenuTextColor = 1;
    static constexpr UINT kMenuBackColor = 2;
    static constexpr UINT kMenuHidePane = 3;
    static constexpr UINT kMenuCustomize = 6;
    static constexpr UINT kShowPane = 0x10000;

    // The caption of the bar's messages in the resource catalogue.
    static constexpr UINT kCaptionStringId = 30010;

    // Borders of the bar: horizontal, vertical and the gap between panes.
    static constexpr int kBorderHorz = 0;
    static constexpr int kBorderVert = 2;
    static constexpr int kBorderGap = 2;

    explicit CCustomStatusBar(QWidget* parent = nullptr);
    ~CCustomStatusBar() override;

    // The panes and their order: one pane per id, texts from the resource catalogue, all
    // visible; then the parent hears kIndicatorsSet. TRUE.
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetIndicators(std::span<const UINT> ids) { return SetIndicators(ids.data(), static_cast<int>(ids.size())); }

    int GetCount() const { return static_cast<int>(m_bar.size()); }
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    const std::vector<SPaneItem>& GetPaneArray() const { return m_panes; }
    SPaneItem* GetPaneStruct(UINT id);
    // The pane index of an id, -1 when absent.
    int CommandToIndex(UINT id) const;
    UINT GetPaneID(int pane) const;
    BOOL GetPaneVisible(int pane) const;
    // 1 done or unchanged; 0 refused (the last visible pane, with a message when asked) or a bad pane.
    BOOL SetPaneVisible(int pane, BOOL visible, BOOL showMessage);
    BOOL SetPaneName(UINT id, const std::wstring& name);
    BOOL SetPaneText(int pane, const std::wstring& text);
    void GetPaneText(int pane, std::wstring& text) const;
    std::wstring GetPaneText(int pane) const;
    BOOL SetPaneSize(int pane, int width);
    int GetPaneSize(int pane) const;
    // The width a pane needs to show text whole in the bar's font (fractional advances rounded
    // up, so the text is never elided by a fraction of a pixel).
    int TextWidth(const std::wstring& text) const;
    BOOL SetPaneStyle(int pane, UINT style);
    UINT GetPaneStyle(int pane) const;
    BOOL SetSelectable(int pane, BOOL selectable);
    BOOL IsSelectable(int pane) const;

    // Colours: a pane with modes works on the given mode (-1: the current one), else on its own.
    virtual void UpdateIndicatorsPaneModes();
    virtual void DrawPaneItem(const SDrawPaneItem& item);
    virtual void OnPaneStructChanged();
    virtual void SetPaneTextColor(int pane, COLORREF colour, int mode = -1);
    virtual COLORREF GetPaneTextColor(int pane, int mode = -1) const;
    virtual BOOL IsPaneTextColorDefault(int pane, int mode = -1) const;
    virtual void ResetPaneTextColor(int pane, int mode = -1);
    virtual void SetPaneBackColor(int pane, COLORREF colour, int mode = -1);
    virtual COLORREF GetPaneBackColor(int pane, int mode = -1) const;
    virtual BOOL IsPaneBackColorDefault(int pane, int mode = -1) const;
    virtual void ResetPaneBackColor(int pane, int mode = -1);
    COLORREF GetDefaultTextColor(int pane, int mode = -1) const;
    virtual COLORREF GetDefaultBackColor(int pane, int mode = -1) const;
    // 1 picked, or nothing to pick (a locked mode); 0 cancelled or a bad pane.
    virtual BOOL PickPaneTextColor(int pane, const CPoint& screenPoint, CWnd* owner, int mode = -1);
    virtual BOOL PickPaneBackColor(int pane, const CPoint& screenPoint, CWnd* owner, int mode = -1);
    // The stored colours, -1 possible; a bad mode leaves them untouched.
    virtual void OnGetPaneColors(int pane, COLORREF& text, COLORREF& back, int mode = -1) const;
    virtual BOOL IsAllPaneColorDefault(int pane) const;
    virtual BOOL IsAllPaneColorDefault() const;
    virtual int GetPaneModeCount(int pane) const;
    const SPaneModeItem* GetPaneModeData(int pane) const;
    virtual int AddPaneModeItem(int pane, const std::wstring& name, COLORREF text, COLORREF back, COLORREF defaultText,
                                COLORREF defaultBack, int data = 0);
    // Defaults of -1 take the mode's colours.
    virtual BOOL InsertPaneModeItem(int pane, int position, const std::wstring& name, COLORREF text, COLORREF back,
                                    COLORREF defaultText = kSystemColor, COLORREF defaultBack = kSystemColor);
    virtual void SetPaneMode(int pane, int mode);
    virtual int GetPaneMode(int pane) const;
    // A pane without modes reads and writes its own name.
    virtual BOOL SetPaneModeName(int pane, int mode, const std::wstring& name);
    virtual BOOL GetPaneModeName(int pane, int mode, std::wstring& name) const;
    virtual std::wstring GetPaneModeName(int pane, int mode) const;
    virtual BOOL SetPaneModeTextColor(int pane, int mode, COLORREF colour);
    virtual COLORREF GetPaneModeTextColor(int pane, int mode) const;
    virtual BOOL SetPaneModeBackColor(int pane, int mode, COLORREF colour);
    virtual COLORREF GetPaneModeBackColor(int pane, int mode) const;
    virtual BOOL OnMouseMove_SizePane(const CPoint& screenPoint);
    virtual BOOL OnLButtonUp_SizePane(const CPoint& screenPoint);
    // The bar never drags panes: both answer 0.
    virtual BOOL OnMouseMove_DragPane(const CPoint& screenPoint);
    virtual BOOL OnLButtonUp_DragPane(const CPoint& screenPoint);

    // The colour chooser, with up to 16 custom colours; 1 when a colour was chosen.
    BOOL PickColor(COLORREF& colour, const CPoint& screenPoint, CWnd* owner, int customCount, const COLORREF* customColours);

    // The bar index under a screen point, -1 outside; the one whose right border is under it.
    int HitTestPane(const CPoint& screenPoint) const;
    int HitTestPaneBorder(const CPoint& screenPoint) const;
    // The rectangle of a visible pane as drawn (client coordinates); false for a bad index.
    BOOL GetItemRect(int index, RECT& rect) const;
    // The right edges of the visible panes, as the Windows bar keeps them.
    const std::vector<int>& GetPaneRights() const { return m_rights; }
    // Visual styles are not drawn here: 0.
    BOOL IsXPThemeActive() const { return FALSE; }

    // The idle update: a CCStatusCmdUI per visible pane that OnStatusCmdUI leaves to route.
    void OnUpdateCmdUI(const std::function<void(CCStatusCmdUI&)>& route);
    // The context menu at a screen point.
    void OnContextMenu(const CPoint& screenPoint);
    // The customise dialog placed by a click at a screen point.
    virtual void Customize(const CPoint& screenPoint);

    intptr_t OnToolHitTest(CPoint point, TOOLINFO* info) const override;

protected:
    // The bar's own idle update of a pane; TRUE when handled.
    virtual BOOL OnStatusCmdUI(CCStatusCmdUI&) { return FALSE; }

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A new font (the frame's or the style's, often set after the indicators) widens the panes
    // whose texts it would cut.
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A visible pane as the Windows bar held it.
    struct SBarPane {
        UINT nID = 0;
        UINT nStyle = 0;
        int cxWidth = 0;
        std::wstring strText;
        std::wstring strTipText;
    };
    // The colours an operation works on: a mode's or the pane's own.
    struct SColourSlot {
        COLORREF* text = nullptr;
        COLORREF* back = nullptr;
        COLORREF* defaultText = nullptr;
        COLORREF* defaultBack = nullptr;
        const SPaneModeItem* mode = nullptr;   // null for the pane's own colours
    };

    bool IsPane(int pane) const { return pane >= 0 && pane < GetPaneCount(); }
    SColourSlot Slot(int pane, int mode) const;
    // The bar index of a visible pane, -1 when hidden; the pane of a bar index.
    int BarIndex(int pane) const;
    int PaneOfBarIndex(int index) const;
    // Table to bar, bar to table.
    void UpdatePaneStyle();
    void GatherPaneStyle();
    // The right edges from the widths, the first stretching pane taking what is left.
    void RecalcLayout();
    int SizeGripWidth() const;
    int VisibleCount() const;
    CPoint ToScreen(const QPoint& point) const;
    QPoint ToClient(const CPoint& screenPoint) const;
    void NotifyParent(UINT code);
    void LButtonDown(const QPoint& point, Qt::KeyboardModifiers modifiers);

    std::vector<SPaneItem> m_panes;
    std::vector<SBarPane> m_bar;     // the visible panes, in order
    std::vector<int> m_rights;       // right edge of each visible pane
    int m_nMouseMode = 0;            // 0 none, 1 sizing a border, 2 dragging a pane
    int m_nSizingPane = -1;          // bar index of the border being dragged
    CPoint m_ptLast;                 // last mouse position, screen coordinates
};
