// The scan page's spectroscopy controls, its context menu and settings pop-up, the export of the
// current image, the messages it shows and its layout.

#include <algorithm>
#include <cmath>
#include <memory>

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispItem.h"
#include "app/ChannelDisplay.h"
#include "app/CheckDropDownButton.h"
#include "app/ImageSettings.h"
#include "app/KzoCommentForm.h"
#include "app/ScanAreaPage.h"
#include "app/ScanAreaWindow.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemParams.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/Export.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"

namespace App {

namespace {

using namespace KzoParams::ScanAreaWindow;

// Handles the spectroscopy controls, the two menus, the image export and the layout. The
// spectroscopy mode decides what the location list offers, and the line and region modes each keep
// their own index into it. Both menus only yield command numbers, which OnMenuCommand turns into
// actions. Channel commands are positions in m_channelChoices, which BuildSettingsMenu refills, so
// that list must match the menu being shown.
constexpr const wchar_t* kCaption = L"Lumo";
// The position of each text is its mouse-action number and its offset from kCmdModifyScanArea, so
// the order can't change on its own.
constexpr const wchar_t* kMouseActionTexts[] = {L"Modify Scan Area", L"Add Spec Location", L"Move Tip",
                                                L"Modify Drift Region", L"Atomic Manipulation"};

// The index of a power of two (the first index whose value reaches it).
int IndexOfPower(int nValue, int nFirstPower, int nCount)
{
    // With nFirstPower 2 and nValue 5 the loop passes 2 and 4 and stops at 8, giving index 2.
    // Values beyond the last power give the last index, and values below the first give 0.
    int nIndex = 0;
    while (nIndex < nCount - 1 && (nFirstPower << nIndex) < nValue)
        ++nIndex;
    return nIndex;
}

}  // namespace

// --- spectroscopy ---

int KzoScanAreaPage::GetSpecMode()
{
    return m_nSpecMode;
}

// Sets the mode from code: the controls follow, but the window is not told, unlike in
// OnSpecModeChanged. A mode outside the list is still stored, leaves the mode box alone and
// empties the location list.
void KzoScanAreaPage::SetSpecMode(int nMode, SSenderInfo*)
{
    m_nSpecMode = nMode;
    if (nMode >= 0 && nMode < m_pSpecMode->count())
        SetComboIndex(*m_pSpecMode, nMode);
    SetSpecLocationItems(nMode);
}

void KzoScanAreaPage::OnSpecModeChanged(int nMode)
{
    m_nSpecMode = nMode;
    SetSpecLocationItems(nMode);
    // The window learns of the mode before the geometry update runs.
    if (m_pWindow)
        m_pWindow->OnSpecModeChange();
    SSenderInfo window = WindowSender();
    UpdateGeometry(EditTarget(), 0, &window);
    EnableSpecLocationControls();
}

void KzoScanAreaPage::SetSpecLocationItems(int nMode)
{
    // Clearing and filling a combo box emits index changes. The flag makes OnSpecLocationChanged
    // ignore them; otherwise the first item added would overwrite the remembered index with 0. The
    // earlier flag value is restored at the end, so a call made during a larger update doesn't end
    // that update early.
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    m_pSpecLocation->clear();
    if (nMode == 1) {
        m_pSpecLocationLabel->setText(QStringLiteral("Location"));
        for (int i = 0; i < ScanPageModel::kLinePointCounts; ++i)
            m_pSpecLocation->addItem(QString::fromStdWString(ScanPageModel::LinePointText(i)));
        m_pSpecLocation->setCurrentIndex(m_nLinePointIndex);
    } else if (nMode == 2) {
        m_pSpecLocationLabel->setText(QStringLiteral("Spacing"));
        for (int i = 0; i < ScanPageModel::kSpacingCount; ++i)
            m_pSpecLocation->addItem(QString::fromStdWString(ScanPageModel::SpacingText(i)));
        // The spacing index outlives the list, so returning to region mode shows the earlier
        // choice.
        m_pSpecLocation->setCurrentIndex(m_nSpacingIndex);
    }
    SetUpdatingControls(bUpdating);
    EnableSpecLocationControls();
}

void KzoScanAreaPage::OnSpecLocationChanged(int nIndex)
{
    // An emptied list reports index -1, which is no choice.
    if (IsUpdatingControls() || nIndex < 0 || !m_pWindow)
        return;
    if (m_nSpecMode == 1) {
        m_nLinePointIndex = nIndex;
        // The window gets the point count, while the item stores the list index.
        m_pWindow->OnSpecModeLinePointsChanged(ScanPageModel::LinePointCount(nIndex));
        SSenderInfo sender = GetSender();
        WriteInt(kLinePoints, nIndex, &sender);
    } else if (m_nSpecMode == 2) {
        m_nSpacingIndex = nIndex;
        // The chosen spacing goes through validation, which may replace it and then passes the
        // result to the window.
        ValidateSpecRectSpaceSelection();
    }
}

void KzoScanAreaPage::SetSpecLocationSpacing(int nMode, int nValue)
{
    if (nMode == 1) {
        // Line counts start at 2 and spacings at 1, so the value 8 is index 2 here but index 3 for
        // a spacing. The list is touched only if its mode is showing; otherwise the index waits
        // for the next refill.
        m_nLinePointIndex = IndexOfPower(nValue, 2, ScanPageModel::kLinePointCounts);
        if (m_nSpecMode == 1)
            SetComboIndex(*m_pSpecLocation, m_nLinePointIndex);
    } else if (nMode == 2) {
        m_nSpacingIndex = IndexOfPower(nValue, 1, ScanPageModel::kSpacingCount);
        if (m_nSpecMode == 2)
            SetComboIndex(*m_pSpecLocation, m_nSpacingIndex);
    }
}

void KzoScanAreaPage::ValidateSpecRectSpaceSelection()
{
    if (!m_pWindow)
        return;
    const CTSizeF region = m_pWindow->RegionSpec().GetSize();
    const CTSizeF scan = m_pWindow->ScanRect().GetSize();
    // The region's own resolution is the starting value, used as it stands when there is no item
    // to ask for the scan resolution.
    int32_t nX = m_pWindow->RegionSpec().m_nResolutionX;
    int32_t nY = m_pWindow->RegionSpec().m_nResolutionY;
    if (CScanAreaWindowItem* pItem = ScanAreaItem())
        pItem->GetScanResolution(nX, nY);
    // The result may differ from the index passed in, so the list is set again to show the spacing
    // in force.
    m_nSpacingIndex = ScanPageModel::ValidateSpacing(m_nSpacingIndex, region.Width, region.Height, scan.Width,
                                                     scan.Height, nX, nY);
    if (m_nSpecMode == 2)
        SetComboIndex(*m_pSpecLocation, m_nSpacingIndex);
    // Turns the index back into a spacing, the reverse of IndexOfPower with first power 1: index 3
    // gives 8.
    m_pWindow->OnSpecModeRegionPointsChanged(1 << m_nSpacingIndex);
}

void KzoScanAreaPage::EnableSpecLocationControls()
{
    // The controls work only while the mouse action adds spectroscopy locations and nothing is
    // running. The location list also needs a mode other than 0, since points have neither a count
    // nor a spacing to choose.
    bool bEnable = m_nMouseAction == CKzoScanAreaWindow::kAddSpecLocation;
    if (CKzoScanAreaWindow::IsImagingProcedureRunning())
        bEnable = false;
    else if (bEnable && RunningKind() != 0)
        bEnable = false;   // a procedure of the workspaces is active
    m_pSpecMode->setEnabled(bEnable);
    m_pSpecLocation->setEnabled(bEnable && m_nSpecMode != 0);
    m_pSpecLocationLabel->setEnabled(bEnable && m_nSpecMode != 0);
    m_pPattern->setEnabled(bEnable);
    for (QPushButton* pButton : {m_pSpecOpen, m_pSpecSave, m_pSpecClear})
        pButton->setEnabled(bEnable);
}

void KzoScanAreaPage::OnSpecOpen()
{
    if (m_pWindow)
        m_pWindow->LoadSpecPoints();
}

void KzoScanAreaPage::OnSpecSave()
{
    if (!m_pWindow)
        return;
    CKzoCommentForm form(this);
    GetUserDialogs().DoModal(form);
    m_pWindow->SaveSpecPoints(form.GetComment());
}

void KzoScanAreaPage::OnSpecClear()
{
    if (m_pWindow)
        m_pWindow->ClearSpecPoints();
}

void KzoScanAreaPage::ShowNotification(const std::wstring& strText)
{
    GetUserDialogs().MessageBox(this, strText, kCaption, MB_OK | MB_ICONINFORMATION);
}

// --- menus ---

void KzoScanAreaPage::CreateConextMenu()
{
    CMenu menu;
    menu.CreatePopupMenu();
    // The current action is ticked, and the drift entry is greyed while m_bDriftAreaSelection is
    // off.
    for (int i = 0; i < 5; ++i)
        menu.AppendMenu(MF_STRING | (i == m_nMouseAction ? MF_CHECKED : 0) |
                            (i == CKzoScanAreaWindow::kModifyDriftRegion && !m_bDriftAreaSelection ? MF_GRAYED : 0),
                        kCmdModifyScanArea + i, kMouseActionTexts[i]);
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kCmdMoveToCenter, L"Move to Center");
    CMenu exportMenu;
    exportMenu.CreatePopupMenu();
    // Each command number carries the entry's index in kExportEntries, which OnMenuCommand
    // subtracts out again.
    for (size_t i = 0; i < kExportEntries.size(); ++i)
        exportMenu.AppendMenu(MF_STRING, kCmdExportFirst + static_cast<UINT>(i), kExportEntries[i].text);
    menu.AppendMenu(MF_POPUP, exportMenu, L"Export");
    menu.AppendMenu(MF_STRING, kCmdShowHistogram, L"Show Histogram");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kCmdRefClearAll, L"Ref Image: Clear All");
    menu.AppendMenu(MF_STRING, kCmdRefClear, L"Ref Image: Clear");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kCmdClearSpec, L"Clear Spec locations");
    m_contextMenu = std::move(menu);
}

