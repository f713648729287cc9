/*
 * Builds the page's controls in code, fills them from the display's first settings item or the
 * preferences, and passes the user's changes on. Layout must run before UpdateControls, which uses
 * the control pointers unchecked. UpdateControls is the reading path. On the writing path a slot
 * such as OnPoints sets the property through the display, if there is one, and then calls
 * StorePower, so a choice is kept even without a display. m_bFilling is raised while
 * UpdateControls fills the controls, so that their signals are not taken for user input.
 */
#include "app/SpecAnalyzerChDispPropPage.h"

#include <iterator>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "app/GraphChDispUI.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/model/KzoItem.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/realtime/RealTimeGraphMDIChildFrm.h"
#include "qmvfileformat/DisplayRecords.h"

namespace {

using Analyzer = CSpectrumAnalyzerItem;

// The position in this table is itself the stored value: choosing "8 k" writes 3 to the settings
// items and to the preferences. Inserting or reordering entries would change the meaning of values
// already kept; appending does not.
const wchar_t* const kFftPointTexts[] = {L"1 k",   L"2 k",   L"4 k",    L"8 k",    L"16 k",   L"32 k",   L"64 k",
                                      L"128 k", L"256 k", L"512 k",  L"1024 k", L"2048 k", L"4096 k", L"8192 k"};
// Pixels. Fields start at x = 8 + 110 = 118, and each row lies 22 + 6 = 28 below the one before.
constexpr int kFftMargin = 8;
constexpr int kFftRow = 22;
constexpr int kFftGap = 6;
constexpr int kFftCaption = 110;
constexpr int kFftField = 110;

// Returns the widget in its own type, so that creating, numbering and placing it fit in one
// expression and the result can go straight into a typed member.
template <class T>
T FftPlaced(T widget, UINT id, int x, int y, int width)
{
    SetControlId(widget, static_cast<int>(id));
    widget->setGeometry(x, y, width, kFftRow);
    return widget;
}

}  // namespace

CSpecAnalyzerChDispPropPage::CSpecAnalyzerChDispPropPage(CGraphChDispUI* pDisplay, CRealTimeGraphMDIChildFrm* pChildFrame,
                                                         QWidget* parent)
    : CTracelPropPage(IDD, L"Spectrum Analyzer", parent), m_pDisplay(pDisplay), m_pChildFrame(pChildFrame)
{
    Layout();
    UpdateControls();
}

QWidget* CSpecAnalyzerChDispPropPage::GetControl(UINT id) const
{
    return FindControl(*this, id);
}

