/*
 * Gathers the property pages of a composite's or state's inner items on one page. Creating the
 * page picks the inner objects, turns each into child pages and passes those with properties to
 * AddControl, which puts them in the dashboard container or in group boxes on a scrolled panel.
 * The constructor fixes the mode: with a container, the scroll area and panel stay null, so code
 * that uses them must rule the container out first. Pages are found again by item id.
 */
#include "app/KzoContainerPropPage.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QUuid>

#include "app/ActivateItemPublicPropPage.h"
#include "app/DashboardContainer.h"
#include "app/KzoCompositeItemObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoLayoutPropertyPage.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

// Walks pFirst and its later siblings in order, not their children. Nodes that are not item
// objects are skipped, and a null pFirst gives an empty list.
std::vector<CKzoItemObject*> ObjectsOf(CTTreeNode* pFirst)
{
    std::vector<CKzoItemObject*> objects;
    for (CTTreeNode* pNode = pFirst; pNode != nullptr; pNode = pNode->GetNextSibling()) {
        if (auto* pObject = dynamic_cast<CKzoItemObject*>(pNode))
            objects.push_back(pObject);
    }
    return objects;
}

std::vector<CKzoItemObject*> NestedObjectsOf(CKzoItemObject& object)
{
    auto* pState = dynamic_cast<CKzoStateItemObject*>(&object);
    return pState != nullptr ? ObjectsOf(pState->GetItemLayer().GetFirstChild()) : std::vector<CKzoItemObject*>{};
}

// An object without an item gets the enum's zero value instead of failing.
EKzoItemType TypeOf(const CKzoItemObject& object)
{
    const CKzoItem* pItem = object.GetItem();
    return pItem != nullptr ? pItem->GetType() : EKzoItemType{};
}

}  // namespace

KzoContainerPropPage::KzoContainerPropPage(int nPosition, QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    SetDisplayLocation(nPosition);
    if (IsDashboardTile())
        m_pContainer = CreateDashboardContainer(this);
    // The test is on the container and not on the tile: if none could be created, a dashboard tile
    // falls through to the scrolled panel.
    if (m_pContainer != nullptr) {
        resize(kDashboardSize);
        m_pContainer->GetWidget()->setGeometry(rect());
        return;
    }
    m_pScroll = new QScrollArea(this);
    m_pScroll->setFrameShape(QFrame::NoFrame);
    // Reflow sizes the panel itself; a resizable one would be stretched to the view by the scroll
    // area.
    m_pScroll->setWidgetResizable(false);
    m_pScroll->viewport()->setAutoFillBackground(false);
    m_pPanel = new QWidget;
    m_pPanel->setAcceptDrops(true);
    // The scroll area takes ownership of the panel, which was created without a parent.
    m_pScroll->setWidget(m_pPanel);
    resize(kPanelSize);
}

KzoContainerPropPage::~KzoContainerPropPage()
{
    Dispose();
}

// Only a loop can give more than one page: its own first, then those of its nested objects by
// recursion. A loop with a page of its own and two plain items with one page each gives three, in
// that order. An object for which the page choice has nothing gives an empty list.
std::vector<std::unique_ptr<KzoItemPropertyPageBase>> KzoContainerPropPage::CreateChildPage(CKzoItemObject& object)
{
    std::vector<std::unique_ptr<KzoItemPropertyPageBase>> pages;
    const EKzoItemType eType = TypeOf(object);
    const int nPosition = GetDisplayLocation();
    if (eType == kItemHWComposite || eType == kItemActionComposite) {
        auto pPage = std::make_unique<KzoCompositeItemPropertyPage>(nPosition);
        // Filling the page here builds the inner levels too, so whether it has properties is
        // settled before AddChildPages asks.
        pPage->CreatePropetyPage(&object);
        pages.push_back(std::move(pPage));
    } else if (eType == kItemState) {
        auto pPage = std::make_unique<KzoStateItemCompPage>(nPosition);
        pPage->CreatePropetyPage(&object);
        pages.push_back(std::move(pPage));
    } else if (eType == kItemLoop) {
        if (auto pPage = KzoItemPropertyPage::GetDashBoardPage(&object, eType, nPosition))
            pages.push_back(std::move(pPage));
        for (CKzoItemObject* pNested : NestedObjectsOf(object)) {
            for (auto& pPage : CreateChildPage(*pNested))
                pages.push_back(std::move(pPage));
        }
    } else if (auto pPage = KzoItemPropertyPage::GetDashBoardPage(&object, eType, nPosition)) {
        pages.push_back(std::move(pPage));
    }
    return pages;
}

