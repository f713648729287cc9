/*
 * Keeps one channel display item per measure item and the open displays in one list per channel
 * type, and saves and restores both through a CIHLFile. Measure items enter and leave through
 * OnMeasureItemAdded and OnMeasureItemRemoved, which then refresh the displays of related types.
 * Each list has its own lock and holds one counted reference per display; code that calls into the
 * displays works on a CopyList copy, outside the lock. Write numbers the channels afresh, and Read
 * maps those numbers back to live data items to rebuild the displays.
 */
#include "app/ChannelDisplay.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

#include <QCoreApplication>
#include <QThread>

#include "app/ChDispDataItem.h"
#include "app/ChDispFileData.h"
#include "app/ChDispItem.h"
#include "app/ChDispUI.h"
#include "app/LApplication.h"
#include "app/UiDispatcher.h"
#include "app/GraphChDispDataItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/OscilloscopeItem.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/SpectrumAnalyzerItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"
#include "qmvfileformat/DisplayRecords.h"

// Index i here pairs with index i of ms_arenChannelType, so both tables must change together.
// Write stores these texts as Type attributes and Read looks them up again, so a changed spelling
// would make channels in existing files resolve to CHANNEL_TYPE_NONE.
const wchar_t* const CChannelDisplay::ms_arpctszChannelType[10] = {
    L"None", L"Image", L"Image Line", L"Spectrum", L"Oscilloscope", L"Spectrum Anlayzer",
    L"Image Spec", L"Monitor", L"Memscope", L"Memscope FFT"};
const EChannelType CChannelDisplay::ms_arenChannelType[10] = {
    CHANNEL_TYPE_NONE, CHANNEL_TYPE_IMAGE, CHANNEL_TYPE_IMAGE_LINE, CHANNEL_TYPE_SPECTRUM,
    CHANNEL_TYPE_OSCILLOSCOPE, CHANNEL_TYPE_SPECTRUM_ANALYZER, CHANNEL_TYPE_IMAGE_SPEC,
    CHANNEL_TYPE_MONITOR, CHANNEL_TYPE_MEMSCOPE, CHANNEL_TYPE_MEMSCOPE_FFT};

