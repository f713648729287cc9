/*
 * Builds an editor form out of a searchable item palette, a canvas window and a property sheet,
 * and ties them to one model diagram. A palette click turns into a canvas tool through m_links;
 * keys and selections in the canvas come back as private messages, which go to the main form or
 * choose the property pages shown. The canvas and its model exist from CreateEditorWindow on, so
 * methods that need them test for null first. Clipboard data travels as an XML fragment written by
 * Copy and read by Paste. Calls from other threads are passed to the UI thread and reach the form
 * through m_pAlive, which tells whether it still exists.
 */
#include "app/KzoModelEditorForm.h"

#include <algorithm>
#include <filesystem>
#include <cwctype>
#include <list>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/KzoCompositeItemObject.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoItemPropertySheet.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorWnd.h"
#include "app/KzoModelPropertyPage.h"
#include "app/KzoStateItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/MainFormMessages.h"
#include "app/PaletteToolChoice.h"
#include "app/UIIHLFile.h"
#include "app/UiHandOff.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "zam/TWin.h"

namespace App {

namespace {

// Where a pasted fragment lands from the place it was copied at.
constexpr float kPasteOffset = 20.0f;

// The background panel holds the editor window one level down; it hands the editing keys of the
// window on to the form, which sits a level above.
class CEditorBackgroundPanel : public QWidget, public CTWin, public IPrivateMessageReceiver {
public:
    CEditorBackgroundPanel(QWidget* pForm) : QWidget(pForm), CTWin(this), m_pForm(pForm) {}
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The form's result goes back unchanged, so the sender sees whether the form handled the
        // message.
        return SendPrivateMessage(m_pForm, message, wParam, lParam);
    }

private:
    // Not owned; the form is also the Qt parent that deletes this panel.
    QWidget* m_pForm;
};

// Works on a copy, one wchar_t at a time, so the length stays the same. SearchUpdatePalette lowers
// both the search text and the captions, which makes its match ignore case.
std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// The entries directly in the group, not in its child groups.
std::vector<CPaletteItem*> DirectEntries(const CPaletteItemGroup& group)
{
    std::vector<CPaletteItem*> entries;
    for (const auto& pChild : group.GetChildren())
        if (auto* const pEntry = dynamic_cast<CPaletteItem*>(pChild.get()))
            entries.push_back(pEntry);
    return entries;
}

// Appends depth first in child order, so entries of nested groups end up in one flat list. An
// invisible child group is left out with everything below it; the visibility of the starting group
// is for the caller to test.
void CollectEntries(const CPaletteItemGroup& group, std::vector<CPaletteItem*>& entries)
{
    for (const auto& pChild : group.GetChildren()) {
        if (auto* const pEntry = dynamic_cast<CPaletteItem*>(pChild.get()))
            entries.push_back(pEntry);
        else if (auto* const pGroup = dynamic_cast<CPaletteItemGroup*>(pChild.get()); pGroup && pGroup->GetVisible())
            CollectEntries(*pGroup, entries);
    }
}

// Compares addresses, not contents; a null pObject is found only if the list holds a null.
bool Contains(const std::vector<CTDObject*>& objects, const CTDObject* pObject)
{
    return std::find(objects.begin(), objects.end(), pObject) != objects.end();
}

}  // namespace

// Creates the three panels only. The editor host stays empty and GetCanvas returns null until
// CreateEditorWindow has succeeded.
KzoModelEditorForm::KzoModelEditorForm(const QString& caption, int nKind, QWidget* pParent)
    : KyvEditorChildForm(caption, pParent), m_pAlive(std::make_shared<SAlive>(SAlive{this})),
      m_bProcedureSpace(nKind == CKzoModelDiagram::kProcedureSpace)
{
    setWindowTitle(caption);
    auto* const pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(2);

    // The palette: the search field above the navigation groups.
    m_pPalettePanel = new QWidget(this);
    m_pPalettePanel->setObjectName(QStringLiteral("PalettePanel"));
    auto* const pPaletteLayout = new QVBoxLayout(m_pPalettePanel);
    pPaletteLayout->setContentsMargins(2, 2, 2, 2);
    m_pSearch = new QLineEdit(m_pPalettePanel);
    m_pSearch->setObjectName(QStringLiteral("PaletteSearch"));
    m_pSearch->setPlaceholderText(QStringLiteral("Search"));
    m_pSearch->setClearButtonEnabled(true);
    pPaletteLayout->addWidget(m_pSearch);
    m_pPaletteBar = new QToolBox(m_pPalettePanel);
    m_pPaletteBar->setObjectName(QStringLiteral("ItemPalette"));
    pPaletteLayout->addWidget(m_pPaletteBar, 1);
    m_pPalettePanel->setFixedWidth(190);
    // Runs on each change of the text, including the clear button, which passes an empty string
    // and so brings back the whole palette.
    QObject::connect(m_pSearch, &QLineEdit::textChanged, this,
                     [this](const QString& text) { SearchUpdatePalette(text.toStdWString()); });
    pLayout->addWidget(m_pPalettePanel);

    m_pBackgroundPanel = new CEditorBackgroundPanel(this);
    m_pBackgroundPanel->setObjectName(QStringLiteral("BackgroundPanel"));
    auto* const pBackgroundLayout = new QVBoxLayout(m_pBackgroundPanel);
    pBackgroundLayout->setContentsMargins(0, 0, 0, 0);
    // The host is a separate widget so that its layout can take the canvas window later. Messages
    // from that window pass the background panel, which sends them on to the form.
    m_pEditorHost = new QWidget(m_pBackgroundPanel);
    m_pEditorHost->setObjectName(QStringLiteral("EditorHost"));
    auto* const pHostLayout = new QVBoxLayout(m_pEditorHost);
    pHostLayout->setContentsMargins(0, 0, 0, 0);
    pBackgroundLayout->addWidget(m_pEditorHost);
    pLayout->addWidget(m_pBackgroundPanel, 1);

    // The property bar: the validity icon above the sheet.
    m_pPropertyPanel = new QWidget(this);
    m_pPropertyPanel->setObjectName(QStringLiteral("PropertyBar"));
    auto* const pPropertyLayout = new QVBoxLayout(m_pPropertyPanel);
    pPropertyLayout->setContentsMargins(2, 2, 2, 2);
    m_pValidityIcon = new QLabel(m_pPropertyPanel);
    m_pValidityIcon->setObjectName(QStringLiteral("ValidityIcon"));
    pPropertyLayout->addWidget(m_pValidityIcon);
    m_pPropertySheet = new KzoItemPropertySheet(m_pPropertyPanel);
    pPropertyLayout->addWidget(m_pPropertySheet, 1);
    m_pPropertyPanel->setMinimumWidth(260);
    pLayout->addWidget(m_pPropertyPanel);
    // The label has no picture yet; this draws the state that m_nValidity starts with.
    SetValidatyIcon();
}

