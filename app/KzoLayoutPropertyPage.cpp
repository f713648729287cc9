/*
 * Turns an item's parameters into a scrolling panel of labelled holders and keeps the two in step.
 * AddProperties drives the build: KzoParamControls makes the controls, their holders go to the
 * flow panel, then the popup menu and the page size are derived from the result. The control list
 * is the shared state: menu entries refer to it by index, while the panel keeps its own order,
 * which the user may change. Values from the item are mostly written with the updating flag set,
 * so the control handler can tell them from edits. Whatever alters visibility or width has to end
 * in SetPageSize for the page to fit again.
 */
#include "app/KzoLayoutPropertyPage.h"

#include <algorithm>
#include <list>
#include <map>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "app/CompositeEditControl.h"
#include "app/KzoCompositeParamControl.h"
#include "app/KzoFlowPanel.h"
#include "app/KzoItemObject.h"
#include "app/KzoParamControls.h"
#include "app/MainFormCallbacks.h"
#include "app/PropertyHolder.h"
#include "app/RefParamEditControl.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

const wchar_t* const kSizeClassTexts[] = {L"Small", L"Medium", L"Large", L"Extra Large"};

// The value control a range or a page's own code works on: the control of its style.
QWidget* ValueControlOf(const KzoParamControls::SControl& control)
{
    // A control has a plain value widget or a group of inner controls; the holder is the last
    // choice when it has neither.
    if (control.pValue != nullptr)
        return control.pValue;
    if (control.pGroup != nullptr)
        return control.pGroup;
    return control.pHolder;
}

}  // namespace

KzoLayoutPropertyPage::KzoLayoutPropertyPage(QWidget* pParent) : KzoItemPropertyPageBase(pParent)
{
    m_pScroll = new QScrollArea(this);
    m_pScroll->setFrameShape(QFrame::NoFrame);
    // The bar is always shown because the page sizes add its height without asking whether the
    // columns overflow. No vertical bar is needed, as further controls open new columns.
    m_pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScroll->setWidgetResizable(true);
    m_pPanel = new KzoFlowPanel;
    m_pScroll->setWidget(m_pPanel);
    // A reorder in the panel marks the arrangement as set, just as SetLayout does.
    m_pPanel->onReordered = [this] { m_bLayoutSet = true; };
    // The handler gets functions instead of values: no item is bound yet at this point, and item,
    // sender and updating flag must be read at the moment a control needs them.
    m_pControls = std::make_unique<KzoParamControls>(
        m_pPanel, KzoParamControlHandler([this] { return GetKzoItem(); }, [this] { return GetSender(); },
                                         [this] { return IsUpdatingControls(); }));
    // The workbench's items, then the loops around this item, whose indices a procedure may use.
    m_pControls->SetReferenceSource([this]() -> std::list<CKzoItem*> {
        IMainFormCallbacks* pForm = GetMainFormCallbacks();
        const std::list<CKzoItem*>* pItems = pForm != nullptr ? pForm->GetWBItemList() : nullptr;
        // The list is copied because the loops are appended to it, which must not alter the form's
        // own list. Without a form it starts empty, and the search below keeps a loop that is
        // already listed from appearing twice.
        std::list<CKzoItem*> items = pItems != nullptr ? *pItems : std::list<CKzoItem*>{};
        for (CKzoItem* pLoop : RefParamEditControl::EnclosingLoops(GetKzoItem())) {
            if (std::find(items.begin(), items.end(), pLoop) == items.end())
                items.push_back(pLoop);
        }
        return items;
    });
}

// The controls' handler names this page: they go (with the group) before the page's widgets do.
KzoLayoutPropertyPage::~KzoLayoutPropertyPage() = default;

int KzoLayoutPropertyPage::ControlWidth(int nSizeClass)
{
    switch (nSizeClass) {
    case eSmall: return 100;
    case eLarge: return 200;
    case eExtraLarge: return 250;
    default: return 150;
    }
}

int KzoLayoutPropertyPage::ColumnCount(int nControls)
{
    // Up to ten controls stay in one column; 11 give 11 / 10 + 1 = 2 columns and 25 give 3.
    return nControls > kRowsPerColumn ? nControls / kRowsPerColumn + 1 : 1;
}

