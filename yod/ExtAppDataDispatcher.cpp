/*
 * Queues messages from outside programs and, on the dispatcher's thread, turns them into calls on
 * the registered items, the image converters and the communication layer. Enqueue adds at the back
 * and raises the semaphore; ProcessNext takes one message from the front and gives it to Process,
 * which chooses by message code. The queue and the item lists have separate locks, and neither is
 * held while an item or the communication layer is called. The item pointers are borrowed, so the
 * items must stay alive while they are registered here.
 */
#include "yod/ExtAppDataDispatcher.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "kzo/items/ConvertToImage.h"
#include "kzo/items/ExternalCmdReceiverItem.h"
#include "kzo/items/KyvFileSaver.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "platform/Text.h"
#include "yod/YodServices.h"

namespace {

// Message codes of the outside programs.
enum EExtAppMessageCode : uint32_t {
    kMessageStatusRequest = 0,
    kMessageClearStatus = 1,
    kMessageAppendPages = 6,
    kMessageSaveFile = 7,
    kMessageImageSettings = 9,
    kMessageExternalCommand = 10,
};

// Frame types sent to the earlier acquisition program.
constexpr unsigned int kDalvexStatusText = 2;
constexpr unsigned int kDalvexEmptyFrame = 3;

// The pointer leads into the string itself, so it holds only while that string lives unchanged.
const unsigned char* Bytes(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.c_str());
}

}  // namespace

CExtAppDataDispatcher::~CExtAppDataDispatcher()
{
    // The thread has to end before the queue and the lists are destroyed, since ProcessNext works
    // on them.
    StopThread();
    CExtAppDataDispatcher::Flush();
}

void CExtAppDataDispatcher::Enqueue(std::unique_ptr<tagSCommData> pMessage)
{
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        // With 4999 pending the message still goes in; with 5000 it stays in pMessage and is freed
        // on return.
        if (m_queue.size() < static_cast<size_t>(m_nLimit)) {
            m_queue.push_back(std::move(pMessage));
            // Released under the same lock as the push, so that Flush finds a count for a message
            // it sees queued.
            m_semPending.Release();
            return;
        }
    }
    KzoInterface::Log(L"Yod Dispatcher queue full");
}

void CExtAppDataDispatcher::ProcessNext()
{
    std::unique_ptr<tagSCommData> pMessage;
    {
        platform::CriticalSection::Lock lock(m_csQueue);
        // Flush may have emptied the queue after the semaphore let the thread through.
        if (m_queue.empty())
            return;
        pMessage = std::move(m_queue.front());
        m_queue.pop_front();
    }
    if (pMessage != nullptr)
        Process(*pMessage);
}

void CExtAppDataDispatcher::Flush()
{
    // Declared before the lock and so destroyed after it: the messages are freed with the queue
    // unlocked.
    std::deque<std::unique_ptr<tagSCommData>> dropped;
    platform::CriticalSection::Lock lock(m_csQueue);
    // Takes back a count for each dropped message without blocking; left over, the counts would
    // wake the thread for nothing.
    for (size_t i = 0; i < m_queue.size(); ++i)
        m_semPending.Wait(0);
    dropped.swap(m_queue);
}

size_t CExtAppDataDispatcher::GetPendingCount()
{
    platform::CriticalSection::Lock lock(m_csQueue);
    return m_queue.size();
}

void CExtAppDataDispatcher::AddExtAppItem(CKzoItem* pItem)
{
    platform::CriticalSection::Lock lock(m_csItems);
    m_extAppItems.push_back(pItem);
}

void CExtAppDataDispatcher::AddImageConverter(CConvertToImage* pConverter)
{
    platform::CriticalSection::Lock lock(m_csItems);
    m_imageConverters.push_back(pConverter);
}

// Returns a copy, so that callers can run item calls without the lock while registrations go on.
std::vector<CKzoItem*> CExtAppDataDispatcher::ExtAppItems()
{
    platform::CriticalSection::Lock lock(m_csItems);
    return m_extAppItems;
}