void KzoScanAreaPage::OnContextMenu(const POINT& screenPoint)
{
    if (!m_pWindow)
        return;
    // The menu is rebuilt at each opening so that its tick and greyed entry match the present
    // state.
    CreateConextMenu();
    // A result of 0 means no command was chosen.
    const UINT nCommand = m_pWindow->TrackPopupMenu(m_contextMenu, 0, screenPoint);
    if (nCommand != 0)
        OnMenuCommand(nCommand);
}

CMenu KzoScanAreaPage::BuildSettingsMenu()
{
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kCmdRefClearAll, L"Ref Image: Clear All");
    menu.AppendMenu(MF_STRING, kCmdRefClear, L"Ref Image: Clear");
    menu.AppendMenu(MF_STRING, kCmdZBarRange, L"Z Bar Zoom Range: Set Z Range...");
    // Cleared ahead of the early return, so that channel commands from an earlier menu no longer
    // match an entry when there is no channel display.
    m_channelChoices.clear();
    const CChannelDisplay* pManager = CChannelDisplay::Peek();
    if (pManager == nullptr)
        return menu;
    CMenu channels;
    channels.CreatePopupMenu();
    channels.AppendMenu(MF_STRING, kCmdChannelNone, L"None");
    for (const std::unique_ptr<CChDispItem>& pDisplay : pManager->GetDispItems()) {
        const CMeasureItem* pMeasure = pDisplay->GetMeasureItem();
        const std::wstring strDisplay = pMeasure != nullptr ? pMeasure->GetName() : std::wstring();
        for (const CTRefPtr<CImageChDispDataItem>& pItem : pDisplay->GetImageDataItems()) {
            const std::wstring strPage = pItem->GetChannelLabel();
            // The number is taken before the item is appended, so its offset equals the item's
            // index. The first item gets kCmdChannelFirst itself and the third gets that plus 2.
            const UINT nCommand = kCmdChannelFirst + static_cast<UINT>(m_channelChoices.size());
            m_channelChoices.push_back(pItem.Get());
            channels.AppendMenu(MF_STRING, nCommand, platform::Format(L"%s:%s", strDisplay.c_str(), strPage.c_str()).c_str());
        }
    }
    // Without any channel image the submenu is left out altogether, including its "None" entry.
    if (m_channelChoices.empty())
        return menu;
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_POPUP, channels, L"Channel Image");
    return menu;
}