int KzoLayoutPropertyPage::RowCount(int nControls)
{
    // This is the height of the fullest column, so 25 controls still count ten rows. A negative
    // count becomes zero.
    return nControls > kRowsPerColumn ? kRowsPerColumn : std::max(nControls, 0);
}

QSize KzoLayoutPropertyPage::PageSize(int nControls, int nControlWidth, int nScrollBarHeight)
{
    // For example, 12 controls of width 150 over a bar of 17 give (150 + 6) * 2 = 312 across and
    // 10 * 48 + 17 = 497 down.
    return {(nControlWidth + kColumnSpacing) * ColumnCount(nControls),
            RowCount(nControls) * kRowHeight + nScrollBarHeight};
}

QSize KzoLayoutPropertyPage::CompactPageSize(int nControls, int nControlWidth, int nScrollBarHeight)
{
    const int nCount = std::max(nControls, 0);
    // The division rounds up: 10 controls give 14 / 5 = 2 columns and 11 give 15 / 5 = 3. With no
    // controls it yields 0, which is raised to one column so the page keeps a width.
    const int nColumns = std::max(1, (nCount + kCompactRows - 1) / kCompactRows);
    return {(nControlWidth + kColumnSpacing) * nColumns,
            std::min(nCount, kCompactRows) * kRowHeight + nScrollBarHeight};
}

std::optional<bool> KzoLayoutPropertyPage::InterlockEnabled(int32_t nParamID, int nOption101, int nOption205)
{
    // Only option index 0 counts as the first choice; every other value, negative ones included,
    // counts as another. With option 2 in 101 and option 0 in 205, parameters 205 and 201 are
    // enabled and 102 is not. With option 0 in 101 all three are disabled.
    const bool bFirst101 = nOption101 == 0;
    const bool bFirst205 = nOption205 == 0;
    switch (nParamID) {
    case kInterlockChoice: return !bFirst101;
    case kInterlockOnOtherChoice: return !bFirst101 && !bFirst205;
    case kInterlockOnFirstChoice: return !bFirst101 && bFirst205;
    default: return std::nullopt;
    }
}

void KzoLayoutPropertyPage::CreatePropetyPage(CKzoItemObject* pObject)
{
    if (pObject == nullptr)
        return;
    // Binding comes first because CreateControls asks the page for its object and item. UpdatePage
    // comes last, when there are controls to update.
    SetPagePtr(pObject);
    AddProperties();
    pObject->UpdatePage(true);
}

void KzoLayoutPropertyPage::CreatePropetyPage(CKzoItem* pItem)
{
    SetKzoItem(pItem);
    AddProperties();
}

void KzoLayoutPropertyPage::AddProperties()
{
    SetUpdatingControls(true);
    // Dropping the old controls first lets the page be filled again without doubling its
    // parameters. The read-only flag is handed over before the new ones are made, so an earlier
    // SetReadOnly still counts.
    m_pControls->RemoveAllParameterControls();
    m_pControls->SetReadOnly(m_bReadOnly);
    const int nMade = CreateControls();
    std::vector<PropertyHolder*> holders;
    for (const KzoParamControls::SControl& control : m_pControls->GetControls()) {
        control.pHolder->SetControlWidth(ControlWidth(m_nSizeClass));
        holders.push_back(control.pHolder);
    }
    // The panel gets the complete list in creation order. Later moves change only the panel's
    // order, never the indexes of the control list.
    m_pPanel->SetHolders(std::move(holders));
    SetHasProperties(nMade > 0);
    SetUpdatingControls(false);
    // The menu stores indexes into the control list, so it must be rebuilt whenever that list
    // changes. The size follows last, as it depends on which holders are visible and how wide they
    // are.
    CreatePopupMenu();
    SetPageSize();
}

int KzoLayoutPropertyPage::CreateControls()
{
    return m_pControls->CreateParameterControls(GetDisplayLocation(), GetItemObject(), GetKzoItem());
}

