#pragma once
// The run the real-time chart's queue and window tests share: a producer thread notifies every
// line of two pages while the display is held inside the first line it draws, and must finish
// without waiting for it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CKyvPage;

namespace rt_chart_test {

// A one-shot signal between two threads, waited on with a generous time-out.
class Signal {
public:
    void Set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bSet = true;
        }
        m_cv.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_bSet; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bSet = false;
};

class CHeldDisplayRun {
public:
    static constexpr int kPoints = 64;
    static constexpr int kNoticesPerLine = 16;
    static constexpr int kLines = 64;

    CHeldDisplayRun(CKyvPage* page1, CKyvPage* page2) : m_pPage1(page1), m_pPage2(page2) {}

    // The producer: pageChange(page) announces a page, notice(page, count, line) notifies a line's
    // progress. Line 0 of the first page is notified before the display is held; the rest, and
    // every line of the second page, while it is.
    template <class PageChange, class Notice>
    std::jthread StartProducer(PageChange pageChange, Notice notice)
    {
        return std::jthread([this, pageChange, notice] {
            const auto line = [&](CKyvPage* page, int number) {
                for (int n = 1; n <= kNoticesPerLine; ++n)
                    notice(page, n * kPoints / kNoticesPerLine, number);
            };
            pageChange(m_pPage1);
            line(m_pPage1, 0);
            m_lineZeroQueued.Set();
            if (!m_held.Wait())
                return;
            for (int number = 1; number < kLines; ++number)
                line(m_pPage1, number);
            pageChange(m_pPage2);
            for (int number = 0; number < kLines; ++number)
                line(m_pPage2, number);
            m_producerDone.Set();
        });
    }

    // The display thread waits for line 0 to be queued before it drains; false on time-out.
    bool WaitLineZeroQueued() { return m_lineZeroQueued.Wait(); }

    // Called for each line drawn, on the display thread: inside line 0 of the first page it holds
    // until the producer is done.
    void OnDraw(CKyvPage* page, int line)
    {
        if (page != m_pPage1 || line != 0)
            return;
        m_held.Set();
        m_bFinishedWhileHeld = m_producerDone.Wait();
    }
    bool FinishedWhileHeld() const { return m_bFinishedWhileHeld; }

private:
    CKyvPage* m_pPage1;
    CKyvPage* m_pPage2;
    Signal m_lineZeroQueued;
    Signal m_held;
    Signal m_producerDone;
    bool m_bFinishedWhileHeld = false;
};

}  // namespace rt_chart_test
