// The scan page's saving: the "Save" tab bound to the scan save and history save items, the
// folder browsers, the scan settings files, and the procedure-group buttons with their forms.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/KzoModelDiagram.h"
#include "app/KzoProcedureGroupItemObject.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/Manipulation.h"
#include "app/SAWItemProcGroupForm.h"
#include "app/ScanAreaPage.h"
#include "app/UIIHLFile.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoProcGroupItemInfo.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/controls/BrowseForFolder.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"

namespace App {

namespace {

using namespace KzoParams::MeasureSaveWZ4;

// History save item parameters.
constexpr int32_t kHistoryFolder = 100;
// These ids start at 100, which leaves 0 free to mean "no history counterpart" in WriteSaveText.
constexpr int32_t kHistoryFile = 101;
// The one history parameter with a control of its own on the tab.
constexpr int32_t kHistoryMode = 102;

// The palette descriptor that lists the procedure groups.
constexpr EKzoItemType kProcGroupListType = kItemScanAreaWindow;   // 0x227F

// Written as the root element by WriteScanSettings and demanded by ReadScanSettings, so a change
// here would make files already saved unreadable.
constexpr const wchar_t* kSettingsRoot = L"ScanSetting";

}  // namespace

// Puts a carriage return before each line feed and drops those already there, so text of either
// form comes out alike: "a\nb" and "a\r\nb" both give "a\r\nb".
std::wstring KzoScanAreaPage::CommentShown(const std::wstring& strStored)
{
    std::wstring strShown;
    for (const wchar_t c : strStored) {
        if (c == L'\r')
            continue;
        if (c == L'\n')
            strShown += L'\r';
        strShown += c;
    }
    return strShown;
}

// The way back from CommentShown: carriage returns go and line feeds stay, so "a\r\nb" is stored
// as "a\nb".
std::wstring KzoScanAreaPage::CommentStored(const std::wstring& strShown)
{
    std::wstring strStored;
    std::copy_if(strShown.begin(), strShown.end(), std::back_inserter(strStored), [](wchar_t c) { return c != L'\r'; });
    return strStored;
}

// Drops the characters a file name may not hold and keeps the rest in order. The result is empty
// if none remain.
std::wstring KzoScanAreaPage::ValidFileName(const std::wstring& strTyped)
{
    std::wstring strValid;
    std::copy_if(strTyped.begin(), strTyped.end(), std::back_inserter(strValid), &CILUtility::IsValidFileNameChar);
    return strValid;
}

// --- building ---

QWidget* KzoScanAreaPage::BuildSaveTab()
{
    auto* pTab = new QWidget;
    auto* pColumn = new QVBoxLayout(pTab);
    pColumn->setContentsMargins(4, 4, 4, 4);

    auto* pFiles = new QGroupBox(QStringLiteral("Image Files"), pTab);
    auto* pGrid = new QGridLayout(pFiles);
    pGrid->addWidget(new QLabel(QStringLiteral("Default Save Folder"), pFiles), 0, 0);
    m_pSaveFolder = new QLineEdit(pFiles);
    // The folder can be changed through the browse button alone, so a mistyped path cannot get
    // into the item.
    m_pSaveFolder->setReadOnly(true);
    m_pSaveFolder->setMinimumWidth(160);
    pGrid->addWidget(m_pSaveFolder, 0, 1);
    m_pSaveFolderButton = new QPushButton(QStringLiteral("..."), pFiles);
    m_pSaveFolderButton->setToolTip(QStringLiteral("Select Folder"));
    m_pSaveFolderButton->setFixedWidth(32);
    pGrid->addWidget(m_pSaveFolderButton, 0, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("File Name"), pFiles), 1, 0);
    m_pFileName = new QLineEdit(pFiles);
    pGrid->addWidget(m_pFileName, 1, 1, 1, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("Save Index"), pFiles), 2, 0);
    m_pSaveIndex = new QLineEdit(pFiles);
    pGrid->addWidget(m_pSaveIndex, 2, 1, 1, 2);
    m_pUseTime = new QCheckBox(QStringLiteral("Use Time instead of Index"), pFiles);
    pGrid->addWidget(m_pUseTime, 3, 0, 1, 3);
    m_pAutoSave = new QCheckBox(QStringLiteral("Auto Save"), pFiles);
    pGrid->addWidget(m_pAutoSave, 4, 0, 1, 3);
    pGrid->addWidget(new QLabel(QStringLiteral("Default Comment"), pFiles), 5, 0);
    m_pComment = new QTextEdit(pFiles);
    // Pasted text loses its formatting here, as the comment is stored as plain text.
    m_pComment->setAcceptRichText(false);
    m_pComment->setFixedHeight(60);
    pGrid->addWidget(m_pComment, 5, 1, 1, 2);
    pColumn->addWidget(pFiles);

    auto* pOmbrix = new QGroupBox(QStringLiteral("Ombrix"), pTab);
    auto* pOmbrixGrid = new QGridLayout(pOmbrix);
    pOmbrixGrid->addWidget(new QLabel(QStringLiteral("Ombrix Folder"), pOmbrix), 0, 0);
    m_pOmbrixFolder = new QLineEdit(pOmbrix);
    m_pOmbrixFolder->setReadOnly(true);
    pOmbrixGrid->addWidget(m_pOmbrixFolder, 0, 1);
    m_pOmbrixFolderButton = new QPushButton(QStringLiteral("..."), pOmbrix);
    m_pOmbrixFolderButton->setToolTip(QStringLiteral("Select Folder"));
    m_pOmbrixFolderButton->setFixedWidth(32);
    pOmbrixGrid->addWidget(m_pOmbrixFolderButton, 0, 2);
    m_pLineByLine = new QCheckBox(QStringLiteral("Line by Line"), pOmbrix);
    pOmbrixGrid->addWidget(m_pLineByLine, 1, 0, 1, 3);
    pOmbrixGrid->addWidget(new QLabel(QStringLiteral("Keep Last"), pOmbrix), 2, 0);
    m_pOmbrixKeep = new QSpinBox(pOmbrix);
    // A starting range; UpdateScanSaveItemPropertyControl replaces it with the parameter's own
    // limits when it has both.
    m_pOmbrixKeep->setRange(0, 100000);
    pOmbrixGrid->addWidget(m_pOmbrixKeep, 2, 1, 1, 2);
    pOmbrixGrid->addWidget(new QLabel(QStringLiteral("Image Lines"), pOmbrix), 3, 0);
    m_pOmbrixLines = new QSpinBox(pOmbrix);
    // The upper end is provisional: it is set to the lines of a frame when the line interval is
    // shown.
    m_pOmbrixLines->setRange(1, 8192);
    // Has a use only with "Line by Line" on, so it starts disabled.
    m_pOmbrixLines->setEnabled(false);
    pOmbrixGrid->addWidget(m_pOmbrixLines, 3, 1, 1, 2);
    pColumn->addWidget(pOmbrix);

    auto* pHistory = new QGroupBox(QStringLiteral("History"), pTab);
    auto* pHistoryGrid = new QGridLayout(pHistory);
    pHistoryGrid->addWidget(new QLabel(QStringLiteral("History Mode"), pHistory), 0, 0);
    m_pHistoryMode = new QComboBox(pHistory);
    // The entry's position is the value stored as the history mode, so entries must not be
    // reordered.
    m_pHistoryMode->addItems({QStringLiteral("Full History"), QStringLiteral("Intermediate history"),
                              QStringLiteral("Minimum History"), QStringLiteral("No History")});
    pHistoryGrid->addWidget(m_pHistoryMode, 0, 1);
    pColumn->addWidget(pHistory);
    pColumn->addStretch(1);

    // Looks the save item up at each call instead of keeping a pointer, so a handler meets the
    // item the page has at that moment, or null.
    auto saveItem = [this]() -> CKzoItem* {
        CScanAreaWindowItem* pItem = ScanAreaItem();
        return pItem != nullptr ? pItem->GetScanSaveItem() : nullptr;
    };
    auto historyItem = [this]() -> CKzoItem* {
        CScanAreaWindowItem* pItem = ScanAreaItem();
        return pItem != nullptr ? pItem->GetHistorySaveItem() : nullptr;
    };
    QObject::connect(m_pSaveFolderButton, &QPushButton::clicked, this, [this] { OnBrowseSaveFolder(); });
    QObject::connect(m_pOmbrixFolderButton, &QPushButton::clicked, this, [this] { OnBrowseOmbrixFolder(); });
    // textEdited comes from the user's typing and not from setText, so this handler needs no check
    // of the updating flag.
    QObject::connect(m_pFileName, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::wstring strValid = ValidFileName(text.toStdWString());
        if (strValid != text.toStdWString()) {
            // Must be read before setText, which moves the cursor to the end. One dropped
            // character with the cursor at 4 puts it back at 3, and max keeps it from going below
            // 0.
            const int nCursor = std::max(0, m_pFileName->cursorPosition() - static_cast<int>(text.size() - strValid.size()));
            const bool bUpdating = IsUpdatingControls();
            SetUpdatingControls(true);
            m_pFileName->setText(QString::fromStdWString(strValid));
            m_pFileName->setCursorPosition(nCursor);
            SetUpdatingControls(bUpdating);
        }
        // The cleaned name goes to the scan save item and the history item together, so both use
        // the same name.
        WriteSaveText(kFileName, kHistoryFile, strValid);
    });
    QObject::connect(m_pSaveIndex, &QLineEdit::textEdited, this, [this, saveItem](const QString& text) {
        SSenderInfo sender = GetSender();
        if (CKzoItem* pSave = saveItem())
            pSave->SetTextPropertyValue(kNextFileIndex, text.toStdWString(), &sender);
    });
    // Unlike textEdited, textChanged also fires when the page fills in the comment itself, hence
    // the check of the updating flag.
    QObject::connect(m_pComment, &QTextEdit::textChanged, this, [this, saveItem] {
        if (IsUpdatingControls())
            return;
        SSenderInfo sender = GetSender();
        if (CKzoItem* pSave = saveItem())
            pSave->SetTextPropertyValue(kComment, CommentStored(m_pComment->toPlainText().toStdWString()), &sender);
    });
    // Makes a handler for one yes/no parameter, stored as 1 or 0. Two ids need more: auto save
    // affects the execution controls, and naming by time makes the index edit pointless, so it is
    // disabled.
    auto boolHandler = [this, saveItem](int32_t nID) {
        return [this, saveItem, nID](bool bOn) {
            if (IsUpdatingControls())
                return;
            SSenderInfo sender = GetSender();
            StoreInt(saveItem(), nID, bOn ? 1 : 0, &sender);
            if (nID == kSaveFiles)
                UpdateProcExecCtrls();
            else if (nID == kNameByDateAndTime)
                m_pSaveIndex->setEnabled(!bOn);
        };
    };
    QObject::connect(m_pAutoSave, &QCheckBox::toggled, this, boolHandler(kSaveFiles));
    QObject::connect(m_pUseTime, &QCheckBox::toggled, this, boolHandler(kNameByDateAndTime));
    QObject::connect(m_pLineByLine, &QCheckBox::toggled, this, [this, saveItem](bool bOn) {
        if (IsUpdatingControls())
            return;
        SSenderInfo sender = GetSender();
        const CHWConfigurationFile* pConfiguration = CHWConfigurationFile::GetInstance();
        // Applies to switching on; switching off takes the normal path below, which stores 0 and
        // disables the line count.
        if (bOn && pConfiguration != nullptr && pConfiguration->DefaultToSAWLineByLineOmbrix()) {
            // The hardware saves line by line itself: the page's own choice stays off.
            m_pOmbrixLines->setEnabled(false);
            StoreInt(saveItem(), kLineByLine, 0, &sender);
            return;
        }
        // The line count is editable exactly while line by line saving is on.
        m_pOmbrixLines->setEnabled(bOn);
        StoreInt(saveItem(), kLineByLine, bOn ? 1 : 0, &sender);
    });
    QObject::connect(m_pOmbrixKeep, &QSpinBox::valueChanged, this, [this, saveItem](int nValue) {
        if (IsUpdatingControls())
            return;
        SSenderInfo sender = GetSender();
        StoreInt(saveItem(), kMaximumRingBufferFiles, nValue, &sender);
    });
    // Stores the line interval; with line by line saving off the spin box is disabled and the user
    // cannot reach it.
    QObject::connect(m_pOmbrixLines, &QSpinBox::valueChanged, this, [this, saveItem](int nValue) {
        if (IsUpdatingControls())
            return;
        SSenderInfo sender = GetSender();
        StoreInt(saveItem(), kLineInterval, nValue, &sender);
    });
    QObject::connect(m_pHistoryMode, &QComboBox::currentIndexChanged, this, [this, historyItem](int nIndex) {
        if (IsUpdatingControls())
            return;
        SSenderInfo sender = GetSender();
        StoreInt(historyItem(), kHistoryMode, nIndex, &sender);
    });
    return pTab;
}