void KzoScanAreaPage::SelectChannelImage(CChDispDataItem* pItem)
{
    // A line spectroscopy keeps its channel.
    if (!m_pWindow || CKzoScanAreaWindow::LastRunProcType() == L"Spec Along a Line")
        return;
    // The earlier selection is kept for comparison, because the drift mode is reset only if the
    // selection really changed while an imaging procedure runs. Choosing the same channel again
    // leaves the drift mode alone.
    CChDispDataItem* pBefore = m_pWindow->GetSelectedImageChannelDisplay();
    if (pItem != nullptr)
        m_pWindow->SelectImageChannelDisplay(pItem);
    else
        m_pWindow->DeselectImageChannelDisplay();
    if (CKzoScanAreaWindow::IsImagingProcedureRunning() && pBefore != m_pWindow->GetSelectedImageChannelDisplay())
        ChangeDriftMode(0);
}

void KzoScanAreaPage::ShowSettingsMenu()
{
    if (!m_pWindow)
        return;
    // The button's lower left corner in screen coordinates, so the menu opens just beneath it.
    const QPoint at = m_pSettingsButton->mapToGlobal(QPoint(0, m_pSettingsButton->height()));
    // Building the menu also fills m_channelChoices, which OnMenuCommand needs to resolve a
    // channel command.
    const UINT nCommand = m_pWindow->TrackPopupMenu(BuildSettingsMenu(), 0, POINT{at.x(), at.y()});
    if (nCommand != 0)
        OnMenuCommand(nCommand);
}

