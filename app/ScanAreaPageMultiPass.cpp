// The scan page's multi-pass imaging: the embedded pages of the multi-pass Z and bias items in
// their panels, the panels enabled by the multi-pass kind, the items' notifications, the channel
// menu of the passes and the channel displays' multi-pass mode.

#include <algorithm>
#include <memory>

#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "app/ChDispItem.h"
#include "app/ChannelDisplay.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoParamControls.h"
#include "app/ScanAreaPage.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// Must follow the order of the procedure type combo, because UpdateMultiPassMode compares the
// combo's index with it.
constexpr int kMultiPassTypeIndex = 3;   // "Multi-Pass Imaging" in the procedure type combo
constexpr int32_t kFirstItemParam = 100;  // below: name, description, dashboard flag
// Indexed like the panels and pages: 0 is Z, 1 is bias. These are also the element names in a
// saved layout, so after a renaming ReadMultiPassLayout would no longer match layouts already
// saved.
constexpr const wchar_t* kLayoutNames[] = {L"MPI-Z", L"MPI-Bias"};

// The generated dashboard page of a multi-pass item. The delivered palette shows the items'
// settings nowhere (they live inside the window item), so the page shows every visible setting.
class CMultiPassItemPage : public KzoItemPropertyPage {
public:
    CMultiPassItemPage() : KzoItemPropertyPage(kDashboardLocation) {}
    // Walks the item's parameter descriptors and makes a control for each one that passes the
    // filter. Returns how many were made, which is 0 without an item or a descriptor.
    int CreateControls() override
    {
        CKzoItem* pItem = GetKzoItem();
        CKzoItemInfo* pInfo = pItem != nullptr ? pItem->GetItemInfo() : nullptr;
        if (pInfo == nullptr)
            return 0;
        int nMade = 0;
        for (const auto& [nID, pParamInfo] : pInfo->GetParamInfoMap()) {
            CKzoParam param;
            // The descriptor is tested for null before it is read. Id 99 is skipped and 100 is
            // kept, provided the parameter is visible and the item really has it.
            if (!pParamInfo || !pParamInfo->m_bVisible || nID < kFirstItemParam || !pItem->GetProperty(nID, param))
                continue;
            if (GetControls().CreateParameterControl(param, pParamInfo.get(), true) != nullptr)
                ++nMade;
        }
        // Applied after the loop, when the controls it works on have been made.
        GetControls().ApplyInterlock();
        return nMade;
    }
};

// Index 0 gives the Z item and any other index the bias item, in the order of the panels.
CMPIItemBase* MultiPassItemOf(CScanAreaWindowItem* pItem, int nIndex)
{
    if (pItem == nullptr)
        return nullptr;
    return nIndex == 0 ? pItem->GetMPIZItem() : pItem->GetMPIBiasItem();
}

}  // namespace

// Makes the empty panels; their pages need the item and follow in CreateMultiPassPages.
QWidget* KzoScanAreaPage::BuildMultiPassTab()
{
    // The panels stand where they are put: 188 x 300, the bias panel 10 pixels right of the Z panel.
    m_pMultiPassTab = new QWidget;
    for (size_t i = 0; i < m_pMultiPassPanels.size(); ++i) {
        auto* pPanel = new QGroupBox(m_pMultiPassTab);
        // With 188 and 10 the panels start at x = 4 and x = 4 + 198 = 202.
        pPanel->setGeometry(4 + static_cast<int>(i) * (kMultiPassPanelWidth + kMultiPassPanelGap), 4,
                            kMultiPassPanelWidth, kMultiPassPanelHeight);
        auto* pLayout = new QVBoxLayout(pPanel);
        pLayout->setContentsMargins(0, 0, 0, 0);
        // Stays off until EnableMultiPassPanels learns the multi-pass kind.
        pPanel->setEnabled(false);
        m_pMultiPassPanels[i] = pPanel;
    }
    // A margin of 4 on both sides gives 8 + 376 + 10 = 394 by 308.
    m_pMultiPassTab->setMinimumSize(8 + 2 * kMultiPassPanelWidth + kMultiPassPanelGap, 8 + kMultiPassPanelHeight);
    return m_pMultiPassTab;
}