// --- model into the controls ---

void KzoScanAreaPage::UpdateScanSaveItemPropertyControl(int32_t nID)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CMeasureSaveWZ4* pSave = pItem != nullptr ? pItem->GetScanSaveItem() : nullptr;
    CKzoParam param;
    if (pSave == nullptr || !pSave->GetProperty(nID, param))
        return;
    const bool bUpdating = IsUpdatingControls();
    SetUpdatingControls(true);
    const std::wstring strText = param.GetStringValue();
    // A text parameter is not converted to a number: its value counts as 0 and the text cases use
    // strText instead.
    const int nValue = param.m_vtValue.vt == KYV_BSTR ? 0 : param.m_vtValue.GetValue<int32_t>();
    switch (nID) {
    case kFileName: m_pFileName->setText(QString::fromStdWString(strText)); break;
    case kSaveFolder: m_pSaveFolder->setText(QString::fromStdWString(strText)); break;
    // The stored comment has bare line feeds, so it is turned into the shown form first.
    case kComment: m_pComment->setPlainText(QString::fromStdWString(CommentShown(strText))); break;
    case kSaveFiles: m_pAutoSave->setChecked(nValue != 0); break;
    case kOmbrixFolder: m_pOmbrixFolder->setText(QString::fromStdWString(strText)); break;
    case kLineByLine:
        m_pLineByLine->setChecked(nValue != 0);
        // The checkbox handler does not get this far under the flag, so the line count is enabled
        // here.
        m_pOmbrixLines->setEnabled(nValue != 0);
        break;
    case kMaximumRingBufferFiles:
        // The range is set before the value, because a spin box clamps a value to the range it has
        // at that moment.
        if (param.m_vtMin.vt != KYV_EMPTY && param.m_vtMax.vt != KYV_EMPTY)
            m_pOmbrixKeep->setRange(param.m_vtMin.GetValue<int32_t>(), param.m_vtMax.GetValue<int32_t>());
        m_pOmbrixKeep->setValue(nValue);
        break;
    case kLineInterval:
        // The limit follows the chosen lines per frame and must come before setValue: with an old
        // maximum of 256, a stored 512 would show as 256.
        m_pOmbrixLines->setMaximum(LinesPerFrame(m_pLines->currentIndex()));
        m_pOmbrixLines->setValue(nValue);
        break;
    case kNextFileIndex: m_pSaveIndex->setText(QString::fromStdWString(strText)); break;
    case kNameByDateAndTime:
        m_pUseTime->setChecked(nValue != 0);
        // The index edit is usable when files are not named by date and time.
        m_pSaveIndex->setEnabled(nValue == 0);
        break;
    default: break;
    }
    SetUpdatingControls(bUpdating);
    // Done after the flag is put back, because the auto save handler skipped this call while the
    // flag was up.
    if (nID == kSaveFiles)
        UpdateProcExecCtrls();
}

