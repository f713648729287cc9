/*
 * Owns three number edits, one per id, and passes a user's change on to the page through one
 * shared callback. The edits exist from construction on, but each gets its window only when Create
 * is called for it. Values, units and bounds go straight to the edits. Slot turns an id into an
 * array index, and an id it does not know ends in null, 0 or no effect.
 */
#include "orvane/image/ColorMappingZEdits.h"

#include <utility>

#include <QWidget>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/controls/NumEditWindow.h"

// A unit edit that tells its owner when the user changed its value.
class CColorMappingZEdits::CEdit : public CKyvEditEx {
public:
    CEdit(int id, const std::function<void(int)>& changed) : m_nId(id), m_changed(changed) {}

    int ChangeValue(int nCause) override
    {
        // The base class commits the value, so the previous value is read before and after it. A
        // commit that leaves it the same does not call the owner.
        const float before = GetPrevValue();
        const int unchanged = CKyvEditEx::ChangeValue(nCause);
        if (GetPrevValue() != before && m_changed)
            m_changed(m_nId);
        return unchanged;
    }

private:
    int m_nId;
    // Refers to the owner's m_changed, which is declared before m_edits and so outlives the edits.
    // The owner cannot be copied, so the reference stays valid.
    const std::function<void(int)>& m_changed;
};

CColorMappingZEdits::CColorMappingZEdits(std::function<void(int id)> changed) : m_changed(std::move(changed))
{
    for (const int id : {kZLowId, kZHighId, kZRefId}) {
        auto edit = std::make_unique<CEdit>(id, m_changed);
        edit->SetMinMaxValue(-1e30F, 1e30F, 0);
        edit->SetUnit(L"m", 0);
        edit->SetUnitType(UnitTypeOfMode(1));
        m_edits[static_cast<std::size_t>(Slot(id))] = std::move(edit);
    }
}

CColorMappingZEdits::~CColorMappingZEdits() = default;

int CColorMappingZEdits::Slot(int id)
{
    switch (id) {
    case kZLowId: return 0;
    case kZHighId: return 1;
    case kZRefId: return 2;
    default: return -1;
    }
}

int CColorMappingZEdits::UnitTypeOfMode(int mode)
{
    // Modes 1 and -1 give 0, mode 2 gives 2, modes 0 and 3 give 1.
    if (mode == 1 || mode < 0)
        return 0;
    return mode == 2 ? 2 : 1;
}

QWidget* CColorMappingZEdits::Create(int id, QWidget* page, const QRect& rect)
{
    CEdit* edit = Slot(id) < 0 ? nullptr : m_edits[static_cast<std::size_t>(Slot(id))].get();
    if (edit == nullptr || edit->Create(page, static_cast<UINT>(id)) == FALSE)
        return nullptr;
    CEditWindow* window = edit->GetEditWindow();
    SetControlId(window, id);
    window->setGeometry(rect);
    edit->CreateSpinCtrl();
    edit->ShowSpinCtrl();
    edit->UpdateDisplay();
    return window;
}

CKyvEditEx* CColorMappingZEdits::GetEdit(int id) const
{
    return Slot(id) < 0 ? nullptr : m_edits[static_cast<std::size_t>(Slot(id))].get();
}

float CColorMappingZEdits::GetValue(int id) const
{
    const CKyvEditEx* edit = GetEdit(id);
    return edit != nullptr ? edit->GetValue() : 0.0F;
}

void CColorMappingZEdits::SetValue(int id, float value)
{
    if (CKyvEditEx* edit = GetEdit(id))
        edit->SetValue(value);
}

void CColorMappingZEdits::SetUnit(const std::wstring& unit)
{
    for (const auto& edit : m_edits)
        edit->SetUnit(unit.c_str());
}

void CColorMappingZEdits::SetUnitModes(int high, int low)
{
    // Neither call can meet null: the constructor filled both slots.
    GetEdit(kZHighId)->SetUnitType(UnitTypeOfMode(high));
    GetEdit(kZLowId)->SetUnitType(UnitTypeOfMode(low));
}

void CColorMappingZEdits::SetBounds(float minimum, float maximum, float increment)
{
    for (const auto& edit : m_edits) {
        edit->SetMinMaxValue(minimum, maximum);
        // Zero or a negative increment leaves the smallest step as it was.
        if (increment > 0.0F)
            edit->SetMinIncrment(increment);
    }
}
