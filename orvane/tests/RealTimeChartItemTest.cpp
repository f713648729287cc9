// The real-time chart window fed as the application feeds it: a measure image-line item, driven
// from a worker thread, reports to a display callback that stands in for the channel data item
// and calls the window's entry points on that thread from the pin's page signal.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <QTest>

#include "kzo/items/ConvertToPage.h"
#include "kzo/items/DisplayPrimitive.h"
#include "kzo/items/MeasureImageLineItem.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Signal.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/realtime/RealTimeGraphWnd.h"
#include "qmvfileformat/SpectraPage.h"

namespace realtime_chart_item_test {

constexpr int kChannel = 0x2C;
constexpr int kPoints = 32;
constexpr uint64_t kTicksPerMs = 100000;

struct SDataItem {
    CRealTimeGraphWnd* window;
    CKzoPin* pin;
};

// The channel data item's part: a new page becomes a page change, a line notice a data notice
// with the page signal's points, line and direction.
int ChannelDataCallback(void* pContext, int nCode, int /*nValue*/, void* pData, SSenderInfo* /*pSender*/)
{
    auto* item = static_cast<SDataItem*>(pContext);
    if (nCode == KZO_PAGE_CREATED) {
        auto record = std::make_unique<SRealTimeChannelInfo>();
        record->nChannelId = kChannel;
        auto* page = static_cast<CKyvPage*>(pData);
        page->AddRef();
        record->pPage = page;
        item->window->UpdatePageChange(std::move(record));
    } else if (nCode == KZO_PAGE_LINE_COMPLETE) {
        const SSignalPtr signal = item->pin->GetData();
        auto* custom = signal ? dynamic_cast<CSignalKyvPage*>(signal->m_Data.GetCustomData()) : nullptr;
        if (custom != nullptr)
            item->window->UpdateChannelData(kChannel, custom->m_nCompletedCount.load(), custom->m_nProgressCount.load(),
                                            custom->m_nFlag.load(), custom->GetPage());
    }
    return 0;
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

class CLines : public IRTChartDrawHook {
public:
    void OnDrawLine(CKyvPage*, int line, int count) override { lines.push_back({line, count}); }
    std::vector<std::pair<int, int>> lines;
};

TEST(RealTimeChartItem, LinesNotifiedThroughAMeasureImageLineItemAppearInTheChart)
{
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageRect({0, 0, kPoints, 4});
    page->SetPageDataSize(kPoints * 4 * 4);
    page->SetPageData(std::make_unique<int32_t[]>(kPoints * 4), kPoints * 4);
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
        SDataItem dataItem{&window, pin};
        item->SetDisplayNotifyCallback(&ChannelDataCallback, &dataItem);
        {
            std::jthread consumer([&] {
                uint64_t stamp = 1'000'000'000ull;
                pin->SetData(PageSignal(stamp, page.get(), 0, 0));
                item->Execute(pin, KZO_PAGE_CREATED, page.get());
                for (int line = 0; line < 2; ++line) {
                    int32_t* row = page->GetPageData() + static_cast<std::size_t>(line) * kPoints;
                    for (int c = 0; c < kPoints; ++c)
                        row[c] = 100 * line + c;
                    stamp += 300 * kTicksPerMs;
                    pin->SetData(PageSignal(stamp, page.get(), kPoints, line));
                    item->Execute(pin, KZO_PAGE_LINE_COMPLETE, page.get());
                }
            });
        }
        // The display item is disconnected before the window goes.
        item->SetDisplayNotifyCallback(nullptr, nullptr);
        pin->SetData(nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawn.lines.size() >= 2; }, 30000));
        EXPECT_EQ(drawn.lines, (std::vector<std::pair<int, int>>{{0, kPoints}, {1, kPoints}}));
        const SRealTimeChannelInfo* shown = window.GetChannelTable().Find(kChannel);
        ASSERT_NE(shown, nullptr);
        ASSERT_GE(shown->yData.size(), 2u);
        EXPECT_FLOAT_EQ(shown->yData[1]->values[kPoints - 1], 100.0f + kPoints - 1);
    }
    EXPECT_EQ(page->GetRefCount(), 1);
}

}  // namespace realtime_chart_item_test