// Reacts to the history mode alone; a change to another history parameter leaves the tab as it is.
void KzoScanAreaPage::UpdateHistorySaveItemPropertyControl(int32_t nID)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CKzoItem* pHistory = pItem != nullptr ? pItem->GetHistorySaveItem() : nullptr;
    CKzoParam param;
    if (pHistory == nullptr || !pHistory->GetProperty(nID, param))
        return;
    // The folder and the name are shown from the scan save item; the mode is the history's own.
    if (nID == kHistoryMode)
        SetComboIndex(*m_pHistoryMode, param.m_vtValue.GetValue<int32_t>());
}

// Writes one text to the scan save item and, unless nHistoryID is 0, to the matching history
// parameter. Both writes carry the same sender.
void KzoScanAreaPage::WriteSaveText(int32_t nScanSaveID, int32_t nHistoryID, const std::wstring& strText)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    if (pItem == nullptr)
        return;
    SSenderInfo sender = GetSender();
    if (CKzoItem* pSave = pItem->GetScanSaveItem())
        pSave->SetTextPropertyValue(nScanSaveID, strText, &sender);
    if (CKzoItem* pHistory = pItem->GetHistorySaveItem(); pHistory != nullptr && nHistoryID != 0)
        pHistory->SetTextPropertyValue(nHistoryID, strText, &sender);
}