PropertyHolder* KzoLayoutPropertyPage::AddProperty(int32_t nParamID)
{
    CKzoItem* pItem = GetKzoItem();
    CKzoItemInfo* pItemInfo = pItem != nullptr ? pItem->GetItemInfo() : nullptr;
    CKzoParamInfo* pInfo = pItemInfo != nullptr ? pItemInfo->GetParamInfo(nParamID) : nullptr;
    CKzoParam param;
    // The descriptor can only be found through an item, so testing it first also covers the use of
    // pItem that follows. The last test keeps one control to a parameter.
    if (pInfo == nullptr || !pItem->GetProperty(nParamID, param) || m_pControls->ControlFromParamId(nParamID) != nullptr)
        return nullptr;
    SetUpdatingControls(true);
    KzoParamControls::SControl* pControl = m_pControls->CreateParameterControl(param, pInfo);
    SetUpdatingControls(false);
    if (pControl == nullptr)
        return nullptr;
    PropertyHolder* pHolder = pControl->pHolder;
    pHolder->SetControlWidth(ControlWidth(m_nSizeClass));
    // Starting from the panel's list instead of the control list preserves the order the user has
    // made; the new holder goes to the end.
    std::vector<PropertyHolder*> holders = m_pPanel->GetHolders();
    holders.push_back(pHolder);
    m_pPanel->SetHolders(std::move(holders));
    SetHasProperties(true);
    CreatePopupMenu();
    SetPageSize();
    return pHolder;
}

void KzoLayoutPropertyPage::SetReadOnly(bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    m_pControls->SetReadOnly(bReadOnly);
}

QWidget* KzoLayoutPropertyPage::GetPropertyControl(const std::wstring& strName)
{
    // Controls of the page itself win over inner ones of the same name. The search goes one level
    // deep: a group inside a group is not entered.
    if (KzoParamControls::SControl* pControl = m_pControls->ControlFromName(strName))
        return ValueControlOf(*pControl);
    for (KzoParamControls::SControl& control : m_pControls->GetControls()) {
        if (control.pGroup == nullptr)
            continue;
        if (KzoParamControls::SControl* pInner = control.pGroup->GetControls().ControlFromName(strName))
            return ValueControlOf(*pInner);
    }
    return nullptr;
}

namespace {

// The value control of that name when the descriptor gives it that style (any style when -1) and
// it is of that class.
template <class T>
T* ValueControlOfStyle(KzoParamControls& controls, const std::wstring& strName, int nStyle)
{
    const KzoParamControls::SControl* pControl = controls.ControlFromName(strName);
    if (pControl == nullptr || (nStyle != -1 && pControl->nStyle != nStyle))
        return nullptr;
    // The cast of a null pointer is null, so a control without a value widget needs no test of its
    // own.
    return dynamic_cast<T*>(pControl->pValue);
}

}  // namespace

QLineEdit* KzoLayoutPropertyPage::GetEdit(const std::wstring& strName)
{
    return ValueControlOfStyle<QLineEdit>(*m_pControls, strName, KzoParamControls::eText);
}

QComboBox* KzoLayoutPropertyPage::GetComboBox(const std::wstring& strName)
{
    // Option lists and booleans both use a QComboBox, so the class alone cannot tell them apart;
    // the style does. GetComboBool asks for the other one.
    return ValueControlOfStyle<QComboBox>(*m_pControls, strName, KzoParamControls::eOptions);
}

CompositeEditControl* KzoLayoutPropertyPage::GetCompEdit(const std::wstring& strName)
{
    return ValueControlOfStyle<CompositeEditControl>(*m_pControls, strName, -1);
}

QCheckBox* KzoLayoutPropertyPage::GetCheckEdit(const std::wstring& strName)
{
    return ValueControlOfStyle<QCheckBox>(*m_pControls, strName, -1);
}

QComboBox* KzoLayoutPropertyPage::GetComboBool(const std::wstring& strName)
{
    return ValueControlOfStyle<QComboBox>(*m_pControls, strName, KzoParamControls::eBoolean);
}