void KzoContainerPropPage::AddChildPages(const std::vector<CKzoItemObject*>& objects)
{
    for (CKzoItemObject* pObject : objects) {
        if (pObject == nullptr || pObject->GetItem() == nullptr)
            continue;
        for (auto& pPage : CreateChildPage(*pObject)) {
            // A page skipped here is destroyed together with the returned vector.
            if (!pPage->HasProperties())
                continue;
            SetHasProperties(true);
            // A loop also returns pages of its nested objects, so the page's own object, when it
            // has one, gives the caption and the item id. With pObject alone they would all be
            // filed under the loop.
            CKzoItemObject* pOwner = pPage->GetItemObject() != nullptr ? pPage->GetItemObject() : pObject;
            const std::wstring strName = pOwner->GetItem() != nullptr ? pOwner->GetItem()->GetName() : std::wstring();
            AddControl(std::move(pPage), strName, *pOwner);
        }
    }
}

void KzoContainerPropPage::AddControl(std::unique_ptr<KzoItemPropertyPageBase> pPage, const std::wstring& strTitle,
                                      CKzoItemObject& object)
{
    if (!pPage || object.GetItem() == nullptr)
        return;
    const int32_t nItemID = object.GetItem()->GetId();
    // Kept for the size and the lookup, since pPage gives up the page below.
    KzoItemPropertyPageBase* pRaw = pPage.get();
    if (m_pContainer != nullptr) {
        const CKzoItemInfo* pInfo = object.GetItem()->GetItemInfo();
        QWidget* pHolder = pInfo != nullptr && pInfo->GetDockStatus() != 0
                               ? m_pContainer->AddDockPage(std::move(pPage), strTitle, &object, m_nNextTop)
                               : m_pContainer->AddPage(std::move(pPage), strTitle, &object, m_nNextTop);
        // Without a holder the item id stays unregistered and the next top does not move.
        if (pHolder == nullptr)
            return;
        // From the initial top of 3, a holder 100 high puts the next one at 109 (3 + 100 + 6).
        m_nNextTop += pHolder->height() + kBoxGap;
        m_nWidest = std::max(m_nWidest, pHolder->width());
        m_pages[nItemID] = pRaw;
        return;
    }
    // Comes first because the box below is measured from the page's size.
    if (auto* pLayout = dynamic_cast<KzoLayoutPropertyPage*>(pRaw))
        pLayout->SetPageSize(KzoLayoutPropertyPage::eCompactPage);
    auto* pBox = new QGroupBox(QString::fromStdWString(strTitle), m_pPanel);
    pBox->setObjectName(QUuid::createUuid().toString());
    // A page of 200 by 80 gets a box of 206 by 105; kPageOffset leaves the upper 20 for the
    // caption.
    pBox->resize(pRaw->width() + kBoxExtraWidth, pRaw->height() + kBoxExtraHeight);
    // The box becomes the parent before the unique pointer lets go, so the page has an owner
    // throughout. From then on deleting the box deletes the page.
    pPage->setParent(pBox);
    pPage.release()->move(kPageOffset);
    // Changing the parent hides a widget, so the page has to be shown again.
    pRaw->show();
    pBox->show();
    if (auto* pActivate = dynamic_cast<ActivateItemPublicPropPage*>(pRaw)) {
        // Its tile changes with the hardware item chosen; the box follows.
        pActivate->m_eventAdjustContainerSize = [this, pBox](ActivateItemPublicPropPage& page) {
            // The next top moves by the change in height: a box going from 105 to 125 adds 20. The
            // width never shrinks, so a narrower tile leaves the box as wide as it was.
            const int nOld = pBox->height();
            pBox->resize(std::max(pBox->width(), page.width() + kBoxExtraWidth), page.height() + kBoxExtraHeight);
            m_nNextTop += pBox->height() - nOld;
            m_nWidest = std::max(m_nWidest, pBox->width());
            Reflow();
        };
    }
    m_boxes.push_back(pBox);
    m_boxByItem[nItemID] = pBox;
    m_pages[nItemID] = pRaw;
    m_nNextTop += pBox->height() + kBoxGap;
    m_nWidest = std::max(m_nWidest, pBox->width());
    Reflow();
}

