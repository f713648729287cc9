// Cost of delivering an acquired signal into the model: one 1,000-sample signal through a
// connection point into an output that leaves a hardware composite and fans out to 50 items,
// against the plain baseline of handing one shared pointer to 50 locked slots.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kzo/items/Signal.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFanOut = 50;
constexpr uint32_t kSamples = 1000;

class CountingItem : public CKzoItem {
public:
    CountingItem(int32_t nID, CKzoItemInfo* pInfo, bool bHWComposite = false)
        : CKzoItem(nID, pInfo), m_bHWComposite(bHWComposite)
    {
        Create(-1, nullptr);
    }
    bool IsHWCompositeItem() override { return m_bHWComposite; }
    void NotifyInputsArrived() override { ++m_nArrived; }

    // Shows the child's output on this item's boundary, as a composite does.
    CKzoContPin* ExposeOutput(CKzoItem& child, CKzoPin& childPin)
    {
        auto pContainer = std::make_unique<CKzoContPin>(1000, childPin.GetPinInfo());
        CKzoContPin* pRaw = pContainer.get();
        pRaw->SetOwner(this);
        pRaw->SetChildConnection(&child, &childPin);
        childPin.AddConnectionInfo(this, pRaw);
        AddOutputPin(std::move(pContainer));
        return pRaw;
    }

    int64_t m_nArrived = 0;

private:
    bool m_bHWComposite;
};

SSignalPtr MakeBenchSignal()
{
    std::vector<int32_t> samples(kSamples);
    for (uint32_t i = 0; i < kSamples; ++i)
        samples[i] = static_cast<int32_t>(i);
    return std::make_shared<tagSSignal>(0, kSamples, SIGNAL_DATA_INT32, samples.data(), 1.0f, L"V", L"Z");
}

void BM_SetSignalOutOfAHardwareCompositeToFiftyItems(benchmark::State& state)
{
    auto sourceInfo = DescriptorBuilder(8101).OutPin(22).Build();
    auto targetInfo = DescriptorBuilder(8102).InPin(5).Build();
    auto compositeInfo = DescriptorBuilder(8563).Build();
    CountingItem source(1, sourceInfo.get());
    CountingItem composite(2, compositeInfo.get(), true);
    CKzoContPin* pContainer = composite.ExposeOutput(source, *source.GetOutputPins()[0]);
    std::vector<std::unique_ptr<CountingItem>> targets;
    for (int i = 0; i < kFanOut; ++i) {
        targets.push_back(std::make_unique<CountingItem>(10 + i, targetInfo.get()));
        CKzoItem::ConnectItem(&composite, pContainer, targets.back().get(), targets.back()->GetInputPins()[0].get());
    }
    CKzoConnectionPoint point(&source, source.GetOutputPins()[0].get());
    SSignalPtr pSignal = MakeBenchSignal();

    for (auto _ : state)
        point.SetSignal(pSignal);

    state.SetItemsProcessed(state.iterations() * kFanOut);
    benchmark::DoNotOptimize(targets.back()->m_nArrived);
}
BENCHMARK(BM_SetSignalOutOfAHardwareCompositeToFiftyItems);

// Baseline: the least any delivery does, one locked shared-pointer store and one count per item.
void BM_PlainSharedPointerToFiftyLockedSlots(benchmark::State& state)
{
    struct Slot {
        std::recursive_mutex mutex;
        SSignalPtr pData;
        int64_t nArrived = 0;
    };
    std::vector<Slot> slots(kFanOut + 2);
    SSignalPtr pSignal = MakeBenchSignal();

    for (auto _ : state) {
        for (Slot& slot : slots) {
            std::lock_guard lock(slot.mutex);
            slot.pData = pSignal;
            ++slot.nArrived;
        }
    }

    state.SetItemsProcessed(state.iterations() * kFanOut);
    benchmark::DoNotOptimize(slots.back().nArrived);
}
BENCHMARK(BM_PlainSharedPointerToFiftyLockedSlots);

}  // namespace