// Fills each panel that has an item and no page yet, so it can be called again without making a
// page twice. Afterwards the panels are fitted and enabled for the item's current kind.
void KzoScanAreaPage::CreateMultiPassPages()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    for (size_t i = 0; i < m_pMultiPassPanels.size(); ++i) {
        CMPIItemBase* pPass = MultiPassItemOf(pItem, static_cast<int>(i));
        auto* pPanel = static_cast<QGroupBox*>(m_pMultiPassPanels[i]);
        if (pPanel == nullptr || pPass == nullptr || m_pMultiPassPages[i] != nullptr)
            continue;
        pPanel->setTitle(QString::fromStdWString(pPass->GetName()));
        auto pPage = std::make_unique<CMultiPassItemPage>();
        static_cast<KzoLayoutPropertyPage&>(*pPage).CreatePropetyPage(pPass);
        auto* pScroll = new QScrollArea(pPanel);
        pScroll->setFrameShape(QFrame::NoFrame);
        // The page keeps its own size instead of being stretched to the viewport, so
        // FitMultiPassPanels can take its width as the width needed.
        pScroll->setWidgetResizable(false);
        pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The plain pointer is noted before release() empties the unique_ptr. From setWidget on
        // the scroll area owns the page, so m_pMultiPassPages must not delete it.
        m_pMultiPassPages[i] = pPage.get();
        pScroll->setWidget(pPage.release());
        pPanel->layout()->addWidget(pScroll);
    }
    FitMultiPassPanels();
    EnableMultiPassPanels(IntOf(pItem, KzoParams::ScanAreaWindow::kMultiPassMode, 0));
}

// Places the panels from left to right, each starting where the one before it ended. It has to run
// again whenever a page changes its width.
void KzoScanAreaPage::FitMultiPassPanels()
{
    // The panels are resizable: one wider than its page's column of holders would cut their right
    // edges off, so each widens to its page (and a scroll bar for a tall page), never below 188.
    int nLeft = 4;
    for (size_t i = 0; i < m_pMultiPassPanels.size(); ++i) {
        QWidget* pPanel = m_pMultiPassPanels[i];
        if (pPanel == nullptr)
            continue;
        int nWidth = kMultiPassPanelWidth;
        if (m_pMultiPassPages[i] != nullptr) {
            // What the group box's frame takes from the width: outer width less the contents.
            const int nFrame = pPanel->width() - pPanel->contentsRect().width();
            const int nScrollBar = pPanel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pPanel);
            // A page 220 wide with a frame of 2 and a scroll bar of 16 gives 238, and the next
            // panel then starts at 4 + 238 + 10 = 252.
            nWidth = std::max(nWidth, m_pMultiPassPages[i]->width() + nFrame + nScrollBar);
        }
        pPanel->setGeometry(nLeft, 4, nWidth, kMultiPassPanelHeight);
        nLeft += nWidth + kMultiPassPanelGap;
    }
    // The gap after the last panel is taken off and the right margin added: two panels of 188
    // leave nLeft at 400, and 400 - 10 + 4 = 394, as in BuildMultiPassTab.
    if (m_pMultiPassTab != nullptr)
        m_pMultiPassTab->setMinimumSize(nLeft - kMultiPassPanelGap + 4, 8 + kMultiPassPanelHeight);
}

// The index is not checked: it must be 0 or 1. The result is null until CreateMultiPassPages has
// made the page.
KzoItemPropertyPageBase* KzoScanAreaPage::GetMultiPassPage(int nIndex) const
{
    return m_pMultiPassPages[static_cast<size_t>(nIndex)];
}

void KzoScanAreaPage::EnableMultiPassPanels(int32_t nKind)
{
    for (size_t i = 0; i < m_pMultiPassPanels.size(); ++i) {
        // Kind 1 enables the Z panel and kind 2 the bias panel; 0 matches neither and disables
        // both.
        if (m_pMultiPassPanels[i] != nullptr)
            m_pMultiPassPanels[i]->setEnabled(nKind == static_cast<int32_t>(i) + 1);
    }
}

