// The real-time chart window fed as the application feeds it: a measure image-line item, driven
// from a worker thread, reports through a display-item feed whose step stands in for the channel
// data item and calls the window's entry points on that thread from the pin's page signal. The
// window is held inside its first drawn line while the worker goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

#include <QTest>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/DisplayPrimitive.h"
#include "kzo/items/MeasureImageLineItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/foundation/DisplayItemFeed.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "platform/Sync.h"
#include "qmvfileformat/SpectraPage.h"

namespace realtime_chart_item_test {

constexpr int kChannel = 0x2C;
constexpr int kPoints = 32;
constexpr int kLines = 4;
constexpr uint64_t kTicksPerMs = 100000;

static_assert(std::is_same_v<decltype(&CDisplayItemFeed::Callback), KzoNotifyCallback>,
              "the feed's callback is what a display item calls");

// The channel data item's part, on the item's thread: a new page becomes a page change (with the
// reference the window keeps), a line notice a data notice with the page signal's points, line
// and direction.
CDisplayItemFeed::Step ChannelDataStep(CRealTimeGraphWnd& window, CKzoPin& pin)
{
    return [&window, &pin](int nCode, int /*nValue*/, void* pData) {
        if (nCode == KZO_PAGE_CREATED) {
            auto record = std::make_unique<SRealTimeChannelInfo>();
            record->nChannelId = kChannel;
            auto* page = static_cast<CKyvPage*>(pData);
            page->AddRef();
            record->pPage = page;
            window.UpdatePageChange(std::move(record));
        } else if (nCode == KZO_PAGE_LINE_COMPLETE) {
            const SSignalPtr signal = pin.GetData();
            auto* custom = signal ? dynamic_cast<CSignalKyvPage*>(signal->m_Data.GetCustomData()) : nullptr;
            if (custom != nullptr)
                window.UpdateChannelData(kChannel, custom->m_nCompletedCount.load(), custom->m_nProgressCount.load(),
                                         custom->m_nFlag.load(), custom->GetPage());
        }
    };
}

// The page signal the converter hands on, with its fields set.
SSignalPtr PageSignal(uint64_t stamp, CKyvPage* page, int points, int line)
{
    auto signal = std::make_shared<tagSSignal>(stamp, 0u, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
    auto custom = std::make_unique<CSignalKyvPage>(page);
    custom->m_nCompletedCount = points;
    custom->m_nProgressCount = line;
    custom->m_nFlag = 0;
    signal->m_Data.SetCustomData(std::move(custom));
    return signal;
}

// Records the lines drawn; the first holds the user-interface thread until released.
class CLines : public IRTChartDrawHook {
public:
    void OnDrawLine(CKyvPage*, int line, int count) override
    {
        lines.push_back({line, count});
        if (lines.size() != 1)
            return;
        held.Set();
        if (!release.Wait(30000))
            heldTooLong = true;
    }
    std::vector<std::pair<int, int>> lines;   // user-interface thread
    platform::Event held{platform::Event::ResetMode::Manual};
    platform::Event release{platform::Event::ResetMode::Manual};
    std::atomic<bool> heldTooLong{false};
};

TEST(RealTimeChartItem, LinesNotifiedThroughAMeasureImageLineItemFillTheChartWhileItIsHeld)
{
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageRect({0, 0, kPoints, kLines});
    page->SetPageDataSize(kPoints * kLines * 4);
    page->SetPageData(std::make_unique<int32_t[]>(kPoints * kLines), kPoints * kLines);
    page->SetCurvesToDisplay(2);
    page->AddRef();   // the test's
    CLines drawn;
    {
        CRealTimeGraphWnd window;
        window.SetDrawHook(&drawn);
        auto channel = std::make_unique<SRealTimeChannelInfo>();
        channel->nChannelId = kChannel;
        const SRealTimeChannelInfo* set[] = {channel.get()};
        window.UpdateChannelSelection(set);

        auto info = DescriptorBuilder(kItemMeasureImageLine).InPin(CMeasureImageLineItem::LINE_INPUT_PIN).Build();
        auto item = std::make_unique<CMeasureImageLineItem>(1, info.get());
        item->Create(-1, nullptr);
        item->RuntimeInit();
        CKzoPin* pin = item->GetInputPinFromType(CMeasureImageLineItem::LINE_INPUT_PIN);
        ASSERT_NE(pin, nullptr);
        CDisplayItemFeed feed(ChannelDataStep(window, *pin));
        item->SetDisplayNotifyCallback(&CDisplayItemFeed::Callback, &feed);
        platform::Event produced(platform::Event::ResetMode::Manual);
        std::jthread consumer([&] {
            uint64_t stamp = 1'000'000'000ull;
            pin->SetData(PageSignal(stamp, page.get(), 0, 0));
            item->Execute(pin, KZO_PAGE_CREATED, page.get());
            for (int line = 0; line < kLines; ++line) {
                int32_t* row = page->GetPageData() + static_cast<std::size_t>(line) * kPoints;
                for (int c = 0; c < kPoints; ++c)
                    row[c] = 100 * line + c;
                stamp += 300 * kTicksPerMs;
                pin->SetData(PageSignal(stamp, page.get(), kPoints, line));
                item->Execute(pin, KZO_PAGE_LINE_COMPLETE, page.get());
                // The lines after the first are acquired while the window is held drawing it.
                if (line == 0 && !drawn.held.Wait(30000))
                    drawn.heldTooLong = true;
            }
            drawn.release.Set();
            produced.Set();
        });
        // The user-interface thread handles deliveries and never waits for the worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawn.lines.size() >= size_t{kLines} || drawn.heldTooLong; }, 30000));
        consumer.join();
        // The display item is disconnected before the window goes.
        item->SetDisplayNotifyCallback(nullptr, nullptr);
        pin->SetData(nullptr);
        EXPECT_FALSE(drawn.heldTooLong) << "the worker waited for the window";
        EXPECT_TRUE(produced.IsSet());
        EXPECT_EQ(drawn.lines,
                  (std::vector<std::pair<int, int>>{{0, kPoints}, {1, kPoints}, {2, kPoints}, {3, kPoints}}));
        const SRealTimeChannelInfo* shown = window.GetChannelTable().Find(kChannel);
        ASSERT_NE(shown, nullptr);
        ASSERT_GE(shown->yData.size(), 2u);
        // Two curves shown: the last line acquired is in the second.
        EXPECT_FLOAT_EQ(shown->yData[1]->values[kPoints - 1], 100.0f * (kLines - 1) + kPoints - 1);
    }
    EXPECT_EQ(page->GetRefCount(), 1);
}

}  // namespace realtime_chart_item_test
