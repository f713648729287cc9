// The real-time image frame fed as the application feeds it: a measure image item, driven from
// a worker thread with a page grown line by line, reports to a display callback that stands in
// for the image data item and calls the frame's entry points on that thread.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <QCoreApplication>

#include "fotrix/tests/support/TestPages.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/DisplayPrimitive.h"
#include "kzo/items/MeasureImageItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "qmvfileformat/ImagePage.h"

namespace {

constexpr uint64_t kTicksPerMs = 100000;

// The image data item's part: a new page and every line notice go to the frame.
int ImageDataCallback(void* pContext, int nCode, int /*nValue*/, void* pData, SSenderInfo* /*pSender*/)
{
    auto* frame = static_cast<CRTImageDisplayFrameWnd*>(pContext);
    if (nCode == KZO_PAGE_CREATED)
        frame->SetImagePage(static_cast<CKyvPage*>(pData));
    else if (nCode == KZO_NOTIFY_DISPLAY_LINE || nCode == KZO_NOTIFY_PAGE_COMPLETE)
        frame->UpdateLineCount();
    return 0;
}

TEST(RTImageDisplayItem, LinesGrownThroughAMeasureImageItemAppearInTheFrame)
{
    constexpr int kLines = 24;
    auto page = fotrix::test::MakeImage(kLines, kLines, [](int, int) { return 0; });
    page->SetScanLineCount(0);
    page->AddRef();   // the test's
    CRTImageDisplayFrameWnd frame;
    frame.GetView()->setFixedSize(kLines, kLines);
    frame.show();
    QCoreApplication::processEvents();

    auto info = DescriptorBuilder(kItemMeasureImage).InPin(CMeasureImageItem::PAGE_INPUT_PIN).Build();
    auto item = std::make_unique<CMeasureImageItem>(1, info.get());
    item->Create(-1, nullptr);
    item->RuntimeInit();
    item->SetDisplayNotifyCallback(&ImageDataCallback, &frame);
    CKzoPin* pin = item->GetInputPinFromType(CMeasureImageItem::PAGE_INPUT_PIN);
    ASSERT_NE(pin, nullptr);
    {
        std::jthread consumer([&] {
            uint64_t stamp = 1'000'000'000ull;
            pin->SetData(std::make_shared<tagSSignal>(stamp, 0u, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L""));
            item->Execute(pin, KZO_PAGE_CREATED, page.get());
            for (int line = 0; line < kLines; ++line) {
                int32_t* row = page->GetPageData() + static_cast<std::size_t>(line) * kLines;
                for (int c = 0; c < kLines; ++c)
                    row[c] = c * 40 + line;
                page->SetScanLineCount(line + 1);
                // Lines 100 ms apart: the item passes one in three, the completion the rest.
                stamp += 100 * kTicksPerMs;
                pin->SetData(std::make_shared<tagSSignal>(stamp, 0u, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L""));
                item->Execute(pin, KZO_NOTIFY_DISPLAY_LINE, page.get());
            }
            item->Execute(pin, KZO_NOTIFY_PAGE_COMPLETE, page.get());
        });
    }
    // The display item is disconnected before the frame goes.
    item->SetDisplayNotifyCallback(nullptr, nullptr);
    for (int round = 0; round < 100 && frame.GetLastDrawnLine() != kLines - 1; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(frame.GetImagePage(), page.get());
    EXPECT_EQ(frame.GetLastDrawnLine(), kLines - 1);
    const QImage picture = frame.GetPicture();
    for (int y : {0, kLines / 2, kLines - 1})
        EXPECT_NE(picture.pixel(0, y), picture.pixel(kLines - 1, y)) << y;
    EXPECT_NE(picture.pixel(kLines / 2, kLines - 1), qRgb(255, 255, 255));
}

}  // namespace
