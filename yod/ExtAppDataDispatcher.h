#pragma once
// The dispatcher of messages from outside programs (the earlier acquisition program and the
// text-command servers): at most 5000 pending, each handled by its message code on the
// dispatcher's thread against the run's outside-program items and image converters.
//
//   0  every link to the earlier program (8167) sends its status text (type 2)
//   1  every such link sends an empty frame (type 3)
//   6  the payload names a file for the image converters' next pages (AppendPages)
//   7  the file saver is made when there are image converters; then the acknowledgement
//   9  every such link gets the message (Execute with the envelope)
//   10 the command receiver whose id the envelope names runs the payload's command and replies
//
// Threads: Enqueue on the link servers' threads (through the acquisition control); the codes'
// item calls on the dispatcher's thread, with no lock held; registrations on the execution
// thread; SendBackgroundSweepStatus on the thread that reports the sweep.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kzo/items/CommData.h"
#include "yod/DataDispatcher.h"

class CConvertToImage;
class CKzoItem;

class CExtAppDataDispatcher : public CDataDispatcher {
public:
    static constexpr int32_t kLimit = 5000;

    CExtAppDataDispatcher() : CDataDispatcher(kLimit) {}
    // Flushes what is still pending; the items are the model's.
    ~CExtAppDataDispatcher() override;

    // Queues the message, or drops it and logs "Yod Dispatcher queue full" at the limit.
    void Enqueue(std::unique_ptr<tagSCommData> pMessage);
    void ProcessNext() override;
    // Drops every pending message, without a log.
    void Flush() override;

    void AddExtAppItem(CKzoItem* pItem);
    void AddImageConverter(CConvertToImage* pConverter);
    // Tells every command receiver (9829) the state of a background sweep.
    void SendBackgroundSweepStatus(int nState);

    // The payload as text: at most the bytes held, up to the first NUL, from Windows-1252.
    static std::wstring PayloadText(const tagSCommData& message);
    size_t GetPendingCount();

private:
    void Process(tagSCommData& message);
    std::vector<CKzoItem*> ExtAppItems();
    std::vector<CConvertToImage*> ImageConverters();

    std::deque<std::unique_ptr<tagSCommData>> m_queue;   // guarded by m_csQueue
    platform::CriticalSection m_csItems;                  // the two lists
    std::vector<CKzoItem*> m_extAppItems;
    std::vector<CConvertToImage*> m_imageConverters;
};
