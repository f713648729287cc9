#pragma once
// The drift page of the graph property sheets: two image panels side by side, each a page image
// under an editable rectangle, and the X and Y drift and drift time of the selected curve. The
// analysis program's page (COrqDriftSpecPropPage) fills it from the curve's data file.
// User-interface thread only.

#include <array>
#include <memory>
#include <string>

#include "orvane/graphframe/TracelPropPage.h"
#include "platform/WinTypes.h"

class CKyvPage;
class CKyvRectRegion;
class CKyvWndPageImage;
class QLabel;

class CGraphDriftSpecPropPage : public CTracelPropPage {
public:
    static constexpr UINT IDD = 98;
    // Controls.
    static constexpr UINT IDC_PANEL_FIRST = 0x269C;
    static constexpr UINT IDC_PANEL_SECOND = 0x269D;
    static constexpr UINT IDC_X_DRIFT = 0x269E;
    static constexpr UINT IDC_Y_DRIFT = 0x269F;
    static constexpr UINT IDC_DRIFT_TIME = 0x26A0;
    static constexpr UINT IDC_TITLE_FIRST = 0x2804;
    static constexpr UINT IDC_TITLE_SECOND = 0x2805;
    static constexpr DWORD kRegionColour = 0xFF000000;
    static const wchar_t* const kCaption;   // "Drift"

    explicit CGraphDriftSpecPropPage(QWidget* parent = nullptr);
    ~CGraphDriftSpecPropPage() override;
    CGraphDriftSpecPropPage(const CGraphDriftSpecPropPage&) = delete;
    CGraphDriftSpecPropPage& operator=(const CGraphDriftSpecPropPage&) = delete;

    // Replaces the two placeholders by image panels of their size; 1.
    virtual int OnInitDialog();

    // The drifts in metres, the time as its text; the texts follow.
    void SetDrift(float xDrift, float yDrift);
    void SetDriftTime(const std::wstring& text);
    float GetXDrift() const { return m_fXDrift; }
    float GetYDrift() const { return m_fYDrift; }
    const std::wstring& GetDriftTime() const { return m_strDriftTime; }
    // Takes page (one reference) into panel 0 or 1; null empties it.
    void SetPanelPage(int panel, CKyvPage* page);
    CKyvPage* GetPanelPage(int panel) const;

    // The panel's rectangle in the page, its region and image; null before OnInitDialog.
    QRect GetPanelRect(int panel) const;
    CKyvRectRegion* GetPanelRegion(int panel) const;
    CKyvWndPageImage* GetPanelImage(int panel) const;

    // The control of that id, null when there is none (or it went).
    QWidget* GetControl(UINT id) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Each panel through a picture of its own: button face one pixel inside, the rectangle, the image.
    void PaintPanels(QPainter& painter);
    void UpdateDriftTexts();

private:
    struct SPanel {
        QRect rc;
        std::unique_ptr<CKyvRectRegion> pRegion;
        std::unique_ptr<CKyvWndPageImage> pImage;
    };

    float m_fXDrift = 0.0F;
    float m_fYDrift = 0.0F;
    std::wstring m_strDriftTime = L"00:00:00";
    std::array<SPanel, 2> m_panels;
    bool m_bInitialised = false;
};
