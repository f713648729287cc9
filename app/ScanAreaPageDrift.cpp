// The scan page's drift correction: its tab, the three modes, drift area selection, the cumulative
// drift, the drift images, the drift reports, the failed-selection warning and the reset of the
// drift values.

#include <algorithm>
#include <iterator>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CompositeEditControl.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "app/ScanPageModel.h"
#include "hix/link/CommunicationLayer.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/KyvPageImage.h"
#include "zam/TWin.h"

namespace App {

namespace {

constexpr wchar_t kDriftSelectionFailed[] =
    L"The Tracking Region is too close to the image border.\nRe-select the region, or reduce the search range or "
    L"reference raduis";

// The order is shared with m_pDriftEdits, the labels in BuildDriftTab and the enabling rule in
// EnableDriftControls: dx, dy, vector dx, vector dy, speed. InitDriftEdits also takes the first
// two as the source of the cumulative units, so an entry moved here must be moved in all of them.
constexpr int32_t kDriftValueIds[] = {
    KzoParams::DriftSettings::kDisplacementX, KzoParams::DriftSettings::kDisplacementY,
    KzoParams::DriftSettings::kVelocityX, KzoParams::DriftSettings::kVelocityY, KzoParams::DriftSettings::kDriftSpeed};

// Radii and their pixels on the drift settings item.
constexpr int32_t kReferenceRadius = 102;
// EnableDriftAreaSelection doubles both pixel values for display, as it does the radii, so the
// item is read as holding half-widths while the edits show full widths.
constexpr int32_t kSearchPixels = 112;
constexpr int32_t kReferencePixels = 113;
// The scan processor's drift offset: the value (200) of its "X Drift" and "Y Drift" composites.
constexpr int32_t kProcessorDriftValue = KzoParams::Control::kValue;
// Both axes use the same property id on the processor. These ids go in as the last argument of
// SetDoublePropertyValue and are all that tells X from Y.
constexpr int32_t kProcessorDriftX = 107;
constexpr int32_t kProcessorDriftY = 108;

// Passes a missing window item on as a null result, so callers need one null check for both the
// window item and its drift settings.
CDriftSettingsItem* DriftOf(CScanAreaWindowItem* pItem)
{
    return pItem != nullptr ? pItem->GetDriftSettingsItem() : nullptr;
}

// A small window showing one drift image stretched over its client area.
class CDriftImageWnd : public QWidget, public CTWin {
public:
    static constexpr int kSide = 96;
    explicit CDriftImageWnd(QWidget* pParent) : QWidget(pParent), CTWin(this)
    {
        setFixedSize(kSide, kSide);
        m_image.SetWindow(this);
    }
    // Drops the page while the widget the image points to still exists, since members and bases
    // are destroyed only after this body.
    ~CDriftImageWnd() override { m_image.SetPage(nullptr, false, true); }
    CKyvWndPageImage& Image() { return m_image; }

protected:
    // Without a page the window still paints its background and frame, so the tab shows an empty
    // box until the first drift image arrives.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (m_image.GetPage() != nullptr) {
            // The target rectangle is the whole widget whatever the page's proportions, so a page
            // that is not square is drawn distorted.
            m_image.SetWndDrawRect(RECT{0, 0, width(), height()});
            m_image.Draw(&painter);
        }
        painter.setPen(palette().color(QPalette::Mid));
        // A one pixel pen draws the right and bottom edges at x + width and y + height. Taking one
        // off each side keeps them inside the widget: with a side of 96 they land on pixel 95.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    CKyvWndPageImage m_image;
};

}  // namespace

