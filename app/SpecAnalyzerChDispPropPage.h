#pragma once
// The spectrum analyzer's page of its chart's property sheet: spectrum size, acquisitions or
// running averages by scan mode, scaling and autocorrelation, written into the settings items of
// the display's channels and kept in the power-spectrum preferences.
//
// Threads: the user-interface thread.

#include "orvane/graphframe/TracelPropPage.h"
#include "platform/WinTypes.h"

class CGraphChDispUI;
class CRealTimeGraphMDIChildFrm;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;

class CSpecAnalyzerChDispPropPage : public CTracelPropPage {
public:
    static constexpr UINT IDD = 9893;
    static constexpr UINT IDC_POINTS = 9894;
    static constexpr UINT IDC_SECOND = 1033;
    static constexpr UINT IDC_ACQUISITIONS = 9896;
    static constexpr UINT IDC_AVERAGES = 10268;
    static constexpr UINT IDC_SCALE = 9891;
    static constexpr UINT IDC_AUTOCORRELATION = 9903;
    static constexpr UINT IDC_SINGLE = 1038;
    static constexpr UINT IDC_CONTINUOUS = 1039;
    static constexpr int kMinCount = 2;
    static constexpr int kMaxCount = 256;
    // Where the page keeps its choices in the power-spectrum preferences.
    enum EPowerField { kPowerPoints, kPowerSecond, kPowerAcquisitions, kPowerAverages, kPowerScale,
                       kPowerAutocorrelation, kPowerScanMode };

    // The display and the child frame whose chart the autocorrelation titles; neither owned.
    CSpecAnalyzerChDispPropPage(CGraphChDispUI* pDisplay, CRealTimeGraphMDIChildFrm* pChildFrame,
                                QWidget* parent = nullptr);

    // The controls from the first channel's settings item, else from the preferences.
    void UpdateControls();
    QWidget* GetControl(UINT id) const;
    // Shown: the channels may have come since the page was made.
    BOOL OnSetActive() override;

private:
    void Layout();
    void OnPoints(int nIndex);
    void OnCount(UINT id, int nValue);
    void OnScale(bool bOn);
    void OnAutocorrelation(bool bOn);
    void OnScanMode(int nMode);
    void EnableCounts();
    void UpdateTitle(bool bAutocorrelation);
    void StorePower(EPowerField eField, int nValue);

    CGraphChDispUI* m_pDisplay;
    CRealTimeGraphMDIChildFrm* m_pChildFrame;
    QComboBox* m_pPoints = nullptr;   // the page's children
    QSpinBox* m_pAcquisitions = nullptr;
    QSpinBox* m_pAverages = nullptr;
    QCheckBox* m_pScale = nullptr;
    QCheckBox* m_pAutocorrelation = nullptr;
    QRadioButton* m_pSingle = nullptr;
    QRadioButton* m_pContinuous = nullptr;
    bool m_bFilling = false;
};
