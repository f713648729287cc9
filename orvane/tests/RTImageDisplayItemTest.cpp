// The real-time image frame fed as the application feeds it: a measure image item, driven from
// a worker thread with a page grown line by line, reports through a display-item feed, whose
// step puts the page and the line marks into the frame's mailbox. The frame's display is held
// inside its first draw while the worker goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <type_traits>

#include <QCoreApplication>

#include "fotrix/tests/support/TestPages.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/DisplayPrimitive.h"
#include "kzo/items/MeasureImageItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/foundation/DisplayItemFeed.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "platform/Sync.h"
#include "qmvfileformat/ImagePage.h"

namespace {

constexpr uint64_t kTicksPerMs = 100000;

static_assert(std::is_same_v<decltype(&CDisplayItemFeed::Callback), KzoNotifyCallback>,
              "the feed's callback is what a display item calls");

// The image data item's part: a new page and every line notice go to the frame.
CDisplayItemFeed::Step ImageDataStep(CRTImageDisplayFrameWnd& frame)
{
    return [&frame](int nCode, int /*nValue*/, void* pData) {
        if (nCode == KZO_PAGE_CREATED)
            frame.SetImagePage(static_cast<CKyvPage*>(pData));
        else if (nCode == KZO_NOTIFY_DISPLAY_LINE || nCode == KZO_NOTIFY_PAGE_COMPLETE)
            frame.UpdateLineCount();
    };
}

// Holds the user-interface thread inside the frame's first draw until released.
struct SHoldingHook : IRTImageDisplayHook {
    void OnDraw() override
    {
        if (draws++ != 0)
            return;
        held.Set();
        if (!release.Wait(30000))
            heldTooLong = true;
    }
    int draws = 0;   // user-interface thread
    platform::Event held{platform::Event::ResetMode::Manual};
    platform::Event release{platform::Event::ResetMode::Manual};
    std::atomic<bool> heldTooLong{false};
};

TEST(RTImageDisplayItem, LinesGrownThroughAMeasureImageItemFillTheFrameWhileItsDisplayIsHeld)
{
    constexpr int kLines = 24;
    auto page = fotrix::test::MakeImage(kLines, kLines, [](int, int) { return 0; });
    page->SetScanLineCount(0);
    page->AddRef();   // the test's
    {
        CRTImageDisplayFrameWnd frame;
        frame.GetView()->setFixedSize(kLines, kLines);
        frame.show();
        QCoreApplication::processEvents();
        SHoldingHook hook;
        frame.SetHook(&hook);
        CDisplayItemFeed feed(ImageDataStep(frame));

        auto info = DescriptorBuilder(kItemMeasureImage).InPin(CMeasureImageItem::PAGE_INPUT_PIN).Build();
        auto item = std::make_unique<CMeasureImageItem>(1, info.get());
        item->Create(-1, nullptr);
        item->RuntimeInit();
        item->SetDisplayNotifyCallback(&CDisplayItemFeed::Callback, &feed);
        CKzoPin* pin = item->GetInputPinFromType(CMeasureImageItem::PAGE_INPUT_PIN);
        ASSERT_NE(pin, nullptr);
        platform::Event produced(platform::Event::ResetMode::Manual);
        std::jthread consumer([&] {
            uint64_t stamp = 1'000'000'000ull;
            pin->SetData(std::make_shared<tagSSignal>(stamp, 0u, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L""));
            item->Execute(pin, KZO_PAGE_CREATED, page.get());
            const long created = feed.GetFedCount();
            bool waited = false;
            for (int line = 0; line < kLines; ++line) {
                // The worker writes the line's values, then publishes it through the count.
                int32_t* row = page->GetPageData() + static_cast<std::size_t>(line) * kLines;
                for (int c = 0; c < kLines; ++c)
                    row[c] = c * 40 + line;
                page->SetScanLineCount(line + 1);
                // Lines 100 ms apart: the item passes one in three, the completion the rest.
                stamp += 100 * kTicksPerMs;
                pin->SetData(std::make_shared<tagSSignal>(stamp, 0u, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L""));
                item->Execute(pin, KZO_NOTIFY_DISPLAY_LINE, page.get());
                // Once a line went to the frame, the rest is acquired while its display is held.
                if (!waited && feed.GetFedCount() > created) {
                    waited = true;
                    if (!hook.held.Wait(30000))
                        hook.heldTooLong = true;
                }
            }
            item->Execute(pin, KZO_NOTIFY_PAGE_COMPLETE, page.get());
            hook.release.Set();
            produced.Set();
        });
        // The user-interface thread handles deliveries and never waits for the worker.
        // Once everything is delivered, a few more rounds let the last draw finish.
        for (int after = 0; after < 100 && frame.GetLastDrawnLine() != kLines - 1 && !hook.heldTooLong;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (produced.IsSet() && frame.GetInbox().GetPendingDeliveries() == 0)
                ++after;
        }
        consumer.join();
        // The display item is disconnected before the frame goes.
        item->SetDisplayNotifyCallback(nullptr, nullptr);
        frame.SetHook(nullptr);
        EXPECT_FALSE(hook.heldTooLong) << "the worker waited for the display";
        EXPECT_EQ(hook.draws > 0, true);
        EXPECT_TRUE(hook.held.IsSet());
        EXPECT_LE(frame.GetInbox().GetMostPendingDeliveries(), 1);
        EXPECT_EQ(frame.GetImagePage(), page.get());
        EXPECT_EQ(frame.GetLastDrawnLine(), kLines - 1);
        const QImage picture = frame.GetPicture();
        for (int y : {0, kLines / 2, kLines - 1})
            EXPECT_NE(picture.pixel(0, y), picture.pixel(kLines - 1, y)) << y;
        EXPECT_NE(picture.pixel(kLines / 2, kLines - 1), qRgb(255, 255, 255));
    }
    EXPECT_EQ(page->GetRefCount(), 1) << "the frame gave its page reference back";
}

}  // namespace