// Creates the widgets first and connects the combo, the radio buttons and the check box last, so
// filling the combo and checking the default radio button run none of their handlers. User input
// then flows from the edits to the drift settings item, and UpdateDriftSettingsControl and
// OnDriftUpdate bring the item's values back.
QWidget* KzoScanAreaPage::BuildDriftTab()
{
    auto* pTab = new QWidget;
    auto* pColumn = new QVBoxLayout(pTab);
    pColumn->setContentsMargins(4, 4, 4, 4);

    auto* pModeRow = new QGridLayout;
    pModeRow->addWidget(new QLabel(QStringLiteral("Drift Correction"), pTab), 0, 0);
    m_pDriftMode = new QComboBox(pTab);
    // The combo index is the mode number itself: it is stored in m_nDriftMode and written to the
    // item as it is, so the entries must stay in the order 0 off, 1 auto, 2 manual.
    m_pDriftMode->addItems({QStringLiteral("Off"), QStringLiteral("Auto Set"), QStringLiteral("Manual Set")});
    pModeRow->addWidget(m_pDriftMode, 0, 1);
    pColumn->addLayout(pModeRow);

    auto* pAreas = new QGroupBox(QStringLiteral("Drift Areas"), pTab);
    auto* pAreaGrid = new QGridLayout(pAreas);
    const char* const areaLabels[] = {"Search Area", "Reference Area"};
    // Index 0 is the search area and index 1 the reference area. ApplyDriftArea,
    // EnableDriftAreaSelection and UpdateDriftSettingsControl count on the same order.
    for (size_t i = 0; i < m_pDriftArea.size(); ++i) {
        const int nRow = static_cast<int>(i);
        pAreaGrid->addWidget(new QLabel(QString::fromUtf8(areaLabels[i]), pAreas), nRow, 0);
        m_pDriftArea[i] = new CompositeEditControl(pAreas);
        m_pDriftArea[i]->setMinimumWidth(120);
        m_pDriftArea[i]->SetUnit(L"m");
        pAreaGrid->addWidget(m_pDriftArea[i], nRow, 1);
        m_pDriftAreaPixels[i] = new CompositeEditControl(pAreas);
        m_pDriftAreaPixels[i]->setMinimumWidth(70);
        m_pDriftAreaPixels[i]->SetDecimals(0);
        m_pDriftAreaPixels[i]->SetUnit(L"px");
        // Display only: the pixel count follows from the area size and has no handler of its own.
        m_pDriftAreaPixels[i]->setEnabled(false);
        pAreaGrid->addWidget(m_pDriftAreaPixels[i], nRow, 2);
        const bool bSearch = i == 0;
        m_pDriftArea[i]->AddValueChangedHandler([this, bSearch](CompositeEditControl& edit, double dValue) {
            // Values set while the page refreshes its controls, or before it has loaded, must not
            // be written to the item as if the user had typed them.
            if (IsUpdatingControls() || !m_bLoaded)
                return;
            edit.SetValue(dValue);
            // The edit stores the typed text after its listeners: a corrected area goes in after.
            QMetaObject::invokeMethod(this, [this, bSearch, dValue] { ApplyDriftArea(bSearch, dValue); },
                                      Qt::QueuedConnection);
        });
        // Stays closed until EnableDriftAreaSelection opens it for a mode that allows the areas to
        // be changed.
        m_pDriftArea[i]->setEnabled(false);
    }
    pColumn->addWidget(pAreas);

    auto* pValues = new QGroupBox(QStringLiteral("Drift"), pTab);
    auto* pGrid = new QGridLayout(pValues);
    const char* const labels[] = {"dx", "dy", "Vector dx", "Vector dy", "Vector Speed"};
    for (size_t i = 0; i < m_pDriftEdits.size(); ++i) {
        pGrid->addWidget(new QLabel(QString::fromUtf8(labels[i]), pValues), static_cast<int>(i), 0);
        auto* pEdit = new CompositeEditControl(pValues);
        pEdit->setMinimumWidth(140);
        pGrid->addWidget(pEdit, static_cast<int>(i), 1);
        // Copied for the lambda, which outlives the loop and must keep the id of its own edit.
        const int32_t nID = kDriftValueIds[i];
        pEdit->AddValueChangedHandler([this, nID](CompositeEditControl& edit, double dValue) {
            if (IsUpdatingControls() || !m_bLoaded)
                return;
            edit.SetValue(dValue);
            if (CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem())) {
                SSenderInfo sender = GetSender();
                pDrift->SetDoublePropertyValue(nID, dValue, &sender);
            }
        });
        m_pDriftEdits[i] = pEdit;
    }
    // The five value edits take grid rows 0 to 4, so the check box goes in row 5 and the two radio
    // buttons in rows 6 and 7. A further drift value would need these rows moved.
    m_pDriftPrevious = new QCheckBox(QStringLiteral("Drift from the previous reference image"), pValues);
    pGrid->addWidget(m_pDriftPrevious, 5, 0, 1, 2);
    auto* pOffsetGroup = new QButtonGroup(pValues);
    m_pDriftOffset[0] = new QRadioButton(QStringLiteral(" Correct between images"), pValues);
    m_pDriftOffset[1] = new QRadioButton(QStringLiteral(" Correct during images"), pValues);
    for (int i = 0; i < 2; ++i) {
        // The button id is the value written to kOffsetMode: 0 for between images, 1 for during
        // images.
        pOffsetGroup->addButton(m_pDriftOffset[static_cast<size_t>(i)], i);
        pGrid->addWidget(m_pDriftOffset[static_cast<size_t>(i)], 6 + i, 0, 1, 2);
    }
    m_pDriftOffset[0]->setChecked(true);
    pColumn->addWidget(pValues);

    auto* pCumulative = new QGroupBox(QStringLiteral("Cumulative"), pTab);
    auto* pCumulativeGrid = new QGridLayout(pCumulative);
    const char* const cumulativeLabels[] = {"Cumulative dx", "Cumulative dy"};
    for (size_t i = 0; i < m_pCumulative.size(); ++i) {
        pCumulativeGrid->addWidget(new QLabel(QString::fromUtf8(cumulativeLabels[i]), pCumulative),
                                   static_cast<int>(i), 0);
        m_pCumulative[i] = new CompositeEditControl(pCumulative);
        m_pCumulative[i]->setMinimumWidth(140);
        pCumulativeGrid->addWidget(m_pCumulative[i], static_cast<int>(i), 1);
    }
    // These two edits hold the running total itself. UpdateCumulativeDrift reads the previous sum
    // back from them, so they need a number before the first drift arrives.
    m_pCumulative[0]->SetValue(0.0);
    m_pCumulative[1]->SetValue(0.0);
    auto* pReset = new QPushButton(QStringLiteral("Reset"), pCumulative);
    pReset->setObjectName(QStringLiteral("DriftReset"));
    pCumulativeGrid->addWidget(pReset, 2, 1, Qt::AlignRight);
    connect(pReset, &QPushButton::clicked, this, [this] { ResetDrift(); });
    pColumn->addWidget(pCumulative);
    auto* pCorrelationRow = new QHBoxLayout;
    pCorrelationRow->addWidget(new QLabel(QStringLiteral("Max Correlation No"), pTab));
    m_pMaxCorrelation = new CompositeEditControl(pTab);
    m_pMaxCorrelation->setMinimumWidth(100);
    m_pMaxCorrelation->SetDecimals(0);
    m_pMaxCorrelation->setEnabled(false);
    pCorrelationRow->addWidget(m_pMaxCorrelation, 1);
    pColumn->addLayout(pCorrelationRow);
    pColumn->addWidget(BuildDriftImages(pTab));
    auto* pNote = new QLabel(QStringLiteral("The Scan parameters will be disabled during Auto drift correction"), pTab);
    pNote->setWordWrap(true);
    pColumn->addWidget(pNote);
    pColumn->addStretch(1);

    // currentIndexChanged is also emitted when code changes the index. ChangeDriftMode relies on
    // that, while UpdateDriftSettingsControl blocks it with the updating flag.
    connect(m_pDriftMode, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        if (!IsUpdatingControls())
            OnDriftModeSelected(nIndex);
    });
    // idClicked comes only from a click and not from setChecked, so this handler needs no check of
    // the updating flag.
    connect(pOffsetGroup, &QButtonGroup::idClicked, this, [this](int nId) {
        if (CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem())) {
            SSenderInfo sender = GetSender();
            pDrift->SetIntPropertyValue(KzoParams::DriftSettings::kOffsetMode, nId, &sender);
        }
        // The offset choice helps decide which value edits are open, so they are worked out again
        // after each click.
        EnableDriftControls();
    });
    // Unlike a click signal, toggled is also emitted by setChecked, so the guard keeps a refresh
    // from writing the item's own value back to it.
    connect(m_pDriftPrevious, &QCheckBox::toggled, this, [this](bool bOn) {
        if (IsUpdatingControls())
            return;
        if (CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem())) {
            SSenderInfo sender = GetSender();
            pDrift->SetBoolPropertyValue(KzoParams::DriftSettings::kFollowReference, bOn, &sender);
        }
    });
    EnableDriftControls();
    return pTab;
}

