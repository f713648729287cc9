// The scan page's scan settings ("Advanced"), its imaging procedures and their run buttons, and
// the execution state they follow: the procedure type and list, start, restart, stop, pause, stop
// at end and save, the action buttons of the "Approach" tab, and which controls a run locks.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/CheckDropDownButton.h"
#include "app/CompositeEditControl.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/Manipulation.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "hix/link/CommunicationLayer.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KyvVariant.h"
#include "kzo/model/KzoParam.h"
#include "orvane/foundation/PrivateMessage.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

using namespace KzoParams::ScanAreaWindow;

namespace Settings = KzoParams::ScanSettings;

// Scan settings item parameters the table does not name.
constexpr int32_t kScanDirectionMarker = 102;
constexpr int32_t kOverSample = 106;
constexpr int32_t kCounterMode = 107;
constexpr int32_t kScanCount = 108;
constexpr int32_t kTimePerPixel = 109;
constexpr int32_t kImageDelay = 110;
constexpr int32_t kSlowScanDisabled = 111;
constexpr int32_t kResolutionMode = 112;
constexpr int32_t kScanVector = 114;

// Scan-area window item parameters of the procedures that the palette does not carry.
constexpr int32_t kImageProcedure = 149;
constexpr int32_t kSpecProcedure = 158;
constexpr int32_t kImageSpecProcedure = 159;
constexpr int32_t kMultiPassProcedure = 179;
constexpr int32_t kLineSpecProcedure = 184;

// Indices 0 to 10 of the two resolution combos are real sizes. Index 11 of the points combo is the
// extra "Follow Lines per Frame" entry, so code that copies or converts an index has to test
// against this count first.
constexpr int kResolutionCount = 11;   // "8" ... "8192"

// Separates the runs that the page's Start and Stop buttons deal with from tip moves, action
// buttons and mini scans. StopImageScan relies on it to leave those others alone.
bool IsImagingKind(int nKind)
{
    return nKind == CLWorkspaces::kKindImageScan || nKind == CLWorkspaces::kKindSpectroscopyScan ||
           nKind == CLWorkspaces::kKindImageSpectroscopyScan || nKind == CLWorkspaces::kKindMultiPassScan;
}

// Entry i stands for 2^(i+3): 0 gives 8, 5 gives 256, 10 gives 8192. The settings item stores the
// index rather than the size, so this order must stay in step with PointsPerLine.
QStringList ResolutionTexts()
{
    QStringList texts;
    for (int i = 0; i < kResolutionCount; ++i)
        texts << QString::number(1 << (i + 3));
    return texts;
}

// Captions for buttons that have no procedure chosen. The position is the button number, shared
// with ActionParam and ActionKind, so reordering one means reordering them together.
const wchar_t* const kActionTexts[KzoScanAreaPage::kActionButtonCount] = {
    L"Action1", L"Action2", L"Approach", L"Retract", L"+", L"-", L"Fast In", L"Fast Out"};

}  // namespace

const wchar_t* const KzoScanAreaPage::kTipGroupDescription =
    L"Please select a Procedure then click a Tip location in the Scan Area Window's \n display. The Procedure "
    L"will be run AFTER moving the Tip.";
// Pairs of description and pattern separated by bars and closed by a double bar, not the ";;" form
// that Qt's own file dialogs expect.
const wchar_t* const KzoScanAreaPage::kSettingsFileFilter = L"Scan Settings Files (*.xml)|*.xml||";

// --- the rules ---

int KzoScanAreaPage::PointsPerLine(int nPointsIndex, int nLinesIndex)
{
    // Past the last real size the points follow the lines, so the result comes from the other
    // combo's index.
    if (nPointsIndex > 10)
        return LinesPerFrame(nLinesIndex);
    // An empty combo reports -1, which is raised to 0 and gives 8, so the shift count cannot go
    // negative. Index 5 gives 1 << 8 = 256.
    return 1 << (std::max(nPointsIndex, 0) + 3);
}

// Shrinks a spectroscopy grid that is finer than the image. Pattern n means a grid of 2^(n+1) per
// side. Pattern 7 (256x256) on 128 points by 512 lines: the smaller side is 128, log2 is 7, so the
// result is 6, a 128x128 grid.
int KzoScanAreaPage::FitImageSpecPattern(int nPattern, int nPoints, int nLines)
{
    // "Every Pixel" (0), "User Defined Points" (10) and no selection (-1) have no grid size to
    // fit, so they pass through unchanged.
    if (nPattern < 1 || nPattern > 9)
        return nPattern;
    const int nSmaller = std::min(nPoints, nLines);
    // The pattern is kept when its grid fits the smaller side, and also when that side is under 4,
    // because the smallest grid is 4x4 and no other choice would fit either.
    if ((1 << (nPattern + 1)) <= nSmaller || nSmaller < 4)
        return nPattern;
    return static_cast<int>(std::lround(std::log2(static_cast<double>(nSmaller)))) - 1;
}

// Maps the type combo's index to the kind passed to ExecuteProcedure. Types 2 and 4 share one
// kind, so the kind alone cannot tell an image grid from a line run; the stored procedure type
// does that. Unknown types give 0, which PauseImageScan reads as nothing running.
int KzoScanAreaPage::ExecutionKindOfType(int nTypeIndex)
{
    switch (nTypeIndex) {
    case 0: return CLWorkspaces::kKindImageScan;
    case 1: return CLWorkspaces::kKindSpectroscopyScan;
    case 2: case 4: return CLWorkspaces::kKindImageSpectroscopyScan;
    case 3: return CLWorkspaces::kKindMultiPassScan;
    default: return 0;
    }
}

// These strings are compared exactly with a diagram's GetProcedureType in FillProcedureCombo. Type
// 3 accepts two of them, and an unknown type accepts none, which leaves the procedure list empty.
std::vector<std::wstring> KzoScanAreaPage::ProcedureTypeNames(int nTypeIndex)
{
    switch (nTypeIndex) {
    case 0: return {L"Scan"};
    case 1: return {L"Spectroscopy"};
    case 2: return {L"Image + Spectroscopy"};
    case 3: return {L"MPI Z", L"MPI Bias"};
    case 4: return {L"Spec Along a Line"};
    default: return {};
    }
}

// Each type remembers its chosen procedure under its own parameter, so switching types and back
// brings the earlier choice back. An index outside 0 to 4, such as -1 from an empty combo, falls
// back to the image parameter.
int32_t KzoScanAreaPage::ProcedureIndexParam(int nTypeIndex)
{
    static constexpr int32_t params[] = {kImageProcedure, kSpecProcedure, kImageSpecProcedure, kMultiPassProcedure,
                                         kLineSpecProcedure};
    return nTypeIndex >= 0 && nTypeIndex < 5 ? params[nTypeIndex] : kImageProcedure;
}