KzoModelEditorForm::~KzoModelEditorForm()
{
    // A queued hand-off may still hold this record for a moment; the null pointer tells it that
    // the form is going.
    m_pAlive->pForm = nullptr;
    // The pages go while m_pModel still holds the diagram they were made for.
    m_pPropertySheet->ResetPage();
    // Another form may have taken the model over through SetModel since. Its link must stay, so
    // the pointer is cleared only if it still names this form.
    if (m_pModel && m_pModel->GetEditorForm() == this)
        m_pModel->SetEditorForm(nullptr);
}

// Creates the canvas window and adopts the diagram that comes with it. Once the window exists,
// further calls return true without doing anything.
bool KzoModelEditorForm::CreateEditorWindow()
{
    if (m_pEditorWnd != nullptr)
        return true;
    auto* const pWindow = new CKzoModelEditorWnd;
    pWindow->setObjectName(QStringLiteral("Model Editor"));
    pWindow->setWindowTitle(QStringLiteral("Model Editor"));
    // The layout makes the host the window's Qt parent, so the host deletes it from here on.
    m_pEditorHost->layout()->addWidget(pWindow);
    pWindow->setGeometry(0, 0, kEditorWidth, kEditorHeight);
    if (pWindow->Create(m_pEditorHost) != 1 || pWindow->GetCanvas() == nullptr) {
        // Deleting the window also takes it out of the host's layout. m_pEditorWnd is still null,
        // so a later call can try again from the start.
        delete pWindow;
        return false;
    }
    m_pEditorWnd = pWindow;
    // The cast gives null for a diagram of another class. InitModelDiagram and ShowModelPage
    // accept that, and the null then becomes the return value false.
    m_pModel = CTRefPtr<CKzoModelDiagram>(dynamic_cast<CKzoModelDiagram*>(pWindow->GetCanvas()->GetDiagram()));
    InitModelDiagram(m_bProcedureSpace ? CKzoModelDiagram::kProcedureSpace : CKzoModelDiagram::kHardwareSpace);
    ShowModelPage();
    return m_pModel.Get() != nullptr;
}

CTDCanvas* KzoModelEditorForm::GetCanvas() const { return m_pEditorWnd != nullptr ? m_pEditorWnd->GetCanvas() : nullptr; }

// Replaces the diagram being edited; a null model is ignored and the present one stays. Call it
// after CreateEditorWindow, which puts the canvas's own diagram into m_pModel.
void KzoModelEditorForm::SetModel(const CTRefPtr<CKzoModelDiagram>& pModel)
{
    if (!pModel)
        return;
    // The pages were built on the old diagram, so they are dropped before m_pModel can let go of
    // it.
    m_pPropertySheet->ResetPage();
    // The old model forgets this form, unless another form has it by now or the same model is
    // being set again.
    if (m_pModel && m_pModel->GetEditorForm() == this && m_pModel.Get() != pModel.Get())
        m_pModel->SetEditorForm(nullptr);
    m_pModel = pModel;
    // Both directions are linked: the canvas shows the diagram, and the diagram knows its canvas.
    if (CTDCanvas* const pCanvas = GetCanvas()) {
        pCanvas->SetDiagram(pModel.Get());
        pModel->SetOwnerCanvas(pCanvas);
    }
    pModel->SetEditorForm(this);
    ShowModelPage();
}

// Names and types the diagram and links it to this form. A kind other than kProcedureSpace gets
// the hardware name, while the type is stored as passed.
void KzoModelEditorForm::InitModelDiagram(int nKind)
{
    if (!m_pModel)
        return;
    m_pModel->SetModelName(nKind == CKzoModelDiagram::kProcedureSpace ? L"ActionSpace" : L"HardwareSpace");
    m_pModel->SetDiagramType(nKind);
    if (CTDCanvas* const pCanvas = GetCanvas())
        m_pModel->SetOwnerCanvas(pCanvas);
    m_pModel->SetEditorForm(this);
}

// --- The palette ---

CPaletteItemGroup* KzoModelEditorForm::GetModelPaletteGroup() const
{
    // The group name follows the form's kind, which is fixed in the constructor.
    return CLWorkspaces::Instance()->GetModelPaletteGroup(CLWorkspaces::kDefaultPalette,
                                                          m_bProcedureSpace ? L"procedurespace" : L"workbench");
}

// Rebuilds the whole bar from a palette group; null means the default group for the form's kind.
// The old buttons are deleted, so no QToolButton pointer may be kept across this call.
void KzoModelEditorForm::LoadItemPaletteBar(CPaletteItemGroup* pGroup)
{
    // QToolBox::removeItem takes a page out but does not delete it, hence the separate delete.
    while (m_pPaletteBar->count() > 0) {
        QWidget* const pPage = m_pPaletteBar->widget(0);
        m_pPaletteBar->removeItem(0);
        delete pPage;
    }
    // The keys of both maps are the buttons just deleted.
    m_links.clear();
    m_linkGroups.clear();
    m_pPaletteGroup = pGroup != nullptr ? pGroup : GetModelPaletteGroup();
    // Without a group the bar stays empty.
    if (m_pPaletteGroup == nullptr)
        return;
    // From the first palette on, the descriptors count their items against their limits.
    CKzoItemManager::EnableInstacneCounting(1);
    // Entries directly in the form's group make a group of its own name.
    if (!DirectEntries(*m_pPaletteGroup).empty())
        AddGroup(*m_pPaletteGroup, QString::fromStdWString(m_pPaletteGroup->GetName()));
    // Only visible groups directly below the form's group get a page; deeper ones are flattened
    // into it by CollectEntries.
    for (const auto& pChild : m_pPaletteGroup->GetChildren())
        if (auto* const pGroup = dynamic_cast<CPaletteItemGroup*>(pChild.get()); pGroup && pGroup->GetVisible())
            AddGroup(*pGroup, QString::fromStdWString(pGroup->GetName()));
    // A separate pass after all links exist, because the update of one descriptor also sets the
    // links of its peers.
    for (const auto& [pLink, pEntry] : m_links)
        UpdateItemPaletteState(pEntry->GetItemInfo());
    // The new buttons know nothing of the search, so the text kept from before is applied again.
    SearchUpdatePalette(m_strSearch);
}

