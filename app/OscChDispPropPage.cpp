/*
 * Keeps three number edits, the scope preferences and the display's settings items in step. A
 * user's edit arrives in OnNotify and goes to the preferences, then to the display; a change made
 * elsewhere arrives in OnSettingChanged and goes to the preferences, then to the edit. The flag
 * m_bFilling marks values the page sets itself, so that they are not taken for user input. Without
 * a display the page still works on the preferences alone.
 */
#include "app/OscChDispPropPage.h"

#include <QLabel>

#include "app/GraphChDispUI.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "qmvfileformat/DisplayRecords.h"

namespace {

constexpr int kOscMargin = 8;
constexpr int kOscRow = 22;
constexpr int kOscGap = 6;
constexpr int kOscCaption = 120;
constexpr int kOscField = 130;

// The parameter's limits, when the item has the parameter.
bool ParamLimitsOf(CKzoItem* pItem, int nId, double& dMin, double& dMax)
{
    const CKzoParam* pParam = pItem != nullptr ? pItem->GetPropertyReference(nId) : nullptr;
    if (pParam == nullptr)
        return false;
    dMin = pParam->m_vtMin.GetValue<double>();
    dMax = pParam->m_vtMax.GetValue<double>();
    return dMin < dMax;
}

}  // namespace

COscChDispPropPage::COscChDispPropPage(CGraphChDispUI* pDisplay, QWidget* parent)
    : CTracelPropPage(IDD, L"Oscilloscope", parent), m_pDisplay(pDisplay)
{
    // Layout creates the edits that the other two calls work on, and the limits are set before the
    // values they apply to.
    Layout();
    ApplyLimits();
    UpdateControls();
}

COscChDispPropPage::~COscChDispPropPage() = default;

void COscChDispPropPage::Layout()
{
    const struct {
        CKyvEditExD* pEdit;
        UINT id;
        const char* pszCaption;
        const wchar_t* pszUnit;
        int nPrecision;
    } rows[] = {
        {&m_rate, IDC_DATA_RATE, "Data rate:", L"Hz", 3},
        {&m_timePerDiv, IDC_TIME_PER_DIV, "Time per division:", L"s", 3},
        {&m_points, IDC_POINTS, "Points:", L"", 0},
    };
    // The rows start at y = 8, 36 and 64, each 22 high with a gap of 6. The loop leaves y at 92,
    // which gives a minimum size of 266 by 100.
    int y = kOscMargin;
    for (const auto& row : rows) {
        (new QLabel(QString::fromLatin1(row.pszCaption), this))->setGeometry(kOscMargin, y, kOscCaption, kOscRow);
        row.pEdit->Create(this, row.id);
        row.pEdit->SetPrecision(row.nPrecision, 0);
        row.pEdit->SetUnit(row.pszUnit, 0);
        if (CEditWindow* pWindow = row.pEdit->GetEditWindow()) {
            SetControlId(pWindow, static_cast<int>(row.id));
            pWindow->setGeometry(kOscMargin + kOscCaption, y, kOscField, kOscRow);
        }
        y += kOscRow + kOscGap;
    }
    // The points follow from rate and time; they are shown, not edited.
    if (CEditWindow* pWindow = m_points.GetEditWindow())
        pWindow->setEnabled(false);
    setMinimumSize(kOscMargin + kOscCaption + kOscField + kOscMargin, y + kOscMargin);
}

void COscChDispPropPage::ApplyLimits()
{
    CKzoItem* pSettings = m_pDisplay != nullptr ? m_pDisplay->GetFirstSettingsItem() : nullptr;
    // These defaults stay in force when there is no settings item or it lacks the parameter,
    // because ParamLimitsOf then returns before writing to them.
    double dMin = kMinRate;
    double dMax = kMaxRate;
    ParamLimitsOf(pSettings, COscilloscopeItem::kRateParam, dMin, dMax);
    m_rate.SetMinMaxValue(dMin, dMax, 0);
    dMin = kMinTimePerDiv;
    dMax = kMaxTimePerDiv;
    ParamLimitsOf(pSettings, COscilloscopeItem::kTimePerDivParam, dMin, dMax);
    m_timePerDiv.SetMinMaxValue(dMin, dMax, 0);
}