// Sets the enabled state of the value edits, the check box and the radio buttons from the mode and
// the checked offset button. It does nothing before the tab is built, so it may be called early.
void KzoScanAreaPage::EnableDriftControls()
{
    if (m_pDriftMode == nullptr)
        return;
    const SDriftControls controls =
        ScanPageModel::DriftControls(m_nDriftMode, m_pDriftOffset[1]->isChecked() ? 1 : 0);
    // Indexes 2 and 3 are vector dx and vector dy, which have a rule of their own; dx, dy and the
    // speed share the other one.
    for (size_t i = 0; i < m_pDriftEdits.size(); ++i)
        m_pDriftEdits[i]->setEnabled(i == 2 || i == 3 ? controls.bVectorEdits : controls.bValueEdits);
    m_pDriftPrevious->setEnabled(controls.bOffsetAndPrevious);
    for (QRadioButton* pRadio : m_pDriftOffset)
        pRadio->setEnabled(controls.bOffsetAndPrevious);
}

// Carries out a mode change made through the combo. The item gets the mode before the window is
// told, then the values are reset if the mode asks for it, and the enabled states come last
// because they depend on m_nDriftMode.
void KzoScanAreaPage::OnDriftModeSelected(int nMode)
{
    // An empty combo reports index -1, which becomes 0, the off mode.
    m_nDriftMode = std::clamp(nMode, 0, 2);
    if (CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem())) {
        SSenderInfo sender = GetSender();
        pDrift->SetIntPropertyValue(KzoParams::DriftSettings::kDriftMode, m_nDriftMode, &sender);
    }
    if (m_pWindow)
        m_pWindow->OnDriftModeChange();
    // The offset argument is a fixed 0 because only the reset and area selection flags are used
    // here. EnableDriftControls asks again with the button that is really checked.
    const SDriftControls controls = ScanPageModel::DriftControls(m_nDriftMode, 0);
    if (controls.bResetValues)
        ResetDriftValues();
    EnableDriftAreaSelection(controls.bAreaSelection);
    EnableDriftControls();
    EnableOffsetAndAngleControls();
}

