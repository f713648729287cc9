/*
 * Wraps a number edit in a widget and adds limits, range colours and a settings dialog. The
 * setters pass values to the edit and keep a copy of the limits and ranges here. Committed values
 * come back through OnNotify, which clamps them, drops those equal to the previous value and
 * raises the rest to the listeners. A right click leads through ShowContextMenu to
 * ShowSettingsDialog, which applies what was changed through the same setters before calling the
 * callbacks. The ranges only affect the background; they do not restrict the value.
 */
#include "app/CompositeEditControl.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>

#include "app/CompositeEditSettingsDlg.h"
#include "orvane/controls/NumEditWindow.h"

namespace App {

namespace {

constexpr UINT kEditId = 1001;
// No RGB() result can equal this, since RGB() leaves the top byte zero.
constexpr COLORREF kSystemColour = static_cast<COLORREF>(-1);

}  // namespace

CompositeEditControl::CompositeEditControl(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_edit.Create(this, kEditId);
    m_edit.CreateSpinCtrl();
    m_edit.ShowSpinCtrl();
    pLayout->addWidget(m_edit.GetEditWindow());
    // With this policy Qt emits the signal connected below instead of opening the field's built-in
    // menu.
    GetEditWindow()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GetEditWindow(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { ShowContextMenu(GetEditWindow()->mapToGlobal(point)); });
    // Enter hands the focus to the field's parent, which commits the typed value.
    setFocusPolicy(Qt::ClickFocus);
}

void CompositeEditControl::SetValue(double dValue)
{
    m_edit.SetValue(dValue, nullptr, 1);
}

void CompositeEditControl::SetUnit(const std::wstring& strUnit)
{
    m_edit.SetUnit(strUnit.c_str(), 1);
}

void CompositeEditControl::SetDecimals(int nDecimals)
{
    // A request for 12 decimals gives 10, and -1 gives 0.
    m_edit.SetPrecision(std::clamp(nDecimals, 0, 10), 1);
}

void CompositeEditControl::SetMinMax(double dMinimum, double dMaximum)
{
    // Equal limits count as limits and pin the value: 5 and 5 allow only 5. A NaN on either side
    // fails the comparison and switches them off.
    m_bLimits = dMinimum <= dMaximum;
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
    // Reversed limits are stored for the getters but never reach the edit; only its validation is
    // switched off.
    if (m_bLimits)
        m_edit.SetMinMaxValue(dMinimum, dMaximum, 1);
    m_edit.EnableMinMaxValidate(m_bLimits ? 1 : 0, 1);
}

void CompositeEditControl::SetIncrement(double dIncrement)
{
    m_edit.SetSpinDeltaValue(dIncrement, 1);
}

void CompositeEditControl::ShowSpinButtons(bool bShow)
{
    // Keeps a repeated call from creating a second spin control.
    if (bShow == HasSpinButtons())
        return;
    if (bShow) {
        m_edit.CreateSpinCtrl();
        m_edit.ShowSpinCtrl();
        return;
    }
    if (CEditWindow* const pWindow = m_edit.GetEditWindow())
        pWindow->DestroySpin();
}

bool CompositeEditControl::HasSpinButtons() const
{
    const CEditWindow* const pWindow = m_edit.GetEditWindow();
    return pWindow != nullptr && pWindow->Spin() != nullptr;
}

void CompositeEditControl::SetIncludeRange(double dLimit1, double dLimit2, bool bOn)
{
    m_include = {dLimit1, dLimit2, bOn};
    UpdateColour();
}

void CompositeEditControl::SetExcludeRange(double dLimit1, double dLimit2, bool bOn)
{
    m_exclude = {dLimit1, dLimit2, bOn};
    UpdateColour();
}

void CompositeEditControl::SetHighlight(bool bHighlight)
{
    m_bHighlight = bHighlight;
    UpdateColour();
}

QMenu* CompositeEditControl::ShowContextMenu(const QPoint& globalPoint)
{
    // The caller of this method must not keep the menu: it deletes itself on closing, and popup
    // returns while it is still open.
    QMenu* pMenu = GetEditWindow()->createStandardContextMenu();
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    if (HasSettings()) {
        pMenu->addSeparator();
        // Queued: the dialog runs once the menu has closed.
        pMenu->addAction(QString::fromLatin1(kSettingsText), this, [this] { ShowSettingsDialog(); },
                         Qt::QueuedConnection);
    }
    m_pContextMenu = pMenu;
    pMenu->popup(globalPoint);
    return pMenu;
}

void CompositeEditControl::ShowSettingsDialog()
{
    if (!m_bUnitEditable && !m_bRangesEditable)
        return;
    CompositeEditSettingsDlg::SSettings settings;
    settings.strUnit = GetUnit();
    settings.include = {m_include.dLimit1, m_include.dLimit2, m_include.bOn};
    settings.exclude = {m_exclude.dLimit1, m_exclude.dLimit2, m_exclude.bOn};
    CompositeEditSettingsDlg dialog(settings, m_bUnitEditable, GetDecimals(), this);
    dialog.GetIncludeCheck()->setEnabled(m_bRangesEditable);
    dialog.GetExcludeCheck()->setEnabled(m_bRangesEditable);
    for (int nLimit : {0, 1}) {
        dialog.GetIncludeEdit(nLimit)->setEnabled(m_bRangesEditable);
        dialog.GetExcludeEdit(nLimit)->setEnabled(m_bRangesEditable);
    }
    if (dialog.DoModal() != IDOK)
        return;
    // Refers into the dialog, so it is valid only while the dialog is in scope.
    const CompositeEditSettingsDlg::SSettings& chosen = dialog.GetSettings();
    if (m_bUnitEditable && chosen.strUnit != settings.strUnit) {
        SetUnit(chosen.strUnit);
        if (onUnitChanged)
            onUnitChanged(*this, chosen.strUnit);
    }
    // One changed range sets both again, but the listener is called once, after both are in place.
    if (m_bRangesEditable && (chosen.include != settings.include || chosen.exclude != settings.exclude)) {
        SetIncludeRange(chosen.include.dLimit1, chosen.include.dLimit2, chosen.include.bOn);
        SetExcludeRange(chosen.exclude.dLimit1, chosen.exclude.dLimit2, chosen.exclude.bOn);
        if (onRangesChanged)
            onRangesChanged(*this);
    }
}

QColor CompositeEditControl::GetBackColour() const
{
    return GetEditWindow()->palette().color(QPalette::Base);
}

std::wstring CompositeEditControl::GetText() const
{
    return GetEditWindow()->text().toStdWString();
}

intptr_t CompositeEditControl::OnNotify(const NMHDR& header, void* pRecord)
{
    if (header.code != CKyvEditExD::NM_CHANGED_CODE || pRecord == nullptr)
        return 0;
    auto& changed = *static_cast<CKyvEditExD::NM_CHANGED*>(pRecord);
    // The edit keeps the value inside the limits after this answer; the listeners hear it so.
    double dValue = changed.fValue;
    // std::clamp needs minimum <= maximum, which m_bLimits guarantees.
    if (m_bLimits)
        dValue = std::clamp(dValue, m_dMinimum, m_dMaximum);
    // Leaving the field unchanged is no change.
    if (dValue == m_edit.GetPrevValue())
        return 0;
    // The clamped value goes back into the sender's record before the listeners run. With limits 0
    // to 10 and a previous value of 4, typing 12 stores and reports 10; had the previous value
    // been 10, nobody would be told.
    changed.fValue = dValue;
    m_handlers.Raise(*this, dValue);
    return 0;
}

void CompositeEditControl::UpdateColour()
{
    // An active range wins over the highlight, which shows again once both ranges are off.
    COLORREF colour = kSystemColour;
    if (m_include.bOn || m_exclude.bOn)
        colour = kRangeColour;
    else if (m_bHighlight)
        colour = kHighlightColour;
    m_edit.SetBackColor(colour);
}

}  // namespace App