namespace {

// Set through SetDispatcher, it takes precedence over the application's own dispatcher; atomic
// because model threads read it in UpdateDisplayChannels.
std::atomic<App::CUiDispatcher*> g_pDispatcher{nullptr};

// The save items of the chart kinds, by channel type.
struct SSaveItemKind {
    int nChannelType;
    const wchar_t* pszName;
};
// A row's position is also its index into m_saveItems, so that array needs a slot for each row.
constexpr SSaveItemKind kSaveItemKinds[4] = {
    {CHANNEL_TYPE_OSCILLOSCOPE, L"Scope"},
    {CHANNEL_TYPE_SPECTRUM_ANALYZER, L"FFT"},
    {CHANNEL_TYPE_MEMSCOPE, L"Memscope"},
    {CHANNEL_TYPE_MEMSCOPE_FFT, L"Memscope FFT"},
};

// The configuration elements of the chart kinds, in the order they are written.
struct SConfigurationElement {
    int nChannelType;
    const wchar_t* pszElement;
};
constexpr SConfigurationElement kConfigurationElements[4] = {
    {CHANNEL_TYPE_OSCILLOSCOPE, L"Oscilloscope-Configuration"},
    {CHANNEL_TYPE_SPECTRUM_ANALYZER, L"SpecAnalyzer-Configuration"},
    {CHANNEL_TYPE_MEMSCOPE, L"Memscope-Configuration"},
    {CHANNEL_TYPE_MEMSCOPE_FFT, L"MemscopeFFT-Configuration"},
};

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// The data item of a channel display item that a "Channel" of the file names: its type, and where
// given its sub type and pass. A pass the file does not name is not looked for at first; when
// nothing matches then, the first item of the type and sub type serves.
CChDispDataItem* FindChannel(const CChDispItem& dispItem, int nType, const std::wstring* pSubType,
                             const std::wstring* pPageType)
{
    auto subTypeMatches = [&](const CChDispDataItem& item) {
        return pSubType == nullptr || EqualNoCase(item.TextFromChannelSubType(item.GetSubType()), *pSubType);
    };
    // Without a page type in the file, only an item that has no pass matches exactly.
    auto pageTypeMatches = [&](const CChDispDataItem& item) {
        const wchar_t* pszPass = CImageChDispDataItem::TextFromPageType(item.GetPageType());
        if (pPageType == nullptr)
            return pszPass == nullptr;
        return pszPass != nullptr && EqualNoCase(pszPass, *pPageType);
    };
    CChDispDataItem* pLoose = nullptr;
    for (CChDispDataItem* pItem : dispItem.GetDataItems()) {
        if (pItem->GetChannelType() != nType || !subTypeMatches(*pItem))
            continue;
        if (pageTypeMatches(*pItem))
            return pItem;
        // Kept only when the file names no pass, which is what WriteMeasureItems produces for pass
        // items while m_bMultiPass is 0. A named pass without a match therefore ends in null, not
        // in the item of another pass.
        if (pLoose == nullptr && pPageType == nullptr)
            pLoose = pItem;
    }
    return pLoose;
}

// An attribute's text, or none when the element lacks it.
bool OptionalAttribute(CTXmlReader& reader, const wchar_t* pszName, std::wstring& value)
{
    const wchar_t* pszValue = reader.GetAttribute(pszName, nullptr);
    if (pszValue == nullptr)
        return false;
    value = pszValue;
    return true;
}

// Without an application object the caller counts as the user-interface thread, so a refresh runs
// directly instead of being posted.
bool OnUserInterfaceThread()
{
    const QCoreApplication* pApp = QCoreApplication::instance();
    return pApp == nullptr || QThread::currentThread() == pApp->thread();
}

App::CUiDispatcher* Dispatcher()
{
    if (App::CUiDispatcher* p = g_pDispatcher.load())
        return p;
    CLApplication* pApp = CLApplication::Peek();
    return pApp != nullptr ? pApp->GetDispatcher() : nullptr;
}

// Two spellings match, in any letter case: C:\SpmData and the same with one trailing backslash.
// C:\SpmData\Old does not match, so StmFileSaveFieldsOf leaves it as it is.
bool IsWindowsDefaultFolder(const std::wstring& strFolder)
{
    std::wstring lower;
    for (wchar_t c : strFolder)
        lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    return lower == L"c:\\spmdata" || lower == L"c:\\spmdata\\";
}

}  // namespace

// Turns a preferences record into the values a new save item starts with. The flag is true for
// exactly 1 and false for any other number, and the folder C:\SpmData gives way to the one from
// GetDefaultSpmFolderPath.
SStmFileSaveFields StmFileSaveFieldsOf(const tagStmFile& record)
{
    // The data-file preferences keep the save folder, the file-name text and the flag of the
    // chart save items in these fields.
    SStmFileSaveFields fields{record.strField22, record.strField5, record.nField3 == 1};
    if (IsWindowsDefaultFolder(fields.strFolder))
        fields.strFolder = KzoInterface::GetDefaultSpmFolderPath();
    return fields;
}

CChannelDisplay::CChannelDisplay() = default;

CChannelDisplay::~CChannelDisplay()
{
    for (SList& list : m_lists) {
        std::vector<CChDispUI*> displays;
        {
            // The list is emptied under its lock and the references are released after it, since
            // Release can delete a display.
            std::lock_guard lock(list.lock);
            displays.swap(list.displays);
        }
        for (CChDispUI* pDisplay : displays)
            pDisplay->Release();
    }
    // The map holds bare pointers into m_dispItems, so it is cleared before its targets go.
    m_mapMeasureItems.clear();
    m_dispItems.clear();   // the data items detach from the save items first
    for (auto& pItem : m_saveItems)
        pItem.reset();
}

void CChannelDisplay::SetDispatcher(App::CUiDispatcher* pDispatcher)
{
    g_pDispatcher.store(pDispatcher);
}