// The ids have a gap between 134 and 138, so they come from a table and cannot be computed from
// the button number. An invalid button number falls back to the first button's id.
int32_t KzoScanAreaPage::ActionParam(int nButton)
{
    static constexpr int32_t params[kActionButtonCount] = {133, 134, 138, 139, 140, 141, 142, 143};
    return nButton >= 0 && nButton < kActionButtonCount ? params[nButton] : 133;
}

// The address serves as the identity of this page's runs: it is handed to ExecuteProcedure and
// later compared with the object of an execution. The cast to QWidget* comes first because a void*
// made from another base of the same object could hold a different address and the comparison
// would fail.
void* KzoScanAreaPage::ExecutionSender() const
{
    return m_pWindow ? static_cast<QWidget*>(m_pWindow.get()) : nullptr;
}

// --- parameter helpers ---

int KzoScanAreaPage::IntOf(CKzoItem* pItem, int32_t nID, int nFallback)
{
    CKzoParam param;
    if (pItem == nullptr || !pItem->GetProperty(nID, param))
        return nFallback;
    return param.m_vtValue.GetValue<int32_t>();
}

std::wstring KzoScanAreaPage::TextOf(CKzoItem* pItem, int32_t nID)
{
    CKzoParam param;
    if (pItem == nullptr || !pItem->GetProperty(nID, param))
        return {};
    return param.GetStringValue();
}

// Writes an integer in whatever type the parameter already has. Storing 1 sets a boolean to true
// and a double to 1.0, so the parameter's type does not change under other readers. A null item
// returns false and stores nothing.
bool KzoScanAreaPage::StoreInt(CKzoItem* pItem, int32_t nID, int32_t nValue, SSenderInfo* pSender)
{
    if (pItem == nullptr)
        return false;
    CKzoParam param;
    if (!pItem->GetProperty(nID, param)) {
        // The page keeps what the palette has no parameter for in one of its own.
        CKzoParam made;
        made.m_nID = nID;
        made.m_vtValue = KYVVARIANT(nValue);
        return pItem->SetProperty(nID, made, pSender);
    }
    // The existing value's variant type picks the setter; types not listed here are written as
    // integers.
    switch (param.m_vtValue.vt) {
    case KYV_BOOL: return pItem->SetBoolPropertyValue(nID, nValue != 0, pSender);
    case KYV_R4: return pItem->SetFloatPropertyValue(nID, static_cast<float>(nValue), pSender);
    case KYV_R8: return pItem->SetDoublePropertyValue(nID, nValue, pSender);
    default: return pItem->SetIntPropertyValue(nID, nValue, pSender);
    }
}

// Changes the box without its toggled handler treating it as a user edit. The earlier flag value
// is put back rather than false, so a call made inside a larger update does not switch the edit
// handlers on too early.
void KzoScanAreaPage::SetCheck(QCheckBox& box, bool bOn)
{
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    box.setChecked(bOn);
    SetUpdatingControls(bUpdating);
}

// Same guard as SetCheck: valueChanged fires inside setValue, and without the flag a value coming
// from the item would be written straight back to it.
void KzoScanAreaPage::SetSpin(QSpinBox& box, int nValue)
{
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    box.setValue(nValue);
    SetUpdatingControls(bUpdating);
}

// The two resolution combos are members with their own handler and are not in the map, so they are
// tested first. Null means that no combo belongs to the id, which sends
// UpdateScanSettingsItemPropertyControl on to the check boxes.
QComboBox* KzoScanAreaPage::GetScanSettingsCombo(int32_t nID) const
{
    if (nID == Settings::kPointsPerLine)
        return m_pPoints;
    if (nID == Settings::kLines)
        return m_pLines;
    const auto it = m_settingsCombos.find(nID);
    return it != m_settingsCombos.end() ? it->second : nullptr;
}

QCheckBox* KzoScanAreaPage::GetScanSettingsCheck(int32_t nID) const
{
    const auto it = m_settingsChecks.find(nID);
    return it != m_settingsChecks.end() ? it->second : nullptr;
}

// --- building ---

void KzoScanAreaPage::BuildRunBar(QBoxLayout& layout)
{
    auto* pBar = new QHBoxLayout;
    // The order of these entries is the type index used by ExecutionKindOfType,
    // ProcedureTypeNames, ProcedureIndexParam and ShowPatternCombos. The stored parameter is this
    // index plus one.
    m_pProcType = new QComboBox(this);
    m_pProcType->addItems({QStringLiteral("Image"), QStringLiteral("Spectroscopy"),
                           QStringLiteral("Image + Spectroscopy"), QStringLiteral("Multi-Pass Imaging"),
                           QStringLiteral("Spec Along A Line")});
    m_pProcType->setToolTip(QStringLiteral("Procedure Type"));
    m_pProcedure = new QComboBox(this);
    m_pProcedure->setMinimumWidth(120);
    m_pProcedure->setToolTip(QStringLiteral("Imaging Procedure"));
    pBar->addWidget(m_pProcType);
    pBar->addWidget(m_pProcedure, 1);
    // The three checkable buttons have already toggled when clicked arrives, so their handlers
    // read isChecked as the state the user has just asked for.
    auto button = [this, pBar](const char* pszText, bool bCheckable) {
        auto* pButton = new QPushButton(QString::fromUtf8(pszText), this);
        pButton->setCheckable(bCheckable);
        pBar->addWidget(pButton);
        return pButton;
    };
    m_pStart = button("Start", false);
    m_pRestart = button("Restart", false);
    m_pStop = button("Stop", false);
    m_pPause = button("Pause", true);
    m_pStopAtEnd = button("Stop at End", true);
    m_pSave = button("Save", true);
    // Restart takes Start's place during an own imaging run; UpdateProcExecCtrls swaps the two.
    m_pRestart->hide();
    for (QPushButton* pButton : {m_pRestart, m_pStop, m_pPause, m_pStopAtEnd, m_pSave})
        pButton->setEnabled(false);
    // Connected after the items are added, because adding the first item changes the current index
    // and would otherwise store a procedure type while the page is still being built.
    QObject::connect(m_pProcType, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (!IsUpdatingControls())
            OnProcedureTypeChanged(nIndex);
    });
    QObject::connect(m_pProcedure, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (!IsUpdatingControls())
            OnProcedureSelected(nIndex);
    });
    QObject::connect(m_pStart, &QPushButton::clicked, this, [this] {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr())
            pLayer->WriteToLog(1, L"Scan Start");
        StartImageScan();
    });
    QObject::connect(m_pRestart, &QPushButton::clicked, this, [this] { RestartImageScan(); });
    QObject::connect(m_pStop, &QPushButton::clicked, this, [this] { StopImageScan(); });
    QObject::connect(m_pPause, &QPushButton::clicked, this, [this] { PauseImageScan(); });
    QObject::connect(m_pStopAtEnd, &QPushButton::clicked, this, [this] { StopAtEndClicked(); });
    QObject::connect(m_pSave, &QPushButton::clicked, this, [this] { SaveButtonClicked(); });
    layout.addLayout(pBar);

    // The procedure groups' buttons, placed on load.
    m_pGroupPanel = new QWidget(this);
    m_pGroupPanel->setFixedHeight(kGroupButtonHeight + 4);
    layout.addWidget(m_pGroupPanel);
}

