// The oscilloscope channel display at the controller's fastest stream: one second of one channel
// at 50 kHz, in 1,000-point pages with a line notice every 20 points, handed by a worker thread
// as a consumer thread hands them (the page signal on the receiver's pin, then the data item's
// notification through the display to its frame), while this thread drains the frame's queue
// into the chart. Against a plain copy of the same samples into a float array.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispItem.h"
#include "app/ChDispKinds.h"
#include "app/ChannelDisplay.h"
#include "app/GraphChDispFrameWnd.h"
#include "app/LItemProfile.h"
#include "app/OscChDispUI.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "platform/Files.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

constexpr int kRate = 50000;
constexpr int kPagePoints = 1000;
constexpr int kNoticeStep = 20;
// 50,000 / 1,000 = 50 pages.
constexpr int kPagesPerSecond = kRate / kPagePoints;
constexpr EKzoPinType kSourceOut = kPinLmqPLLSignalVoltageOutput;

int32_t Sample(int n)
{
    return (n * 7919) % 20001 - 10000;
}

// Counts what the chart drew of the last page.
class CLastPageHook : public IRTChartDrawHook {
public:
    // A page is drawn many times while it fills, so only a drawing of the last page with all its
    // 1,000 points ends the wait in OneSecond.
    void OnDrawLine(CKyvPage* page, int /*line*/, int count) override
    {
        if (page == m_pLast.load() && count >= kPagePoints)
            m_bDone = true;
    }
    std::atomic<CKyvPage*> m_pLast{nullptr};
    std::atomic<bool> m_bDone{false};
};

// A measure item on a source, with its channel display item and an open oscilloscope display.
class CScopeBench {
public:
    // Builds the chain from source to chart. The palette becomes the default profile before any
    // kind is registered or item made, and the source is connected to the measure item before the
    // channel display is told of it. A step that fails leaves m_pDisplay or m_pPin null, which
    // IsReady reports.
    CScopeBench()
    {
        KzoInterface::Destroy();
        const std::filesystem::path palette = platform::ProgramFolder() / "defaultpalette.xml";
        m_palette.LoadPalette(palette.wstring().c_str());
        KzoInterface::GetInstance()->SetDefItemProfile(&m_palette);
        RegisterChannelDisplayKinds();
        CKzoItem* pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kSourceOut, L"Signal").Build());
        auto* pMeasure = m_model.Make<CMeasureItem>(DescriptorBuilder(kItemMeasure)
                                                        .GeneralProperties()
                                                        .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
                                                        .InPin(kPinMeasureChannelIn, L"Channel")
                                                        .Build());
        CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kSourceOut), pMeasure,
                              pMeasure->GetInputPinFromType(kPinMeasureChannelIn));
        CChDispItem* pItem = CChannelDisplay::Instance()->OnMeasureItemAdded(pMeasure);
        m_pData = pItem != nullptr ? pItem->GetOscDataItem() : nullptr;
        // Leaves the display, receiver and pin null; the destructor checks the display and the pin
        // for that.
        if (m_pData == nullptr)
            return;
        CTRefPtr<CChDispUI> pNew(new COscChDispUI());
        m_pDisplay = static_cast<COscChDispUI*>(CChDispDataItem::CreateDisplay(pNew.Get(), m_pData, 1));
        // The chart gets the address of a member, so the destructor has to take the hook off
        // again.
        if (m_pDisplay != nullptr)
            m_pDisplay->GetFrame()->GetGraphWnd()->SetDrawHook(&m_hook);
        m_pReceiver = m_pData->GetReceiverItem();
        m_pPin = m_pReceiver->GetInputPinFromType(kPinMeasureOscScopeOscilloscopeIn);
    }
    // Undoes the setup from the stream end backwards: the pin lets go of the last signal and the
    // chart of the hook before the displays are closed. The default profile is cleared before
    // m_palette, a member, is destroyed after this body.
    ~CScopeBench()
    {
        if (m_pPin != nullptr)
            m_pPin->SetData(nullptr);
        if (m_pDisplay != nullptr)
            m_pDisplay->GetFrame()->GetGraphWnd()->SetDrawHook(nullptr);
        CChannelDisplay::Instance()->CloseAllDisplay();
        CChannelDisplay::Destroy();
        COscChDispUI::ReleaseSharedGraphPersistence();
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        KzoInterface::Destroy();
    }
    bool IsReady() const { return m_pDisplay != nullptr && m_pPin != nullptr; }

    // One second of the stream from a worker; this thread drains until the last page is drawn.
    void OneSecond(int nFirst)
    {
        // The pages are made before the worker starts, so it only fills and announces them. The
        // vector is declared ahead of the thread, and the jthread joins when it goes out of scope,
        // so the references the worker captured stay valid until it has finished.
        std::vector<CLineDataPage*> pages;
        for (int p = 0; p < kPagesPerSecond; ++p) {
            auto* pPage = new CLineDataPage();
            pPage->SetPageRect({0, 0, kPagePoints, 1});
            // The size is in bytes, four for each int32_t, so 4,000; the call below takes the
            // number of points.
            pPage->SetPageDataSize(kPagePoints * 4);
            pPage->SetPageData(std::make_unique<int32_t[]>(kPagePoints), kPagePoints);
            pPage->SetCurvesToDisplay(1);
            pages.push_back(pPage);
        }
        // Both are set before the worker starts; set later, they could miss the drawing of the
        // last page or wipe out its flag.
        m_hook.m_bDone = false;
        m_hook.m_pLast = pages.back();
        std::jthread worker([&] {
            int n = nFirst;
            for (CLineDataPage* pPage : pages) {
                int32_t* pValues = pPage->GetPageData();
                // The page is first announced with no completed points, under notice 1001; the
                // notices for its growing count follow as 1003.
                m_pPin->SetData(Signal(pPage, 0));
                m_pReceiver->SendDisplayNotify(1001, 0, nullptr, nullptr);
                // nCount is the end of the step just filled: 20 covers points 0 to 19, and 1,000
                // covers 980 to 999. That makes 50 line notices a page and 2,500 a second of
                // stream.
                for (int nCount = kNoticeStep; nCount <= kPagePoints; nCount += kNoticeStep) {
                    // The values are written before the signal carrying their count is set, so a
                    // count never covers points still unwritten.
                    for (int i = nCount - kNoticeStep; i < nCount; ++i)
                        pValues[i] = Sample(n++);
                    m_pPin->SetData(Signal(pPage, nCount));
                    m_pReceiver->SendDisplayNotify(1003, 0, nullptr, nullptr);
                }
            }
        });
        // The chart draws from this thread's event queue, so the wait has to process events; a
        // plain sleep would keep OnDrawLine from setting the flag.
        while (!m_hook.m_bDone.load())
            QCoreApplication::processEvents();
    }