void KzoScanAreaPage::ChangeDriftMode(int nMode)
{
    // The window stops the correction through the combo, so every mode's rules apply.
    if (m_pDriftMode != nullptr && m_pDriftMode->currentIndex() != nMode)
        m_pDriftMode->setCurrentIndex(nMode);
    else
        m_nDriftMode = nMode;
}

// Takes a diameter, as the edits show it, and stores a radius in the item.
// ScanPageModel::DriftPixels may correct the radius for the scan size and resolution; the
// corrected value then goes to the edit and the window. For example, a typed 2e-6 is checked as a
// radius of 1e-6, and if it is accepted unchanged the item gets 1e-6 and the edit is left alone.
void KzoScanAreaPage::ApplyDriftArea(bool bSearch, double dDiameter, bool bFromWindow)
{
    CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem());
    // Writing the item or resizing a region can lead back here through a change report. Such a
    // nested call is dropped, so the value being applied is not overwritten halfway.
    if (pDrift == nullptr || m_bApplyingDriftArea)
        return;
    m_bApplyingDriftArea = true;
    const double dScanSize = ScanSize();
    const int nPoints = static_cast<int>(Value(KzoParams::ScanAreaWindow::kXResolution, 0.0));
    const SDriftPixels px = ScanPageModel::DriftPixels(dDiameter / 2.0, dScanSize, nPoints, bSearch);
    SSenderInfo sender = GetSender();
    pDrift->SetDoublePropertyValue(bSearch ? KzoParams::DriftSettings::kSearchRadius : kReferenceRadius, px.dRadius,
                                   &sender);
    if (px.bWrite)
        pDrift->SetIntPropertyValue(bSearch ? kSearchPixels : kReferencePixels, px.nPixels, &sender);
    const size_t nIndex = bSearch ? 0 : 1;
    // A typed value already stands in the edit and is replaced only when it was corrected. A size
    // from the window is not in the edit yet, so it is shown in either case.
    if (px.bRadiusChanged || bFromWindow)
        m_pDriftArea[nIndex]->SetValue(2.0 * px.dRadius);
    m_pDriftAreaPixels[nIndex]->SetValue(px.nPixelEdit);
    // The window already shows a size that it reported itself, so it is told again only when the
    // radius was corrected.
    if (m_pWindow && (!bFromWindow || px.bRadiusChanged)) {
        if (bSearch)
            m_pWindow->SetSearchRgnSize(static_cast<float>(px.dRadius));
        else
            m_pWindow->SetRefRgnSize(static_cast<float>(px.dRadius));
    }
    // Must be cleared before the search area is applied below, or the nested call would return at
    // the guard above.
    m_bApplyingDriftArea = false;
    // The search area follows the reference area: its radius is derived from the corrected
    // reference radius and applied in the same way. The nested call passes true for bSearch and so
    // does not come here again.
    if (!bSearch) {
        const double dSearch = 2.0 * ScanPageModel::SearchRadiusForReference(px.dRadius);
        m_pDriftArea[0]->SetValue(dSearch);
        ApplyDriftArea(true, dSearch);
    }
    UpdateDriftSettingRefRgnCenter();
}