// --- folders ---

// Starts where the save item's folder points, or at the main form's default when that is gone.
std::wstring KzoScanAreaPage::BrowseSaveItemFolder(int32_t nScanSaveID)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    std::wstring strStart = TextOf(pItem != nullptr ? pItem->GetScanSaveItem() : nullptr, nScanSaveID);
    // With an error code, is_directory reports a path it cannot examine as no directory instead of
    // throwing, and the default folder is used.
    std::error_code error;
    if (strStart.empty() || !std::filesystem::is_directory(std::filesystem::path(strStart), error)) {
        IMainFormCallbacks* pForm = GetMainFormCallbacks();
        strStart = pForm != nullptr ? pForm->GetDefaultSaveFolder() : std::wstring();
    }
    CBrowseForFolder browser(this);
    browser.SetSelectedFolderPath(strStart);
    std::wstring strFolder;
    // Cancelling and a selection without a path both give an empty string, which the callers take
    // as "change nothing".
    if (browser.ShowDialog() == 0 || browser.GetSelectedFolderPath(strFolder) == 0)
        return {};
    return strFolder;
}

// A chosen folder goes to the main form, to both save items and into the edit. Cancelling leaves
// all of them as they were.
void KzoScanAreaPage::OnBrowseSaveFolder()
{
    const std::wstring strFolder = BrowseSaveItemFolder(kSaveFolder);
    if (strFolder.empty())
        return;
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    if (pForm != nullptr)
        pForm->SetScanSavePath(strFolder);
    WriteSaveText(kSaveFolder, kHistoryFolder, strFolder);
    m_pSaveFolder->setText(QString::fromStdWString(strFolder));
    // Called last, when the form's path and the items already hold the new folder, so whoever
    // reacts to it reads the new value.
    if (pForm != nullptr)
        pForm->OnDefaultSavePathChangeCallBack();
}