// Adds one page with a button for each usable entry. The caption is more than a title: the context
// menus recognize composite groups by it.
void KzoModelEditorForm::AddGroup(CPaletteItemGroup& group, const QString& caption)
{
    auto* const pScroll = new QScrollArea;
    pScroll->setObjectName(caption);
    pScroll->setWidgetResizable(true);
    pScroll->setFrameShape(QFrame::NoFrame);
    auto* const pPage = new QWidget(pScroll);
    auto* const pLayout = new QVBoxLayout(pPage);
    pLayout->setContentsMargins(2, 2, 2, 2);
    pLayout->setSpacing(1);
    std::vector<CPaletteItem*> entries;
    // The form's own group contributes just its direct entries, because its child groups get pages
    // of their own. Flattening it here would show their entries twice.
    if (&group == m_pPaletteGroup)
        entries = DirectEntries(group);
    else
        CollectEntries(group, entries);
    for (CPaletteItem* pEntry : entries)
        AddPaletteItem(*pPage, *pEntry);
    // Recorded after the buttons are made, since AddPaletteItem may skip an entry. PaletteGroupOf
    // reads it back.
    for (QToolButton* pLink : pPage->findChildren<QToolButton*>())
        m_linkGroups[pLink] = caption;
    // The stretch takes up the spare height and keeps the buttons together at the top.
    pLayout->addStretch(1);
    pScroll->setWidget(pPage);
    const int nIndex = m_pPaletteBar->addItem(pScroll, caption);
    if (QAbstractButton* const pHeader = PaletteGroupButton(nIndex)) {
        pHeader->setContextMenuPolicy(Qt::CustomContextMenu);
        // The captured index stays right because LoadItemPaletteBar removes the pages all
        // together, not singly.
        QObject::connect(pHeader, &QWidget::customContextMenuRequested, this, [this, pHeader, nIndex](const QPoint& pos) {
            OnCompositePaletteGroupRClick(nIndex, pHeader->mapToGlobal(pos));
        });
    }
}

// Entries without a descriptor, or with an invisible one, get no button. Every button in m_links
// therefore belongs to an entry that had a descriptor when it was made.
void KzoModelEditorForm::AddPaletteItem(QWidget& page, CPaletteItem& entry)
{
    CKzoItemInfo* const pInfo = entry.GetItemInfo();
    if (pInfo == nullptr || !pInfo->m_bVisible)
        return;
    // The display name wins and the plain name is the fallback; the search works on this caption.
    const std::wstring& caption = pInfo->m_strDisplayName.empty() ? pInfo->m_strName : pInfo->m_strDisplayName;
    auto* const pLink = new QToolButton(&page);
    pLink->setObjectName(QString::fromStdWString(pInfo->m_strName));
    pLink->setText(QString::fromStdWString(caption));
    pLink->setToolTip(QString::fromStdWString(pInfo->m_strDescription.empty() ? caption : pInfo->m_strDescription));
    pLink->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pLink->setAutoRaise(true);
    pLink->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A general icon for now; UpdateItemPaletteImage replaces it if the descriptor has a picture.
    pLink->setIcon(QIcon::fromTheme(QStringLiteral("insert-object"), style()->standardIcon(QStyle::SP_FileIcon)));
    page.layout()->addWidget(pLink);
    m_links[pLink] = &entry;
    // Must follow the entry in m_links, as the button is looked up there by its descriptor.
    UpdateItemPaletteImage(pInfo);
    pLink->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(pLink, &QWidget::customContextMenuRequested, this,
                     [this, pLink](const QPoint& pos) { OnPaletteItemRClick(pLink, pLink->mapToGlobal(pos)); });
    QObject::connect(pLink, &QToolButton::clicked, this, [this, pLink] {
        // Looked up at click time instead of capturing the entry. OnRemoveCompositeItem clears the
        // map before the buttons are rebuilt, and a click in between then finds nothing.
        const auto found = m_links.find(pLink);
        if (found != m_links.end())
            OnItemPaletteItemPressed(found->second);
    });
}

// Searches by descriptor address and returns the first hit. If two entries shared a descriptor,
// just one of their buttons would be found.
QToolButton* KzoModelEditorForm::PaletteLink(const CKzoItemInfo* pInfo) const
{
    for (const auto& [pLink, pEntry] : m_links)
        if (pEntry->GetItemInfo() == pInfo)
            return pLink;
    return nullptr;
}

// Arms the canvas with the tool for the entry; the item itself is not created here.
void KzoModelEditorForm::OnItemPaletteItemPressed(CPaletteItem* pEntry)
{
    CTDCanvas* const pCanvas = GetCanvas();
    if (pCanvas == nullptr || pEntry == nullptr)
        return;
    if (!SelectPaletteTool(*pCanvas, FormKind(), pEntry->GetItemInfo(), pEntry->GetName(), nullptr, this))
        return;
    // Moves the keyboard from the palette button to the canvas window, so that editing keys arrive
    // there.
    if (m_pEditorWnd != nullptr)
        m_pEditorWnd->setFocus();
}

// Enables or disables the button of a descriptor and those of its peers, according to whether one
// more instance is possible. Peers are the other item types the descriptor names, as far as the
// palette contains them.
void KzoModelEditorForm::UpdateItemPaletteState(CKzoItemInfo* pInfo)
{
    if (pInfo == nullptr)
        return;
    // Widgets may be touched on the UI thread only, so the call repeats itself there. The weak
    // pointer lets the form die in the meantime, but pInfo is passed as it is and must live until
    // the hand-off has run.
    if (!IsOnUiThread()) {
        std::weak_ptr<SAlive> alive = m_pAlive;
        RunOnUiThread([alive, pInfo] {
            if (const std::shared_ptr<SAlive> pAlive = alive.lock(); pAlive && pAlive->pForm != nullptr)
                pAlive->pForm->UpdateItemPaletteState(pInfo);
        });
        return;
    }
    std::list<EKzoItemType> peerTypes;
    pInfo->GetPeerItemTypes(peerTypes);
    std::list<CKzoItemInfo*> peers;
    // Types without an entry in this palette are skipped, and so is the descriptor itself.
    for (EKzoItemType eType : peerTypes)
        if (CPaletteItem* const pPeer = m_pPaletteGroup != nullptr ? m_pPaletteGroup->GetPaletteItem(eType) : nullptr)
            if (pPeer->GetItemInfo() != nullptr && pPeer->GetItemInfo() != pInfo)
                peers.push_back(pPeer->GetItemInfo());
    const bool bPossible = pInfo->IsNewInstancePossible(peers);
    if (QToolButton* const pLink = PaletteLink(pInfo))
        pLink->setEnabled(bPossible);
    // The peers share the limit: their links follow.
    for (CKzoItemInfo* pPeer : peers)
        if (QToolButton* const pLink = PaletteLink(pPeer)) {
            // A peer needs a list of its own, seen from its side. If A, B and C name one another,
            // A is asked with B and C, then B with A and C, then C with A and B. m_pPaletteGroup
            // cannot be null here, because without it there are no peers.
            std::list<CKzoItemInfo*> others;
            std::list<EKzoItemType> types;
            pPeer->GetPeerItemTypes(types);
            for (EKzoItemType eType : types)
                if (CPaletteItem* const pOther = m_pPaletteGroup->GetPaletteItem(eType))
                    if (pOther->GetItemInfo() != nullptr && pOther->GetItemInfo() != pPeer)
                        others.push_back(pOther->GetItemInfo());
            pLink->setEnabled(pPeer->IsNewInstancePossible(others));
        }
}