QWidget* KzoScanAreaPage::BuildAdvancedTab()
{
    auto* pTab = new QWidget;
    auto* pColumn = new QVBoxLayout(pTab);
    pColumn->setContentsMargins(4, 4, 4, 4);

    auto* pResolution = new QGroupBox(QStringLiteral("Resolution"), pTab);
    auto* pGrid = new QGridLayout(pResolution);
    m_pResolutionMode[0] = new QRadioButton(QStringLiteral("Ganged"), pResolution);
    m_pResolutionMode[1] = new QRadioButton(QStringLiteral("Separate"), pResolution);
    // The button ids are also the values stored under kResolutionMode: 0 for Ganged, 1 for
    // Separate.
    auto* pModeGroup = new QButtonGroup(pResolution);
    pModeGroup->addButton(m_pResolutionMode[0], 0);
    pModeGroup->addButton(m_pResolutionMode[1], 1);
    // Set before idToggled is connected, so the default is not stored over the item's own mode.
    m_pResolutionMode[0]->setChecked(true);
    pGrid->addWidget(m_pResolutionMode[0], 0, 0);
    pGrid->addWidget(m_pResolutionMode[1], 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Points per Line"), pResolution), 1, 0);
    m_pPoints = new QComboBox(pResolution);
    m_pPoints->addItems(ResolutionTexts());
    // Becomes index 11, one past the real sizes. The lines combo has no such entry, which is why
    // OnResolutionChanged does not copy it across.
    m_pPoints->addItem(QStringLiteral("Follow Lines per Frame"));
    pGrid->addWidget(m_pPoints, 1, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Lines per Frame"), pResolution), 2, 0);
    m_pLines = new QComboBox(pResolution);
    m_pLines->addItems(ResolutionTexts());
    // Matches the Ganged default, where the lines take their index from the points.
    m_pLines->setEnabled(false);
    pGrid->addWidget(m_pLines, 2, 1);
    pColumn->addWidget(pResolution);
    QObject::connect(m_pPoints, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!IsUpdatingControls())
            OnResolutionChanged(false);
    });
    QObject::connect(m_pLines, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!IsUpdatingControls())
            OnResolutionChanged(true);
    });
    QObject::connect(pModeGroup, &QButtonGroup::idToggled, this, [this](int nId, bool bChecked) {
        // One switch fires this twice, once for the button going off and once for the one going
        // on. Only the second carries the new mode.
        if (!bChecked)
            return;
        // Done before the updating check so that a change made by code sets the enabled state too.
        // The points combo is disabled while a run locks the page, so asking it keeps a mode
        // change from unlocking the lines during a run.
        m_pLines->setEnabled(nId == 1 && m_pPoints->isEnabled());
        if (IsUpdatingControls())
            return;
        CScanAreaWindowItem* pItem = ScanAreaItem();
        // Kept without a sender: nothing pushes it back.
        StoreInt(pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr, kResolutionMode, nId, nullptr);
        // Going back to Ganged pulls the lines to the points index at once; going to Separate
        // changes no size.
        if (nId == 0)
            OnResolutionChanged(false);
    });

    auto* pSettings = new QGroupBox(QStringLiteral("Scan Settings"), pTab);
    auto* pForm = new QGridLayout(pSettings);
    int nRow = 0;
    // The outer lambda may capture by reference because it is used only while the tab is built.
    // The inner slot lives as long as the combo and therefore copies the id. The index is stored
    // as the value, so the order of the texts is part of the stored format.
    auto addCombo = [&](int32_t nID, const char* pszLabel, const QStringList& texts) {
        pForm->addWidget(new QLabel(QString::fromUtf8(pszLabel), pSettings), nRow, 0);
        auto* pCombo = new QComboBox(pSettings);
        pCombo->addItems(texts);
        pForm->addWidget(pCombo, nRow++, 1);
        m_settingsCombos[nID] = pCombo;
        QObject::connect(pCombo, &QComboBox::currentIndexChanged, this, [this, nID](int nIndex) {
            if (!IsUpdatingControls())
                OnScanSettingsEdited(nID, nIndex);
        });
    };
    auto addCheck = [&](int32_t nID, const char* pszLabel) {
        auto* pBox = new QCheckBox(QString::fromUtf8(pszLabel), pSettings);
        pForm->addWidget(pBox, nRow++, 0, 1, 2);
        m_settingsChecks[nID] = pBox;
        QObject::connect(pBox, &QCheckBox::toggled, this, [this, nID](bool bOn) {
            if (!IsUpdatingControls())
                OnScanSettingsEdited(nID, bOn ? 1 : 0);
        });
    };
    addCombo(Settings::kScanDirection, "Scan Direction", {QStringLiteral("Top Down Only"), QStringLiteral("Alternating Scan")});
    addCombo(Settings::kAcquisitionMode, "Scan Mode", {QStringLiteral("Line by Line"), QStringLiteral("Pixel  by Pixel")});
    addCombo(kCounterMode, "Counter Mode", {QStringLiteral("Summing"), QStringLiteral("Averaging")});
    addCombo(Settings::kTipStandbyPosition, "Tip Standby Position",
             {QStringLiteral("Image Center"), QStringLiteral("Scanner Zero"), QStringLiteral("Image Start"),
              QStringLiteral("Current Position")});
    addCombo(kScanVector, "Scan Vector", {QStringLiteral("Linear"), QStringLiteral("Sinusodial")});
    addCombo(Settings::kScanCountMode, "Scan Count Mode", {QStringLiteral("Single"), QStringLiteral("Continuous")});
    pForm->addWidget(new QLabel(QStringLiteral("Scan Count"), pSettings), nRow, 0);
    m_pScanCount = new QSpinBox(pSettings);
    // The minimum of 1 is also what the box shows in single mode, whatever count the item holds.
    m_pScanCount->setRange(1, 1000000);
    pForm->addWidget(m_pScanCount, nRow++, 1);
    QObject::connect(m_pScanCount, &QSpinBox::valueChanged, this, [this](int nValue) {
        if (!IsUpdatingControls())
            OnScanSettingsEdited(kScanCount, nValue);
    });
    // Real-valued settings write to the item directly, because OnScanSettingsEdited carries an
    // integer and would cut off the fraction.
    auto addDouble = [&](int32_t nID, const char* pszLabel) {
        pForm->addWidget(new QLabel(QString::fromUtf8(pszLabel), pSettings), nRow, 0);
        auto* pEdit = new CompositeEditControl(pSettings);
        pEdit->setMinimumWidth(140);
        pForm->addWidget(pEdit, nRow++, 1);
        pEdit->AddValueChangedHandler([this, nID](CompositeEditControl& edit, double dValue) {
            // UpdateScanSettingsItemPropertyControl sets these fields with the flag raised;
            // without this test that would come back as an edit.
            if (IsUpdatingControls())
                return;
            edit.SetValue(dValue);
            CScanAreaWindowItem* pItem = ScanAreaItem();
            CKzoItem* pSettingsItem = pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr;
            SSenderInfo sender = GetSender();
            if (pSettingsItem != nullptr)
                pSettingsItem->SetDoublePropertyValue(nID, dValue, &sender);
        });
        return pEdit;
    };
    m_pTimePerPixel = addDouble(kTimePerPixel, "Time per pixel");
    m_pDelay = addDouble(kImageDelay, "Delay Between Images");
    addCheck(Settings::kSingleDirection, "Record One Direction");
    addCheck(kOverSample, "Over Sample");
    addCheck(kSlowScanDisabled, "Disable Slow Scan");
    pColumn->addWidget(pSettings);

    auto* pFiles = new QHBoxLayout;
    m_pSettingsSave = new QPushButton(QStringLiteral("Save..."), pTab);
    m_pSettingsOpen = new QPushButton(QStringLiteral("Open..."), pTab);
    pFiles->addWidget(m_pSettingsSave);
    pFiles->addWidget(m_pSettingsOpen);
    pFiles->addStretch(1);
    QObject::connect(m_pSettingsSave, &QPushButton::clicked, this, [this] { OnSaveSettingsFile(); });
    QObject::connect(m_pSettingsOpen, &QPushButton::clicked, this, [this] { OnOpenSettingsFile(); });
    pColumn->addLayout(pFiles);

    // The image-spectroscopy pattern; shown with its label for that procedure type only.
    auto* pPatternRow = new QWidget(pTab);
    auto* pPattern = new QHBoxLayout(pPatternRow);
    pPattern->setContentsMargins(0, 0, 0, 0);
    pPattern->addWidget(new QLabel(QStringLiteral("Image Spectroscopy"), pPatternRow));
    m_pImageSpecPattern = new QComboBox(pPatternRow);
    m_pImageSpecPattern->addItem(QStringLiteral("Every Pixel"));
    for (int i = 1; i <= 9; ++i)
        m_pImageSpecPattern->addItem(QStringLiteral("%1x%1").arg(2 << i));
    m_pImageSpecPattern->addItem(QStringLiteral("User Defined Points"));
    pPattern->addWidget(m_pImageSpecPattern, 1);
    QObject::connect(m_pImageSpecPattern, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (IsUpdatingControls())
            return;
        SSenderInfo sender = GetSender();
        // The grid belongs to the scan-area window item, not to the scan settings item that the
        // other controls of this tab write to.
        StoreInt(GetKzoItem(), kSpectroscopyGrid, nIndex, &sender);
    });
    pColumn->addWidget(pPatternRow);
    pColumn->addStretch(1);
    return pTab;
}