QLineEdit* KzoLayoutPropertyPage::GetFileDialog(const std::wstring& strName)
{
    const KzoParamControls::SControl* pControl = m_pControls->ControlFromName(strName);
    if (pControl == nullptr || pControl->pValue == nullptr
        || (pControl->nStyle != KzoParamControls::eOpenFile && pControl->nStyle != KzoParamControls::eSaveFile
            && pControl->nStyle != KzoParamControls::eAnyFile))
        return nullptr;
    // With the file styles the value widget only contains the path field, so the field is searched
    // among its children, at any depth. GetEdit finds none of these, as it insists on the text
    // style.
    return pControl->pValue->findChild<QLineEdit*>();
}

QWidget* KzoLayoutPropertyPage::GetControl(const std::wstring& strName)
{
    KzoParamControls::SControl* pControl = m_pControls->ControlFromName(strName);
    return pControl != nullptr ? pControl->pHolder : nullptr;
}

void KzoLayoutPropertyPage::EnableProperty(const std::wstring& strName, bool bEnable)
{
    // Disabling the holder disables everything inside it, label and value alike. Only the page's
    // own names are found here; the name of a parameter inside a group has no effect.
    if (QWidget* pHolder = GetControl(strName))
        pHolder->setEnabled(bEnable);
}

void KzoLayoutPropertyPage::SetControlWidth(int nSizeClass)
{
    // The class is stored before the sizes are taken, since SetPageSize reads it back, and later
    // controls get the same width from it.
    m_nSizeClass = nSizeClass;
    for (const KzoParamControls::SControl& control : m_pControls->GetControls())
        control.pHolder->SetControlWidth(ControlWidth(nSizeClass));
    SetPageSize();
}

int KzoLayoutPropertyPage::VisibleCount() const
{
    const auto& controls = m_pControls->GetControls();
    return static_cast<int>(std::count_if(controls.begin(), controls.end(), [](const KzoParamControls::SControl& c) {
        // isHidden looks at the holder's own state, so holders count even while the page is not on
        // the screen; isVisible would be false for all of them then.
        return !c.pHolder->isHidden();
    }));
}

void KzoLayoutPropertyPage::SetPageSize()
{
    // The bar's height comes from the style, so it is known before the bar itself has been laid
    // out.
    const int nScrollBar = m_pScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pScroll);
    // A holder of its own size (the multi-pass items' side-by-side holder) may be wider than the
    // size class: the columns take the widest, or its right edge would be cut off.
    int nControlWidth = ControlWidth(m_nSizeClass);
    for (const KzoParamControls::SControl& control : m_pControls->GetControls()) {
        if (!control.pHolder->isHidden())
            nControlWidth = std::max(nControlWidth, control.pHolder->width());
    }
    QSize size = m_bCompact ? CompactPageSize(VisibleCount(), nControlWidth, nScrollBar)
                            : PageSize(VisibleCount(), nControlWidth, nScrollBar);
    // A parameter group grows the page by its visible controls.
    for (const KzoParamControls::SControl& control : m_pControls->GetControls()) {
        // The size so far counts a group's holder as one row, so the height of its content comes
        // on top. Several groups add up, even when they stand in different columns.
        if (control.pGroup != nullptr && !control.pHolder->isHidden())
            size.setHeight(size.height() + control.pGroup->GetControls().ContentHeight());
    }
    resize(size);
    // The scroll area is placed by hand to cover the page. The panel gets what remains above the
    // bar, and is arranged last, when its height is final.
    m_pScroll->setGeometry(0, 0, size.width(), size.height());
    m_pPanel->setFixedHeight(size.height() - nScrollBar);
    m_pPanel->ReArrange();
}

void KzoLayoutPropertyPage::SetPageSize(int nPageSize)
{
    // The argument is a kind of page, not a number of pixels; any value but eCompactPage gives the
    // full page.
    m_bCompact = nPageSize == eCompactPage;
    SetPageSize();
}

void KzoLayoutPropertyPage::ReArrangeControls()
{
    m_pPanel->ReArrange();
}

void KzoLayoutPropertyPage::UpdateRefParamList()
{
    m_pControls->UpdateRefParamList();
}