// Unknown text gives CHANNEL_TYPE_NONE, the same as the text None, and both readers skip that
// type.
int CChannelDisplay::ChannelTypeFromText(std::wstring_view text)
{
    for (int i = 0; i < 10; ++i) {
        if (EqualNoCase(ms_arpctszChannelType[i], text))
            return ms_arenChannelType[i];
    }
    return CHANNEL_TYPE_NONE;
}

const wchar_t* CChannelDisplay::TextFromChannelType(int nType)
{
    for (int i = 0; i < 10; ++i) {
        if (ms_arenChannelType[i] == nType)
            return ms_arpctszChannelType[i];
    }
    return ms_arpctszChannelType[0];
}

CChDispItem* CChannelDisplay::OnMeasureItemAdded(CMeasureItem* pItem)
{
    if (pItem == nullptr || m_mapMeasureItems.contains(pItem))
        return nullptr;
    auto pDispItem = std::make_unique<CChDispItem>();
    CChDispItem* pRaw = pDispItem.get();
    m_dispItems.push_back(std::move(pDispItem));
    // Registered before SetMeasureItem builds the data items, so a repeated add of the same item
    // during that call finds the entry and returns null.
    m_mapMeasureItems[pItem] = pRaw;
    pRaw->SetMeasureItem(pItem);
    UpdateDisplayChannels(pRaw->GetMeasureType());
    return pRaw;
}

// The measure item must still exist here, because destroying its display item stops the listening
// on it. An item that was never added is ignored.
void CChannelDisplay::OnMeasureItemRemoved(CMeasureItem* pItem)
{
    const auto found = m_mapMeasureItems.find(pItem);
    if (found == m_mapMeasureItems.end())
        return;
    CChDispItem* pDispItem = found->second;
    m_mapMeasureItems.erase(found);
    for (CChDispDataItem* pData : pDispItem->GetDataItems())
        pData->DisconnectAll();
    // Read before the erase below destroys the display item; the refresh comes last so that the
    // displays no longer find the item's channels.
    const int nType = pDispItem->GetMeasureType();
    std::erase_if(m_dispItems, [pDispItem](const auto& p) { return p.get() == pDispItem; });
    UpdateDisplayChannels(nType);
}

void CChannelDisplay::UpdateMeasureItems(const std::vector<CMeasureItem*>& items)
{
    for (CMeasureItem* pItem : items)
        OnMeasureItemAdded(pItem);
}

// Takes its references under the lock, so a display closed meanwhile stays valid while the caller
// walks the copy. The caller then holds no lock, which leaves a display free to call
// RemoveDisplay, where the same lock is taken. A list number out of range gives an empty copy.
std::vector<CTRefPtr<CChDispUI>> CChannelDisplay::CopyList(int nList) const
{
    std::vector<CTRefPtr<CChDispUI>> copy;
    if (nList < 0 || nList >= kListCount)
        return copy;
    const SList& list = m_lists[static_cast<size_t>(nList)];
    std::lock_guard lock(list.lock);
    copy.reserve(list.displays.size());
    for (CChDispUI* pDisplay : list.displays)
        copy.emplace_back(pDisplay);
    return copy;
}

void CChannelDisplay::UpdateDisplayChannels(int nChannelType)
{
    if (OnUserInterfaceThread()) {
        RefreshOnThisThread(nChannelType);
        return;
    }
    // A model thread may be one the user-interface thread waits for: the refresh goes there.
    if (App::CUiDispatcher* pDispatcher = Dispatcher()) {
        pDispatcher->Post([nChannelType] {
            // Looked up again because the manager may be gone by the time the posted call runs;
            // the lambda therefore captures the type only.
            if (CChannelDisplay* pManager = CChannelDisplay::Peek())
                pManager->RefreshOnThisThread(nChannelType);
        });
    }
}