void KzoScanAreaPage::UpdateSearchRegionData(int bFromUser, SSenderInfo* pSender)
{
    // Only a user's change sent by this page's own window is taken. Sizes the program set, and
    // reports from other senders, would otherwise be applied a second time.
    if (bFromUser != 0 && m_pWindow && pSender != nullptr && pSender->nSender == WindowSender().nSender)
        ApplyDriftArea(true, m_pWindow->GetSearchRgnSize(), true);
}

void KzoScanAreaPage::UpdateRefRegionData(int bFromUser, SSenderInfo* pSender)
{
    if (bFromUser != 0 && m_pWindow && pSender != nullptr && pSender->nSender == WindowSender().nSender)
        ApplyDriftArea(false, m_pWindow->GetRefRgnSize(), true);
}

// Converts the reference region's centre from physical coordinates to a pixel column and row and
// stores both in the item. ApplyDriftArea calls it after each size it applies, so the stored
// centre matches the region as the window now has it.
void KzoScanAreaPage::UpdateDriftSettingRefRgnCenter()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CDriftSettingsItem* pDrift = DriftOf(pItem);
    if (pDrift == nullptr || !m_pWindow)
        return;
    CTPointF centre;
    m_pWindow->GetRefRgnCenter(centre);
    int32_t nX = 0;
    int32_t nY = 0;
    pItem->GetScanResolution(nX, nY);
    // The last argument of PhysToPixel picks the axis, 0 for X and 1 for Y, and each result is
    // paired with the resolution of the same axis.
    const int nColumn = ScanPageModel::DriftCentrePixel(pItem->PhysToPixel(centre.X, centre.Y, 0), nX);
    const int nRow = ScanPageModel::DriftCentrePixel(pItem->PhysToPixel(centre.X, centre.Y, 1), nY);
    SSenderInfo sender = GetSender();
    pDrift->SetIntPropertyValue(KzoParams::DriftSettings::kReferenceCentreX, nColumn, &sender);
    pDrift->SetIntPropertyValue(KzoParams::DriftSettings::kReferenceCentreY, nRow, &sender);
}

// Opens or closes the area edits and switches the mouse to and from the region tool. Refreshing
// and enabling the edits happens on every call; the mouse action and the context menu change only
// when the state does.
void KzoScanAreaPage::EnableDriftAreaSelection(bool bOn)
{
    // The edits show what the item holds when they open.
    if (CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem()); bOn && pDrift != nullptr && m_pDriftArea[0] != nullptr) {
        const int32_t radii[] = {KzoParams::DriftSettings::kSearchRadius, kReferenceRadius};
        const int32_t pixels[] = {kSearchPixels, kReferencePixels};
        for (size_t i = 0; i < m_pDriftArea.size(); ++i) {
            CKzoParam param;
            // The item holds radii and the edits show diameters, so a stored 5e-7 appears as 1e-6.
            // A property the item does not supply leaves its edit as it was.
            if (pDrift->GetProperty(radii[i], param))
                m_pDriftArea[i]->SetValue(2.0 * param.m_vtValue.GetValue<double>());
            if (pDrift->GetProperty(pixels[i], param))
                m_pDriftAreaPixels[i]->SetValue(2.0 * param.m_vtValue.GetValue<double>());
        }
    }
    for (CompositeEditControl* pEdit : m_pDriftArea) {
        if (pEdit != nullptr)
            pEdit->setEnabled(bOn);
    }
    // A second call with true must stop here: it would save the drift action as the one to return
    // to, and closing the selection could then no longer restore the earlier tool.
    if (bOn == m_bDriftAreaSelection)
        return;
    m_bDriftAreaSelection = bOn;
    if (bOn) {
        m_nActionBeforeDrift = m_nMouseAction;
        SetMouseAction(CKzoScanAreaWindow::kModifyDriftRegion);
    } else if (m_nMouseAction == CKzoScanAreaWindow::kModifyDriftRegion) {
        SetMouseAction(m_nActionBeforeDrift);
    }
    // The context menu offers "Modify Drift Region" only while the regions may be drawn.
    if (m_bLoaded)
        CreateConextMenu();
}

