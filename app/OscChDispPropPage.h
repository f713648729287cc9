#pragma once
// The oscilloscope's page of its chart's property sheet: data rate, time per division and the
// points per trace. The rate and the time go into the settings items of every channel and into
// the scope preferences; changes made elsewhere are shown and kept there too.
//
// Threads: the user-interface thread.

#include <memory>

#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/graphframe/TracelPropPage.h"
#include "platform/WinTypes.h"

class CGraphChDispUI;
class CKzoItem;

class COscChDispPropPage : public CTracelPropPage, public IChildNotify {
public:
    static constexpr UINT IDD = 9797;
    static constexpr UINT IDC_DATA_RATE = 9798;
    static constexpr UINT IDC_TIME_PER_DIV = 9800;
    static constexpr UINT IDC_POINTS = 9801;
    static constexpr double kMinRate = 10.0;
    static constexpr double kMaxRate = 250000.0;
    static constexpr double kMinTimePerDiv = 0.01;
    static constexpr double kMaxTimePerDiv = 5.0;

    // The display is not owned; the limits come from its first channel's settings item.
    explicit COscChDispPropPage(CGraphChDispUI* pDisplay, QWidget* parent = nullptr);
    ~COscChDispPropPage() override;
    COscChDispPropPage(const COscChDispPropPage&) = delete;
    COscChDispPropPage& operator=(const COscChDispPropPage&) = delete;

    // A settings item's 100, 101 or 102 changed: shown and kept in the preferences.
    void OnSettingChanged(CKzoItem& settings, int nPropertyId);
    // The values of the first channel's settings item, else of the preferences.
    void UpdateControls();
    // Shown: the channels may have come since the page was made.
    BOOL OnSetActive() override;

    CKyvEditExD& GetRateEdit() { return m_rate; }
    CKyvEditExD& GetTimeEdit() { return m_timePerDiv; }
    CKyvEditExD& GetPointsEdit() { return m_points; }

    // The edits announce each change before it is stored.
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

private:
    void Layout();
    void ApplyLimits();
    void StoreScope(int nPropertyId, double dValue);

    CGraphChDispUI* m_pDisplay;
    CKyvEditExD m_rate;
    CKyvEditExD m_timePerDiv;
    CKyvEditExD m_points;
    bool m_bFilling = false;
};