// The numbers are list indexes, which equal channel type values because AddDisplay files each
// display under its own type. A change of an image measure item, for example, refreshes lists 1,
// 3, 4 and 6 but not list 0, the image displays; a spectrum change also reaches its own list, 2.
void CChannelDisplay::RefreshOnThisThread(int nChannelType)
{
    std::vector<int> lists;
    switch (nChannelType) {
    case CHANNEL_TYPE_IMAGE: lists = {1, 3, 4, 6}; break;
    case CHANNEL_TYPE_SPECTRUM: lists = {2, 3, 4, 6}; break;
    case CHANNEL_TYPE_IMAGE_SPEC: lists = {1, 2, 3, 4, 6}; break;
    case CHANNEL_TYPE_MEMSCOPE:
    case CHANNEL_TYPE_MEMSCOPE_FFT: lists = {7, 8}; break;
    default: lists = {3, 4, 6}; break;
    }
    for (int nList : lists) {
        for (const CTRefPtr<CChDispUI>& pDisplay : CopyList(nList))
            pDisplay->UpdateChannels(0, 0);
    }
}

int CChannelDisplay::GetDisplayArray(std::vector<CTRefPtr<CChDispUI>>& displays, int nChannelType) const
{
    displays = CopyList(nChannelType);
    return static_cast<int>(displays.size());
}

CChDispDataItem* CChannelDisplay::GetFirstDataItem(int nChannelType) const
{
    for (const auto& pDispItem : m_dispItems) {
        if (CChDispDataItem* pItem = pDispItem->GetFirstDataItem(nChannelType))
            return pItem;
    }
    return nullptr;
}

CChDispItem* CChannelDisplay::GetDispItem(int nMeasureItemId) const
{
    for (const auto& pDispItem : m_dispItems) {
        if (pDispItem->GetMeasureItem() != nullptr && pDispItem->GetMeasureItem()->GetId() == nMeasureItemId)
            return pDispItem.get();
    }
    return nullptr;
}

// Makes the save item on first use and keeps it, so the preferences are read once and later
// changes to them do not reach it from here. If creation fails nothing is stored, and the next
// call tries again. Types outside kSaveItemKinds give null.
CMeasureSaveWZ4* CChannelDisplay::GetGraphSaveItem(int nChannelType)
{
    for (size_t i = 0; i < std::size(kSaveItemKinds); ++i) {
        if (kSaveItemKinds[i].nChannelType != nChannelType)
            continue;
        if (!m_saveItems[i]) {
            std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItemFromType(kItemMeasureSaveWZ4);
            if (dynamic_cast<CMeasureSaveWZ4*>(pItem.get()) == nullptr)
                return nullptr;
            tagStmFile record;
            CAppPrefPersistence::GetInstance().GetStmFile(record);
            const SStmFileSaveFields fields = StmFileSaveFieldsOf(record);
            pItem->SetTextPropertyValue(KzoParams::MeasureSaveWZ4::kFileName, kSaveItemKinds[i].pszName, nullptr);
            pItem->SetTextPropertyValue(KzoParams::MeasureSaveWZ4::kSaveFolder, fields.strFolder, nullptr);
            pItem->SetBoolPropertyValue(KzoParams::MeasureSaveWZ4::kSaveFiles, fields.bFlag, nullptr);
            pItem->SetTextPropertyValue(KzoParams::MeasureSaveWZ4::kComment, fields.strText, nullptr);
            m_saveItems[i] = std::move(pItem);
        }
        return static_cast<CMeasureSaveWZ4*>(m_saveItems[i].get());
    }
    return nullptr;
}

// The list owns one reference per display, which RemoveDisplay gives back; adding a display twice
// takes no second one. Types outside 0 to kListCount - 1, such as the -1 of a plain CChDispUI, are
// not listed.
void CChannelDisplay::AddDisplay(CChDispUI* pDisplay)
{
    const int nType = pDisplay->GetChannelType();
    if (nType < 0 || nType >= kListCount)
        return;
    SList& list = m_lists[static_cast<size_t>(nType)];
    std::lock_guard lock(list.lock);
    if (std::find(list.displays.begin(), list.displays.end(), pDisplay) != list.displays.end())
        return;
    pDisplay->AddRef();
    list.displays.push_back(pDisplay);
}