void KzoScanAreaPage::OnBrowseOmbrixFolder()
{
    const std::wstring strFolder = BrowseSaveItemFolder(kOmbrixFolder);
    if (strFolder.empty())
        return;
    // 0 says that the history item has no such folder.
    WriteSaveText(kOmbrixFolder, 0, strFolder);
    m_pOmbrixFolder->setText(QString::fromStdWString(strFolder));
}

// --- scan settings files ---

bool KzoScanAreaPage::WriteScanSettings(const std::wstring& strPath, CKzoItem& settings)
{
    if (strPath.empty())
        return false;
    CUIIHLFile document;
    document.SetVersion(CIHLFile::GetIntegerVersion(CUIIHLFile::kVersion));
    document.CreateWriter();
    CTXmlWriter* pWriter = document.GetWriter();
    // The writer replaces the file only once the new one is whole.
    try {
        if (!pWriter->Open(strPath.c_str()))
            return false;
        pWriter->WriteXMLStartTag(L"1.0", 1);
        pWriter->Tag(kSettingsRoot);
        settings.WriteProperties(document);
        pWriter->EndTag();
    } catch (const wchar_t*) {
        pWriter->Abandon();
        return false;
    }
    // A writer that has already failed is not closed but abandoned at once. Close can fail as
    // well, so its result decides too.
    if (pWriter->IsFailed() || pWriter->Close() == 0) {
        pWriter->Abandon();
        return false;
    }
    return true;
}

