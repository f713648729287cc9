/*
 * Lays out a page of file-saving settings and keeps it in step with a save item, which holds the
 * values while the controls only show them. An edit goes straight into the item, and the Update
 * methods read the item back into the controls. Changes made elsewhere arrive as events of the
 * root node and lead to the same Update methods. A flag marks the time when controls are being
 * filled, and handlers write nothing during it. The derived page appends rows below the base's and
 * extends UpdateControls.
 */
#include "app/GraphChDispFileSavePage.h"

#include <algorithm>

#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/LumoRootNode.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ItemParams.h"
#include "orvane/controls/BrowseForFolder.h"
#include "orvane/controls/CommentsDlg.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/UserDialogs.h"

namespace {

namespace SaveP = KzoParams::MeasureSaveWZ4;

constexpr int kSaveMargin = 8;
constexpr int kSaveRow = 22;
constexpr int kSaveRowGap = 6;
constexpr int kSaveCaptionWidth = 110;
constexpr int kSaveFieldWidth = 220;
constexpr int kSaveButtonWidth = 80;
// Margin, caption, field, margin, button and margin: 8 + 110 + 220 + 8 + 80 + 8 = 434.
constexpr int kSavePageWidth = kSaveMargin + kSaveCaptionWidth + kSaveFieldWidth + kSaveMargin + kSaveButtonWidth + kSaveMargin;

std::wstring SaveTextOf(CMeasureSaveWZ4* pItem, int nId)
{
    // Without an item, or without a value for the property, the text is empty.
    return pItem != nullptr ? pItem->GetPropertyValue<std::wstring>(nId).value_or(std::wstring()) : std::wstring();
}

bool SaveBoolOf(CMeasureSaveWZ4* pItem, int nId)
{
    return pItem != nullptr && pItem->GetPropertyValue<bool>(nId).value_or(false);
}

void SetEditText(QLineEdit* pEdit, const std::wstring& strText)
{
    // setText moves the caret and drops the selection and undo history, so a field that already
    // shows the text is left untouched.
    if (pEdit != nullptr && pEdit->text().toStdWString() != strText)
        pEdit->setText(QString::fromStdWString(strText));
}

}  // namespace

CGraphChDispFileSavePage::CGraphChDispFileSavePage(CMeasureSaveWZ4* pSaveItem, ScanWindowSource scanWindow,
                                                   QWidget* parent)
    : CTracelPropPage(IDD, L"File Save", parent), m_pSaveItem(pSaveItem), m_scanWindow(std::move(scanWindow))
{
    // The controls must exist before they are filled. The UpdateControls call below runs this
    // class's version even for a derived page, whose part is not constructed yet.
    Layout();
    App::CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
    UpdateControls();
}