void CChannelDisplay::RemoveDisplay(CChDispUI* pDisplay)
{
    const int nType = pDisplay->GetChannelType();
    if (nType < 0 || nType >= kListCount)
        return;
    SList& list = m_lists[static_cast<size_t>(nType)];
    bool bFound = false;
    {
        std::lock_guard lock(list.lock);
        const auto found = std::find(list.displays.begin(), list.displays.end(), pDisplay);
        if (found != list.displays.end()) {
            list.displays.erase(found);
            bFound = true;
        }
    }
    // Released after the lock is given up, because this may be the last reference and delete the
    // display.
    if (bFound)
        pDisplay->Release();
}

void CChannelDisplay::CloseAllDisplay()
{
    for (int nList = 0; nList < kListCount; ++nList) {
        // The copy keeps each display alive across both calls, while Close takes the display out
        // of the list itself.
        for (const CTRefPtr<CChDispUI>& pDisplay : CopyList(nList)) {
            pDisplay->CloseWindow();
            pDisplay->Close();
        }
    }
    // Cleared last, so sessions stored while the displays close are dropped too.
    m_pSpecGraphPersistence = {};
    m_pImageLineGraphPersistence = {};
}

CQuonTracelWndSession* CChannelDisplay::GetSharedGraphPersistence(int nChannelType) const
{
    if (nChannelType == CHANNEL_TYPE_SPECTRUM)
        return m_pSpecGraphPersistence.Get();
    if (nChannelType == CHANNEL_TYPE_IMAGE_LINE)
        return m_pImageLineGraphPersistence.Get();
    return nullptr;
}

void CChannelDisplay::SetSharedGraphPersistence(int nChannelType, CQuonTracelWndSession* pSession)
{
    if (nChannelType == CHANNEL_TYPE_SPECTRUM)
        m_pSpecGraphPersistence = CTRefPtr<CQuonTracelWndSession>(pSession);
    else if (nChannelType == CHANNEL_TYPE_IMAGE_LINE)
        m_pImageLineGraphPersistence = CTRefPtr<CQuonTracelWndSession>(pSession);
}

// Finds a display through the measure item behind any of its data items; with several matches the
// first in the list wins. The pointer carries no reference of its own, so a caller that closes the
// display must take one first.
CChDispUI* CChannelDisplay::GetSpecChDispUI(CKzoItem* pSettingsItem) const
{
    if (pSettingsItem == nullptr)
        return nullptr;
    for (const CTRefPtr<CChDispUI>& pDisplay : CopyList(CHANNEL_TYPE_SPECTRUM)) {
        for (CChDispDataItem* pItem : pDisplay->GetDataItems()) {
            CMeasureItem* pMeasure = pItem->GetMeasureItem();
            if (pMeasure != nullptr && pMeasure->GetConnectedSpecSettingsItem() == pSettingsItem)
                return pDisplay.Get();   // the list keeps its reference
        }
    }
    return nullptr;
}

void CChannelDisplay::OnSettingsItemRemoved(CKzoItem* pItem)
{
    CChDispUI* pFound = GetSpecChDispUI(pItem);
    if (pFound == nullptr)
        return;
    // Taken before Close, which gives up the list's reference and disconnects the data items.
    const CTRefPtr<CChDispUI> pDisplay(pFound);
    pDisplay->CloseWindow();
    pDisplay->Close();
}

void CChannelDisplay::OnReadComplete()
{
    for (int nList = 0; nList < kListCount; ++nList) {
        for (const CTRefPtr<CChDispUI>& pDisplay : CopyList(nList))
            pDisplay->OnReadComplete();
    }
}

// Returns 0 and writes nothing without a writer or without display items. The measure items go out
// before the displays because ReadDisplay can resolve a channel id only after ReadMeasureItems has
// mapped it.
int CChannelDisplay::Write(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr || m_dispItems.empty())
        return 0;
    pWriter->Tag(L"Channel-Displays");
    for (const SConfigurationElement& element : kConfigurationElements)
        WriteConfiguration(file, element.nChannelType, element.pszElement);
    // One numbering spans both calls below, so a channel has the same number in Measure-Items, in
    // Displays and wherever a display's WritePersistence asks FileChannelId for it.
    m_fileChannelIds.clear();
    m_bWriting = true;
    WriteMeasureItems(file);
    WriteDisplays(file);
    m_bWriting = false;
    m_fileChannelIds.clear();
    pWriter->EndTag();
    return 1;
}