void KzoScanAreaPage::OnMenuCommand(UINT nCommand)
{
    if (!m_pWindow)
        return;
    // The five mouse actions occupy consecutive numbers, so kCmdModifyScanArea + 2 selects action
    // 2, "Move Tip". The ranges are tested before the switch, which handles only single commands.
    if (nCommand >= kCmdModifyScanArea && nCommand < kCmdModifyScanArea + 5) {
        SetMouseAction(static_cast<int>(nCommand - kCmdModifyScanArea));
        return;
    }
    if (nCommand >= kCmdExportFirst && nCommand < kCmdExportFirst + kExportEntries.size()) {
        ExportCurrentImage(kExportEntries[nCommand - kCmdExportFirst].nFormat);
        return;
    }
    if (nCommand == kCmdChannelNone) {
        SelectChannelImage(nullptr);
        return;
    }
    // The upper bound is the size of the current list, so a number past its end selects nothing.
    if (nCommand >= kCmdChannelFirst && nCommand < kCmdChannelFirst + m_channelChoices.size()) {
        SelectChannelImage(m_channelChoices[nCommand - kCmdChannelFirst]);
        return;
    }
    switch (nCommand) {
    case kCmdMoveToCenter: FineOffsetButtonClicked(4); break;
    case kCmdShowHistogram:
        // The tab is found by its title, so renaming the tab means changing this text too.
        for (int i = 0; i < m_pTabs->count(); ++i) {
            if (m_pTabs->tabText(i) == QStringLiteral("Image Settings"))
                m_pTabs->setCurrentIndex(i);
        }
        break;
    case kCmdRefClearAll: m_pWindow->ClearAllRefImages(); break;
    case kCmdRefClear: m_pWindow->ClearSelectedRefImage(); break;
    case kCmdClearSpec: m_pWindow->ClearSpecPoints(); break;
    case kCmdZBarRange: ShowZoomRangeDialog(); break;
    default: break;
    }
}