CGraphChDispFileSavePage::~CGraphChDispFileSavePage()
{
    // Peek may give null, and then there is nothing to deregister from. The event and flags are
    // those used with AddListener.
    if (App::CLumoRootNode* pRoot = App::CLumoRootNode::Peek())
        pRoot->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

QLineEdit* CGraphChDispFileSavePage::AddEdit(UINT id, const char* pszCaption, int y)
{
    auto* pCaption = new QLabel(QString::fromLatin1(pszCaption), this);
    pCaption->setGeometry(kSaveMargin, y, kSaveCaptionWidth, kSaveRow);
    auto* pEdit = new QLineEdit(this);
    SetControlId(pEdit, static_cast<int>(id));
    pEdit->setGeometry(kSaveMargin + kSaveCaptionWidth, y, kSaveFieldWidth, kSaveRow);
    // Keeps the first free position below the lowest row, where a derived page goes on with its
    // own rows.
    m_nNextRow = std::max(m_nNextRow, y + kSaveRow + kSaveRowGap);
    return pEdit;
}

QCheckBox* CGraphChDispFileSavePage::AddCheck(UINT id, const char* pszText, int y)
{
    auto* pCheck = new QCheckBox(QString::fromLatin1(pszText), this);
    SetControlId(pCheck, static_cast<int>(id));
    pCheck->setGeometry(kSaveMargin, y, kSaveCaptionWidth + kSaveFieldWidth, kSaveRow);
    m_nNextRow = std::max(m_nNextRow, y + kSaveRow + kSaveRowGap);
    return pCheck;
}

void CGraphChDispFileSavePage::Layout()
{
    // Buttons stand right of the fields, at 8 + 110 + 220 + 8 = 346. Rows follow each other at a
    // distance of 22 + 6 = 28, so the six rows start at 8, 36, 64, 92, 120 and 148, and the next
    // free one is at 176.
    const int nButtonX = kSaveMargin + kSaveCaptionWidth + kSaveFieldWidth + kSaveMargin;
    int y = kSaveMargin;
    AddTextEdit(IDC_FILE_NAME, "File name:", y, SaveP::kFileName);
    y += kSaveRow + kSaveRowGap;
    QLineEdit* pFolder = AddEdit(IDC_SAVE_FOLDER, "Save folder:", y);
    // Not made by AddTextEdit because of the extra condition: while the scan's folder is in use,
    // this field shows a value of another save item, and storing it would overwrite the page's own
    // folder.
    QObject::connect(pFolder, &QLineEdit::editingFinished, this, [this, pFolder] {
        if (!m_bFilling && m_pSaveItem != nullptr && !SaveBoolOf(m_pSaveItem, SaveP::kUseScanSaveFolder))
            m_pSaveItem->SetTextPropertyValue(SaveP::kSaveFolder, pFolder->text().toStdWString(), nullptr);
    });
    auto* pBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    SetControlId(pBrowse, IDC_BROWSE_FOLDER);
    pBrowse->setGeometry(nButtonX, y, kSaveButtonWidth, kSaveRow);
    QObject::connect(pBrowse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    y += kSaveRow + kSaveRowGap;
    AddBoolCheck(IDC_USE_SCAN_FOLDER, "Use the scan's save folder", y, SaveP::kUseScanSaveFolder, [this] { UpdateFolder(); });
    y += kSaveRow + kSaveRowGap;
    AddTextEdit(IDC_FILE_INDEX, "Next file index:", y, SaveP::kNextFileIndex);
    y += kSaveRow + kSaveRowGap;
    AddBoolCheck(IDC_INDEX_BY_TIME, "Index by date and time", y, SaveP::kNameByDateAndTime, [this] { UpdateIndex(); });
    y += kSaveRow + kSaveRowGap;
    AddBoolCheck(IDC_AUTO_SAVE, "Save automatically after each scan", y, SaveP::kSaveFiles);
    auto* pComments = new QPushButton(QStringLiteral("Comments..."), this);
    SetControlId(pComments, IDC_COMMENTS);
    pComments->setGeometry(nButtonX, kSaveMargin, kSaveButtonWidth, kSaveRow);
    QObject::connect(pComments, &QPushButton::clicked, this, [this] { OnComments(); });
    setMinimumSize(kSavePageWidth, m_nNextRow + kSaveMargin);
}

QLineEdit* CGraphChDispFileSavePage::AddTextEdit(UINT id, const char* pszCaption, int y, int nPropertyId)
{
    QLineEdit* pEdit = AddEdit(id, pszCaption, y);
    // editingFinished comes on Enter or when the field loses the focus, so the item is not changed
    // at each keystroke.
    QObject::connect(pEdit, &QLineEdit::editingFinished, this, [this, pEdit, nPropertyId] {
        if (!m_bFilling && m_pSaveItem != nullptr)
            m_pSaveItem->SetTextPropertyValue(nPropertyId, pEdit->text().toStdWString(), nullptr);
    });
    return pEdit;
}

QCheckBox* CGraphChDispFileSavePage::AddBoolCheck(UINT id, const char* pszText, int y, int nPropertyId,
                                                   std::function<void()> after)
{
    QCheckBox* pCheck = AddCheck(id, pszText, y);
    // clicked reports the user's action only; setChecked, used by the Update methods, does not
    // emit it.
    QObject::connect(pCheck, &QCheckBox::clicked, this, [this, nPropertyId, after = std::move(after)](bool bOn) {
        if (m_bFilling || m_pSaveItem == nullptr)
            return;
        m_pSaveItem->SetBoolPropertyValue(nPropertyId, bOn, nullptr);
        // Runs after the value is stored, since the callbacks read the new state back from the
        // item.
        if (after)
            after();
    });
    return pCheck;
}

QWidget* CGraphChDispFileSavePage::GetControl(UINT id) const
{
    return FindControl(*this, id);
}

// With the scan's folder chosen, a missing scan window or scan save item gives an empty text, not
// the page's own folder. The window is asked for at each call, so a change of window shows at the
// next update.
std::wstring CGraphChDispFileSavePage::GetShownFolder() const
{
    if (SaveBoolOf(m_pSaveItem, SaveP::kUseScanSaveFolder)) {
        CScanAreaWindowItem* pWindow = m_scanWindow ? m_scanWindow() : nullptr;
        CMeasureSaveWZ4* pScanSave = pWindow != nullptr ? pWindow->GetScanSaveItem() : nullptr;
        return SaveTextOf(pScanSave, SaveP::kSaveFolder);
    }
    return SaveTextOf(m_pSaveItem, SaveP::kSaveFolder);
}

// Only controls are changed here. The item keeps its own folder while the scan's is shown, and
// that folder appears again once the box is cleared.
void CGraphChDispFileSavePage::UpdateFolder()
{
    const bool bGlobal = SaveBoolOf(m_pSaveItem, SaveP::kUseScanSaveFolder);
    m_bFilling = true;
    SetEditText(qobject_cast<QLineEdit*>(GetControl(IDC_SAVE_FOLDER)), GetShownFolder());
    if (auto* pCheck = qobject_cast<QCheckBox*>(GetControl(IDC_USE_SCAN_FOLDER)))
        pCheck->setChecked(bGlobal);
    m_bFilling = false;
    if (QWidget* pFolder = GetControl(IDC_SAVE_FOLDER))
        pFolder->setEnabled(!bGlobal);
    if (QWidget* pBrowse = GetControl(IDC_BROWSE_FOLDER))
        pBrowse->setEnabled(!bGlobal);
}

// When names go by date and time the index is still shown, but cannot be edited.
void CGraphChDispFileSavePage::UpdateIndex()
{
    const bool bByTime = SaveBoolOf(m_pSaveItem, SaveP::kNameByDateAndTime);
    m_bFilling = true;
    SetEditText(qobject_cast<QLineEdit*>(GetControl(IDC_FILE_INDEX)), SaveTextOf(m_pSaveItem, SaveP::kNextFileIndex));
    if (auto* pCheck = qobject_cast<QCheckBox*>(GetControl(IDC_INDEX_BY_TIME)))
        pCheck->setChecked(bByTime);
    m_bFilling = false;
    if (QWidget* pIndex = GetControl(IDC_FILE_INDEX))
        pIndex->setEnabled(!bByTime);
}

void CGraphChDispFileSavePage::UpdateControls()
{
    m_bFilling = true;
    SetEditText(qobject_cast<QLineEdit*>(GetControl(IDC_FILE_NAME)), SaveTextOf(m_pSaveItem, SaveP::kFileName));
    if (auto* pCheck = qobject_cast<QCheckBox*>(GetControl(IDC_AUTO_SAVE)))
        pCheck->setChecked(SaveBoolOf(m_pSaveItem, SaveP::kSaveFiles));
    m_bFilling = false;
    // UpdateFolder and UpdateIndex set and clear the filling flag themselves, so they are called
    // after this block has finished with it; inside the block they would end the filling too
    // early.
    UpdateFolder();
    UpdateIndex();
    // Disabling the page disables its controls as well, whatever state the calls above gave them.
    setEnabled(m_pSaveItem != nullptr);
}

void CGraphChDispFileSavePage::OnBrowseFolder()
{
    // While the scan's folder is in use the page's own one is not to be changed, so the dialog
    // does not open.
    if (m_pSaveItem == nullptr || SaveBoolOf(m_pSaveItem, SaveP::kUseScanSaveFolder))
        return;
    CBrowseForFolder browse(this);
    // The dialog starts from the stored folder; any result but 1 leaves it as it was.
    browse.SetSelectedFolderPath(SaveTextOf(m_pSaveItem, SaveP::kSaveFolder));
    if (browse.ShowDialog() != 1)
        return;
    std::wstring strFolder;
    browse.GetSelectedFolderPath(strFolder);
    m_pSaveItem->SetTextPropertyValue(SaveP::kSaveFolder, strFolder, nullptr);
    UpdateFolder();
}

void CGraphChDispFileSavePage::OnComments()
{
    if (m_pSaveItem == nullptr)
        return;
    CCommentsDlg dialog(this);
    dialog.m_strFirst = SaveTextOf(m_pSaveItem, SaveP::kComment);
    // Any other way out of the dialog keeps the stored comment. The page does not show the
    // comment, so no update follows.
    if (dialog.DoModal() != IDOK)
        return;
    m_pSaveItem->SetTextPropertyValue(SaveP::kComment, dialog.m_strFirst, nullptr);
}

// The table is built at the first call and shared by the pages of this class. Both entries take
// the same kind of event and differ in the id, which decides between the default path's handler
// and the display path's.
const EVENT_CONNECTION& CGraphChDispFileSavePage::GetClassEventConnection()
{
    using Page = CGraphChDispFileSavePage;
    static const EVENT_CONNECTION_ENTRY entries[] = {
        EventEntry<&Page::OnGlobalSavePathEvent>(CMutationEvent::DOMDataModified, 0, App::NLumoRootEvent::DefaultSavePath,
                                                 App::NLumoRootEvent::DefaultSavePath),
        EventEntry<&Page::OnSavePathEvent>(CMutationEvent::DOMDataModified, 0, App::NLumoRootEvent::DisplaySavePath,
                                           App::NLumoRootEvent::DisplaySavePath),
    };
    static const EVENT_CONNECTION connection = MakeEventConnection<CTracelPropPage>(entries);
    return connection;
}

const EVENT_CONNECTION* CGraphChDispFileSavePage::GetEventConnection() const
{
    return &GetClassEventConnection();
}

void CGraphChDispFileSavePage::OnGlobalSavePathEvent(CMutationEvent& /*event*/)
{
    // A new default path can alter only the folder shown, so the other fields stay as they are.
    UpdateFolder();
}

void CGraphChDispFileSavePage::OnSavePathEvent(CMutationEvent& event)
{
    // The event's new value points to the id of the changed property, not to its value; the
    // updates read the value from the save item.
    const auto* pId = static_cast<const int*>(event.GetNewValue());
    if (pId == nullptr)
        return;
    switch (*pId) {
    case SaveP::kSaveFolder:
        UpdateFolder();
        break;
    case SaveP::kNextFileIndex:
        UpdateIndex();
        break;
    case SaveP::kOmbrixFolder:
        // UpdateControls is virtual, so a derived page refreshes its own fields here too.
        UpdateControls();
        break;
    default:
        break;
    }
}

CSpecChDispFileSavePage::CSpecChDispFileSavePage(CMeasureSaveWZ4* pSaveItem, ScanWindowSource scanWindow,
                                                 QWidget* parent)
    : CGraphChDispFileSavePage(pSaveItem, std::move(scanWindow), parent)
{
    // The base constructor has placed its rows by now, so this one starts at 176 and the last of
    // the four at 260.
    int y = GetNextRow();
    AddTextEdit(IDC_AUTO_FOLDER, "Automatic folder:", y, SaveP::kOmbrixFolder);
    y += kSaveRow + kSaveRowGap;
    // The switch also decides whether the count of files to keep can be edited, hence the full
    // update afterwards.
    AddBoolCheck(IDC_AUTO_ENABLE, "Save to the automatic folder", y, SaveP::kOmbrixSaving, [this] { UpdateControls(); });
    y += kSaveRow + kSaveRowGap;
    AddBoolCheck(IDC_AUTO_IMAGE, "Save the images too", y, SaveP::kLineByLine);
    y += kSaveRow + kSaveRowGap;
    QLineEdit* pKeep = AddEdit(IDC_KEEP_LAST, "Keep last files:", y);
    // The validator is a child of the field and is deleted with it.
    pKeep->setValidator(new QIntValidator(kMinKeepLast, kMaxKeepLast, pKeep));
    QObject::connect(pKeep, &QLineEdit::editingFinished, this, [this] { OnKeepLastEdited(); });
    setMinimumSize(kSavePageWidth, GetNextRow() + kSaveMargin);
    // The base constructor could not reach this class's override, so the new controls are filled
    // here.
    UpdateControls();
}

void CSpecChDispFileSavePage::OnKeepLastEdited()
{
    auto* pKeep = qobject_cast<QLineEdit*>(GetControl(IDC_KEEP_LAST));
    if (IsFilling() || pKeep == nullptr || GetSaveItem() == nullptr)
        return;
    bool bOk = false;
    const int nKeep = pKeep->text().toInt(&bOk);
    // Both limits are allowed. A count outside them or an unreadable text is not stored, and the
    // update below puts the stored count back into the field.
    if (bOk && nKeep >= kMinKeepLast && nKeep <= kMaxKeepLast)
        GetSaveItem()->SetIntPropertyValue(SaveP::kMaximumRingBufferFiles, nKeep, nullptr);
    UpdateControls();
}

void CSpecChDispFileSavePage::UpdateControls()
{
    // The base version leaves the filling flag cleared, so it is set again for this page's own
    // fields.
    CGraphChDispFileSavePage::UpdateControls();
    CMeasureSaveWZ4* pSave = GetSaveItem();
    SetFilling(true);
    SetEditText(qobject_cast<QLineEdit*>(GetControl(IDC_AUTO_FOLDER)), SaveTextOf(pSave, SaveP::kOmbrixFolder));
    // A save item without the switch keeps its count editable.
    const bool bHasSwitch = pSave != nullptr && pSave->GetPropertyReference(SaveP::kOmbrixSaving) != nullptr;
    // Without a save item this is false; with an item lacking the switch it is true; otherwise the
    // switch decides. In the second case the check box itself stays cleared and disabled.
    const bool bEnabled = bHasSwitch ? SaveBoolOf(pSave, SaveP::kOmbrixSaving) : pSave != nullptr;
    if (auto* pCheck = qobject_cast<QCheckBox*>(GetControl(IDC_AUTO_ENABLE))) {
        pCheck->setChecked(bHasSwitch && bEnabled);
        pCheck->setEnabled(bHasSwitch);
    }
    if (auto* pCheck = qobject_cast<QCheckBox*>(GetControl(IDC_AUTO_IMAGE)))
        pCheck->setChecked(SaveBoolOf(pSave, SaveP::kLineByLine));
    // A missing item or value shows the smallest allowed count.
    const int nKeep = pSave != nullptr ? pSave->GetPropertyValue<int32_t>(SaveP::kMaximumRingBufferFiles).value_or(kMinKeepLast)
                                       : kMinKeepLast;
    SetEditText(qobject_cast<QLineEdit*>(GetControl(IDC_KEEP_LAST)), std::to_wstring(nKeep));
    SetFilling(false);
    if (QWidget* pKeep = GetControl(IDC_KEEP_LAST))
        pKeep->setEnabled(bEnabled);
}