void KzoLayoutPropertyPage::UpdateValueParamList()
{
    // The flag must be set around the reading, or the handler could not tell the values written
    // here from the user's edits.
    SetUpdatingControls(true);
    m_pControls->ReadParameters();
    SetUpdatingControls(false);
}

// --- The arrangement ---

const CKzoItemPropertyLayout& KzoLayoutPropertyPage::GetLayout()
{
    // Without an item the record keeps the id it had before. It is rebuilt on every call and
    // returned by reference, so a caller who needs it past the next call has to copy it.
    m_layout.m_nItemID = GetKzoItem() != nullptr ? GetKzoItem()->GetId() : m_layout.m_nItemID;
    m_layout.m_pPage = this;
    m_layout.m_lstProperties.clear();
    int nIndex = 0;
    for (PropertyHolder* pHolder : m_pPanel->GetHolders()) {
        const KzoParamControls::SControl* pControl = m_pControls->ControlFromName(pHolder->GetName());
        SItemProperty property;
        property.strName = pHolder->GetName();
        property.nIndex = nIndex++;
        property.bVisible = !pHolder->isHidden();
        // Only reference controls have a style to record; for the others the record keeps its
        // initial values.
        if (pControl != nullptr && pControl->pRef != nullptr) {
            property.nStyle = pControl->pRef->GetStyle();
            property.nSubStyle = pControl->pRef->GetValueStyle();
        }
        m_layout.m_lstProperties.push_back(property);
    }
    return m_layout;
}

void KzoLayoutPropertyPage::SetLayout(const CKzoItemPropertyLayout& layout)
{
    std::vector<SItemProperty> known;
    for (const SItemProperty& property : layout.m_lstProperties) {
        KzoParamControls::SControl* pControl = m_pControls->ControlFromName(property.strName);
        if (pControl == nullptr)
            continue;
        // Visibility is set on the holder directly, not through ShowControl, so restoring a layout
        // does not change the height of a dashboard tile.
        pControl->pHolder->setVisible(property.bVisible);
        if (pControl->pRef != nullptr && property.nStyle != -1)
            pControl->pRef->SetStyle(property.nStyle);
        known.push_back(property);
    }
    // Sorting is stable, so entries with equal indexes keep the order in which the layout lists
    // them.
    std::stable_sort(known.begin(), known.end(),
                     [](const SItemProperty& a, const SItemProperty& b) { return a.nIndex < b.nIndex; });
    // Places are counted anew instead of taken from the record, so names unknown here leave no
    // gap: saved indexes 0, 2 and 5 become places 0, 1 and 2.
    int nPlace = 0;
    for (const SItemProperty& property : known) {
        if (KzoParamControls::SControl* pControl = m_pControls->ControlFromName(property.strName))
            m_pPanel->MoveHolder(pControl->pHolder, nPlace++);
    }
    m_bLayoutSet = true;
    UpdatePopupMenu();
    SetPageSize();
}

void KzoLayoutPropertyPage::UpdateLayout(IXmlWriter& writer)
{
    GetLayout().WriteLayout(writer);
    writer.StartTag(L"CompositeProperties");
    writer.CloseStartTag(0);
    for (const KzoParamControls::SControl& control : m_pControls->GetControls()) {
        if (control.pGroup != nullptr)
            control.pGroup->WriteLayout(writer);
    }
    writer.EndTag();
}

bool KzoLayoutPropertyPage::ApplyLayout(CTXmlReader& reader)
{
    // This tells that one of the two elements was present, while bHasLayout tells that the
    // properties could be read. An unreadable "Properties" element therefore still returns true,
    // but changes nothing.
    bool bRead = false;
    CKzoItemPropertyLayout layout;
    bool bHasLayout = false;
    VisitChildElements(reader, [&](const std::wstring& strElement) {
        if (strElement == L"Properties") {
            bHasLayout = layout.ReadLayout(reader);
            bRead = true;
        } else if (strElement == L"CompositeProperties") {
            bRead = true;
            VisitChildElements(reader, [&](const std::wstring& strGroup) {
                if (strGroup != L"CompositeProperty")
                    return;
                // The name is taken while the reader still stands on the group's start tag, before
                // ReadLayout moves on.
                const std::wstring strName = AttributeOrEmpty(reader, L"Name");
                KzoParamControls::SControl* pControl = m_pControls->ControlFromName(strName);
                if (pControl != nullptr && pControl->pGroup != nullptr)
                    pControl->pGroup->ReadLayout(reader);
            });
        }
    });
    // Applying the layout waits until the walk is over, so the page size is computed with the
    // groups' own layouts already in place.
    if (bHasLayout)
        SetLayout(layout);
    return bRead;
}