// Passes a notification from a pass item on to its embedded page. Other items are ignored, and so
// is everything once the page is disposed.
void KzoScanAreaPage::OnMultiPassItemNotify(int nItem, int nCode, int32_t nID, const SParamControlChange& change,
                                            const SSenderInfo& sender)
{
    if (m_bDisposed || (nItem != 3 && nItem != 4))
        return;
    // Item 3 belongs to page 0 (Z) and item 4 to page 1 (bias).
    KzoItemPropertyPageBase* pPage = m_pMultiPassPages[static_cast<size_t>(nItem - 3)];
    // Handled before the page is tested, because the channel menu does not depend on the embedded
    // page.
    if (nCode == KZO_NOTIFY_MPI_MENU) {
        UpdateMultiPassChannelMenu();
        return;
    }
    if (pPage == nullptr)
        return;
    if (nCode == KZO_NOTIFY_PROPERTY_CHANGED) {
        CKzoParam param;
        // The notification carries just the id, so the parameter is read afresh through the page.
        if (pPage->GetProperty(nID, param))
            pPage->OnItemPropertyChanged(nID, param, sender);
    } else if (nCode == KZO_NOTIFY_PARAM_CONTROL || nCode == KZO_NOTIFY_PARAM_CONTROL_NAME) {
        pPage->OnItemParamCtrlStateChange(nID, change);
    }
}

// Takes the passes from the window item's settings and hands them to the channel displays. Without
// an item or existing displays there is nothing to update.
void KzoScanAreaPage::UpdateMultiPassChannelMenu()
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CChannelDisplay* pDisplays = CChannelDisplay::Peek();
    if (pItem == nullptr || pDisplays == nullptr)
        return;
    tagMPISettings settings;
    pItem->GetMPIScanSettings(settings);
    SMultiPassInfo info;
    // Mode 0 counts as no passes whatever pass count the settings hold, and so switches the
    // channel menu off below.
    info.nPasses = settings.m_nMode != 0 ? settings.m_nPassCount : 0;
    info.dValues = settings.m_dPassValues;
    info.strUnit = settings.m_strUnit;
    pDisplays->SetDataItemChannelActive(info.nPasses > 0 ? 1 : 0, info);
}

// Switches the channel displays between single and multi-pass when the procedure type changes.
void KzoScanAreaPage::UpdateMultiPassMode(int nTypeIndex)
{
    const int nMode = nTypeIndex == kMultiPassTypeIndex ? 1 : 0;
    CChannelDisplay* pDisplays = CChannelDisplay::Instance();
    // Without this return, choosing the same mode again would rebuild the image items for nothing.
    if (pDisplays->GetMultiPass() == nMode)
        return;
    // The mode is set before the loop, because the items made again there depend on it.
    pDisplays->SetMultiPass(nMode);
    // The image data items are made again, with or without their pass items.
    for (const auto& pDispItem : pDisplays->GetDispItems()) {
        const int nType = pDispItem->GetMeasureType();
        if (nType == CHANNEL_TYPE_IMAGE)
            pDispItem->SetMeasureType(MEASURE_TYPE_IMAGE);
        else if (nType == CHANNEL_TYPE_IMAGE_SPEC)
            pDispItem->SetMeasureType(MEASURE_TYPE_IMAGE_SPECTROSCOPY);
    }
    // The channel menu is refreshed last, after the items have been made again.
    if (nMode != 0)
        UpdateMultiPassChannelMenu();
}

// Writes one element per page, named by kLayoutNames. A page not made yet is null, fails the cast
// and is left out.
void KzoScanAreaPage::WriteMultiPassLayout(CTXmlWriter& writer)
{
    for (size_t i = 0; i < m_pMultiPassPages.size(); ++i) {
        auto* pPage = dynamic_cast<KzoLayoutPropertyPage*>(m_pMultiPassPages[i]);
        if (pPage == nullptr)
            continue;
        writer.StartTag(kLayoutNames[i]);
        writer.CloseStartTag(0);
        pPage->UpdateLayout(writer);
        writer.EndTag();
    }
}

// Finds the page by element name, so the order in the file does not matter. Unknown names and
// pages not made yet are passed over.
void KzoScanAreaPage::ReadMultiPassLayout(CTXmlReader& reader)
{
    VisitChildElements(reader, [&](const std::wstring& strName) {
        for (size_t i = 0; i < m_pMultiPassPages.size(); ++i) {
            if (strName != kLayoutNames[i])
                continue;
            if (auto* pPage = dynamic_cast<KzoLayoutPropertyPage*>(m_pMultiPassPages[i]))
                pPage->ApplyLayout(reader);
        }
    });
}

}  // namespace App