// Adds a reported drift to the total held in the two cumulative edits. The window goes first and
// can refuse the new position; only then are the edits and, if asked for, the scan processor
// updated, each for the axes flagged as valid in nFlags.
void KzoScanAreaPage::UpdateCumulativeDrift(int nFlags, double dX, double dY)
{
    if (m_pCumulative[0] == nullptr)
        return;
    const SCumulativeDrift drift =
        ScanPageModel::CumulativeDrift(nFlags, dX, dY, m_pCumulative[0]->GetValue(), m_pCumulative[1]->GetValue());
    if (m_pWindow) {
        const CTPointF offset(static_cast<float>(drift.dX), static_cast<float>(drift.dY));
        // A zero result means the region was not moved. Leaving here keeps the edits and the
        // processor at the last accepted total.
        if (m_pWindow->SetDriftRegionCenter(offset, drift.bCheckFit) == 0)
            return;
        m_pWindow->DriftRangeRect().SetVisible(drift.bShowRange ? 1 : 0);
        m_pWindow->UpdateDisplay();
    }
    // An axis without its flag keeps its old total: with only the X flag set, the Y edit and the
    // processor's Y drift stay unchanged.
    if (nFlags & ScanPageModel::kDriftXValid)
        m_pCumulative[0]->SetValue(drift.dX);
    if (nFlags & ScanPageModel::kDriftYValid)
        m_pCumulative[1]->SetValue(drift.dY);
    CScanAreaWindowItem* pItem = ScanAreaItem();
    if (CScanProcessor* pProcessor = drift.bForward && pItem != nullptr ? pItem->GetScanProcessorItem() : nullptr) {
        SSenderInfo sender = GetSender();
        if (nFlags & ScanPageModel::kDriftXValid)
            pProcessor->SetDoublePropertyValue(kProcessorDriftValue, drift.dX, &sender, false, kProcessorDriftX);
        if (nFlags & ScanPageModel::kDriftYValid)
            pProcessor->SetDoublePropertyValue(kProcessorDriftValue, drift.dY, &sender, false, kProcessorDriftY);
    }
}

// Asks the communication layer for a sweep to zero, clears the five drift values, puts the drift
// region back and empties the total. The total needs its own step, because ResetDriftValues does
// not touch it and a mode change therefore keeps it.
void KzoScanAreaPage::ResetDrift()
{
    // The layer reads 122 as the sweep's time and sends nothing when it is not positive.
    CScanAreaWindowItem* pItem = ScanAreaItem();
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    if (pLayer != nullptr && pItem != nullptr)
        pLayer->DriftBackgroundSweep(pItem->GetScanProcessorItem(), 0.0, 0.0, pItem,
                                     KzoParams::ScanAreaWindow::kNavigationSpeed0);
    ResetDriftValues();
    if (m_pWindow) {
        // The zero offset is set with the fit check off and its result is not looked at, unlike in
        // UpdateCumulativeDrift.
        m_pWindow->SetDriftRegionCenter(CTPointF(0.0f, 0.0f), false);
        m_pWindow->DriftRangeRect().SetVisible(0);
        m_pWindow->UpdateDisplay();
    }
    // UpdateCumulativeDrift takes its starting point from these edits, so the next sum begins at
    // zero.
    for (CompositeEditControl* pEdit : m_pCumulative)
        pEdit->SetValue(0.0);
}

