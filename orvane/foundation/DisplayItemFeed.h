#pragma once
// Feeds a live window from a display item of the model: Callback has the form of the model's
// notify callbacks (context, code, value, data, sender) and runs the window's consumer-thread
// step, which copies what the window needs (adding a reference to a page it keeps) into the
// window's mailbox and posts the delivery when the mailbox says so. A live window is the window
// plus item->SetDisplayNotifyCallback(&CDisplayItemFeed::Callback, &feed); the item is
// disconnected before the feed or the window goes.
//
// The step runs on the item's consumer thread: it must not touch the window's widgets.

#include <atomic>
#include <functional>
#include <utility>

struct SSenderInfo;   // the model's; only passed through

class CDisplayItemFeed {
public:
    // code, value and data as the item reported them.
    using Step = std::function<void(int nCode, int nValue, void* pData)>;

    explicit CDisplayItemFeed(Step step) : m_step(std::move(step)) {}
    CDisplayItemFeed(const CDisplayItemFeed&) = delete;
    CDisplayItemFeed& operator=(const CDisplayItemFeed&) = delete;

    // The display item's callback; pContext is the feed. Returns 0, as display callbacks do.
    static int Callback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender);

    // Notices run through the step so far; any thread.
    long GetFedCount() const;

private:
    Step m_step;
    std::atomic<long> m_nFed{0};
};