std::vector<CConvertToImage*> CExtAppDataDispatcher::ImageConverters()
{
    platform::CriticalSection::Lock lock(m_csItems);
    return m_imageConverters;
}

void CExtAppDataDispatcher::SendBackgroundSweepStatus(int nState)
{
    for (CKzoItem* pItem : ExtAppItems()) {
        if (pItem->GetType() != kItemExternalCmdReceiver)
            continue;
        if (auto* pReceiver = dynamic_cast<CExternalCmdReceiverItem*>(pItem))
            pReceiver->SendStatusNotification(EXT_CMD_NOTIFY_BACKGROUND_SWEEP, nState);
    }
}

std::wstring CExtAppDataDispatcher::PayloadText(const tagSCommData& message)
{
    const uint8_t* pPayload = message.GetPayload();
    if (pPayload == nullptr)
        return {};
    // The declared size may exceed what is held. Declared 10 with 6 bytes held, "ab" and four
    // zeros: 6 bytes are viewed and the cut at the first NUL leaves "ab". Without a NUL, find
    // gives npos and the whole view stays.
    const size_t nBytes = std::min(message.GetCommDataSize(), message.GetPayloadHeld());
    std::string_view text(reinterpret_cast<const char*>(pPayload), nBytes);
    // The older program pads its frames with zeros.
    text = text.substr(0, text.find('\0'));
    return platform::FromWindows1252(text);
}

void CExtAppDataDispatcher::Process(tagSCommData& message)
{
    IYodCommLayer& commLayer = YodCommLayer();
    switch (message.m_nMessageCode) {
    case kMessageStatusRequest:
        for (CKzoItem* pItem : ExtAppItems()) {
            if (pItem->GetType() != kItemDalvexLink)
                continue;
            const std::string text = platform::ToWindows1252(pItem->GetStatusText());
            commLayer.SendDataToDalvex(Bytes(text), static_cast<unsigned int>(text.size()), kDalvexStatusText);
        }
        break;
    case kMessageClearStatus:
        for (CKzoItem* pItem : ExtAppItems()) {
            if (pItem->GetType() == kItemDalvexLink)
                commLayer.SendDataToDalvex(Bytes(std::string()), 0, kDalvexEmptyFrame);
        }
        break;
    case kMessageAppendPages: {
        const std::wstring strFile = PayloadText(message);
        for (CConvertToImage* pConverter : ImageConverters())
            pConverter->AppendPages(strFile.c_str());
        break;
    }
    case kMessageSaveFile:
        // Called for its side effect, the instance is not used here; the acknowledgement follows
        // with or without converters.
        if (!ImageConverters().empty())
            CKyvFileSaver::GetInstance();
        commLayer.SendAckToDalvexApp();
        break;
    case kMessageImageSettings:
        for (CKzoItem* pItem : ExtAppItems()) {
            if (pItem->GetType() == kItemDalvexLink)
                pItem->Execute(nullptr, 0, &message);
        }
        break;
    case kMessageExternalCommand: {
        const std::vector<CKzoItem*> items = ExtAppItems();
        auto found = std::find_if(items.begin(), items.end(), [&](CKzoItem* pItem) {
            return static_cast<uint32_t>(pItem->GetId()) == message.m_nReceiverID;
        });
        // An unknown id, or below an item that is no command receiver, ends the message without a
        // reply.
        if (found == items.end())
            break;
        auto* pReceiver = dynamic_cast<CExternalCmdReceiverItem*>(*found);
        if (pReceiver == nullptr)
            break;
        std::wstring strReply;
        pReceiver->ParseExternalCmdString(PayloadText(message), strReply);
        const std::string reply = platform::ToWindows1252(strReply);
        // The reply goes out even when the command left it empty, with size 0.
        commLayer.SendAckToExtCmdReceiver(pReceiver, Bytes(reply), static_cast<unsigned int>(reply.size()));
        break;
    }
    default:
        break;
    }
}