// While writing, numbers count up from 1 in order of first use: ids 0x205, 0x3A1 and 0x205 again
// give 1, 2 and 1. Zero is never given out, and ReadMeasureItems treats it as a missing id.
// Outside Write the id comes back unchanged.
uint32_t CChannelDisplay::FileChannelId(uint32_t nItemId) const
{
    if (!m_bWriting)
        return nItemId;
    const auto [it, bNew] = m_fileChannelIds.try_emplace(nItemId, static_cast<uint32_t>(m_fileChannelIds.size() + 1));
    return it->second;
}

// The first data item of the type stands for all: its settings are written once, and
// ResetAndShareSettings copies them to the others on reading. Without such an item the element is
// left out.
void CChannelDisplay::WriteConfiguration(CIHLFile& file, int nChannelType, const wchar_t* pszElement)
{
    auto* pItem = dynamic_cast<CGraphChDispDataItem*>(GetFirstDataItem(nChannelType));
    if (pItem == nullptr)
        return;
    CTXmlWriter* pWriter = file.GetWriter();
    pWriter->Tag(pszElement);
    pWriter->Tag(L"Setting-Item");
    if (CKzoItem* pSettings = pItem->GetSettingsItem())
        pSettings->WriteProperties(file);
    pWriter->EndTag();
    pWriter->Tag(L"Save-Item");
    if (CMeasureSaveWZ4* pSave = GetGraphSaveItem(nChannelType))
        pSave->WriteProperties(file);
    pWriter->EndTag();
    pWriter->EndTag();
}

// Writes only measure items and channels that have a display. The Measure-Items element is opened
// at the first of them, so it is absent when nothing is connected.
void CChannelDisplay::WriteMeasureItems(CIHLFile& file) const
{
    CTXmlWriter* pWriter = file.GetWriter();
    bool bOpen = false;
    for (const auto& pDispItem : m_dispItems) {
        if (!pDispItem->IsConnected() || pDispItem->GetMeasureItem() == nullptr)
            continue;
        if (!bOpen) {
            pWriter->Tag(L"Measure-Items");
            bOpen = true;
        }
        pWriter->StartTag(L"Measure-Item");
        pWriter->Attribute(L"Id", std::to_wstring(pDispItem->GetMeasureItem()->GetId()).c_str());
        pWriter->CloseStartTag(0);
        pWriter->Tag(L"Channels");
        for (CChDispDataItem* pItem : pDispItem->GetDataItems()) {
            if (!pItem->IsConnected())
                continue;
            pWriter->StartTag(L"Channel");
            // Hexadecimal, so file number 10 becomes A, and read back with GetX32Attribute; the
            // measure item's id above is decimal and read with GetINTAttribute.
            pWriter->Attribute(L"Id", platform::Format(L"%X", FileChannelId(pItem->GetId())).c_str());
            pWriter->Attribute(L"Type", TextFromChannelType(pItem->GetChannelType()));
            const int nSubType = pItem->GetSubType();
            pWriter->Attribute(L"SubType", pItem->TextFromChannelSubType(nSubType < 0 ? -1 : nSubType).c_str());
            const wchar_t* pszPass = CImageChDispDataItem::TextFromPageType(pItem->GetPageType());
            // Without this attribute FindChannel may fall back to the first item of the type and
            // sub type.
            if (m_bMultiPass != 0 && pszPass != nullptr)
                pWriter->Attribute(L"PageType", pszPass);
            pWriter->CloseStartTag(1);
        }
        pWriter->EndTag();
        pWriter->EndTag();
    }
    if (bOpen)
        pWriter->EndTag();
}

