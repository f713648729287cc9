#include "app/CompositeEditControl.h"

#include <algorithm>

#include <QHBoxLayout>

#include "orvane/controls/NumEditWindow.h"


namespace App {

namespace {

constexpr UINT kEditId = 1001;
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
    m_edit.SetPrecision(std::clamp(nDecimals, 0, 10), 1);
}

void CompositeEditControl::SetMinMax(double dMinimum, double dMaximum)
{
    m_bLimits = dMinimum <= dMaximum;
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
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
    if (m_bLimits)
        dValue = std::clamp(dValue, m_dMinimum, m_dMaximum);
    // Leaving the field unchanged is no change.
    if (dValue == m_edit.GetPrevValue())
        return 0;
    changed.fValue = dValue;
    m_handlers.Raise(*this, dValue);
    return 0;
}

void CompositeEditControl::UpdateColour()
{
    COLORREF colour = kSystemColour;
    if (m_include.bOn || m_exclude.bOn)
        colour = kRangeColour;
    else if (m_bHighlight)
        colour = kHighlightColour;
    m_edit.SetBackColor(colour);
}

}  // namespace App