// The root name is checked before any property is read, so a file of another kind leaves the
// settings untouched.
bool KzoScanAreaPage::ReadScanSettings(const std::wstring& strPath, CKzoItem& settings)
{
    if (strPath.empty())
        return false;
    CUIIHLFile document;
    document.SetVersion(CIHLFile::GetIntegerVersion(CUIIHLFile::kVersion));
    document.CreateReader();
    CTXmlReader* pReader = document.GetReader();
    if (!pReader->Open(strPath.c_str()) || !pReader->SetFirstChild())
        return false;
    // Steps over whatever stands before the root, such as the XML declaration or a comment. A file
    // without an element ends as a failure.
    while (pReader->GetDomNodeType() != CTXmlReader::kElement) {
        if (!pReader->Next())
            return false;
    }
    std::wstring strRoot;
    pReader->GetNodeName(strRoot);
    if (strRoot != kSettingsRoot)
        return false;
    // Children other than "Properties" are skipped, so additional elements do not make the file
    // unreadable.
    VisitChildElements(*pReader, [&](const std::wstring& strName) {
        if (strName == L"Properties")
            settings.ReadProperties(document);
    });
    return true;
}

// Returns false without a window item or its settings item, just as for a failed write, so the
// caller shows one message for both.
bool KzoScanAreaPage::WriteScanSettingsFile(const std::wstring& strPath)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CScanSettingsItem* pSettings = pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr;
    return pSettings != nullptr && WriteScanSettings(strPath, *pSettings);
}

// Reads the file into the settings item and then refreshes the controls, which happens only after
// a successful read.
bool KzoScanAreaPage::ReadScanSettingsFile(const std::wstring& strPath)
{
    CScanAreaWindowItem* pItem = ScanAreaItem();
    CScanSettingsItem* pSettings = pItem != nullptr ? pItem->GetScanSettingsItem() : nullptr;
    if (pSettings == nullptr || !ReadScanSettings(strPath, *pSettings))
        return false;
    // Every scan setting, first to last.
    for (int32_t nID = KzoParams::ScanSettings::kSingleDirection; nID <= KzoParams::ScanSettings::kScanCountMode; ++nID)
        UpdateScanSettingsItemPropertyControl(nID);
    // Comes after the loop, when the single settings are already in their controls.
    UpdateResolution();
    return true;
}

// Cancelling the dialog ends quietly; a message appears when writing to the chosen path fails. The
// dialog itself asks before an existing file is replaced.
void KzoScanAreaPage::OnSaveSettingsFile()
{
    CFileDialogEx dialog(FALSE, L"xml", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSettingsFileFilter, this);
    if (GetUserDialogs().DoModal(dialog) != IDOK)
        return;
    if (!WriteScanSettingsFile(dialog.GetPathName()))
        GetUserDialogs().MessageBox(nullptr, L"The scan settings file could not be written.", L"Lumo",
                                    MB_OK | MB_ICONERROR);
}

// A file that cannot be opened and one with the wrong root lead to the same message, since the
// reader reports just success or failure.
void KzoScanAreaPage::OnOpenSettingsFile()
{
    CFileDialogEx dialog(TRUE, L"xml", {}, OFN_HIDEREADONLY, kSettingsFileFilter, this);
    if (GetUserDialogs().DoModal(dialog) != IDOK)
        return;
    if (!ReadScanSettingsFile(dialog.GetPathName()))
        GetUserDialogs().MessageBox(nullptr, L"The file is no scan settings file.", L"Lumo", MB_OK | MB_ICONERROR);
}

// --- procedure groups ---

void KzoScanAreaPage::ResolveGroup(SProcBtn& button)
{
    auto* pObject = dynamic_cast<CKzoProcedureGroupItemObject*>(GetItemObject());
    if (pObject == nullptr || button.psProcGroup == nullptr) {
        button.pmSAWItemProcGroup = std::make_shared<SAWItemProcGroup>();
        return;
    }
    // The item object's group, which every page and form of the item shares; procedures no
    // procedure space has any more drop out of it.
    button.pmSAWItemProcGroup = pObject->GetProcGroup(button.psProcGroup->strName, GetProcedureSpaces());
}