void KzoScanAreaPage::NotifyDriftSelectionfailed()
{
    if (m_bDriftWarningPending)
        return;
    m_bDriftWarningPending = true;
    // Shown after the reports already queued have run, so a burst of them gives one box.
    QTimer::singleShot(0, this, [this] {
        GetUserDialogs().MessageBox(this, kDriftSelectionFailed, L"Lumo", MB_OK | MB_ICONWARNING);
        // Cleared only once the box is closed, so failures reported while it is open add no
        // further box, and a later failure is shown again.
        m_bDriftWarningPending = false;
    });
}

// Zeroes the five drift values in the item and in their edits together, so the two stay in step.
// Without a drift settings item neither is changed.
void KzoScanAreaPage::ResetDriftValues()
{
    CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem());
    if (pDrift == nullptr)
        return;
    SSenderInfo sender = GetSender();
    for (int32_t nID : kDriftValueIds)
        pDrift->SetDoublePropertyValue(nID, 0.0, &sender);
    for (CompositeEditControl* pEdit : m_pDriftEdits) {
        if (pEdit != nullptr)
            pEdit->SetValue(0.0);
    }
}

QWidget* KzoScanAreaPage::BuildDriftImages(QWidget* pParent)
{
    auto* pImages = new QGroupBox(QStringLiteral("Drift Images"), pParent);
    auto* pGrid = new QGridLayout(pImages);
    const char* const titles[] = {"Reference", "Current"};
    for (size_t i = 0; i < m_pDriftImageWnd.size(); ++i) {
        const int nColumn = static_cast<int>(i);
        pGrid->addWidget(new QLabel(QString::fromUtf8(titles[i]), pImages), 0, nColumn, Qt::AlignHCenter);
        auto* pWnd = new CDriftImageWnd(pImages);
        pWnd->setObjectName(i == 0 ? QStringLiteral("DriftReferenceImage") : QStringLiteral("DriftCurrentImage"));
        pGrid->addWidget(pWnd, 1, nColumn, Qt::AlignHCenter);
        // GetDriftImage and ShowDriftImage cast these entries back with an unchecked static_cast,
        // so the array may hold nothing but CDriftImageWnd objects or null.
        m_pDriftImageWnd[i] = pWnd;
    }
    return pImages;
}

// Returns null until BuildDriftImages has run. The index is not checked, so callers must pass 0
// for the reference image or 1 for the current one.
CKyvWndPageImage* KzoScanAreaPage::GetDriftImage(int nIndex) const
{
    auto* pWnd = static_cast<CDriftImageWnd*>(m_pDriftImageWnd[static_cast<size_t>(nIndex)]);
    return pWnd != nullptr ? &pWnd->Image() : nullptr;
}

void KzoScanAreaPage::ShowDriftImage(int nIndex, CKyvPage* pPage)
{
    auto* pWnd = static_cast<CDriftImageWnd*>(m_pDriftImageWnd[static_cast<size_t>(nIndex)]);
    if (pWnd == nullptr)
        return;
    // The window's current image sets the contrast; without one the default does.
    CKyvRtPageImage* pCurrent = m_pWindow ? m_pWindow->GetCurrentPageImage() : nullptr;
    pWnd->Image().SetContrast(pCurrent != nullptr ? pCurrent->GetContrast()
                                                  : CAppPrefPersistence::GetInstance().GetDefaultContrast());
    pWnd->Image().ResetDataRange();
    // A copy: the item replaces its pages while the correction runs.
    pWnd->Image().SetPage(pPage, true, true);
    // Only schedules a repaint; the page is drawn later by paintEvent.
    pWnd->update();
}

// Handles two kinds of report. A new reference only replaces the reference picture and closes the
// area selection. Any other report shows the measured displacement and best match, moves the
// window's drift rectangle, replaces the current picture and finally tells the layer.
void KzoScanAreaPage::OnDriftUpdate(bool bNewReference)
{
    CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem());
    if (pDrift == nullptr || m_bDisposed)
        return;
    if (bNewReference) {
        ShowDriftImage(0, pDrift->GetRefImage());
        EnableDriftAreaSelection(false);
        return;
    }
    const double dX = pDrift->GetPropertyValue<double>(KzoParams::DriftSettings::kDisplacementX).value_or(0.0);
    const double dY = pDrift->GetPropertyValue<double>(KzoParams::DriftSettings::kDisplacementY).value_or(0.0);
    // The previous state is saved and put back, rather than set to false, so a caller that is
    // itself refreshing the controls keeps its guard.
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    m_pDriftEdits[0]->SetValue(dX);
    m_pDriftEdits[1]->SetValue(dY);
    // The best match the search found, while it has one.
    const int64_t llBest = pDrift->GetTracker().m_llBestMatchError;
    // A negative error means there is no match yet, and the edit then keeps the last number shown.
    if (llBest >= 0)
        m_pMaxCorrelation->SetValue(static_cast<double>(llBest));
    SetUpdatingControls(bUpdating);
    if (m_pWindow)
        m_pWindow->SetDriftRectangle(static_cast<float>(dX), static_cast<float>(dY));
    ShowDriftImage(1, pDrift->GetCurImage());
    if (IHixInterface* pLayer = KzoInterface::GetHixInterface())
        pLayer->DriftUpdate();
}