void KzoContainerPropPage::AdjustControlSize()
{
    if (m_pContainer != nullptr)
        return;
    // m_nWidest is not changed here, so a second call gives the same widths. With a widest box of
    // 206 the boxes become 212 wide and the page 221.
    for (QGroupBox* pBox : m_boxes)
        pBox->resize(m_nWidest + kBoxExtraWidth, pBox->height());
    // Set before the resize, because a resize event runs Reflow, which reads it. The Reflow at the
    // end is still needed: an unchanged size sends no event.
    m_bLeftToRight = true;
    resize(m_nWidest + 15, m_nNextTop + m_pScroll->horizontalScrollBar()->sizeHint().height() + 3);
    Reflow();
}

void KzoContainerPropPage::LayoutControls()
{
    if (m_pContainer != nullptr)
        return;
    const bool bScroll = m_pScroll->verticalScrollBar()->isVisible();
    // On a page 300 wide the boxes become 280 wide with the scroll bar and 296 without; a very
    // narrow page gives 0, not a negative width.
    for (QGroupBox* pBox : m_boxes)
        pBox->resize(std::max(0, width() - (bScroll ? 20 : 4)), pBox->height());
    Reflow();
}

// Places the boxes in the order of m_boxes and then fits the panel around them, which gives the
// scroll bars their range. Hidden boxes take no room. It needs the scroll area and the panel, so
// it must not be called with a dashboard container.
void KzoContainerPropPage::Reflow()
{
    // Top-down in one column, or, once sized, left to right in rows across the page.
    int x = 0;
    int y = 0;
    int nRowHeight = 0;
    int nRight = 0;
    for (QGroupBox* pBox : m_boxes) {
        if (pBox->isHidden())
            continue;
        // The test x > 0 keeps a box wider than the view in its row instead of leaving an empty
        // row above it. In a view 500 wide, boxes of 212 land at 0 and 218; the third would end at
        // 648 and wraps.
        if (m_bLeftToRight && x > 0 && x + pBox->width() > m_pScroll->width()) {
            x = 0;
            y += nRowHeight + kBoxGap;
            nRowHeight = 0;
        }
        pBox->move(x, y);
        nRight = std::max(nRight, x + pBox->width());
        if (m_bLeftToRight) {
            x += pBox->width() + kBoxGap;
            nRowHeight = std::max(nRowHeight, pBox->height());
        } else {
            y += pBox->height() + kBoxGap;
        }
    }
    // In rows, the last row's height has not been added to y yet; in a column, y already includes
    // every box and its gap.
    const int nBottom = m_bLeftToRight ? y + nRowHeight : y;
    m_pPanel->resize(std::max(nRight, 1), std::max(nBottom, 1));
}

void KzoContainerPropPage::RemoveChildPage(CKzoItemObject* pObject)
{
    if (m_pContainer != nullptr || pObject == nullptr || pObject->GetItem() == nullptr)
        return;
    const int32_t nItemID = pObject->GetItem()->GetId();
    const auto found = m_boxByItem.find(nItemID);
    if (found == m_boxByItem.end())
        return;
    QGroupBox* pBox = found->second;
    pBox->hide();
    // The box leaves the list and both maps before it is deleted, so neither Reflow nor a lookup
    // can meet a dangling pointer. The page's entry goes as well, because the page is the box's
    // child and is deleted with it.
    std::erase(m_boxes, pBox);
    m_boxByItem.erase(found);
    m_pages.erase(nItemID);
    delete pBox;
    Reflow();
}

KzoItemPropertyPageBase* KzoContainerPropPage::GetChildPage(int32_t nItemID) const
{
    const auto found = m_pages.find(nItemID);
    return found != m_pages.end() ? found->second : nullptr;
}

QGroupBox* KzoContainerPropPage::GetGroupBox(int32_t nItemID) const
{
    const auto found = m_boxByItem.find(nItemID);
    return found != m_boxByItem.end() ? found->second : nullptr;
}

void KzoContainerPropPage::resizeEvent(QResizeEvent* pEvent)
{
    KzoItemPropertyPageBase::resizeEvent(pEvent);
    if (m_pContainer != nullptr) {
        m_pContainer->GetWidget()->setGeometry(rect());
        return;
    }
    // The scroll area is sized first, since Reflow wraps the rows at its width.
    m_pScroll->setGeometry(rect());
    Reflow();
}