// The channels must come before the persistence data, since ReadDisplay needs the ids to make the
// display that reads it. Displays is written even when no display is open.
void CChannelDisplay::WriteDisplays(CIHLFile& file) const
{
    CTXmlWriter* pWriter = file.GetWriter();
    pWriter->Tag(L"Displays");
    for (int nList = 0; nList < kListCount; ++nList) {
        for (const CTRefPtr<CChDispUI>& pDisplay : CopyList(nList)) {
            pWriter->StartTag(L"Display");
            pWriter->Attribute(L"Type", TextFromChannelType(pDisplay->GetChannelType()));
            pWriter->CloseStartTag(0);
            pWriter->Tag(L"Channels");
            for (CChDispDataItem* pItem : pDisplay->GetDataItems()) {
                pWriter->StartTag(L"Channel");
                pWriter->Attribute(L"Id", platform::Format(L"%X", FileChannelId(pItem->GetId())).c_str());
                pWriter->CloseStartTag(1);
            }
            pWriter->EndTag();
            pDisplay->WritePersistence(*pWriter);
            pWriter->EndTag();
        }
    }
    pWriter->EndTag();
}

void CChannelDisplay::SetDataItemChannelActive(int bActive, const SMultiPassInfo& info)
{
    for (const auto& pDispItem : m_dispItems) {
        if (pDispItem->GetMeasureType() == CHANNEL_TYPE_IMAGE || pDispItem->GetMeasureType() == CHANNEL_TYPE_IMAGE_SPEC)
            pDispItem->SetDataItemChannelActive(bActive, info);
    }
}

// Returns 0 only without a reader. Elements are handled in the order of the file and unknown names
// are passed over. The id mapping lives in a local, so file ids mean nothing once this returns.
int CChannelDisplay::Read(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    CChDispFileData data;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name == L"Measure-Items") {
            ReadMeasureItems(file, data);
        } else if (name == L"Displays") {
            VisitChildElements(*pReader, [&](const std::wstring& display) {
                if (display == L"Display")
                    ReadDisplay(file, data);
            });
        } else {
            for (const SConfigurationElement& element : kConfigurationElements) {
                if (name == element.pszElement)
                    ReadConfiguration(file, element.nChannelType);
            }
        }
    });
    OnReadComplete();
    return 1;
}

// A measure item or channel without a live counterpart stays unmapped, and ReadDisplay then passes
// over its id. The measure items must therefore have been added before Read is called.
void CChannelDisplay::ReadMeasureItems(CIHLFile& file, CChDispFileData& data)
{
    CTXmlReader& reader = *file.GetReader();
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name != L"Measure-Item")
            return;
        const int nMeasureId = reader.GetINTAttribute(L"Id", 0);
        CChDispItem* pDispItem = GetDispItem(nMeasureId);
        if (pDispItem == nullptr)
            return;
        data.MapMeasureItem(nMeasureId, pDispItem);
        VisitChildElements(reader, [&](const std::wstring& channels) {
            if (channels != L"Channels")
                return;
            VisitChildElements(reader, [&](const std::wstring& channel) {
                if (channel != L"Channel")
                    return;
                const uint32_t nFileId = reader.GetX32Attribute(L"Id", 0);
                const int nType = ChannelTypeFromText(reader.GetAttribute(L"Type", L""));
                std::wstring strSubType;
                std::wstring strPageType;
                const bool bSubType = OptionalAttribute(reader, L"SubType", strSubType);
                const bool bPageType = OptionalAttribute(reader, L"PageType", strPageType);
                if (nFileId == 0 || nType == CHANNEL_TYPE_NONE)
                    return;
                if (CChDispDataItem* pItem = FindChannel(*pDispItem, nType, bSubType ? &strSubType : nullptr,
                                                         bPageType ? &strPageType : nullptr))
                    data.MapChannel(nFileId, pItem);
            });
        });
    });
}