QWidget* KzoScanAreaPage::BuildApproachTab()
{
    auto* pTab = new QWidget;
    auto* pGrid = new QGridLayout(pTab);
    for (int i = 0; i < kActionButtonCount; ++i) {
        auto* pButton = new CheckDropDownButton(pTab);
        pButton->setText(QString::fromWCharArray(kActionTexts[i]));
        pButton->setToolTip(QString::fromWCharArray(kActionTexts[i]));
        pButton->setMinimumWidth(110);
        pButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Two buttons to a row: button 5 lands in row 2, column 1. Eight buttons fill rows 0 to 3,
        // and row 4 takes the spare height.
        pGrid->addWidget(pButton, i / 2, i % 2);
        m_pActions[i] = pButton;
        QObject::connect(pButton, &QToolButton::clicked, this, [this, i] { OnActionButtonClicked(i); });
    }
    pGrid->setRowStretch(kActionButtonCount / 2, 1);
    return pTab;
}

// --- pushing the model into the controls ---

void KzoScanAreaPage::PushScanPageSettings()
{
    FillProcedureCombo();
    // The stored type counts from 1 and the combo from 0: a missing value reads as 1 and selects
    // entry 0. The clamp keeps a value outside 1 to 5 on a valid entry.
    SetComboIndex(*m_pProcType, std::clamp(static_cast<int>(Value(kProcedureType, 1.0)) - 1, 0, 4));
    ShowPatternCombos(m_pProcType->currentIndex());
    // The list and its saved index both depend on the type combo, so they are read again once the
    // type is set.
    FillProcedureCombo();
    SetComboIndex(*m_pImageSpecPattern, static_cast<int>(Value(kSpectroscopyGrid, 0.0)));
    // Walks the whole id range; ids that the item does not have are skipped inside the update.
    for (int32_t nID = Settings::kSingleDirection; nID <= Settings::kScanCountMode; ++nID)
        UpdateScanSettingsItemPropertyControl(nID);
    for (int32_t nID = 100; nID <= 111; ++nID)
        UpdateScanSaveItemPropertyControl(nID);
    for (int32_t nID = 100; nID <= 102; ++nID)
        UpdateHistorySaveItemPropertyControl(nID);
    FillActionMenus();
}