void KzoScanAreaPage::ExportCurrentImage(int nFormat)
{
    // "GIF" has no writer: it does nothing.
    if (nFormat == 0 || !m_pWindow)
        return;
    CKyvRtPageImage* pImage = m_pWindow->GetCurrentPageImage();
    CKyvPage* pPage = pImage != nullptr ? pImage->GetPage() : nullptr;
    if (pPage == nullptr)
        return;
    // The acquisition may still be filling it: what it published so far is exported.
    std::unique_ptr<CKyvPage> published;
    // The copy is owned by the outer pointer because pPage must stay valid until the export below
    // returns. If no copy can be had, nothing is exported. Pages of another type, or already
    // complete, are exported directly.
    if (auto* image = dynamic_cast<CImagePage*>(pPage); image != nullptr && pImage->IsPageBeingFilled()) {
        published = image->CopyPublishedLines();
        pPage = published.get();
        if (pPage == nullptr)
            return;
    }
    // The export uses the default contrast from the application preferences, not the one set in
    // the panel.
    CExport::ExportToFormat(nFormat, pPage, CAppPrefPersistence::GetInstance().GetDefaultContrast());
}

// --- layout ---

void KzoScanAreaPage::WriteLayout(CTXmlWriter& writer)
{
    // The button state gets an element of its own, and the reader finds it by this name among the
    // children of the layout element.
    writer.StartTag(L"Persistence");
    writer.Attribute(L"ConfigButton", m_pConfigButton->isChecked() ? L"TRUE" : L"FALSE");
    writer.CloseStartTag(1);
    if (m_pWindow)
        m_pWindow->Write(writer);
    m_pImageSettings->Write(writer);
    WriteMultiPassLayout(writer);
}

bool KzoScanAreaPage::ReadLayout(CTXmlReader& reader)
{
    // The button's present state is the fallback when the layout has no "Persistence" element.
    bool bConfig = m_pConfigButton->isChecked();
    if (!ReadLayout(reader, bConfig, m_pWindow.get()))
        return false;
    m_pConfigButton->setChecked(bConfig);
    m_pConfigPanel->setVisible(bConfig);
    // The further readers start from the same layout element, which works because the overload
    // above leaves the reader where it found it.
    ReadImageSettingsLayout(reader);
    ReadMultiPassLayout(reader);
    return true;
}

// Reads just the button state and the window's part. With a null window, the window's element is
// skipped and the button state is still delivered. False means there was no current element or it
// had no children; unknown children don't make it fail.
bool KzoScanAreaPage::ReadLayout(CTXmlReader& reader, bool& bConfigButton, CKzoScanAreaWindow* pWindow)
{
    void* const element = reader.GetCurrentNode();
    if (element == nullptr || reader.SetFirstChild() != 1) {
        reader.SetCurrentNode(element);
        return false;
    }
    bool bMore = true;
    while (bMore) {
        if (reader.GetDomNodeType() == CTXmlReader::kElement) {
            std::wstring strName;
            reader.GetNodeName(strName);
            // Remembered because reading the window may move the reader, and the loop must go on
            // from this child to its next sibling.
            void* const child = reader.GetCurrentNode();
            if (strName == L"Persistence")
                bConfigButton = reader.GetBOOLAttribute(L"ConfigButton", FALSE) != 0;
            else if (strName == L"ScanAreaWindow" && pWindow != nullptr)
                pWindow->Read(reader);
            reader.SetCurrentNode(child);
        }
        bMore = reader.Next() == 1;
    }
    reader.SetCurrentNode(element);
    return true;
}

}  // namespace App