// Makes one button per procedure group listed in the default palette's descriptor. Once there are
// buttons, later calls return at the start; if the palette is not there yet, a later call can
// still make them.
void KzoScanAreaPage::CreateProcListGroupButtons()
{
    if (!m_groupButtons.empty() || m_pGroupPanel == nullptr)
        return;
    const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    const CLItemProfile* pPalette = pWorkspaces != nullptr ? pWorkspaces->GetPalette(CLWorkspaces::kDefaultPalette) : nullptr;
    const auto* pInfo =
        pPalette != nullptr ? dynamic_cast<const CKzoProcGroupItemInfo*>(pPalette->GetItemInfoFromType(kProcGroupListType))
                            : nullptr;
    if (pInfo == nullptr)
        return;
    // Forms keep the address of their SProcBtn, so the vector must not move its elements. Space is
    // reserved for all groups, and no buttons are added after this loop.
    m_groupButtons.reserve(pInfo->GetProcedureGroups().size());
    int nX = 0;
    for (const auto& pGroup : pInfo->GetProcedureGroups()) {
        auto* pButton = new QPushButton(QString::fromStdWString(pGroup->strName), m_pGroupPanel);
        pButton->setObjectName(QString::fromStdWString(pGroup->strName));
        pButton->setGeometry(nX, 0, kGroupButtonWidth, kGroupButtonHeight);
        // A child added to a parent that is already visible stays hidden until it is shown.
        pButton->show();
        nX += kGroupButtonPitch;
        SProcBtn button;
        button.pmButton = pButton;
        // Borrowed: the palette's descriptor goes on owning the group, so it has to outlive the
        // buttons.
        button.psProcGroup = pGroup.get();
        ResolveGroup(button);
        // The position the button is about to get. The click handler keeps this number and looks
        // the entry up when it runs.
        const size_t nIndex = m_groupButtons.size();
        m_groupButtons.push_back(std::move(button));
        QObject::connect(pButton, &QPushButton::clicked, this, [this, nIndex] { OnGroupButtonClicked(nIndex); });
    }
}

// Opens the group's form, or brings the one already open to the front, so a group has at most one
// form from this page.
void KzoScanAreaPage::OnGroupButtonClicked(size_t nIndex)
{
    if (nIndex >= m_groupButtons.size())
        return;
    SProcBtn& button = m_groupButtons[nIndex];
    // The pointer reads null once the form has been closed and deleted, and the next click then
    // makes a new one.
    if (SAWItemProcGroupForm* pOpen = button.pmProcGroupForm.data()) {
        pOpen->show();
        pOpen->raise();
        pOpen->activateWindow();
        return;
    }
    auto* pForm = new SAWItemProcGroupForm(button.pmSAWItemProcGroup);   // deletes itself when closed
    pForm->setAttribute(Qt::WA_DeleteOnClose);
    pForm->m_psProcGroup = button.psProcGroup;
    // Points into m_groupButtons, which must therefore stay unchanged while the form is open.
    pForm->m_pmProcBtn = &button;
    // Groups of type 1 are run through the page's manipulation object and get their own
    // description; for the others the form receives no callback.
    const bool bCallback = button.psProcGroup != nullptr && button.psProcGroup->nType == 1;
    if (bCallback && m_pManipulation) {
        // The callback holds a plain pointer, so the manipulation object must live at least as
        // long as the form.
        pForm->m_pmExeButtonClickedCB = [pManipulation = m_pManipulation.get()](
                                            SAWItemProcGroupForm* pGroupForm, QAbstractButton* pButton,
                                            bool bSelectedOnly, EExeType eType, bool& bHandled) {
            pManipulation->ExeButtonClickedCB(pGroupForm, pButton, bSelectedOnly, eType, bHandled);
        };
    }
    // Runs after the group, the button and the callback are set, so that Initialize can use them.
    pForm->Initialize();
    if (bCallback)
        pForm->set_ProcExeTypeDesc(kTipGroupDescription);
    const QString strText = button.pmButton->text();
    // A button named "Tip" gives the title "Tip Procedures", while "Procedures" stays as it is
    // instead of being doubled.
    pForm->setWindowTitle(strText == QStringLiteral("Procedures") ? strText : strText + QStringLiteral(" Procedures"));
    button.pmProcGroupForm = pForm;
    pForm->show();
}

}  // namespace App