// Safe to call for a descriptor without a button, null included: PaletteLink then finds nothing
// and the method returns before using it.
void KzoModelEditorForm::UpdateItemPaletteImage(CKzoItemInfo* pInfo)
{
    QToolButton* const pLink = PaletteLink(pInfo);
    if (pLink == nullptr)
        return;
    // Without a picture the present icon stays. A QImage built over foreign bits does not own
    // them, so copy() gives it pixels that do not depend on the bitmap.
    if (platform::Bitmap* const pImage = pInfo->GetSmallImage(); pImage != nullptr && !pImage->IsNull())
        pLink->setIcon(QIcon(QPixmap::fromImage(
            QImage(pImage->Bits(), pImage->Width(), pImage->Height(), pImage->Stride(), QImage::Format_ARGB32).copy())));
}

// Shows the buttons whose caption contains the text and hides groups without a hit. It changes
// visibility only, so m_links and the enabled states are untouched.
void KzoModelEditorForm::SearchUpdatePalette(const std::wstring& strText)
{
    // Kept in its original case for LoadItemPaletteBar to apply again after a rebuild.
    m_strSearch = strText;
    const std::wstring search = Lower(strText);
    for (int i = 0; i < m_pPaletteBar->count(); ++i) {
        QWidget* const pPage = m_pPaletteBar->widget(i);
        bool bAny = false;
        // Tool buttons that are not palette links are left alone and do not count as hits.
        for (QToolButton* pLink : pPage->findChildren<QToolButton*>()) {
            if (m_links.count(pLink) == 0)
                continue;
            // A match anywhere in the caption is enough: "AS" is lowered to "as" and finds
            // "Laser".
            const bool bShown = search.empty() || Lower(pLink->text().toStdWString()).find(search) != std::wstring::npos;
            pLink->setVisible(bShown);
            bAny = bAny || bShown;
        }
        // An empty search shows even groups that have no button at all.
        SetPaletteGroupShown(i, bAny || search.empty());
    }
}

// QToolBox has no public access to its header buttons, so they are found by the object name Qt
// gives them. Direct children only, which keeps buttons inside the pages out. The result is null
// for an index out of range, and callers test for it.
QAbstractButton* KzoModelEditorForm::PaletteGroupButton(int nIndex) const
{
    // The tool box's header buttons, in the order of its items.
    const QList<QAbstractButton*> buttons = m_pPaletteBar->findChildren<QAbstractButton*>(
        QStringLiteral("qt_toolbox_toolboxbutton"), Qt::FindDirectChildrenOnly);
    return nIndex >= 0 && nIndex < buttons.size() ? buttons[nIndex] : nullptr;
}

void KzoModelEditorForm::SetPaletteGroupShown(int nIndex, bool bShown)
{
    if (QAbstractButton* const pButton = PaletteGroupButton(nIndex))
        pButton->setVisible(bShown);
    // Hiding a header does not close its page, so there is more to do just when the open group is
    // the one hidden.
    if (bShown || m_pPaletteBar->currentIndex() != nIndex)
        return;
    // The open group went: the first shown one opens.
    for (int i = 0; i < m_pPaletteBar->count(); ++i)
        if (IsPaletteGroupShown(i)) {
            // SearchUpdatePalette works through the groups in order, so the one opened here may be
            // hidden next. With group 0 open and a hit in group 2 alone, hiding 0 opens 1, and
            // hiding 1 then opens 2.
            m_pPaletteBar->setCurrentIndex(i);
            return;
        }
    // No group is left to open, so the page itself is hidden along with its header.
    m_pPaletteBar->widget(nIndex)->hide();
}

bool KzoModelEditorForm::IsPaletteGroupShown(int nIndex) const
{
    const QAbstractButton* const pButton = PaletteGroupButton(nIndex);
    // isHidden tells what was set on the button itself. isVisible would also be false while the
    // form is not on screen, and a search at that time would find no group to open.
    return pButton != nullptr && !pButton->isHidden();
}

// --- The palette's context menus ---

QString KzoModelEditorForm::PaletteGroupOf(QToolButton* pLink) const
{
    const auto found = m_linkGroups.find(pLink);
    return found != m_linkGroups.end() ? found->second : QString();
}

// Builds the menu that fits the entry and opens it. Returns null if there is no menu: in a
// composite's diagram, or for a button without an entry or descriptor.
QMenu* KzoModelEditorForm::OnPaletteItemRClick(QToolButton* pLink, const QPoint& globalPos)
{
    const auto found = m_links.find(pLink);
    if (m_bCompositeItemDiagram || found == m_links.end() || found->second->GetItemInfo() == nullptr)
        return nullptr;
    CPaletteItem* const pEntry = found->second;
    CKzoItemInfo* const pInfo = pEntry->GetItemInfo();
    const QString group = PaletteGroupOf(pLink);
    // Whether the entry counts as a composite depends on the caption of the page its button is on,
    // not on the descriptor's class.
    const bool bComposite = group == QString::fromWCharArray(CKzoCompositeItemObject::kLumoComposite) ||
                            group == QString::fromWCharArray(CKzoCompositeItemObject::kIHLComposite) ||
                            group == QString::fromWCharArray(kScanHeads);
    auto* const pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("PaletteItemMenu"));
    // The menu deletes itself when closed, so the returned pointer must not be kept beyond that.
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    // States, loops and composites get no pin position entry. Removal is nested here, so it is
    // offered only for items that also have that entry.
    if (pInfo->m_eItemType != kItemState && pInfo->m_eItemType != kItemLoop && !bComposite) {
        QObject::connect(pMenu->addAction(QStringLiteral("Customize Pin Position")), &QAction::triggered, this,
                         [this, pEntry] { OnCMenuCustomizePinPosItemClick(pEntry); });
        if (pInfo->HasUserDefinedHWItemGUID())
            QObject::connect(pMenu->addAction(QStringLiteral("Remove Item")), &QAction::triggered, this, [this, pEntry] {
                if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
                    pMain->OnRemoveUserDefinedHWItem(pEntry);
            });
    }
    if (bComposite) {
        QObject::connect(pMenu->addAction(QStringLiteral("Pin Configuration...")), &QAction::triggered, this,
                         [this, pEntry] { OnCMenuCompositePinConfigurationChangeItemClick(pEntry); });
        // Composites in the imported group can be configured and given an image, but not removed
        // from here.
        if (group != QString::fromWCharArray(CKzoCompositeItemObject::kIHLComposite))
            QObject::connect(pMenu->addAction(QStringLiteral("Remove Composite Item")), &QAction::triggered, this,
                             [this, pEntry, group] { OnRemoveCompositeItem(pEntry, group.toStdWString()); });
        QObject::connect(pMenu->addAction(QStringLiteral("Assign Image...")), &QAction::triggered, this,
                         [this, pEntry] { OnCMenuCompositeAssignImageClick(pEntry); });
    }
    // popup returns at once; the chosen action runs later, from the event loop.
    pMenu->popup(globalPos);
    return pMenu;
}