// Serves both the full push and single change notifications. A missing item or parameter leaves
// the control as it was instead of resetting it.
void KzoScanAreaPage::UpdateScanSettingsItemPropertyControl(int32_t nID)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CKzoItem* pSettings = pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr;
    if (pSettings == nullptr)
        return;
    CKzoParam param;
    if (!pSettings->GetProperty(nID, param))
        return;
    const int nValue = param.m_vtValue.GetValue<int32_t>();
    switch (nID) {
    // Only the arrival of this id counts: its value is not used, and the window's scan direction
    // goes back to 0.
    case kScanDirectionMarker:
        if (m_pWindow)
            m_pWindow->SetScanDirection(0);
        break;
    case Settings::kPointsPerLine:
    case Settings::kLines:
        SetComboIndex(nID == Settings::kPointsPerLine ? *m_pPoints : *m_pLines, nValue);
        RefreshClock();
        break;
    case kScanCount:
        // Single mode shows 1 without touching the stored count. With 20 stored, the box shows 1
        // in single mode and 20 again once the mode is continuous.
        SetSpin(*m_pScanCount, IntOf(pSettings, Settings::kScanCountMode, 1) == 0 ? 1 : nValue);
        break;
    case kTimePerPixel:
    case kImageDelay: {
        // Read again as a double because nValue has been converted to an integer. The flag stops
        // the field's handler from writing the value back.
        const bool bUpdating = IsUpdatingControls();
        SetUpdatingControls(true);
        (nID == kTimePerPixel ? m_pTimePerPixel : m_pDelay)->SetValue(param.m_vtValue.GetValue<double>());
        SetUpdatingControls(bUpdating);
        break;
    }
    case Settings::kScanCountMode:
        SetComboIndex(*m_settingsCombos[Settings::kScanCountMode], nValue);
        // The mode also governs the count box, so both are refreshed here. The stored count is
        // read afresh because it may have changed while 1 was on show.
        m_pScanCount->setEnabled(nValue != 0);
        SetSpin(*m_pScanCount, nValue == 0 ? 1 : IntOf(pSettings, kScanCount, 1));
        break;
    default:
        // An id belongs to a combo or to a check box; an id with neither is ignored.
        if (QComboBox* pCombo = GetScanSettingsCombo(nID))
            SetComboIndex(*pCombo, nValue);
        else if (QCheckBox* pBox = GetScanSettingsCheck(nID))
            SetCheck(*pBox, nValue != 0);
        break;
    }
}

// Stores a user's edit and then adjusts the controls that depend on it. That has to happen here,
// because OnSettingsItemNotify drops changes carrying the page's own sender and no notification
// will refresh them.
void KzoScanAreaPage::OnScanSettingsEdited(int32_t nID, int32_t nValue)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CKzoItem* pSettings = pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr;
    if (pSettings == nullptr)
        return;
    SSenderInfo sender = GetSender();
    StoreInt(pSettings, nID, nValue, &sender);
    // With the slow scan disabled the direction is forced to entry 0, "Top Down Only". Item and
    // combo are both set, since the page ignores the item's notification of its own change.
    if (nID == kSlowScanDisabled && nValue != 0) {
        StoreInt(pSettings, Settings::kScanDirection, 0, &sender);
        SetComboIndex(*m_settingsCombos[Settings::kScanDirection], 0);
    } else if (nID == Settings::kScanCountMode) {
        m_pScanCount->setEnabled(nValue != 0);
        SetSpin(*m_pScanCount, nValue == 0 ? 1 : IntOf(pSettings, kScanCount, 1));
    }
}

// bLines tells which combo moved. Ganged with points index 5 stores 5 for points and lines alike;
// in Separate mode only the combo that changed is stored.
void KzoScanAreaPage::OnResolutionChanged(bool bLines)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CKzoItem* pSettings = pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr;
    SSenderInfo sender = GetSender();
    const bool bGanged = m_pResolutionMode[0]->isChecked();
    // Has to come before the store below, which reads the lines combo. "Follow Lines per Frame" is
    // not copied: the lines keep their index and the points are derived from it.
    if (!bLines && bGanged && m_pPoints->currentIndex() < kResolutionCount)
        SetComboIndex(*m_pLines, m_pPoints->currentIndex());
    if (pSettings != nullptr) {
        if (!bLines)
            StoreInt(pSettings, Settings::kPointsPerLine, m_pPoints->currentIndex(), &sender);
        if (bLines || bGanged)
            StoreInt(pSettings, Settings::kLines, m_pLines->currentIndex(), &sender);
    }
    if (m_pOmbrixLines != nullptr)
        m_pOmbrixLines->setMaximum(LinesPerFrame(m_pLines->currentIndex()));
    // Speed and line time follow the new points per line as a typed speed would.
    RefreshClock();
    // The model needs the new points before UpdateScanSpeed runs, otherwise speed and line time
    // would be worked out from the old resolution.
    m_model.SetPointsPerLine(PointsPerLine(m_pPoints->currentIndex(), m_pLines->currentIndex()));
    UpdateScanSpeed(1, &sender);
    if (m_pWindow)
        m_pWindow->update();
}

// --- procedures ---

void KzoScanAreaPage::FillProcedureCombo()
{
    const bool bUpdating = IsUpdatingControls();
    // Clearing and adding move the current index. Without the flag, OnProcedureSelected would
    // overwrite the saved choice before it is read below.
    SetUpdatingControls(true);
    const int nType = m_pProcType->currentIndex();
    const std::vector<std::wstring> names = ProcedureTypeNames(nType);
    m_procedureModels.clear();
    m_pProcedure->clear();
    for (CKzoModelDiagram* pModel : GetProcedureSpaces()) {
        if (pModel == nullptr ||
            std::find(names.begin(), names.end(), pModel->GetProcedureType()) == names.end())
            continue;
        m_procedureModels.push_back(pModel);
        m_pProcedure->addItem(QString::fromStdWString(pModel->GetSpaceName()));
    }
    // The saved index counts within this filtered list. The action buttons differ: theirs counts
    // within the full list from GetProcedureSpaces.
    const int nIndex = IntOf(GetKzoItem(), ProcedureIndexParam(nType), 0);
    // An index beyond the list leaves nothing selected rather than picking another procedure, and
    // StartImageScan then returns without running.
    m_pProcedure->setCurrentIndex(nIndex >= 0 && nIndex < m_pProcedure->count() ? nIndex : -1);
    SetUpdatingControls(bUpdating);
}

// Shows only the pattern control that fits the type: one for spectroscopy, one for image
// spectroscopy, none for the others.
void KzoScanAreaPage::ShowPatternCombos(int nTypeIndex)
{
    m_pPattern->setVisible(nTypeIndex == 1);
    m_pImageSpecPattern->parentWidget()->setVisible(nTypeIndex == 2);
    if (nTypeIndex == 2)
        SetComboIndex(*m_pImageSpecPattern, static_cast<int>(Value(kSpectroscopyGrid, 0.0)));
    // Lasts only until the next UpdateProcExecCtrls, which works out the Save button's state from
    // the run and the held pages.
    if (nTypeIndex == 1 || nTypeIndex == 3)
        m_pSave->setEnabled(false);
}

void KzoScanAreaPage::OnProcedureTypeChanged(int nIndex)
{
    SSenderInfo sender = GetSender();
    // Both parameters get the index plus one, so entry 3 stores 4. StartImageScan compares the
    // second one to decide whether the type still has to be stored.
    StoreInt(GetKzoItem(), kProcedureType, nIndex + 1, &sender);
    StoreInt(GetKzoItem(), kSecondProcedureType, nIndex + 1, &sender);
    // Comes before UpdateMultiPassKind, which reads the name of the selected entry. The refill
    // raises no selection event, hence the direct call below.
    FillProcedureCombo();
    ShowPatternCombos(nIndex);
    // The procedure the list selects is the type's choice as if picked.
    UpdateMultiPassKind();
    UpdateMultiPassMode(nIndex);
}

