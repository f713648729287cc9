// Throughput of the model's notifier: posts to a counting receiver, drained by one waiting post.

#include "kzo/model/Notify.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

// Measures how fast CNotify delivers to a receiver that only counts. Each pass posts a batch
// without a result pointer, then one post with a result pointer that returns after the batch is
// delivered. The counter is atomic but relaxed, as only the total matters.
class CountingReceiver : public IUINotify {
public:
    void ILNotification(unsigned int, uintptr_t, int*) override { m_nCount.fetch_add(1, std::memory_order_relaxed); }
    void HixNotification(unsigned int, uintptr_t, int*) override { m_nCount.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int64_t> m_nCount{0};
};

void BM_NotifierPostsToACountingReceiver(benchmark::State& state)
{
    CNotify notify;
    CountingReceiver receiver;
    notify.SetUINotifier(&receiver);
    const int posts = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The mask keeps the number within 16 bits: post 65,536 uses 0 again, so in 100,000 posts
        // 0 to 34,463 occur twice.
        for (int i = 0; i < posts; ++i)
            notify.PostNotification(KzoNotifyCode(KZO_NOTIFY_MODEL, KZO_NOTIFY_UI, static_cast<unsigned int>(i & 0xFFFF)),
                                    0, nullptr);
        int result = 0;
        // Returns once all were delivered.
        notify.PostNotification(KzoNotifyCode(KZO_NOTIFY_HIX, KZO_NOTIFY_UI, 0, true), 0, &result);
    }
    state.SetItemsProcessed(state.iterations() * posts);
    benchmark::DoNotOptimize(receiver.m_nCount.load());
}
BENCHMARK(BM_NotifierPostsToACountingReceiver)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