// Offers adding for two groups, known by their captions. The imported group and ordinary groups
// return null.
QMenu* KzoModelEditorForm::OnCompositePaletteGroupRClick(int nGroup, const QPoint& globalPos)
{
    const QString group = m_pPaletteBar->itemText(nGroup);
    if (m_bCompositeItemDiagram ||
        (group != QString::fromWCharArray(CKzoCompositeItemObject::kLumoComposite) && group != QString::fromWCharArray(kScanHeads)))
        return nullptr;
    auto* const pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("PaletteGroupMenu"));
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(pMenu->addAction(QStringLiteral("Add Composite Item")), &QAction::triggered, this,
                     [this] { OnAddCompositeItem(); });
    pMenu->popup(globalPos);
    return pMenu;
}

// Lets the user pick a file and passes it to the item profile with the form's kind. A missing
// profile and a cancelled dialog both return false. The bar is not rebuilt here;
// ShowNewPaletteEntries does that.
bool KzoModelEditorForm::OnAddCompositeItem()
{
    CLItemProfile* const pPalette = CLWorkspaces::Instance()->GetItemProfile();
    if (pPalette == nullptr)
        return false;
    CFileDialogEx dialog(TRUE, L"ihl", L"", OFN_HIDEREADONLY, L"IHL Files (*.ihl)|*.ihl||", this);
    if (dialog.DoModal() != IDOK)
        return false;
    const int32_t nKind = FormKind() == EEditorFormKind::ProcedureSpace ? CKzoModelDiagram::kProcedureSpace
                                                                         : CKzoModelDiagram::kHardwareSpace;
    return pPalette->AddCompositeItemToPaletteGroup(dialog.GetPathName(), nKind, this);
}

// The entry is not needed, as the whole bar is loaded again.
void KzoModelEditorForm::OnAddLumoCompositeItem(CPaletteItem*) { ShowNewPaletteEntries(); }

void KzoModelEditorForm::OnShowCompositeDiagram(CKzoCompositeItemObject* pComposite)
{
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->OnShowCompositeDiagram(pComposite);
}

void KzoModelEditorForm::OnAddMSConfCompositeItem(CPaletteItem*) { ShowNewPaletteEntries(); }

void KzoModelEditorForm::ShowNewPaletteEntries()
{
    ReLoadItemPaletteBar();
    // The other forms whose palette holds the group show the change too.
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->UpdateCompositeItemPalettes();
}

// Order matters: the links are cleared first, then the entry is removed, then the bars are
// rebuilt. pEntry is not used after RemoveCompositeItem.
void KzoModelEditorForm::OnRemoveCompositeItem(CPaletteItem* pEntry, const std::wstring& strGroup)
{
    CLItemProfile* const pPalette = CLWorkspaces::Instance()->GetItemProfile();
    if (pPalette == nullptr || pEntry == nullptr)
        return;
    // The links name the entry until the palette is loaded again.
    m_links.clear();
    pPalette->RemoveCompositeItem(pEntry, strGroup);
    ShowNewPaletteEntries();
}