void KzoScanAreaPage::OnProcedureSelected(int nIndex)
{
    const int nType = m_pProcType->currentIndex();
    SSenderInfo sender = GetSender();
    StoreInt(GetKzoItem(), ProcedureIndexParam(nType), nIndex, &sender);
    UpdateMultiPassKind();
}

// Derives the multi-pass mode from the procedure's display name, not from its type: "MPI Z" gives
// 1, "MPI Bias" gives 2, in any letter case, and any other name, including a renamed procedure's,
// gives 0.
void KzoScanAreaPage::UpdateMultiPassKind()
{
    const int nIndex = m_pProcedure->currentIndex();
    if (m_pProcType->currentIndex() != 3 || nIndex < 0)
        return;
    SSenderInfo sender = GetSender();
    const QString strName = m_pProcedure->itemText(nIndex);
    int nKind = 0;
    if (strName.compare(QStringLiteral("MPI Z"), Qt::CaseInsensitive) == 0)
        nKind = 1;
    else if (strName.compare(QStringLiteral("MPI Bias"), Qt::CaseInsensitive) == 0)
        nKind = 2;
    // Writes only on a real change, so no needless notification goes out. The fallback -1 matches
    // none of the three modes, so a missing parameter does get written.
    if (IntOf(GetKzoItem(), kMultiPassMode, -1) != nKind)
        StoreInt(GetKzoItem(), kMultiPassMode, nKind, &sender);
}

// Brings every list that shows procedures up to date after one changed: the combo, the tip
// procedures, the action menus and the procedure groups.
void KzoScanAreaPage::UpdateProcedure(CKzoModelDiagram* pModel, int nChange)
{
    if (nChange == 2 && pModel != nullptr) {
        // A rename keeps the selection: only the entry's text changes.
        const auto it = std::find(m_procedureModels.begin(), m_procedureModels.end(), pModel);
        // A diagram of another type is not in the current list, so its rename needs no change
        // here.
        if (it != m_procedureModels.end()) {
            const bool bUpdating = IsUpdatingControls();
            SetUpdatingControls(true);
            m_pProcedure->setItemText(static_cast<int>(it - m_procedureModels.begin()),
                                      QString::fromStdWString(pModel->GetSpaceName()));
            SetUpdatingControls(bUpdating);
        }
    } else {
        FillProcedureCombo();
    }
    FillTipProcedures();
    FillActionMenus();
    for (SProcBtn& button : m_groupButtons) {
        // An open group form is told about the change, and the group's own entries are corrected
        // separately below, since the form may not be open.
        if (SAWItemProcGroupForm* pForm = button.pmProcGroupForm.data())
            pForm->OnUpdateProcedure(pModel, nChange);
        if (!button.pmSAWItemProcGroup || pModel == nullptr)
            continue;
        auto& procedures = *button.pmSAWItemProcGroup->pmlistSAWItemProc;
        if (nChange == SAWItemProcGroupForm::kProcedureRemoved) {
            // Entries are matched by the diagram's address, and every match goes, so a procedure
            // listed twice in a group leaves no entry pointing to it.
            std::erase_if(procedures, [&](const SAWItemProc& p) { return p.pModelDiagram == pModel; });
        } else if (nChange == SAWItemProcGroupForm::kProcedureRenamed) {
            for (SAWItemProc& p : procedures) {
                if (p.pModelDiagram == pModel)
                    p.sszName = pModel->GetSpaceName();
            }
        }
    }
}

// Runs before an image-spectroscopy start, so that the grid read from the item afterwards already
// fits the image.
void KzoScanAreaPage::ValidateImageSpecModeSelection()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    int32_t nPoints = 0;
    int32_t nLines = 0;
    if (pItem != nullptr && pItem->GetScanSettingsItem() != nullptr)
        pItem->GetScanSettingsItem()->GetXYResolutions(false, nPoints, nLines);
    // The item's resolution has priority. The combos stand in when there is no item or it reports
    // no usable size.
    if (nPoints <= 0 || nLines <= 0) {
        nPoints = PointsPerLine(m_pPoints->currentIndex(), m_pLines->currentIndex());
        nLines = LinesPerFrame(m_pLines->currentIndex());
    }
    const int nPattern = m_pImageSpecPattern->currentIndex();
    const int nFitted = FitImageSpecPattern(nPattern, nPoints, nLines);
    if (nFitted == nPattern)
        return;
    // Both places are updated: StartImageScan reads the item, while the user sees the combo.
    SetComboIndex(*m_pImageSpecPattern, nFitted);
    SSenderInfo sender = GetSender();
    StoreInt(GetKzoItem(), kSpectroscopyGrid, nFitted, &sender);
}

// --- running ---

void KzoScanAreaPage::StartImageScan()
{
    const int nIndex = m_pProcedure->currentIndex();
    if (nIndex < 0 || nIndex >= static_cast<int>(m_procedureModels.size()) || m_procedureModels[nIndex] == nullptr)
        return;
    CKzoModelDiagram* pModel = m_procedureModels[nIndex];
    CScanAreaWindowItem* pItem = ScanAreaItem();
    if (pItem == nullptr || !m_pWindow)
        return;
    SSenderInfo sender = GetSender();
    // Drift correction needs an image to follow.
    if (CDriftSettingsItem* pDrift = pItem->GetDriftSettingsItem();
        pDrift != nullptr && IntOf(pDrift, 100, 0) != 0 && m_pWindow->GetSelectedImageChannelDisplay() == nullptr)
        StoreInt(pDrift, 100, 0, &sender);
    const int nType = m_pProcType->currentIndex();
    if (nType == 2)
        ValidateImageSpecModeSelection();
    // Covers a stored type that differs from the combo or is missing: the fallback 0 equals no
    // valid type, since those count from 1.
    if (IntOf(pItem, kSecondProcedureType, 0) != nType + 1) {
        StoreInt(pItem, kProcedureType, nType + 1, &sender);
        StoreInt(pItem, kSecondProcedureType, nType + 1, &sender);
    }
    if (nType == 2 || nType == 4) {
        // The spectroscopy locations go to the item before the run.
        tagsLithList list;
        // 5 is the stored form of type index 4, "Spec Along A Line". That type takes its points
        // from the line whatever grid is stored.
        if (IntOf(pItem, kSecondProcedureType, 0) == 5) {
            // For an image grid that is not user defined neither branch runs. The empty list is
            // still passed on and replaces the locations of an earlier run.
            m_pWindow->GetSpecPointsLine(list);
        } else if (IntOf(pItem, kSpectroscopyGrid, 0) == kUserDefinedPattern) {
            switch (m_pWindow->GetSpecMode()) {
            case 1: m_pWindow->GetSpecPointsLine(list); break;
            case 2: m_pWindow->GetSpecPointsRegion(list); break;
            default: m_pWindow->GetSpecPointsRel(list, true); break;
            }
        }
        pItem->SetSpecList(list);
        pItem->SetSpecPixels(list);
    }
    if (nType == 4) {
        // The line's size, angle (with the scan angle folded in) and centre, from the window.
        SSenderInfo window = WindowSender();
        UpdateSpecLineData(1, &window);
    }
    if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
        pWorkspaces->ExecuteProcedure(pModel, ExecutionKindOfType(nType), ExecutionSender(), FALSE);
}

