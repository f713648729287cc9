#pragma once
// The dashboard tile of a monitor item: the value of the signal on its input as one of ten
// gauges (circular, linear, digital) or as lines of a text log, with an automatic range that
// follows the values. Each new value draws once, on the next tick of a 200 ms timer.
//
// Threads: HandMonitorData and HandUnit on any thread (they copy the value out and queue it to
// the tile through its holder, in order, never waiting); everything else on the user-interface
// thread.

#include <memory>
#include <string>

#include <QTimer>

#include "app/KzoItemPropertyPageBase.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
struct tagSSignal;

namespace App {

class CMonitorGauge;

class CKzoMonitorForm : public KzoItemPropertyPageBase {
public:
    enum EGaugeType : int {
        kCircularFull = 0,
        kCircularHalf = 1,
        kCircularQuarterLeft = 2,
        kCircularQuarterRight = 3,
        kCircularThreeFourth = 4,
        kCircularWide = 5,
        kLinearHorizontal = 6,
        kLinearVertical = 7,
        kDigital = 8,
        kTextBox = 9,
        kGaugeTypeCount = 10,
    };
    static const wchar_t* const ms_arpctszGaugeType[kGaugeTypeCount];
    static constexpr int kTimerMs = 200;
    static constexpr int kMaxTextLength = 10240;
    static constexpr int kAutoScaleTicks = 10;

    explicit CKzoMonitorForm(QWidget* pParent = nullptr);

    // Any thread: the signal's value (kinds 1, 4, 5: the last sample times the multiplier; 3:
    // the text) queued to the tile behind the holder; other kinds give nothing.
    static void HandMonitorData(const std::shared_ptr<CPropertyPageHolder>& pHolder, const tagSSignal& signal);
    static void HandUnit(const std::shared_ptr<CPropertyPageHolder>& pHolder, const std::wstring& strUnit);

    // --- User-interface thread ---
    void SetValue(double dValue);
    void AppendText(const std::wstring& strText);
    void SetUnit(const std::wstring& strUnit);
    void SetRange(double dMinimum, double dMaximum);
    void SetAutoScale(bool bAutoScale) { m_bAutoScale = bAutoScale; }
    void ChangeGaugeType(int nType);
    int GetGaugeType() const { return m_nGaugeType; }
    double GetRangeMin() const { return m_dMinimum; }
    double GetRangeMax() const { return m_dMaximum; }
    // One timer tick: the gauge shows the value (and the automatic range moves); the timer stops.
    void OnTick();

    CMonitorGauge* GetGauge() const { return m_pGauge; }
    QComboBox* GetGaugeTypeCombo() const { return m_pTypeCombo; }
    QLabel* GetScaleLabel() const { return m_pScaleLabel; }
    QPlainTextEdit* GetTextBox() const { return m_pTextBox; }
    QTimer& GetTimer() { return m_timer; }

private:
    void AppendLine(const std::wstring& strLine);
    void UpdateScaleLabel();

    int m_nGaugeType = kCircularFull;
    double m_dValue = 0.0;
    double m_dMinimum = 0.0;
    double m_dMaximum = 1.0;
    bool m_bAutoScale = true;
    double m_dRunningMin;   // the values since the range last moved
    double m_dRunningMax;
    int m_nTicks = 0;
    std::wstring m_strUnit;
    wchar_t m_cPrefix = L' ';
    QComboBox* m_pTypeCombo = nullptr;   // children, owned by the widget
    CMonitorGauge* m_pGauge = nullptr;
    QLabel* m_pScaleLabel = nullptr;
    QPlainTextEdit* m_pTextBox = nullptr;
    QTimer m_timer;
};

// Registers the tile as the dashboard page of monitor items, handed to their objects.
void RegisterMonitorFormPage();

}  // namespace App