// Loads units and values from the item into the edits. The updating flag is held meanwhile, so the
// value handlers do not send the same numbers back to the item.
void KzoScanAreaPage::InitDriftEdits()
{
    CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem());
    if (pDrift == nullptr || m_pDriftMode == nullptr)
        return;
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    for (size_t i = 0; i < std::size(kDriftValueIds); ++i) {
        CKzoParam param;
        // A value the item does not supply leaves its own edit alone and does not stop the others.
        if (!pDrift->GetProperty(kDriftValueIds[i], param))
            continue;
        m_pDriftEdits[i]->SetUnit(param.m_strUnit);
        m_pDriftEdits[i]->SetValue(param.m_vtValue.GetValue<double>());
        // The cumulative drift is a displacement as dx and dy are.
        if (i < m_pCumulative.size())
            m_pCumulative[i]->SetUnit(param.m_strUnit);
    }
    SetUpdatingControls(bUpdating);
}

// Brings one changed item property to its control, the opposite way to the handlers in
// BuildDriftTab. An id the item does not know is ignored, and one without a control here falls
// through the default case with no effect.
void KzoScanAreaPage::UpdateDriftSettingsControl(int32_t nID)
{
    CDriftSettingsItem* pDrift = DriftOf(ScanAreaItem());
    if (pDrift == nullptr || m_pDriftMode == nullptr || m_bDisposed)
        return;
    CKzoParam param;
    if (!pDrift->GetProperty(nID, param))
        return;
    const double dValue = param.m_vtValue.GetValue<double>();
    const bool bUpdating = IsUpdatingControls();
    // setCurrentIndex and setChecked emit signals, and without this flag the combo and check box
    // handlers would write the value just read back to the item.
    SetUpdatingControls(true);
    switch (nID) {
    case KzoParams::DriftSettings::kDriftMode: {
        // Another writer's mode: its rules apply as for the combo, without writing it back.
        const int nMode = std::clamp(param.m_vtValue.GetValue<int32_t>(), 0, 2);
        m_pDriftMode->setCurrentIndex(nMode);
        m_nDriftMode = nMode;
        // This case returns on its own, so it restores the flag itself, and does so before the
        // window and the enabling methods run.
        SetUpdatingControls(bUpdating);
        if (m_pWindow)
            m_pWindow->OnDriftModeChange();
        EnableDriftAreaSelection(ScanPageModel::DriftControls(nMode, 0).bAreaSelection);
        EnableDriftControls();
        EnableOffsetAndAngleControls();
        return;
    }
    case KzoParams::DriftSettings::kSearchRadius: m_pDriftArea[0]->SetValue(2.0 * dValue); break;
    case kReferenceRadius: m_pDriftArea[1]->SetValue(2.0 * dValue); break;
    case KzoParams::DriftSettings::kFollowReference: m_pDriftPrevious->setChecked(dValue != 0.0); break;
    case KzoParams::DriftSettings::kOffsetMode:
        // Checking the button does not emit idClicked, so EnableDriftControls has to be called
        // here, after the button it reads has changed.
        m_pDriftOffset[dValue != 0.0 ? 1 : 0]->setChecked(true);
        EnableDriftControls();
        break;
    default:
        for (size_t i = 0; i < std::size(kDriftValueIds); ++i) {
            if (kDriftValueIds[i] == nID)
                m_pDriftEdits[i]->SetValue(dValue);
        }
        break;
    }
    SetUpdatingControls(bUpdating);
}

}  // namespace App