void KzoScanAreaPage::RestartImageScan()
{
    StopImageScan();
    StartImageScan();
}

void KzoScanAreaPage::StopImageScan()
{
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    // Keeps the page's Stop from ending a tip move or an action that happens to be running.
    if (pWorkspaces == nullptr || !IsImagingKind(pWorkspaces->GetExecutionKind()))
        return;
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    // Running action items are stopped first. If they report that they did not stop, the procedure
    // is left running.
    if (pManager != nullptr && pManager->IsActionsRunning() && !pManager->StopActionItems(false))
        return;
    pWorkspaces->StopProcedureExecution(TRUE);
}

// The button has already toggled, so checked means pause and unchecked means resume. With nothing
// to pause it is popped up again, so it does not show a pause that never took place.
void KzoScanAreaPage::PauseImageScan()
{
    IExecutionManager* pManager = IExecutionManager::GetInstance();
    const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pManager == nullptr || pWorkspaces == nullptr || pWorkspaces->GetExecutionKind() == 0) {
        m_pPause->setChecked(false);
        return;
    }
    if (m_pPause->isChecked())
        pManager->PauseProcedure();
    else
        pManager->ResumeProcedure();
}

void KzoScanAreaPage::StopAtEndClicked()
{
    if (IExecutionManager* pManager = IExecutionManager::GetInstance())
        pManager->StopAtEnd(m_pStopAtEnd->isChecked() ? 1 : 0);
}

// The button has two roles. During an own run it records whether the pages are to be saved at the
// end; with no such run it saves the held pages at once.
void KzoScanAreaPage::SaveButtonClicked()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CMeasureSaveWZ4* pSave = pItem != nullptr ? pItem->GetScanSaveItem() : nullptr;
    if (pSave == nullptr)
        return;
    const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    const int nKind = pWorkspaces != nullptr ? pWorkspaces->GetExecutionKind() : 0;
    if (pWorkspaces != nullptr && pWorkspaces->GetExecutionObject() == ExecutionSender() &&
        (IsImagingKind(nKind) || nKind == CLWorkspaces::kKindMiniScan)) {
        // The button's pressed state is "keep for later": the pages are saved at the end unless.
        pSave->SaveAtEnd(!m_pSave->isChecked());
        return;
    }
    // An immediate save has no pressed state to keep. The button is then disabled because the held
    // pages have just been dealt with.
    m_pSave->setChecked(false);
    pSave->SaveHoldedPages();
    m_pSave->setEnabled(false);
}

// Runs the procedure assigned to the button. A stored -1 ("none"), an index past the list or an
// empty slot ends quietly without a run.
void KzoScanAreaPage::OnActionButtonClicked(int nButton)
{
    CheckDropDownButton* pButton = m_pActions[nButton];
    // The checked state follows the run, never the click.
    pButton->setChecked(m_nRunningKind == ActionKind(nButton) && m_pRunningObject == ExecutionSender());
    const int nProcedure = IntOf(GetKzoItem(), ActionParam(nButton), -1);
    const std::vector<CKzoModelDiagram*> spaces = GetProcedureSpaces();
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (nProcedure < 0 || nProcedure >= static_cast<int>(spaces.size()) || spaces[nProcedure] == nullptr ||
        pWorkspaces == nullptr)
        return;
    pWorkspaces->ExecuteProcedure(spaces[nProcedure], ActionKind(nButton), ExecutionSender(), FALSE);
}

// Rebuilds the drop-down menus from the current procedures and puts the chosen procedure's name on
// each button. It runs after every choice as well as after a procedure change, which keeps tick,
// caption and stored index together.
void KzoScanAreaPage::FillActionMenus()
{
    const std::vector<CKzoModelDiagram*> spaces = GetProcedureSpaces();
    for (int i = 0; i < kActionButtonCount; ++i) {
        CheckDropDownButton* pButton = m_pActions[i];
        if (pButton == nullptr)
            continue;
        QMenu& menu = pButton->GetDropDownMenu();
        menu.clear();
        // This index counts within the full, unfiltered procedure list, as OnActionButtonClicked
        // uses it.
        const int nSelected = IntOf(GetKzoItem(), ActionParam(i), -1);
        auto choose = [this, i](int nIndex) {
            SSenderInfo sender = GetSender();
            StoreInt(GetKzoItem(), ActionParam(i), nIndex, &sender);
            FillActionMenus();
        };
        QAction* pNone = menu.addAction(QStringLiteral("none"));
        pNone->setCheckable(true);
        // An index that no longer fits the list counts as none, in line with
        // OnActionButtonClicked, which would refuse to run it.
        pNone->setChecked(nSelected < 0 || nSelected >= static_cast<int>(spaces.size()));
        QObject::connect(pNone, &QAction::triggered, this, [choose] { choose(-1); });
        for (int n = 0; n < static_cast<int>(spaces.size()); ++n) {
            // A null diagram still gets a row, with empty text, so that a row's number stays equal
            // to its index in the list.
            const QString strName = QString::fromStdWString(spaces[n] != nullptr ? spaces[n]->GetSpaceName() : std::wstring());
            QAction* pAction = menu.addAction(strName);
            pAction->setCheckable(true);
            pAction->setChecked(n == nSelected);
            QObject::connect(pAction, &QAction::triggered, this, [choose, n] { choose(n); });
        }
        // Without a usable choice the button falls back to its fixed caption.
        const bool bChosen = nSelected >= 0 && nSelected < static_cast<int>(spaces.size()) && spaces[nSelected] != nullptr;
        const QString strText =
            bChosen ? QString::fromStdWString(spaces[nSelected]->GetSpaceName()) : QString::fromWCharArray(kActionTexts[i]);
        pButton->setText(strText);
        pButton->setToolTip(strText);
    }
}

// --- the execution state ---

bool KzoScanAreaPage::IsOwnExecution() const
{
    return m_pLastObject != nullptr && m_pLastObject == ExecutionSender();
}

