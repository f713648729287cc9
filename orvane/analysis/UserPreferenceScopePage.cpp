/*
 * Edits one number of the plot settings, the scope range, in a text field with two small step
 * buttons. m_fScopeRange holds the accepted value, and the text may differ from it while the user
 * types. OnKillFocusScopeRange brings the two together again, which is why OnSpin and OnOK call it
 * before they use the value. OnInitDialog loads the stored range and OnOK writes it back, so
 * leaving the field or stepping stores nothing.
 */
#include "orvane/analysis/UserPreferenceScopePage.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"

namespace orq_scope_page {

double Clamped(double value)
{
    return std::clamp(value, CUserPreferenceScopePage::kMinRange, CUserPreferenceScopePage::kMaxRange);
}

}  // namespace orq_scope_page

using orq_scope_page::Clamped;

CUserPreferenceScopePage::CUserPreferenceScopePage(QWidget* parent) : CPropertyPageExt(L"Scope", parent)
{
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(QStringLiteral("Scope &range:"), this);
    layout->addWidget(label, 0, 0);
    m_pEdit = new QLineEdit(this);
    SetControlId(m_pEdit, IDC_SCOPE_RANGE);
    m_pEdit->setAccessibleName(QStringLiteral("Scope range"));
    // Digits and one point: out-of-range numbers may be typed and are clamped on leaving.
    m_pEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}([.][0-9]{0,6})?")), m_pEdit));
    m_pEdit->installEventFilter(this);
    label->setBuddy(m_pEdit);
    layout->addWidget(m_pEdit, 0, 1);

    auto* spin = new QWidget(this);
    SetControlId(spin, IDC_SCOPE_RANGE_SPIN);
    auto* buttons = new QVBoxLayout(spin);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    for (bool up : {true, false}) {
        auto* button = new QToolButton(spin);
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        button->setAccessibleName(up ? QStringLiteral("Up") : QStringLiteral("Down"));
        button->setAutoRepeat(true);
        button->setFixedSize(18, 12);
        // The buttons take no focus, so clicking one while typing sends the edit no FocusOut;
        // OnSpin therefore reads the text itself.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, up] { OnSpin(up); });
        buttons->addWidget(button);
        (up ? m_pSpinUp : m_pSpinDown) = button;
    }
    layout->addWidget(spin, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("(0.1 to 200)"), this), 0, 3);
    layout->setColumnStretch(4, 1);
    layout->setRowStretch(1, 1);
}

double CUserPreferenceScopePage::GetStoredScopeRange()
{
    const tagSPlotSet* plot = CAppPrefPersistence::GetInstance().GetPlotSet();
    // The field is a DWORD that carries the bits of a float, so it is reinterpreted and not
    // converted: 15.0 is held as 0x41700000.
    const auto value = static_cast<double>(std::bit_cast<float>(plot->dwFields[kPlotSetScopeRangeField]));
    // Tested before clamping, because an infinity would clamp to 200 and a NaN would pass through
    // std::clamp unchanged.
    return std::isfinite(value) ? Clamped(value) : kDefaultRange;
}

void CUserPreferenceScopePage::StoreScopeRange(double range)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    // A copy of all plot settings is changed in one field and set as a whole, so the other fields
    // keep their values.
    tagSPlotSet plot = *prefs.GetPlotSet();
    plot.dwFields[kPlotSetScopeRangeField] = std::bit_cast<DWORD>(static_cast<float>(Clamped(range)));
    prefs.SetPlotSet(plot);
}

void CUserPreferenceScopePage::OnInitDialog()
{
    m_fScopeRange = GetStoredScopeRange();
    ShowValue();
}

void CUserPreferenceScopePage::OnOK()
{
    // The edit may still have the focus when OK runs, so its text is taken over first.
    OnKillFocusScopeRange();
    StoreScopeRange(m_fScopeRange);
}

void CUserPreferenceScopePage::OnSpin(bool up)
{
    OnKillFocusScopeRange();
    // The clamp shortens steps at the ends: 199.5 goes up to 200, and 1 goes down to 0.1, from
    // where the next step up gives 1.1.
    m_fScopeRange = Clamped(m_fScopeRange + (up ? 1.0 : -1.0));
    ShowValue();
}

void CUserPreferenceScopePage::OnKillFocusScopeRange()
{
    bool ok = false;
    // An empty text or a lone point passes the validator but fails here, and ShowValue then
    // restores the previous number. A typed 500 becomes 200.
    const double typed = m_pEdit->text().toDouble(&ok);
    if (ok && std::isfinite(typed))
        m_fScopeRange = Clamped(typed);
    ShowValue();
}

void CUserPreferenceScopePage::ShowValue()
{
    // Six significant digits hide the float rounding of a stored 0.1, and within the allowed range
    // this format never needs an exponent, which the validator would refuse.
    m_pEdit->setText(QString::number(m_fScopeRange, 'g', 6));
}

bool CUserPreferenceScopePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pEdit && event->type() == QEvent::FocusOut)
        OnKillFocusScopeRange();
    return CPropertyPageExt::eventFilter(watched, event);
}