void COscChDispPropPage::UpdateControls()
{
    tagSScope scope;
    CAppPrefPersistence::GetInstance().GetScope(scope);
    CKzoItem* pSettings = m_pDisplay != nullptr ? m_pDisplay->GetFirstSettingsItem() : nullptr;
    // The settings item's value wins; the stored preference steps in when there is no item or it
    // yields no value for the id.
    auto valueOf = [&](int nId, float fStored) {
        const std::optional<double> value = pSettings != nullptr ? pSettings->GetPropertyValue<double>(nId) : std::nullopt;
        return value.value_or(static_cast<double>(fStored));
    };
    // OnNotify ignores change notices while this is set, so showing values does not write them
    // back to the preferences and the channels.
    m_bFilling = true;
    m_rate.SetValue(valueOf(COscilloscopeItem::kRateParam, scope.fField64));
    m_timePerDiv.SetValue(valueOf(COscilloscopeItem::kTimePerDivParam, scope.fField65));
    m_points.SetValue(valueOf(COscilloscopeItem::kPointsParam, scope.fField77));
    m_bFilling = false;
}

// Reads the whole record, changes one field and writes it back, so the other scope preferences
// survive. An unknown id returns before the write.
void COscChDispPropPage::StoreScope(int nPropertyId, double dValue)
{
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    tagSScope scope;
    prefs.GetScope(scope);
    switch (nPropertyId) {
    case COscilloscopeItem::kRateParam: scope.fField64 = static_cast<float>(dValue); break;
    case COscilloscopeItem::kTimePerDivParam: scope.fField65 = static_cast<float>(dValue); break;
    case COscilloscopeItem::kPointsParam: scope.fField77 = static_cast<float>(dValue); break;
    default: return;
    }
    prefs.SetScope(scope);
}

intptr_t COscChDispPropPage::OnNotify(const NMHDR& header, void* record)
{
    if (header.code != CKyvEditExD::NM_CHANGED_CODE || record == nullptr || m_bFilling)
        return 0;
    int nId = 0;
    // The points edit has no branch here: its window is disabled, and its notices are ignored.
    if (header.idFrom == IDC_DATA_RATE)
        nId = COscilloscopeItem::kRateParam;
    else if (header.idFrom == IDC_TIME_PER_DIV)
        nId = COscilloscopeItem::kTimePerDivParam;
    else
        return 0;
    // The new value is taken from the record because the edit itself may still hold the old one at
    // this moment.
    const double dValue = static_cast<const CKyvEditExD::NM_CHANGED*>(record)->fValue;
    StoreScope(nId, dValue);
    if (m_pDisplay != nullptr)
        m_pDisplay->SetSettingItemPropertyValue(nId, dValue);
    return 0;
}

void COscChDispPropPage::OnSettingChanged(CKzoItem& settings, int nPropertyId)
{
    if (nPropertyId != COscilloscopeItem::kRateParam && nPropertyId != COscilloscopeItem::kTimePerDivParam &&
        nPropertyId != COscilloscopeItem::kPointsParam)
        return;
    const std::optional<double> value = settings.GetPropertyValue<double>(nPropertyId);
    if (!value)
        return;
    StoreScope(nPropertyId, *value);
    m_bFilling = true;
    // The early return above leaves three possible ids, so the last branch can only be the points.
    CKyvEditExD& edit = nPropertyId == COscilloscopeItem::kRateParam       ? m_rate
                        : nPropertyId == COscilloscopeItem::kTimePerDivParam ? m_timePerDiv
                                                                             : m_points;
    edit.SetValue(*value);
    m_bFilling = false;
}

BOOL COscChDispPropPage::OnSetActive()
{
    CTracelPropPage::OnSetActive();
    ApplyLimits();
    UpdateControls();
    return TRUE;
}
