#pragma once
// The floating gauge window of a monitor channel display: one channel's value on a circular,
// linear or digital gauge with SI prefixes, a range or full-scale mode, a border that can be
// toggled and a top-most mode. A frameless translucent window, moved by dragging the gauge.
//
// Threads: SetMonitorData, SetUnit, SetLabel and SetFullScale through the form's inbox on any
// thread (each hands a copy of its value to the user-interface thread, in order, and returns at
// once); everything else on the user-interface thread.

#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/MonitorGauge.h"
#include "zam/TWin.h"

class CChDispDataItem;
class CMonitorChDispUI;
class QAction;
class QLabel;
class QMenu;

namespace App {

class MonitorChDispForm;

// Where values for a form are handed over: it outlives the form, and what reaches it after the
// form went is dropped. Any thread.
class CMonitorFormInbox : public std::enable_shared_from_this<CMonitorFormInbox> {
public:
    void SetMonitorData(float fValue);
    void SetUnit(const std::wstring& strUnit);
    void SetLabel(const std::wstring& strLabel);
    void SetFullScale(float fFullScale);

private:
    friend class MonitorChDispForm;
    template <class F>
    void Hand(F function);
    MonitorChDispForm* m_pForm = nullptr;   // read and cleared on the user-interface thread only
};

class MonitorChDispForm : public QWidget, public CTWin {
public:
    enum EGaugeType : int {
        kCircularFull = 0,
        kCircularHalf = 1,
        kCircularWide = 2,
        kLinearHorizontal = 3,
        kLinearVertical = 4,
        kDigital = 5,
        kGaugeTypeCount = 6,
    };
    static const wchar_t* const ms_arpctszGaugeType[kGaugeTypeCount];
    // The type of a text; the first for a text the table does not know.
    static int GaugeTypeFromText(const std::wstring& strText);

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 266;
    static constexpr int kTimerMs = 100;
    static constexpr int kDigitalTimerMs = 200;

    explicit MonitorChDispForm(::CMonitorChDispUI* pUI, QWidget* pParent = nullptr);
    // Tells the display once that its window went.
    ~MonitorChDispForm() override;
    MonitorChDispForm(const MonitorChDispForm&) = delete;
    MonitorChDispForm& operator=(const MonitorChDispForm&) = delete;

    const std::shared_ptr<CMonitorFormInbox>& GetInbox() const { return m_pInbox; }
    // The display goes without being told (it closes the window itself).
    void ForgetUI() { m_pUI = nullptr; }

    // --- User-interface thread ---
    void SetMonitorData(float fValue);
    void SetUnit(const std::wstring& strUnit);
    void SetLabel(const std::wstring& strLabel);
    void SetFullScale(float fFullScale);
    void SetRange(float fMinimum, float fMaximum);
    float GetRangeMin() const { return m_fMinimum; }
    float GetRangeMax() const { return m_fMaximum; }
    float GetFullScale() const { return m_fFullScale; }
    bool IsFullScale() const { return m_bFullScale; }
    void SetFullScaleEnabled(bool bEnabled) { m_bFullScale = bEnabled; }
    bool IsBorder() const { return m_bBorder; }
    void SetBorder(bool bBorder);
    bool IsTopMost() const { return m_bTopMost; }
    void SetTopMost(bool bTopMost);
    void ChangeGaugeType(int nType);
    int GetGaugeType() const { return m_nGaugeType; }
    // Connects the display to the item and names the window and the channel label after it.
    void SetDataChannel(CChDispDataItem* pItem);
    CChDispDataItem* GetDataChannel() const { return m_pDataChannel; }
    // The monitor data items the "Channel" menu offers; the current one checked.
    void UpdateChannels(const std::vector<CChDispDataItem*>& items, CChDispDataItem* pCurrent);
    std::wstring GetUnit() const { return m_strUnit; }
    // Opens "Set Range" (modal).
    void OnSetRange();

    // What a person sees, for the tests.
    CMonitorGauge* GetGauge() const { return m_pGauge; }
    QLabel* GetUnitLabel() const { return m_pUnitLabel; }
    QLabel* GetChannelLabel() const { return m_pChannelLabel; }
    QMenu* GetContextMenu() const { return m_pMenu; }
    QTimer& GetTimer() { return m_timer; }

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void BuildMenu();
    void RebuildChannelMenu();
    void ApplyWindowFlags();
    void ApplyRange();
    void ShowValue();
    void UpdateUnitLabel();
    void PlaceLabels();
    void OnTimer();

    ::CMonitorChDispUI* m_pUI;   // not owned; null once told that the window went
    std::shared_ptr<CMonitorFormInbox> m_pInbox;
    int m_nGaugeType = kCircularWide;
    float m_fValue = 0.0f;
    float m_fMinimum = 0.0f;
    float m_fMaximum = 1.0f;
    float m_fFullScale = 1.0f;
    bool m_bFullScale = true;
    bool m_bBorder = false;
    bool m_bTopMost = false;
    std::wstring m_strUnit;
    wchar_t m_cPrefix = L' ';
    CChDispDataItem* m_pDataChannel = nullptr;       // the data item holds the pairing
    std::vector<CChDispDataItem*> m_channels;        // what the "Channel" menu offers
    CMonitorGauge* m_pGauge = nullptr;               // children, owned by the widget
    QLabel* m_pUnitLabel = nullptr;
    QLabel* m_pChannelLabel = nullptr;
    QMenu* m_pMenu = nullptr;
    QMenu* m_pTypeMenu = nullptr;
    QMenu* m_pChannelMenu = nullptr;
    QAction* m_pResizeAction = nullptr;
    QAction* m_pTopMostAction = nullptr;
    QTimer m_timer;
    bool m_bDragging = false;
    QPoint m_dragOffset;   // from the window's corner to the pointer
};

}  // namespace App