private:
    // Each call makes a new signal around the same page, so an earlier signal keeps its own count
    // while the worker moves on. The raw data pointer is null because the page travels as custom
    // data.
    static std::shared_ptr<tagSSignal> Signal(CKyvPage* pPage, int nCount)
    {
        auto pSignal = std::make_shared<tagSSignal>(0, 0, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"V", L"Signal");
        auto pCustom = std::make_unique<CSignalKyvGraphPage>(pPage);
        pCustom->m_nCompletedCount = nCount;
        pCustom->m_nProgressCount = 0;
        pSignal->m_Data.SetCustomData(std::move(pCustom));
        return pSignal;
    }

    // Declared before the model, so it is destroyed after it.
    CLItemProfile m_palette;
    CTestModel m_model;
    COscChDispDataItem* m_pData = nullptr;
    COscChDispUI* m_pDisplay = nullptr;
    CKzoItem* m_pReceiver = nullptr;
    CKzoPin* m_pPin = nullptr;
    CLastPageHook m_hook;
};

void Report(benchmark::State& state)
{
    // Both benchmarks handle 50,000 samples an iteration, so their item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kRate);
}

void BM_OscilloscopeDisplayAtTheFastestStream(benchmark::State& state)
{
    // Built once outside the loop, so the timing leaves out the palette, the items and the opening
    // of the display.
    CScopeBench bench;
    if (!bench.IsReady()) {
        state.SkipWithError("the oscilloscope display could not be made");
        return;
    }
    int nFirst = 0;
    for (auto _ : state) {
        bench.OneSecond(nFirst);
        // Carries the sample number on, so the second iteration starts at sample 50,000 and the
        // stream has no restart.
        nFirst += kRate;
    }
    Report(state);
}
// Wall-clock time, because the worker's share would be missing from the CPU time of this thread.
BENCHMARK(BM_OscilloscopeDisplayAtTheFastestStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopyOfTheSameSamples(benchmark::State& state)
{
    std::vector<int32_t> samples(kRate);
    std::vector<float> copy(kRate);
    int nFirst = 0;
    for (auto _ : state) {
        // The samples are made inside the timed loop, as the worker makes them, so both figures
        // include that cost.
        for (int i = 0; i < kRate; ++i)
            samples[static_cast<size_t>(i)] = Sample(nFirst + i);
        for (int i = 0; i < kRate; ++i)
            copy[static_cast<size_t>(i)] = static_cast<float>(samples[static_cast<size_t>(i)]);
        benchmark::DoNotOptimize(copy.data());
        nFirst += kRate;
    }
    Report(state);
}
BENCHMARK(BM_PlainCopyOfTheSameSamples)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