void CSpecAnalyzerChDispPropPage::Layout()
{
    const int x = kFftMargin + kFftCaption;
    int y = kFftMargin;
    auto caption = [this](const char* pszText, int nY) {
        (new QLabel(QString::fromLatin1(pszText), this))->setGeometry(kFftMargin, nY, kFftCaption, kFftRow);
    };
    caption("Points:", y);
    m_pPoints = FftPlaced(new QComboBox(this), IDC_POINTS, x, y, kFftField);
    for (const wchar_t* pszText : kFftPointTexts)
        m_pPoints->addItem(QString::fromWCharArray(pszText));
    // activated comes only from a choice by the user, so setCurrentIndex in UpdateControls does
    // not lead back here.
    QObject::connect(m_pPoints, &QComboBox::activated, this, [this](int nIndex) { OnPoints(nIndex); });
    auto* pSecond = FftPlaced(new QComboBox(this), IDC_SECOND, x + kFftField + kFftGap, y, 60);
    pSecond->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    QObject::connect(pSecond, &QComboBox::activated, this, [this](int nIndex) { StorePower(kPowerSecond, nIndex); });
    y += kFftRow + kFftGap;

    m_pSingle = FftPlaced(new QRadioButton(QStringLiteral("Single"), this), IDC_SINGLE, kFftMargin, y, kFftCaption);
    m_pAcquisitions = FftPlaced(new QSpinBox(this), IDC_ACQUISITIONS, x, y, kFftField);
    y += kFftRow + kFftGap;
    m_pContinuous = FftPlaced(new QRadioButton(QStringLiteral("Continuous"), this), IDC_CONTINUOUS, kFftMargin, y, kFftCaption);
    m_pAverages = FftPlaced(new QSpinBox(this), IDC_AVERAGES, x, y, kFftField);
    // The group's ids are the values stored as the averaging mode: 0 for Single, 1 for Continuous.
    // UpdateControls tests for the same 1.
    auto* pModes = new QButtonGroup(this);
    pModes->addButton(m_pSingle, 0);
    pModes->addButton(m_pContinuous, 1);
    QObject::connect(pModes, &QButtonGroup::idClicked, this, [this](int nMode) { OnScanMode(nMode); });
    for (const auto& [pSpin, id] : {std::pair{m_pAcquisitions, IDC_ACQUISITIONS}, std::pair{m_pAverages, IDC_AVERAGES}}) {
        // The range is set before the signal is connected. A new spin box holds 0, which the
        // minimum of 2 lifts to 2; with the slot already connected, that change would be written
        // out as if the user had made it.
        pSpin->setRange(kMinCount, kMaxCount);
        // valueChanged also fires on setValue, which is why OnCount has to test m_bFilling. The
        // init-capture copies id, a structured binding, into the lambda.
        QObject::connect(pSpin, &QSpinBox::valueChanged, this, [this, id = id](int nValue) { OnCount(id, nValue); });
    }
    y += kFftRow + kFftGap;

    m_pScale = FftPlaced(new QCheckBox(QStringLiteral("Scale"), this), IDC_SCALE, kFftMargin, y, kFftCaption + kFftField);
    QObject::connect(m_pScale, &QCheckBox::clicked, this, [this](bool bOn) { OnScale(bOn); });
    y += kFftRow + kFftGap;
    m_pAutocorrelation =
        FftPlaced(new QCheckBox(QStringLiteral("Autocorrelation"), this), IDC_AUTOCORRELATION, kFftMargin, y, kFftCaption + kFftField);
    QObject::connect(m_pAutocorrelation, &QCheckBox::clicked, this, [this](bool bOn) { OnAutocorrelation(bOn); });
    y += kFftRow + kFftGap;
    // After five rows y is 8 + 5 * 28 = 148, so the minimum size is 302 by 156.
    setMinimumSize(x + kFftField + kFftGap + 60 + kFftMargin, y + kFftMargin);
}

void CSpecAnalyzerChDispPropPage::UpdateControls()
{
    SPower power;
    CAppPrefPersistence::GetInstance().GetPower(power);
    CKzoItem* pSettings = m_pDisplay != nullptr ? m_pDisplay->GetFirstSettingsItem() : nullptr;
    // The fallback is made for each property on its own: a settings item that lacks one still
    // supplies the others.
    auto intOf = [&](int nId, EPowerField eField) {
        const std::optional<int32_t> value = pSettings != nullptr ? pSettings->GetPropertyValue<int32_t>(nId) : std::nullopt;
        return value.value_or(static_cast<int32_t>(power.dwFields[eField]));
    };
    auto boolOf = [&](int nId, EPowerField eField) {
        const std::optional<bool> value = pSettings != nullptr ? pSettings->GetPropertyValue<bool>(nId) : std::nullopt;
        return value.value_or(power.dwFields[eField] != 0);
    };
    m_bFilling = true;
    const int nPoints = intOf(Analyzer::kSizeExponentParam, kPowerPoints);
    // An exponent outside the table shows the first entry: 14, for example, selects index 0.
    m_pPoints->setCurrentIndex(nPoints >= 0 && nPoints < static_cast<int>(std::size(kFftPointTexts)) ? nPoints : 0);
    // The spin box clamps to 2 .. 256, so a stored 1 is shown as 2. The stored value stays 1,
    // because OnCount returns early during filling.
    m_pAcquisitions->setValue(intOf(Analyzer::kAveragesParam, kPowerAcquisitions));
    m_pAverages->setValue(intOf(Analyzer::kRunningAverageDepthParam, kPowerAverages));
    m_pScale->setChecked(boolOf(Analyzer::kDisplacementCorrectionParam, kPowerScale));
    const bool bAutocorrelation = boolOf(Analyzer::kAutoCorrelationParam, kPowerAutocorrelation);
    m_pAutocorrelation->setChecked(bAutocorrelation);
    const bool bContinuous = intOf(Analyzer::kAveragingModeParam, kPowerScanMode) == 1;
    // Both buttons are set because an exclusive group ignores unchecking its checked button;
    // checking the other one is what moves the mark.
    m_pSingle->setChecked(!bContinuous);
    m_pContinuous->setChecked(bContinuous);
    m_bFilling = false;
    // Needed here because idClicked does not fire for setChecked. It must follow the radio
    // buttons, whose state it reads.
    EnableCounts();
    UpdateTitle(bAutocorrelation);
}