// Stores a picture for a composite twice: a small PNG of 64 by 64 and the source file copied as it
// is. False can also mean that the small file is written but the large one is not.
bool KzoModelEditorForm::WriteCompositeImages(const std::wstring& strImageFile, const std::wstring& strName)
{
    // The name becomes part of both file paths, so it is checked before anything is read or
    // written.
    if (!CLItemProfile::IsValidCompositeName(strName))
        return false;
    // Loading it first proves that the source is a readable picture, before a file is touched.
    const QImage image(QString::fromStdWString(strImageFile));
    if (image.isNull())
        return false;
    const std::filesystem::path small = CLItemProfile::CompositeImageFile(strName, true);
    const std::filesystem::path large = CLItemProfile::CompositeImageFile(strName, false);
    std::error_code error;
    // The error is not looked at here; if the folder is missing, the write below fails and reports
    // it.
    std::filesystem::create_directories(small.parent_path(), error);
    // The aspect ratio is given up for a fixed size: 200 by 100 also becomes 64 by 64.
    const QImage scaled = image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    QImageWriter writer(QString::fromStdString(small.string()), "png");
    if (!writer.write(scaled))
        return false;
    std::filesystem::copy_file(platform::FromStoredPath(strImageFile), large,
                               std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

// Gives a composite entry a new picture, then brings the button, the placed objects and the
// palette file into line with it. Returns false, with the descriptor unchanged, for an entry that
// is no composite, a cancelled dialog or a failed image write.
bool KzoModelEditorForm::OnCMenuCompositeAssignImageClick(CPaletteItem* pEntry)
{
    auto* const pInfo = dynamic_cast<CKzoCompItemInfo*>(pEntry != nullptr ? pEntry->GetItemInfo() : nullptr);
    if (pInfo == nullptr)
        return false;
    CFileDialogEx dialog(TRUE, L"png", L"", OFN_HIDEREADONLY, L"Image Files (*.png)|*.png||", this);
    if (dialog.DoModal() != IDOK)
        return false;
    // Named after the composite: two composites given one picture keep images of their own.
    const std::wstring strName = pInfo->m_strDisplayName.empty() ? pInfo->m_strName : pInfo->m_strDisplayName;
    if (!WriteCompositeImages(dialog.GetPathName(), strName))
        return false;
    // The descriptor gets its new icon before the button is updated, because
    // UpdateItemPaletteImage takes the picture from the descriptor.
    pInfo->m_strIconName = strName;
    pInfo->CreateIcon(strName);
    UpdateItemPaletteImage(pInfo);
    if (m_pModel) {
        ForEachObject(*m_pModel, [pInfo](CKzoItemObject& object) {
            // Passes over objects that are not composites, have no item or belong to another
            // descriptor.
            if (object.IsCompositeItem() == 0 || object.GetItem() == nullptr || object.GetItem()->GetItemInfo() != pInfo)
                return;
            // Reset before GetImage, so that the size below comes from the new picture.
            object.ResetImage();
            if (const QImage* const pImage = object.GetImage()) {
                const CTRectF rect = object.GetRect();
                // The position stays and the size follows the picture plus a margin: 64 by 64
                // gives a rectangle of 70 by 67.
                object.SetRect(CTRectF(rect.X, rect.Y, static_cast<float>(pImage->width() + 6),
                                       static_cast<float>(pImage->height() + 3)));
            }
        });
    }
    if (CTDCanvas* const pCanvas = GetCanvas(); pCanvas && pCanvas->GetWindow())
        pCanvas->GetWindow()->InvalidateRect(nullptr, TRUE);
    // An imported composite's entry is the experiment's, not the palette file's.
    if (pInfo->m_strCaption != CKzoCompositeItemObject::kIHLComposite)
        if (CLItemProfile* const pPalette = CLWorkspaces::Instance()->GetItemProfile()) {
            // Not written now, it stays modified and is written at the end.
            pPalette->SetModified(1);
            if (pPalette->WritePalette(CLWorkspaces::DefaultPaletteWriteFile().c_str()))
                pPalette->SetModified(0);
        }
    // Also true when the palette file could not be written; the modified flag is then still set.
    return true;
}

// Calls the function for every item object of the diagram, a parent before what it contains. It
// goes down into the item layers of states and the inner diagrams of composites; nodes of other
// classes are passed over.
void KzoModelEditorForm::ForEachObject(CKzoModelDiagram& diagram, const std::function<void(CKzoItemObject&)>& function)
{
    // A std::function held by reference, since a lambda cannot call itself by name otherwise.
    const std::function<void(CTTreeNode&)> walk = [&](CTTreeNode& layer) {
        for (CTTreeNode* pNode = layer.GetFirstChild(); pNode != nullptr; pNode = pNode->GetNextSibling()) {
            auto* const pObject = dynamic_cast<CKzoItemObject*>(pNode);
            if (pObject == nullptr)
                continue;
            // The loop reads the next sibling from this node afterwards, so the function must not
            // remove or delete the object.
            function(*pObject);
            if (auto* const pState = dynamic_cast<CKzoStateItemObject*>(pObject))
                walk(pState->GetItemLayer());
            else if (auto* const pComposite = dynamic_cast<CKzoCompositeItemObject*>(pObject))
                if (CKzoModelDiagram* const pInner = pComposite->GetInnerDiagram())
                    walk(pInner->GetBlockLayer());
        }
    };
    walk(diagram.GetBlockLayer());
}

// --- Validity ---

void KzoModelEditorForm::SetValidity(bool bValid)
{
    // May be called from any thread: off the UI thread the result is posted, and it is dropped if
    // the form has gone by then.
    if (!IsOnUiThread()) {
        std::weak_ptr<SAlive> alive = m_pAlive;
        RunOnUiThread([alive, bValid] {
            if (const std::shared_ptr<SAlive> pAlive = alive.lock(); pAlive && pAlive->pForm != nullptr)
                pAlive->pForm->SetValidity(bValid);
        });
        return;
    }
    m_nValidity = bValid ? kValid : kInvalid;
    SetValidatyIcon();
}

// Has no hand-off as in SetValidity, so it must be called on the UI thread.
void KzoModelEditorForm::ResetValidatiyStatus()
{
    m_nValidity = kNotValidated;
    SetValidatyIcon();
}

// Shows m_nValidity as icon, tooltip and accessible name. Values other than kValid and kInvalid
// count as not validated. Theme icons fall back to those of the widget style.
void KzoModelEditorForm::SetValidatyIcon()
{
    QIcon icon;
    QString text;
    switch (m_nValidity) {
    case kValid:
        icon = QIcon::fromTheme(QStringLiteral("emblem-ok"), style()->standardIcon(QStyle::SP_DialogApplyButton));
        text = QStringLiteral("Valid");
        break;
    case kInvalid:
        icon = QIcon::fromTheme(QStringLiteral("dialog-error"), style()->standardIcon(QStyle::SP_MessageBoxCritical));
        text = QStringLiteral("Invalid");
        break;
    default:
        icon = QIcon::fromTheme(QStringLiteral("dialog-question"), style()->standardIcon(QStyle::SP_MessageBoxQuestion));
        text = QStringLiteral("Not validated");
        break;
    }
    m_pValidityIcon->setPixmap(icon.pixmap(16, 16));
    m_pValidityIcon->setToolTip(text);
    m_pValidityIcon->setAccessibleName(text);
}

// --- Clipboard ---

void KzoModelEditorForm::CopyConnectors(CUIIHLFile& file, CTDObject& layer, const std::vector<CTDObject*>& selected)
{
    // Writes a connector only if both of its ends are selected, so the fragment has no connector
    // leading to an item that was not copied. It looks at this one layer, not below it.
    for (CTTreeNode* pNode = layer.GetFirstChild(); pNode != nullptr; pNode = pNode->GetNextSibling()) {
        auto* const pConnector = dynamic_cast<CKzoConnectorObject*>(pNode);
        if (pConnector != nullptr && Contains(selected, pConnector->GetSourceBlock()) &&
            Contains(selected, pConnector->GetTargetBlock()))
            pConnector->Write(file);
    }
}

// Returns the selected items and the connectors between them as XML, or an empty string if no item
// is selected. The model's content is not changed; m_ptCopyOrigin is set only when there is a
// fragment.
std::wstring KzoModelEditorForm::Copy()
{
    CTDCanvas* const pCanvas = GetCanvas();
    CTDSelectionTool* const pSelection = pCanvas != nullptr ? pCanvas->GetSelectionTool() : nullptr;
    if (pSelection == nullptr || !m_pModel)
        return {};
    std::vector<CTDObject*> selected;
    pSelection->GetSelectedbjects(selected, 1);
    std::vector<CKzoItemObject*> items;
    for (CTDObject* pObject : selected)
        if (auto* const pItem = dynamic_cast<CKzoItemObject*>(pObject))
            items.push_back(pItem);
    if (items.empty())
        return {};
    CUIIHLFile file;
    file.SetKeepSearchingPastLoops(true);
    file.SetWritingFragment(true);
    file.SetEditorForm(this);
    file.CreateWriter();
    CTXmlWriter* const pWriter = file.GetWriter();
    pWriter->Open();
    pWriter->Tag(L"Clipboard");
    pWriter->Tag(L"Items");
    // items is not empty here, so the first one can start the search for the smallest coordinates.
    CTPointF origin(items.front()->GetRect().X, items.front()->GetRect().Y);
    std::vector<CKzoStateItemObject*> holders;   // states not selected holding selected items
    for (CKzoItemObject* pItem : items) {
        // Composites carry their mark just while they are written; it must be taken off again so
        // that it does not stay in the model.
        const bool bMark = pItem->IsCompositeItem() != 0;
        if (bMark)
            pItem->MarkCompositeChildren(true);
        pItem->Write(file);
        if (bMark)
            pItem->MarkCompositeChildren(false);
        origin.X = std::min(origin.X, pItem->GetRect().X);
        origin.Y = std::min(origin.Y, pItem->GetRect().Y);
        // Climbs to the nearest enclosing state and stops there. Connectors inside a state lie in
        // its own layer, not in the model's.
        for (CTTreeNode* pParent = pItem->GetParentNode(); pParent != nullptr; pParent = pParent->GetParentNode())
            if (auto* const pState = dynamic_cast<CKzoStateItemObject*>(pParent)) {
                // Noted once per state. With A and B selected inside an unselected state S, S is
                // listed once and the connector from A to B is taken from its layer. Selected
                // states are left out.
                if (!Contains(selected, pState) && std::find(holders.begin(), holders.end(), pState) == holders.end())
                    holders.push_back(pState);
                break;
            }
    }
    pWriter->EndTag();
    pWriter->Tag(L"Connectors");
    CopyConnectors(file, m_pModel->GetConnectorLayer(), selected);
    for (CKzoStateItemObject* pState : holders)
        CopyConnectors(file, pState->GetConnectorLayer(), selected);
    pWriter->EndTag();
    pWriter->EndTag();
    // The smallest X and the smallest Y, which may come from different items: (40, 90) and (100,
    // 30) give (40, 30).
    m_ptCopyOrigin = origin;
    return pWriter->GetXml();
}

// Reads a fragment made by Copy into the model, selection cleared. False means that nothing was
// pasted, or that at least one item failed; in the second case the rest may still have been added.
bool KzoModelEditorForm::Paste(const std::wstring& strXml)
{
    CTDCanvas* const pCanvas = GetCanvas();
    // Refuses before parsing if the canvas is locked, as LockModel does it.
    if (strXml.empty() || !m_pModel || pCanvas == nullptr || pCanvas->IsEditModeLocked())
        return false;
    CUIIHLFile file;
    file.SetKeepSearchingPastLoops(true);
    file.SetEditorForm(this);
    file.CreateReader();
    CTXmlReader* const pReader = file.GetReader();
    // The reader takes a writable buffer, so it gets a copy and the caller's text stays as it is.
    std::wstring text = strXml;
    if (!pReader->Open(text.data()) || !pReader->SetFirstChild())
        return false;
    // Skips nodes such as comments in front of the root element; running out of nodes means this
    // is no fragment.
    while (pReader->GetDomNodeType() != CTXmlReader::kElement)
        if (!pReader->Next())
            return false;
    std::wstring name;
    pReader->GetNodeName(name);
    if (name != L"Clipboard")
        return false;
    if (CTDSelectionTool* const pSelection = pCanvas->GetSelectionTool())
        pSelection->DeselectAll(1);
    // These settings govern how items are read, so they come before the first ReadItem. With the
    // offset, an item copied at (100, 50) lands at (120, 70) and does not cover the original.
    file.SetImporting(true);
    file.SetRenumbering(true);
    file.SetPasteOffset(CTPointF(kPasteOffset, kPasteOffset));
    file.SetReadingModel(m_pModel.Get());
    void* pItemsNode = nullptr;
    void* pConnectorsNode = nullptr;
    bool bRead = true;
    // Both nodes are just remembered where connectors are concerned. They can be joined only when
    // all items exist, whichever element comes first.
    VisitChildElements(*pReader, [&](const std::wstring& element) {
        if (element == L"Items") {
            pItemsNode = pReader->GetCurrentNode();
            // ReadItem stands on the left of && on purpose: it runs for the remaining items even
            // after one has failed, while bRead stays false.
            VisitChildElements(*pReader, [&](const std::wstring&) { bRead = m_pModel->ReadItem(file) != 0 && bRead; });
        } else if (element == L"Connectors") {
            pConnectorsNode = pReader->GetCurrentNode();
        }
    });
    // pConnectorsNode is null if the fragment has no such element.
    m_pModel->ReadConnectors(file, pItemsNode, pConnectorsNode);
    // Reported after the connectors are read, so the main form meets the items already joined.
    for (const CTRefPtr<CKzoItemObject>& pObject : file.GetReadObjects())
        if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
            pMain->OnItemAddedCallBack(pObject.Get());
    // The ids read are this paste's alone; the counter never goes back.
    const int32_t nNext = m_pModel->PeekNextUID();
    // The plain call updates the counter from the model; the second one passes the last id before
    // the paste's old limit. With a next id of 57 remembered, it gets 56.
    m_pModel->UpdateUID();
    if (nNext > 0)
        m_pModel->UpdateUID(nNext - 1);
    m_bModified = true;
    if (CWnd* const pWindow = pCanvas->GetWindow())
        pWindow->InvalidateRect(nullptr, TRUE);
    return bRead;
}

// Deletes only after Copy has returned a fragment; with an empty one the model and the modified
// flag stay as they are.
std::wstring KzoModelEditorForm::Cut()
{
    std::wstring text = Copy();
    if (text.empty())
        return text;
    if (CTDCanvas* const pCanvas = GetCanvas())
        if (CTDSelectionTool* const pSelection = pCanvas->GetSelectionTool())
            pSelection->DeleteSelectedObjects();
    m_bModified = true;
    // The sheet may still show an item that was just deleted, so it goes back to the model page.
    ShowModelPage();
    return text;
}

// --- Property bar ---

std::unique_ptr<KzoModelPropertyPage> KzoModelEditorForm::CreateModelPropertyPage()
{
    return std::make_unique<KzoModelPropertyPage>();
}

KzoModelPropertyPage* KzoModelEditorForm::ModelPropertyPage() const
{
    // Null while item pages are shown, because page 0 is then of another class.
    return dynamic_cast<KzoModelPropertyPage*>(m_pPropertySheet->get_PropertyPage(0));
}

// Replaces whatever the sheet shows with the page for the whole model.
void KzoModelEditorForm::ShowModelPage()
{
    m_pPropertySheet->ResetPage();
    // Set even if no page can be made: what counts for OnPrivateMessage is that no item page is
    // shown.
    m_bDefaultPageShown = true;
    if (!m_pModel)
        return;
    std::unique_ptr<KzoModelPropertyPage> pPage = CreateModelPropertyPage();
    if (!pPage)
        return;
    pPage->SetDiagram(m_pModel.Get(), this);
    // release() hands the page over to the sheet; it must not be deleted here as well.
    m_pPropertySheet->AddPropertyPage(pPage.release(), true);
}

// Shows the pages for the given object. Null, or an object without an item, brings back the model
// page.
void KzoModelEditorForm::UpdatePropertyBarSelection(CKzoItemObject* pObject, bool bRightClick)
{
    m_bLastClickLeft = !bRightClick;
    if (pObject == nullptr || pObject->GetItem() == nullptr) {
        ShowModelPage();
        return;
    }
    // AddPropertyPage adds to what is there, so the old pages must go first.
    m_pPropertySheet->ResetPage();
    m_bDefaultPageShown = false;
    QueryItemPropertyPage(*pObject, *m_pPropertySheet, true);
    m_pPropertySheet->ReAdjustSize();
}

// Adds the object's pages to the given sheet without clearing it; that is up to the caller. An
// object without a descriptor adds nothing.
void KzoModelEditorForm::QueryItemPropertyPage(CKzoItemObject& object, KzoItemPropertySheet& sheet, bool bSelect)
{
    CKzoItemInfo* const pInfo = object.GetItem() != nullptr ? object.GetItem()->GetItemInfo() : nullptr;
    if (pInfo == nullptr)
        return;
    for (const SItemPageChoice& choice :
         ItemPageChoices(FormKind(), object.GetItem()->GetType(), *pInfo, m_bCompositeItemDiagram)) {
        std::unique_ptr<KzoItemPropertyPageBase> pPage =
            KzoItemPropertySheet::MakePage(choice.ePage, object, choice.nLocation);
        // A page made on trial but without properties is deleted here by its unique_ptr.
        if (!pPage || (choice.bOnlyWithProperty && !pPage->HasProperties()))
            continue;
        pPage->setWindowTitle(QString::fromStdWString(choice.strCaption));
        // Only the general item page is selected, not the pin configuration of the same place.
        sheet.AddPropertyPage(pPage.release(),
                              bSelect && choice.ePage == EItemPageClass::ItemPage && choice.nLocation == kGeneralPage);
    }
    // The hardware forms show the pin property group last, when it got a property.
    if (FormKind() == EEditorFormKind::ProcedureSpace)
        return;
    std::unique_ptr<KzoItemPropertyPageBase> pGroup =
        KzoItemPropertySheet::MakePage(EItemPageClass::PinPropertyGroup, object, kGeneralPage);
    if (pGroup && pGroup->HasProperties())
        sheet.AddPropertyPage(pGroup.release());
}

// --- State ---

void KzoModelEditorForm::SetNewFileName(const std::wstring& strName) { setWindowTitle(QString::fromStdWString(strName)); }

void KzoModelEditorForm::LockModel(bool bLock)
{
    // Unlocking sets the mode to 0 as a whole. Paste refuses while the lock is on.
    if (CTDCanvas* const pCanvas = GetCanvas())
        pCanvas->SetEditMode(bLock ? CTDCanvas::kEditModeLock : 0);
}

void KzoModelEditorForm::OnLWorkspaceNotifyEvent(int nMessage)
{
    if (nMessage != CLWorkspaces::kStateChanged)
        return;
    // While item pages are shown there is no model page and nothing to update.
    if (KzoModelPropertyPage* const pPage = ModelPropertyPage())
        pPage->UpdateControls();
}

// Acts only on a form that is a window of its own; inside a parent the bounds are ignored.
void KzoModelEditorForm::SetPlacement(const QRect& bounds)
{
    if (isWindow())
        setGeometry(bounds);
}

bool KzoModelEditorForm::IsHardwareConnected() { return CLWorkspaces::Instance()->IsHardwareConnected(); }

// --- Messages ---

LRESULT KzoModelEditorForm::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A result of 1 means handled, 0 means unknown. The key messages count as handled even without
    // a main form, so they are not passed on further.
    IMainFormCallbacks* const pMain = GetMainFormCallbacks();
    switch (message) {
    case CKzoModelEditorWnd::kCopyMessage:
        if (pMain != nullptr)
            pMain->CopyInEditor(*this);
        return 1;
    case CKzoModelEditorWnd::kCutMessage:
        if (pMain != nullptr)
            pMain->CutInEditor(*this);
        return 1;
    case CKzoModelEditorWnd::kPasteMessage:
        if (pMain != nullptr)
            pMain->PasteInEditor(*this);
        return 1;
    case kSelectAllMessage:
        if (pMain != nullptr)
            pMain->SelectAllInEditor();
        return 1;
    case kDeleteMessage:
        if (pMain != nullptr)
            pMain->DeleteInEditor();
        return 1;
    case kStopProcedureMessage:
        if (pMain != nullptr)
            pMain->StopRunningProcedure();
        return 1;
    case kSelectObjectMessage:
    case kRightClickSelectObjectMessage: {
        const bool bRight = message == kRightClickSelectObjectMessage;
        // wParam carries the address as a CTDObject, so it must be turned back into that type
        // first; only then can the dynamic cast find the item class.
        auto* const pObject = dynamic_cast<CKzoItemObject*>(reinterpret_cast<CTDObject*>(wParam));
        // Two cases: nothing selected brings up the model page, while an object that is no item,
        // such as a connector, leaves the sheet alone.
        if (pObject == nullptr) {
            m_bLastClickLeft = !bRight;
            if (wParam == 0)
                ShowModelPage();
            return 1;
        }
        // m_bLastClickLeft still describes the click before this one, as it is updated below.
        // Selection kinds other than active and single do not change the pages.
        if ((lParam == CTDSelectionTool::SelectActive || lParam == CTDSelectionTool::SelectSingle) &&
            (m_bDefaultPageShown || m_bLastClickLeft))
            UpdatePropertyBarSelection(pObject, bRight);
        m_bLastClickLeft = !bRight;
        return 1;
    }
    default:
        return 0;
    }
}

void KzoModelEditorForm::closeEvent(QCloseEvent* pEvent)
{
    // When the whole application closes, nothing is asked and the close cannot be refused here.
    if (m_bApplicationClosing) {
        m_pPropertySheet->ResetPage();
        pEvent->accept();
        return;
    }
    // An attached form may refuse through OnCloseInTabs. A composite's diagram skips both this and
    // OnCloseOutsideTabs.
    if (IsAttached() && !m_bCompositeItemDiagram && !OnCloseInTabs()) {
        pEvent->ignore();
        return;
    }
    if (!IsAttached() && !m_bCompositeItemDiagram) {
        if (!OnCloseOutsideTabs()) {
            pEvent->ignore();
            return;
        }
    } else if (IsHardwareConnected()) {
        // Reached by attached forms and composite diagrams while the hardware is connected. "No"
        // is the default button, so a hasty Enter keeps the experiment running; only "Yes" goes on
        // to the stop command.
        if (GetUserDialogs().MessageBox(this, L"Experiment is running.\r\nDo you want to exit?", kAppCaption,
                                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            pEvent->ignore();
            return;
        }
        if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
            pMain->OnStopCommand();
    }
    // Done only once the close is certain; after a refusal the pages are still there.
    m_pPropertySheet->ResetPage();
    pEvent->accept();
}

// Returns an empty string on cancel, which WriteSingleModel answers with false.
std::wstring KzoModelEditorForm::AskSavePath(const std::wstring& strProposed)
{
    CFileDialogEx dialog(FALSE, L"ihl", strProposed, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"IHL Files (*.ihl)|*.ihl||",
                         this);
    if (dialog.DoModal() != IDOK)
        return {};
    return dialog.GetPathName();
}

// Writes one diagram as a file of its own and returns true only if every step worked, closing
// included.
bool KzoModelEditorForm::WriteSingleModel(CKzoModelDiagram& model, const std::wstring& strPath)
{
    if (strPath.empty())
        return false;
    CUIIHLFile document;
    document.SetExperimentGUID(model.GetGUID());
    document.CreateWriter();
    CTXmlWriter* const pWriter = document.GetWriter();
    // Writing may throw a plain wide string; exceptions of other types pass through to the caller.
    try {
        if (!pWriter->Open(strPath.c_str()))
            return false;
        pWriter->WriteXMLStartTag(L"1.0", 1);
        document.WriteIHLFile(model);
    } catch (const wchar_t*) {
        pWriter->Abandon();
        return false;
    }
    // Close is called only if no write has failed, and its own result counts too. Either failure
    // ends in Abandon instead of a finished file.
    if (pWriter->IsFailed() || pWriter->Close() == 0) {
        pWriter->Abandon();
        return false;
    }
    return true;
}

QWidget* KzoModelEditorForm::GetPaletteControl() const { return m_pPalettePanel; }
QWidget* KzoModelEditorForm::GetPropertyControl() const { return m_pPropertyPanel; }

}  // namespace App
