/*
 * Keeps one real-time chart frame in step with the wired input pins of a model item. ShowDisplay
 * builds the frame when none is open, gives it the channel set from WiredChannels and then any
 * held session; OnItemCallback afterwards carries new pages, added lines and wiring changes to it.
 * The pin type is the key throughout: it is the channel id in the records and the value by which a
 * notification finds its pin. The frame pointer is shared between threads, so it is read and
 * written under m_frameMutex, while label and name changes are queued to the object.
 */
#include "app/KzoTracelDisplayItemObject.h"

#include <new>
#include <string>

#include <QString>

#include "app/UIIHLFile.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/XmlChildren.h"
#include "orvane/foundation/QuonSessions.h"
#include "orvane/realtime/RealTimeChannelInfo.h"
#include "orvane/realtime/RealtimeGraphMainFrm.h"
#include "ovik/TXmlReader.h"
#include "qmvfileformat/KyvPage.h"

namespace App {

namespace {

constexpr int kTracelNewPage = 1001;
constexpr int kTracelLinesAdded = 1003;
constexpr int kTracelPinLabelChanged = 1011;
constexpr intptr_t kTracelNameParam = 1;

// The result borrows from records and owns nothing, so records must outlive its use. Callers keep
// the owning vector in a named local until the frame call has returned.
std::vector<const SRealTimeChannelInfo*> Pointers(const std::vector<std::unique_ptr<SRealTimeChannelInfo>>& records)
{
    std::vector<const SRealTimeChannelInfo*> pointers;
    for (const auto& pRecord : records)
        pointers.push_back(pRecord.get());
    return pointers;
}

// The page data on the pin: a page signal (custom kinds 1 and 2), else null.
CSignalKyvPage* PageSignalOf(const tagSSignal* pSignal)
{
    CSignalCustomData* pCustom = pSignal != nullptr ? pSignal->m_Data.GetCustomData() : nullptr;
    // The kind is tested first because the cast below is unchecked: custom data of another kind
    // would be read as a page signal.
    if (pCustom == nullptr ||
        (pCustom->m_nKind != SIGNAL_CUSTOM_KYV_PAGE && pCustom->m_nKind != SIGNAL_CUSTOM_KYV_GRAPH_PAGE))
        return nullptr;
    return static_cast<CSignalKyvPage*>(pCustom);
}

}  // namespace

const CTType CKzoTracelDisplayItemObject::ms_ClassType(&CKzoDisplayItemObject::GetClassType(),
                                                       L"CKzoTracelDisplayItemObject",
                                                       &CKzoTracelDisplayItemObject::CreateObject);
const CTType CKzoTracelDisplayItemObjectTool::ms_ClassType(&CKzoDisplayItemObjectTool::GetClassType(),
                                                           L"CKzoTracelDisplayItemObjectTool",
                                                           &CKzoTracelDisplayItemObjectTool::CreateObject);

CKzoTracelDisplayItemObject::~CKzoTracelDisplayItemObject()
{
    std::lock_guard lock(m_frameMutex);
    m_pFrame = nullptr;
}

CTDObjectTool* CKzoTracelDisplayItemObject::CreateObjectTool() const
{
    try {
        return new CKzoTracelDisplayItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CKzoItemObject* CKzoTracelDisplayItemObjectTool::NewItemObject() const
{
    try {
        return new CKzoTracelDisplayItemObject;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CRealtimeGraphMainFrm* CKzoTracelDisplayItemObject::GetFrame() const
{
    std::lock_guard lock(m_frameMutex);
    return m_pFrame;
}

void CKzoTracelDisplayItemObject::OnDisplayWindowGoing()
{
    // Taking the lock waits for a notification that is still inside a frame call; later ones find
    // null and skip the frame. ShowDisplay builds a new frame after this.
    std::lock_guard lock(m_frameMutex);
    m_pFrame = nullptr;
}

std::vector<std::unique_ptr<SRealTimeChannelInfo>> CKzoTracelDisplayItemObject::WiredChannels() const
{
    std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
    if (!m_pItem)
        return records;
    for (const auto& pPin : m_pItem->GetInputPins()) {
        if (pPin == nullptr || !pPin->IsConnected())
            continue;
        auto pRecord = std::make_unique<SRealTimeChannelInfo>();
        pRecord->nChannelId = pPin->GetType();
        pRecord->nSignalKind = pPin->GetType();
        // Counts only the pins accepted so far, so the indices have no gaps: with three pins and
        // the second unconnected, the first gets 0 and the third gets 1.
        pRecord->nDisplayIndex = static_cast<int>(records.size());
        pRecord->strLabel = pPin->GetLabel();
        pRecord->strText2 = pPin->GetUnit();
        records.push_back(std::move(pRecord));
    }
    return records;
}

bool CKzoTracelDisplayItemObject::ShowDisplay(bool bShow, bool bActivate)
{
    if (!CKzoDisplayItemObject::ShowDisplay(bShow, bActivate))
        return false;
    CRealtimeGraphMainFrm* pFrame = GetFrame();
    if (pFrame == nullptr) {
        try {
            pFrame = new CRealtimeGraphMainFrm(nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // A frame that failed to create is deleted here, before SetDisplayWindow or m_pFrame has
        // seen it, so a later call can try again from the start.
        if (pFrame->OnCreate() == -1) {
            delete pFrame;
            return false;
        }
        pFrame->SetChartName(m_pItem ? m_pItem->GetName() : std::wstring());
        SetDisplayWindow(pFrame);
        {
            // Published only once creation has succeeded, since a notifying thread may use the
            // pointer as soon as the lock is released.
            std::lock_guard lock(m_frameMutex);
            m_pFrame = pFrame;
        }
        // Collected after the pointer is published: a pin wired earlier is in this list, and one
        // wired later reaches the frame through OnItemCallback.
        const std::vector<std::unique_ptr<SRealTimeChannelInfo>> channels = WiredChannels();
        pFrame->UpdateChannelInfo(Pointers(channels));
        std::unique_ptr<CXmlDataNode> pHeld = TakePersistence();
        // The cast gives null both when nothing was held and when the held node is of another
        // type; no session is set then.
        if (auto* pSession = dynamic_cast<CQuonTracelWndSession*>(pHeld.get()))
            pFrame->SetSession(*pSession);
    }
    ShowDisplayWindow(bShow, bActivate);
    return true;
}

int CKzoTracelDisplayItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    const int nResult = CKzoDisplayItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    if (!m_pItem)
        return nResult;
    switch (nCode) {
    case kTracelNewPage:
    case kTracelLinesAdded: {
        const CKzoPin* pPin = m_pItem->GetInputPinFromType(nValue);
        // The shared pointer keeps the signal alive to the end of this case, even if the pin lets
        // go of it meanwhile.
        const std::shared_ptr<tagSSignal> pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
        CSignalKyvPage* pPageSignal = PageSignalOf(pSignal.get());
        if (pPageSignal == nullptr || pPageSignal->GetPage() == nullptr)
            break;
        // Held across the frame call and not just the null test, so OnDisplayWindowGoing has to
        // wait until the hand-over is done.
        std::lock_guard lock(m_frameMutex);
        if (m_pFrame == nullptr)
            break;
        if (nCode == kTracelLinesAdded) {
            m_pFrame->UpdateChannelData(nValue, pPageSignal->m_nCompletedCount.load(),
                                        pPageSignal->m_nProgressCount.load(), pPageSignal->m_nFlag.load(),
                                        pPageSignal->GetPage());
        } else {
            auto pRecord = std::make_unique<SRealTimeChannelInfo>();
            pRecord->nChannelId = nValue;
            pRecord->nSignalKind = nValue;
            pRecord->strLabel = pPin->GetLabel();
            pRecord->strText2 = pPin->GetUnit();
            // The page gets a further reference before the record carries it to the frame, so it
            // does not depend on the signal's own reference alone.
            pPageSignal->GetPage()->AddRef();
            pRecord->SetPage(pPageSignal->GetPage());
            m_pFrame->UpdatePageChange(std::move(pRecord));
        }
        break;
    }
    case KZO_NOTIFY_INPUT_CONNECTED:
    case KZO_NOTIFY_INPUT_REMOVED: {
        // Built before the lock is taken, which keeps the locked part down to the hand-over.
        const std::vector<std::unique_ptr<SRealTimeChannelInfo>> channels = WiredChannels();
        std::lock_guard lock(m_frameMutex);
        if (m_pFrame != nullptr)
            m_pFrame->UpdateChannelInfo(Pointers(channels));
        break;
    }
    case kTracelPinLabelChanged:
        // The frame is looked up when the queued call runs, not now: a window that has gone in
        // between then reads as null and the change is dropped.
        QueueToObject([](CKzoItemObject& object) {
            auto& self = static_cast<CKzoTracelDisplayItemObject&>(object);
            if (CRealtimeGraphMainFrm* pFrame = self.GetFrame()) {
                const std::vector<std::unique_ptr<SRealTimeChannelInfo>> channels = self.WiredChannels();
                pFrame->ChangeChannelName(Pointers(channels));
            }
        });
        break;
    case KZO_NOTIFY_PROPERTY_CHANGED:
        // Here pData carries a small number in place of an address, so it is compared as an
        // integer and must not be dereferenced.
        if (reinterpret_cast<intptr_t>(pData) == kTracelNameParam) {
            QueueToObject([](CKzoItemObject& object) {
                auto& self = static_cast<CKzoTracelDisplayItemObject&>(object);
                if (CRealtimeGraphMainFrm* pFrame = self.GetFrame())
                    pFrame->SetChartName(self.m_pItem ? self.m_pItem->GetName() : std::wstring());
            });
        }
        break;
    default:
        break;
    }
    return nResult;
}

int CKzoTracelDisplayItemObject::WriteSubItems(CUIIHLFile& file)
{
    CRealtimeGraphMainFrm* pFrame = GetFrame();
    // The unique_ptr takes ownership of the session the frame returns; without a frame,
    // WritePersistence gets null.
    WritePersistence(file, std::unique_ptr<CQuonWndSession>(pFrame != nullptr ? pFrame->GetSession() : nullptr));
    return 1;
}

int CKzoTracelDisplayItemObject::ReadSubItems(CUIIHLFile& file, CKzoItemObject*)
{
    return ReadSubItems(file);
}

int CKzoTracelDisplayItemObject::ReadSubItems(CUIIHLFile& file)
{
    ReadPersistence(
        file, [] { return std::make_unique<CQuonTracelWndSession>(); },
        [this](CQuonWndSession& session) {
            if (CRealtimeGraphMainFrm* pFrame = GetFrame())
                pFrame->SetSession(static_cast<CQuonTracelWndSession&>(session));
        });
    return 1;
}

}  // namespace App