void CChannelDisplay::ReadDisplay(CIHLFile& file, const CChDispFileData& data)
{
    CTXmlReader& reader = *file.GetReader();
    const int nType = ChannelTypeFromText(reader.GetAttribute(L"Type", L""));
    if (nType < 0 || nType >= kListCount)
        return;
    std::vector<uint32_t> ids;
    // Allows one attempt: Persistence makes the display when it is met, and the call after the
    // visit covers a Display without Persistence. An attempt made before Channels was read finds
    // no ids and yields no display.
    bool bTried = false;
    CTRefPtr<CChDispUI> pDisplay;
    // Made once, on the first id of the display's type that resolves; a spectroscopy display on
    // the first whose data item can offer one.
    auto create = [&] {
        bTried = true;
        for (uint32_t nFileId : ids) {
            CChDispDataItem* pItem = data.GetDataItem(nFileId);
            if (pItem == nullptr || pItem->GetChannelType() != nType)
                continue;
            CTRefPtr<CChDispUI> pNew = pItem->CreateDisplayUI();
            if (!pNew && nType == CHANNEL_TYPE_SPECTRUM)
                continue;
            if (pNew)
                pDisplay = CTRefPtr<CChDispUI>(CChDispDataItem::CreateDisplay(pNew.Get(), pItem, 0));
            // Ends the search at the first matching item, even if no display came from it; only a
            // spectrum goes on to the next id.
            return;
        }
    };
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name == L"Channels") {
            VisitChildElements(reader, [&](const std::wstring& channel) {
                if (channel == L"Channel")
                    ids.push_back(reader.GetX32Attribute(L"Id", 0));
            });
        } else if (name == L"Persistence") {
            if (!bTried)
                create();
            if (pDisplay)
                pDisplay->ReadPersistence(reader, data);
        }
    });
    if (!bTried)
        create();
}

void CChannelDisplay::ReadConfiguration(CIHLFile& file, int nChannelType)
{
    CTXmlReader& reader = *file.GetReader();
    auto readProperties = [&](CKzoItem* pItem) {
        if (pItem == nullptr)
            return;
        VisitChildElements(reader, [&](const std::wstring& name) {
            if (name == L"Properties")
                pItem->ReadProperties(file);
        });
    };
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (name == L"Setting-Item") {
            // Without a live data item of the type there is nowhere to put the settings, and the
            // element is skipped.
            auto* pFirst = dynamic_cast<CGraphChDispDataItem*>(GetFirstDataItem(nChannelType));
            if (pFirst == nullptr)
                return;
            readProperties(pFirst->GetSettingsItem());
            // Must follow the reading, because it clears the run parameter the file may have set
            // and then copies the result to the other items.
            ResetAndShareSettings(nChannelType);
        } else if (name == L"Save-Item") {
            // The folder and name read here are checked by the save item where it writes.
            readProperties(GetGraphSaveItem(nChannelType));
        }
    });
}

void CChannelDisplay::ResetAndShareSettings(int nChannelType)
{
    auto* pFirst = dynamic_cast<CGraphChDispDataItem*>(GetFirstDataItem(nChannelType));
    CKzoItem* pSettings = pFirst != nullptr ? pFirst->GetSettingsItem() : nullptr;
    if (pSettings == nullptr)
        return;
    // A configuration never starts a scope or an analyser by itself.
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    // Cleared before the copy loop, so the other items cannot take over a running state from the
    // file.
    if (pSettings->GetType() == kItemOscilloscope)
        pSettings->SetIntPropertyValue(COscilloscopeItem::kRunParam, 0, &sender);
    else if (pSettings->GetType() == kItemSpectrumAnalyzer)
        pSettings->SetIntPropertyValue(CSpectrumAnalyzerItem::kRunParam, 0, &sender);
    // Looks at the first data item of the type in each display item; one that shares the same
    // settings object is skipped, so nothing is copied onto itself.
    for (const auto& pDispItem : m_dispItems) {
        auto* pOther = dynamic_cast<CGraphChDispDataItem*>(pDispItem->GetFirstDataItem(nChannelType));
        CKzoItem* pOtherSettings = pOther != nullptr ? pOther->GetSettingsItem() : nullptr;
        if (pOtherSettings != nullptr && pOtherSettings != pSettings)
            pOtherSettings->CopyProperyValuesFrom(pSettings);
    }
}