// --- The popup ---

void KzoLayoutPropertyPage::CreatePopupMenu()
{
    // Replacing the menu destroys the old one with its actions and connections. The actions below
    // therefore call UpdatePopupMenu and must not come back here, which would delete the menu
    // while it is still sending its signal.
    m_pMenu = std::make_unique<QMenu>();
    m_pMenu->addAction(QStringLiteral("Clear All"), m_pMenu.get(), [this] {
        // Each control goes through the virtual ShowControl, so a derived page takes part in Clear
        // All and Select All as well.
        for (size_t i = 0; i < m_pControls->GetControls().size(); ++i)
            ShowControl(static_cast<int>(i), false);
        UpdatePopupMenu();
    });
    m_pMenu->addAction(QStringLiteral("Select All"), m_pMenu.get(), [this] {
        for (size_t i = 0; i < m_pControls->GetControls().size(); ++i)
            ShowControl(static_cast<int>(i), true);
        UpdatePopupMenu();
    });
    m_pMenu->addSeparator();
    const auto& controls = m_pControls->GetControls();
    for (size_t i = 0; i < controls.size(); ++i) {
        QAction* pAction = m_pMenu->addAction(QString::fromStdWString(controls[i].pHolder->GetLabel()));
        pAction->setCheckable(true);
        pAction->setData(static_cast<int>(i));
        QObject::connect(pAction, &QAction::triggered, m_pMenu.get(),
                         [this, nIndex = static_cast<int>(i)](bool bChecked) { ShowControl(nIndex, bChecked); });
    }
    m_pMenu->addSeparator();
    for (int nClass = eSmall; nClass <= eExtraLarge; ++nClass) {
        QAction* pAction = m_pMenu->addAction(QString::fromWCharArray(kSizeClassTexts[nClass]));
        pAction->setCheckable(true);
        // Size classes use negative data to stay apart from the control indexes, which start at 0:
        // Small is -1 and Extra Large is -4. UpdatePopupMenu turns it back, for example -1 - (-3)
        // = 2 for Large.
        pAction->setData(-1 - nClass);
        QObject::connect(pAction, &QAction::triggered, m_pMenu.get(), [this, nClass] {
            SetControlWidth(nClass);
            // Picking the current class again would clear its own tick, so the ticks are set from
            // the page's state.
            UpdatePopupMenu();
        });
    }
    QObject::connect(m_pMenu.get(), &QMenu::aboutToHide, m_pMenu.get(), [this] { OnClose(); });
    UpdatePopupMenu();
}

void KzoLayoutPropertyPage::UpdatePopupMenu()
{
    if (m_pMenu == nullptr)
        return;
    const auto& controls = m_pControls->GetControls();
    for (QAction* pAction : m_pMenu->actions()) {
        // Separators and the two commands for all controls must be skipped: they carry no data,
        // which reads as 0 and would be taken for the first control.
        if (!pAction->isCheckable())
            continue;
        const int nData = pAction->data().toInt();
        // Setting a tick does not emit triggered, so refreshing the menu runs none of its actions.
        if (nData >= 0 && static_cast<size_t>(nData) < controls.size())
            pAction->setChecked(!controls[static_cast<size_t>(nData)].pHolder->isHidden());
        else if (nData < 0)
            pAction->setChecked(-1 - nData == m_nSizeClass);
    }
}

void KzoLayoutPropertyPage::ShowPopupMenu()
{
    ShowPopupMenu(QCursor::pos());
}

void KzoLayoutPropertyPage::ShowPopupMenu(const QPoint& globalPoint)
{
    if (m_pMenu == nullptr)
        CreatePopupMenu();
    UpdatePopupMenu();
    // The call returns while the menu is still open, so the menu has to live on as a member.
    m_pMenu->popup(globalPoint);
}

