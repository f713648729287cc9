#pragma once
// The one page of the user preferences: the scope range of the plot settings, typed or stepped
// by its spin buttons and kept between 0.1 and 200. User-interface thread only.

#include "orvane/controls/SmallControls.h"
#include "platform/WinTypes.h"

class QLineEdit;
class QToolButton;

class CUserPreferenceScopePage : public CPropertyPageExt {
public:
    static constexpr UINT IDD = 0x191C;
    static constexpr int IDC_SCOPE_RANGE = 0x2114;
    static constexpr int IDC_SCOPE_RANGE_SPIN = 0x2030;
    static constexpr UINT kScopeRangeHelpTopic = 0x1FC2;
    static constexpr double kMinRange = 0.1;
    static constexpr double kMaxRange = 200.0;
    // What the plot settings start with; also shown for a stored value that is no number.
    static constexpr double kDefaultRange = 15.0;
    // The plot settings' field that holds the scope range (a float).
    static constexpr int kPlotSetScopeRangeField = 22;

    explicit CUserPreferenceScopePage(QWidget* parent = nullptr);

    // The stored scope range, and storing one (clamped).
    static double GetStoredScopeRange();
    static void StoreScopeRange(double range);

    // Fills the edit from the plot settings.
    void OnInitDialog();
    // Stores the value shown into the plot settings.
    void OnOK();
    // One step of the spin button: up adds 1 (at most 200), down takes 1 away (at least 0.1).
    void OnSpin(bool up);
    // Leaving the edit: a number is clamped into the range, anything else gives the value before.
    void OnKillFocusScopeRange();

    double GetScopeRange() const { return m_fScopeRange; }
    QLineEdit* GetEdit() const { return m_pEdit; }
    QToolButton* GetSpinButton(bool up) const { return up ? m_pSpinUp : m_pSpinDown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowValue();

    double m_fScopeRange = kDefaultRange;
    QLineEdit* m_pEdit = nullptr;       // children of the page
    QToolButton* m_pSpinUp = nullptr;
    QToolButton* m_pSpinDown = nullptr;
};
