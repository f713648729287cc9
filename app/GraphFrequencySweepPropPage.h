#pragma once
// The frequency-sweep page of the spectroscopy display: the procedure buttons coarse sweep,
// measure peak, set frequency and unwrap phase, the sweep range and drive the run uses, and what
// a run leaves on the chart: the resonance under the third cursor, its amplitude and share of the
// channel's full scale, the half-power bandwidth and Q, the phase at resonance and the
// signal/drive ratio, written to the sweep settings item for the procedures and the controller.
//
// Threads: the user-interface thread (see CSweepPropPageBase for the workspaces' notices).

#include <optional>
#include <string>

#include "app/SweepPropPageBase.h"
#include "orvane/controls/NumEdit.h"

class QComboBox;
class QLabel;
class QPushButton;

class CGraphFrequencySweepPropPage : public CSweepPropPageBase {
public:
    static constexpr UINT IDD = 121;
    static constexpr UINT IDC_CONFIGURE = 10380;
    static constexpr UINT IDC_SET_FREQUENCY = 10382;
    static constexpr UINT IDC_COARSE_SWEEP = 10383;
    static constexpr UINT IDC_Q_TEXT = 10385;
    static constexpr UINT IDC_MEASURE_PEAK = 10388;
    static constexpr UINT IDC_UNWRAP_PHASE = 10390;
    static constexpr UINT IDC_START = 10391;
    static constexpr UINT IDC_END = 10392;
    static constexpr UINT IDC_STEP = 10393;
    static constexpr UINT IDC_DRIVE = 10394;
    static constexpr UINT IDC_START_TEXT = 10395;
    static constexpr UINT IDC_END_TEXT = 10396;
    static constexpr UINT IDC_DRIVE_PERCENT_TEXT = 10397;
    static constexpr UINT IDC_F0_TEXT = 10398;
    static constexpr UINT IDC_AMPLITUDE_TEXT = 10399;
    static constexpr UINT IDC_SIGNAL_DRIVE_TEXT = 10400;
    static constexpr UINT IDC_EXPECTED_Q = 10401;
    static constexpr UINT IDC_FULL_SCALE_PERCENT_TEXT = 10402;
    static constexpr UINT IDC_BANDWIDTH_TEXT = 10403;
    static constexpr UINT IDC_PHASE_TEXT = 10404;
    static constexpr UINT IDC_POINTS_TEXT = 10406;
    static constexpr double kEditLimit = 1.0e32;
    static constexpr double kHalfPowerLevel = 0.707;
    static constexpr int kEditPrecision = 3;
    // The drive item's parameters (before the PLL's drive-parameter offset of its kind): its full
    // scale, and the amplitude inside the drive composite.
    static constexpr int32_t kDriveFullScaleParam = 100;
    static constexpr int32_t kDriveCompositeParam = 110;
    static constexpr int32_t kDriveAmplitudeParam = 200;

    explicit CGraphFrequencySweepPropPage(QWidget* parent = nullptr);
    ~CGraphFrequencySweepPropPage() override;

    // --- The rules, on their own for the tests ---
    // "%0.3e" below 0.001, "%.3f" from there.
    static std::wstring FormatPercent(double dPercent);
    // value / full scale x 100; none for a full scale of 0.
    static std::optional<double> PercentOf(double dValue, double dFullScale);
    // The step kept at least |end - start| / (N - 1) and pointing from start to end; with N <= 1
    // the step as it is.
    static double ValidatedStep(double dStart, double dEnd, double dStep, int nMaxPoints);
    // The half-power bandwidth and Q, only for points in order (bandwidth above 0).
    struct SQResult {
        double dBandwidth = 0.0;
        double dQ = 0.0;
    };
    static std::optional<SQResult> QFromHalfPower(double dF0, double dLower, double dUpper);

    // Fills the page from the item, once it sits in its sheet (the sheet's frame is needed).
    void OnInitDialog() override;
    BOOL OnSetActive() override;