// Reads the whole record, changes one field and writes it back, so the other choices survive.
// eField is the index into dwFields, so the order of EPowerField fixes where each choice is kept.
void CSpecAnalyzerChDispPropPage::StorePower(EPowerField eField, int nValue)
{
    if (m_bFilling)
        return;
    SPower power;
    CAppPrefPersistence& prefs = CAppPrefPersistence::GetInstance();
    prefs.GetPower(power);
    power.dwFields[eField] = static_cast<DWORD>(nValue);
    prefs.SetPower(power);
}

void CSpecAnalyzerChDispPropPage::OnPoints(int nIndex)
{
    if (m_bFilling || nIndex < 0)
        return;
    if (m_pDisplay != nullptr)
        m_pDisplay->SetSettingItemPropertyValue(Analyzer::kSizeExponentParam, int32_t{nIndex});
    StorePower(kPowerPoints, nIndex);
}

void CSpecAnalyzerChDispPropPage::OnCount(UINT id, int nValue)
{
    if (m_bFilling)
        return;
    const bool bAcquisitions = id == IDC_ACQUISITIONS;
    if (m_pDisplay != nullptr)
        m_pDisplay->SetSettingItemPropertyValue(bAcquisitions ? Analyzer::kAveragesParam : Analyzer::kRunningAverageDepthParam,
                                                int32_t{nValue});
    StorePower(bAcquisitions ? kPowerAcquisitions : kPowerAverages, nValue);
}

// Needs no m_bFilling test before writing: clicked, unlike toggled, is not sent by setChecked.
void CSpecAnalyzerChDispPropPage::OnScale(bool bOn)
{
    if (m_pDisplay != nullptr)
        m_pDisplay->SetSettingItemPropertyValue(Analyzer::kDisplacementCorrectionParam, bOn);
    StorePower(kPowerScale, bOn ? 1 : 0);
}

void CSpecAnalyzerChDispPropPage::OnAutocorrelation(bool bOn)
{
    if (m_pDisplay != nullptr)
        m_pDisplay->SetSettingItemPropertyValue(Analyzer::kAutoCorrelationParam, bOn);
    StorePower(kPowerAutocorrelation, bOn ? 1 : 0);
    UpdateTitle(bOn);
}

void CSpecAnalyzerChDispPropPage::OnScanMode(int nMode)
{
    if (m_bFilling)
        return;
    if (m_pDisplay != nullptr)
        m_pDisplay->SetSettingItemPropertyValue(Analyzer::kAveragingModeParam, int32_t{nMode});
    StorePower(kPowerScanMode, nMode);
    EnableCounts();
}

// Only the count that belongs to the checked scan mode can be edited; the other keeps its value
// while disabled.
void CSpecAnalyzerChDispPropPage::EnableCounts()
{
    m_pAcquisitions->setEnabled(m_pSingle->isChecked());
    m_pAverages->setEnabled(m_pContinuous->isChecked());
}

void CSpecAnalyzerChDispPropPage::UpdateTitle(bool bAutocorrelation)
{
    if (m_pChildFrame != nullptr)
        m_pChildFrame->SetGraphTitleText(bAutocorrelation ? L"Autocorrelation" : L"Spectrum Analyzer");
}

BOOL CSpecAnalyzerChDispPropPage::OnSetActive()
{
    CTracelPropPage::OnSetActive();
    UpdateControls();
    return TRUE;
}