void KzoLayoutPropertyPage::contextMenuEvent(QContextMenuEvent* pEvent)
{
    ShowPopupMenu(pEvent->globalPos());
}

void KzoLayoutPropertyPage::OnClose()
{
    SetPageSize();
}

void KzoLayoutPropertyPage::ShowControl(int nIndex, bool bShow)
{
    auto& controls = m_pControls->GetControls();
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= controls.size())
        return;
    PropertyHolder* pHolder = controls[static_cast<size_t>(nIndex)].pHolder;
    // The two are equal exactly when something has to change: hidden and to be shown, or visible
    // and to be hidden. Without this test, Select All would grow the tile again for controls
    // already in view.
    if (pHolder->isHidden() != bShow)
        return;
    pHolder->setVisible(bShow);
    // A holder 39 high changes the tile by 39 + 9 = 48, with a minus sign when it is hidden. The
    // page's own size is not touched here.
    const int nDelta = pHolder->height() + kTileRowSpacing;
    ChangeTileHeight(bShow ? nDelta : -nDelta);
    m_pPanel->ReArrange();
}

void KzoLayoutPropertyPage::ChangeTileHeight(int nDelta)
{
    if (!IsDashboardTile())
        return;
    // The tile is the page's parent; shrinking stops at height 0.
    if (QWidget* pTile = parentWidget())
        pTile->resize(pTile->width(), std::max(0, pTile->height() + nDelta));
}

// --- Following the item ---

int KzoLayoutPropertyPage::OnItemPropertyChanged(intptr_t nIdentifier, const CKzoParam& param,
                                                 const SSenderInfo& sender)
{
    // When the base returns 0 the change ends here and the controls stay as they are.
    if (KzoItemPropertyPageBase::OnItemPropertyChanged(nIdentifier, param, sender) == 0)
        return 0;
    SetUpdatingControls(true);
    m_pControls->UpdateControlValue(param);
    SetUpdatingControls(false);
    return 1;
}

int KzoLayoutPropertyPage::OnItemPropertyMinMaxChanged(intptr_t, const CKzoParam& param, const SSenderInfo& sender)
{
    // A change that IsOwnChange recognises as the page's own is not played back into the control
    // it came from.
    if (IsOwnChange(sender))
        return 0;
    m_pControls->UpdateControlMinMaxValue(param);
    return 1;
}

int KzoLayoutPropertyPage::OnItemPropertyComboStringChanged(intptr_t, const CKzoParam& param,
                                                            const SSenderInfo& sender)
{
    if (IsOwnChange(sender))
        return 0;
    m_pControls->UpdateControlOptions(param);
    return 1;
}

int KzoLayoutPropertyPage::OnItemParamCtrlStateChange(int nArgument, const SParamControlChange& change)
{
    CKzoParam param;
    // The argument is a parameter id. The parameter is read from the item first, as the control
    // state is updated from it, and nothing happens when it cannot be read.
    if (!GetProperty(nArgument, param))
        return 0;
    // A sub id of -1 means the parameter itself; any other id names a part of a composite, whose
    // control lives in the group.
    if (change.nSubID == -1) {
        m_pControls->UpdateControlState(change.nKind, param);
    } else if (KzoParamControls::SControl* pControl = m_pControls->ControlFromParamId(nArgument);
               pControl != nullptr && pControl->pGroup != nullptr) {
        CKzoParam sub;
        if (!param.GetParameter(change.nSubID, sub))
            return 0;
        pControl->pGroup->GetControls().UpdateControlState(change.nKind, sub);
        // A state change can alter how many inner controls are in view, so the group's height is
        // renewed before the page takes its size from it.
        pControl->pGroup->UpdateHeight();
    }
    // Only visibility affects the menu's ticks and the page's size; other kinds of change leave
    // both alone.
    if (change.nKind == SParamControlChange::VISIBILITY) {
        UpdatePopupMenu();
        SetPageSize();
    }
    return 1;
}

}  // namespace App