// Sets the buttons from the last reported execution (kind, finished flag and object) and the
// hardware state, not from what was clicked. It can be called at any time to refresh them, and the
// save items' notifications do so.
void KzoScanAreaPage::UpdateProcExecCtrls()
{
    // A refresh may arrive before the run bar is built.
    if (!m_pStart)
        return;
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    const bool bHardware = pForm != nullptr && pForm->GetHWRunningState() == 2;
    const bool bFinished = m_bLastFinished;
    const int nKind = m_nLastKind;
    // A run counts as going on only while the hardware is up. If the hardware drops out, the
    // buttons go to their idle state even though no end was reported.
    const bool bRunning = bHardware && !bFinished;
    // Sent before the ownership test, so the window hears of a finished image whoever started the
    // run.
    if (bFinished && (nKind == CLWorkspaces::kKindImageScan || nKind == CLWorkspaces::kKindImageSpectroscopyScan ||
                      nKind == CLWorkspaces::kKindMultiPassScan) && m_pWindow)
        SendPrivateMessage(m_pWindow.get(), CKzoScanAreaWindow::WM_SCAN_IMAGE_COMPLETED, 0, 0);

    if (IsOwnExecution()) {
        // Action kinds are consecutive, so the difference from the first one is the button number,
        // the reverse of ActionKind.
        if (nKind >= ActionKind(0) && nKind <= ActionKind(kActionButtonCount - 1))
            m_pActions[nKind - ActionKind(0)]->setChecked(!bFinished);
        // The end of a tip move is passed on once: the first finished refresh sets
        // m_bTipMoveEndTold and later ones are skipped. The next move arrives unfinished, gets
        // through and clears the flag again.
        if (nKind == CLWorkspaces::kKindTipMove && m_pManipulation && !(bFinished && m_bTipMoveEndTold)) {
            m_pManipulation->UpdateProcExecCtrls(nKind, bFinished ? 1 : 0, m_pLastObject);
            m_bTipMoveEndTold = bFinished;
        }
        if (IsImagingKind(nKind)) {
            // With the hardware down, Start is visible but disabled. While running, it is hidden
            // and Restart stands in its place.
            m_pStart->setEnabled(bHardware && bFinished);
            m_pStart->setVisible(!bRunning);
            m_pRestart->setVisible(bRunning);
            for (QPushButton* pButton : {m_pRestart, m_pStop, m_pPause, m_pStopAtEnd})
                pButton->setEnabled(bRunning);
            // Pressed states belong to one run, so the next one begins with none of them set.
            for (QPushButton* pButton : {m_pPause, m_pSave, m_pStopAtEnd})
                pButton->setChecked(false);
            UpdateSAWControls(bHardware, bFinished);
        }
    } else {
        // For a run started elsewhere, or none at all, Start and the action buttons depend on the
        // hardware alone.
        m_pStart->setVisible(true);
        m_pStart->setEnabled(bHardware);
        m_pRestart->setVisible(false);
        for (CheckDropDownButton* pButton : m_pActions)
            pButton->setEnabled(bHardware);
    }
    // Saving by hand: auto save off and an own imaging run on, or pages held.
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CMeasureSaveWZ4* pSave = pItem != nullptr ? pItem->GetScanSaveItem() : nullptr;
    const bool bAutoSave = pSave != nullptr && IntOf(pSave, KzoParams::MeasureSaveWZ4::kSaveFiles, 0) != 0;
    const bool bOwnImaging = IsOwnExecution() && bRunning &&
                             (nKind == CLWorkspaces::kKindImageScan || nKind == CLWorkspaces::kKindImageSpectroscopyScan ||
                              nKind == CLWorkspaces::kKindMultiPassScan);
    // With auto save off, an own image run enables the button. After the run it stays enabled only
    // while pages are held. With auto save on it is disabled in both cases.
    m_pSave->setEnabled(pSave != nullptr && !bAutoSave && (bOwnImaging || pSave->HaveHoldedPages()));
}

void KzoScanAreaPage::UpdateSAWControls(bool bHardware, bool bFinished)
{
    // Locked only while hardware is up and the run is unfinished. With the hardware off the
    // settings stay editable.
    const bool bEnabled = !(bHardware && !bFinished);
    for (QWidget* pWidget :
         std::initializer_list<QWidget*>{m_pActionScanArea, m_pActionTip, m_pActionSpec, m_pTipProcedure, m_pProcedure,
                                         m_pProcType, m_pImageSpecPattern, m_pResolutionMode[0],
                                         m_pResolutionMode[1], m_pPoints, m_pScanCount, m_pTimePerPixel, m_pDelay,
                                         m_pSettingsSave, m_pSettingsOpen, m_pAspectRatio, m_pNavigationMode[0],
                                         m_pNavigationMode[1]}) {
        // Some of these controls may not have been created, so null entries are skipped.
        if (pWidget != nullptr)
            pWidget->setEnabled(bEnabled);
    }
    // Unlocking must not undo the mode rules: the lines need Separate, and the tip speed needs the
    // second navigation mode.
    m_pLines->setEnabled(bEnabled && m_pResolutionMode[1]->isChecked());
    m_pTipSpeed->setEnabled(bEnabled && m_pNavigationMode[1]->isChecked());
    for (auto& [nID, pCombo] : m_settingsCombos)
        pCombo->setEnabled(bEnabled);
    for (auto& [nID, pBox] : m_settingsChecks)
        pBox->setEnabled(bEnabled);
    if (bEnabled) {
        CScanAreaWindowItem* pItem = ScanAreaItem();
        CKzoItem* pSettings = pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr;
        // The loop above enables the count without regard to the mode, so single mode has to
        // switch it off again. Without an item the fallback 1 leaves it enabled.
        m_pScanCount->setEnabled(IntOf(pSettings, Settings::kScanCountMode, 1) != 0);
    }
    EnableOffsetAndAngleControls();
    EnableSpecLocationControls();
}

// --- the settings items' notifications ---

void KzoScanAreaPage::OnSettingsItemNotify(int nItem, int nCode, int32_t nID, const SSenderInfo& sender)
{
    if (m_bDisposed)
        return;
    // Tested before the sender check, so it gets through whoever caused it: the Save button
    // depends on the save item's state and has to be worked out again.
    if (nCode == 1031 && (nItem == 1 || nItem == 2)) {
        UpdateProcExecCtrls();
        return;
    }
    // Own changes are dropped because the edit handlers have already adjusted the dependent
    // controls.
    if (nCode != KZO_NOTIFY_PROPERTY_CHANGED || IsOwnChange(sender))
        return;
    switch (nItem) {
    case 0:
        UpdateScanSettingsItemPropertyControl(nID);
        // A resolution set from elsewhere has not passed through OnResolutionChanged, so what
        // depends on it is updated here.
        if (nID == Settings::kPointsPerLine || nID == Settings::kLines)
            UpdateResolution();
        break;
    case 1: UpdateScanSaveItemPropertyControl(nID); break;
    case 2: UpdateHistorySaveItemPropertyControl(nID); break;
    default: break;
    }
}

}  // namespace App