void KzoContainerPropPage::WriteContainerLayout(IXmlWriter& writer, const wchar_t* pszElement) const
{
    writer.StartTag(pszElement);
    writer.CloseStartTag(0);
    // Without a dashboard container the element is still written, but empty.
    if (m_pContainer != nullptr)
        m_pContainer->WriteLayout(writer);
    writer.EndTag();
}

bool KzoContainerPropPage::ReadContainerLayout(CTXmlReader& reader, const wchar_t* pszElement)
{
    std::wstring strName;
    reader.GetNodeName(strName);
    if (reader.GetDomNodeType() != CTXmlReader::kElement || strName != pszElement)
        return false;
    if (m_pContainer != nullptr)
        m_pContainer->ReadLayout(reader);
    // True says that the element was the expected one, not that a layout was applied: without a
    // container its content is not read.
    return true;
}

// --- The composite's page ---

KzoCompositeItemPropertyPage::KzoCompositeItemPropertyPage(int nPosition, QWidget* pParent)
    : KzoContainerPropPage(nPosition, pParent)
{
    m_nWidest = 100;
    m_nNextTop = 3;
}

void KzoCompositeItemPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    if (pObject == nullptr)
        return;
    SetPagePtr(pObject);
    const EKzoItemType eType = TypeOf(*pObject);
    if (eType == kItemActionComposite) {
        m_pHint = new QLabel(QString::fromLatin1(kProcedureCompositeText), this);
        m_pHint->setWordWrap(true);
        m_pHint->setGeometry(2, 2, 263, 40);
        // The hint's lines fit its box.
        QFont font = m_pHint->font();
        // Captures the font by reference, so each call measures the size just set by the loop.
        const auto needed = [&] {
            return QFontMetrics(font).boundingRect(QRect(0, 0, 263, 1000), Qt::TextWordWrap, m_pHint->text()).height();
        };
        // Shrinks by half a point at a time until the wrapped text is at most 40 high or the font
        // has reached 6 points. A font sized in pixels reports -1 and stays as it is.
        while (font.pointSizeF() > 6.0 && needed() > 40)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        m_pHint->setFont(font);
        m_pHint->raise();
        m_pHint->show();
        resize(267, 44);
        // Without this an enclosing page would drop the hint page in AddChildPages, as it has no
        // child pages to set the flag.
        SetHasProperties(true);
        return;
    }
    auto* pComposite = dynamic_cast<CKzoCompositeItemObject*>(pObject);
    if ((eType == kItemHWComposite || eType == kItemMicroscopeConfigurator) && pComposite != nullptr &&
        pComposite->GetInnerDiagram() != nullptr)
        AddChildPages(ObjectsOf(pComposite->GetInnerDiagram()->GetBlockLayer().GetFirstChild()));
}

void KzoCompositeItemPropertyPage::WriteLayout(IXmlWriter& writer) const
{
    WriteContainerLayout(writer, L"Composite_Properties");
}

bool KzoCompositeItemPropertyPage::ReadLayout(CTXmlReader& reader)
{
    return ReadContainerLayout(reader, L"Composite_Properties");
}

void KzoCompositeItemPropertyPage::Register()
{
    for (const EKzoItemType eType : {kItemActionComposite, kItemHWComposite, kItemMicroscopeConfigurator})
        KzoItemPropertyPage::RegisterPageClass<KzoCompositeItemPropertyPage>(eType);
}

// --- The state's page ---

KzoStateItemCompPage::KzoStateItemCompPage(int nPosition, QWidget* pParent) : KzoContainerPropPage(nPosition, pParent)
{
}

void KzoStateItemCompPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    if (pObject == nullptr)
        return;
    SetPagePtr(pObject);
    // A loop is left out because CreateChildPage itself returns the pages of a loop's nested
    // objects.
    if (TypeOf(*pObject) != kItemLoop)
        AddChildPages(NestedObjectsOf(*pObject));
}

void KzoStateItemCompPage::WriteLayout(IXmlWriter& writer) const
{
    // A state without child pages writes no element at all, while a composite writes an empty one.
    if (GetChildPageCount() != 0)
        WriteContainerLayout(writer, L"State_Properties");
}

bool KzoStateItemCompPage::ReadLayout(CTXmlReader& reader)
{
    return ReadContainerLayout(reader, L"State_Properties");
}

}  // namespace App
