// The history markers of an analysis image: a 256 x 256 page whose history holds 200 parameter
// changes, marked by the image view pixel by pixel, against reading the same records with one
// GetParamData and one GetNotificationData over the page's time span.

#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>

#include <QApplication>

#include "bench/BenchFolder.h"
#include "bench/ImagePages.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/PrivateMessage.h"
#include "qmvfileformat/PageInfoRecords.h"
// The history library names a parameter "signals", which Qt's headers take for their keyword.
#pragma push_macro("signals")
#undef signals
#include "kzohistory/KzoHistory.h"
#pragma pop_macro("signals")

namespace {

// The page has 256 * 256 = 65536 pixels of 5000 ticks each, so its scan lasts 327,680,000 ticks
// from kStart.
constexpr int kSide = 256;
constexpr int kChanges = 200;
constexpr ULONGLONG kStart = 1'000'000'000;
constexpr ULONGLONG kPixelTime = 5000;
// Recording() stores the pixel times under this name and RecordedPage() refers to them by it, so
// both must use the same constant.
const wchar_t* const kIndexFile = L"page_0.pixelindex";

const std::wstring& Recording()
{
    // The static initialiser writes the recording once per process, on the first call from either
    // benchmark, and closes it before the path is handed out, so readers open a finished history.
    static const std::wstring folder = [] {
        const std::wstring path = (bench::Folder() / "history").wstring();
        CKzoHistory history(path, L"", kStart, FILE_ACCESS_WRITE);
        SRTPixel2TimeInfo run;
        run.m_Info = {0, kStart, kPixelTime};
        run.m_bNewRun = true;
        history.AddPixelTimeInfo(kIndexFile, run);
        for (int i = 0; i < kChanges; ++i) {
            // Spread over the page: bias changes (shown where they happen) and scan-speed ones
            // (shown at the next line's start), in turn.
            SParamData change;
            // The stride is 65536 / 200 = 327 pixels and the offset stays within 0 to 199, falling
            // by at most 163 from one change to the next, so pixels rise strictly and the records
            // are added in time order. Change 1 lands on pixel 327 + 37 = 364, which is row 1,
            // column 108; the last, 199, on 65073 + 163 = 65236, still inside the page.
            const int pixel = i * (kSide * kSide / kChanges) + (i * 37) % 200;
            // Half a pixel time puts the change in the middle of its pixel's interval, away from
            // the border with a neighbour: pixel 364 gives kStart + 1,822,500.
            change.m_ullTimeStamp = kStart + static_cast<ULONGLONG>(pixel) * kPixelTime + kPixelTime / 2;
            change.m_nItemType = i % 2 == 0 ? kItemBias : kItemScanAreaWindow;
            change.m_nParamId = i % 2 == 0 ? KzoParams::Bias::kBias : KzoParams::ScanAreaWindow::kNavigationSpeed0;
            change.SetString(0, L"Value");
            change.SetString(1, std::to_wstring(i));
            history.AddParamData(change, false);
        }
        history.StopRecording(kStart + kSide * kSide * kPixelTime);
        history.Close();
        return path;
    }();
    return folder;
}

std::unique_ptr<CKyvPage> RecordedPage()
{
    auto page = bench::MakeImagePage(kSide, kSide, 1e-3f, [](std::span<int32_t> values) {
        for (size_t k = 0; k < values.size(); ++k)
            values[k] = static_cast<int32_t>(k % 4000);
    });
    page->SetGroupId(1);
    page->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    page->m_pHistoryInfo->strHistoryPath = Recording();
    page->m_pHistoryInfo->strPixelToTimeFile = kIndexFile;
    return page;
}

void BM_MarkHistoryChanges(benchmark::State& state)
{
    InitOrvane();
    COrqMDIFrameWnd frame(nullptr, nullptr, 1);
    frame.resize(1200, 900);
    // The page travels as a raw pointer in the message, so release() gives up ownership here. The
    // next line needs the window to exist once the call returns.
    SendPrivateMessage(&frame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(RecordedPage().release()), 0);
    auto* window = dynamic_cast<CImageMDIChildFrm*>(frame.GetLastNewWindow());
    if (window == nullptr) {
        state.SkipWithError("no image window");
        return;
    }
    CImageView* view = window->GetImageView();
    view->SetHistoryFlags(TRUE, TRUE);
    for (auto _ : state) {
        view->MarkHistoryChangesOnImage();
        benchmark::DoNotOptimize(view->GetHistoryMarkers().size());
    }
    state.counters["markers"] = static_cast<double>(view->GetHistoryMarkers().size());
    window->SetModifiedFlag(FALSE);
}
BENCHMARK(BM_MarkHistoryChanges)->Unit(benchmark::kMillisecond);

void BM_ReadSameRecords(benchmark::State& state)
{
    // Opened outside the loop, so only the two queries and the building and freeing of their lists
    // are timed.
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    const ULONGLONG end = kStart + kSide * kSide * kPixelTime;
    for (auto _ : state) {
        // Fresh lists in each pass keep records from piling up across iterations.
        std::list<SParamData> params;
        std::list<SNotifData> notes;
        history.GetParamData(kStart, end, params);
        history.GetNotificationData(kStart, end, notes);
        benchmark::DoNotOptimize(params.size() + notes.size());
    }
}
BENCHMARK(BM_ReadSameRecords)->Unit(benchmark::kMillisecond);

}  // namespace