    // The texts from the chart's cursors: start and end (while they follow the cursors), f0, A,
    // the share of the full scale and the phase.
    void UpdateControls();
    void UpdateQFactor();
    void UpdateSignalToDrive();
    void UpdatePhase();
    void UpdateDrivePercent(std::optional<double> dDrive = std::nullopt);
    void UpdatePointCount();
    // Cursor mode on, the third cursor on chart 0's peak, the texts recomputed.
    void PlaceCursorOnPeak();
    void SetValuesToFrequencySweepItem();
    void GetValuesFromFrequencySweepItem(bool bSetValues);
    void GetMinMaxValuesFromFrequencySweepItem();
    // While item events are accepted: the step edit kept valid for the range (the values given
    // are the start and end about to be stored).
    void ValidateOutputIncrement(std::optional<double> dStart = std::nullopt, std::optional<double> dEnd = std::nullopt);
    void SetOutputIncrMinMax(double dStart, double dEnd);
    void FillExpectedQ();

    // Data-modified 24, 46 and 49.
    void OnUpdateCursormodeCurveStatus(CMutationEvent& event);
    void GetValuesFromFrequencySweepItemEvent(CMutationEvent& event);
    void GetMinMaxValuesFromFrequencySweepItemEvent(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

    intptr_t OnNotify(const NMHDR& header, void* record) override;

    // --- What the tests look at ---
    App::CProcedureButton* GetButton(UINT nId) const;
    QLabel* GetText(UINT nId) const;
    CKyvEditExD& GetStartEdit() { return m_start; }
    CKyvEditExD& GetEndEdit() { return m_end; }
    CKyvEditExD& GetStepEdit() { return m_step; }
    CKyvEditEx& GetDriveEdit() { return m_drive; }
    QComboBox* GetExpectedQCombo() const { return m_pExpectedQ; }
    QPushButton* GetConfigureButton() const { return m_pConfigure; }
    bool IsFollowingCursors() const { return m_bFollowCursors; }
    double GetF0() const { return m_dF0; }
    double GetAmplitude() const { return m_dAmplitude; }
    double GetQ() const { return m_dQ; }
    double GetBandwidth() const { return m_dBandwidth; }

protected:
    std::unique_ptr<CSweepProcConfigDlg> CreateConfigDialog() override;
    void OnButtonClicked(App::CProcedureButton& button) override;
    void OnRunStarted(App::CProcedureButton& button, const std::wstring& strProcType) override;
    void OnRunEnded(App::CProcedureButton& button) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Layout();
    void OnShowWindow(bool bShow);
    void SetText(UINT nId, const std::wstring& strText);
    void WriteRangeFromEdits(bool bFromCursors);
    void SetFlags(bool bOn);
    std::wstring XUnit() const;
    std::wstring YUnit(int nChart) const;
    double ChannelFullScale() const;
    double DriveValue() const;

    App::CProcedureButton* m_pCoarseSweep = nullptr;   // children
    App::CProcedureButton* m_pMeasurePeak = nullptr;
    App::CProcedureButton* m_pSetFrequency = nullptr;
    App::CProcedureButton* m_pUnwrapPhase = nullptr;
    QPushButton* m_pConfigure = nullptr;
    QComboBox* m_pExpectedQ = nullptr;
    CKyvEditExD m_start;
    CKyvEditExD m_end;
    CKyvEditExD m_step;
    CKyvEditEx m_drive;
    bool m_bInitialised = false;
    bool m_bFilling = false;

    // The results.
    double m_dF0 = 0.0;
    double m_dAmplitude = 0.0;
    double m_dLeft = 0.0;
    double m_dRight = 0.0;
    double m_dDrive = 0.0;
    double m_dDriveFullScale = 0.0;
    double m_dSignalToDrive = 0.0;
    double m_dQ = 0.0;
    double m_dBandwidth = 0.0;
    double m_dPhase = 0.0;
    double m_dFullScale = 1.0;
    double m_dPercentFullScale = 0.0;
    bool m_bFollowCursors = true;
};
