// A data file's line and sequence pages opened by the page graph window of a graph view
// (CKyvGraphWnd::OpenGraph), every curve read again in a data mode, with a number of points, an
// AC mode and a threshold from the input (CKyvPageCurveData::ReadLine, ProcessData,
// CalculateDataMode), the view drawn small, and each page's information block made and drawn
// (PageInfoEntries). The input is 8 bytes of settings, then the file.
// Whatever the file holds, nothing throws, the window shows no more channels than the file has
// line and sequence pages, and no curve holds more values than its page's line.

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include "fotrix/DisplayParams.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "orvane/chart/ChartAxis.h"
#include "orvane/chart/ChartCurve.h"
#include "orvane/chart/ChartCurveGroup.h"
#include "orvane/chart/GraphChart.h"
#include "orvane/graphframe/GraphView.h"
#include "orvane/pagegraph/KyvGraphPageInfo.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/pagegraph/KyvPageCurveData.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

namespace {

// Small, so that an input costs little to draw.
constexpr int kViewWidth = 120;
constexpr int kViewHeight = 90;

void EnsureApplication()
{
    fuzz::EnsureQtApplication();
    static const bool bParams = [] {
        fotrix::CDisplayParams::Init();
        return true;
    }();
    (void)bParams;
}

bool IsGraphPage(const CKyvPage* page)
{
    const int type = page != nullptr ? static_cast<int>(page->GetPageDataType()) : -1;
    return type == OUTPUT_LINE_DATA || type == OUTPUT_SEQ_DATA;
}

// The line and sequence pages of the file as the processor reads them.
int GraphPagesIn(const std::filesystem::path& path)
{
    CKyvFileProcessor processor(path.wstring().c_str());
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    int count = 0;
    for (const CKyvPage* page : pages)
        count += IsGraphPage(page) ? 1 : 0;
    return count;
}

struct SSettings {
    int mode = 0;
    int points = 0;
    int acMode = 0;
    float threshold = 0.0F;
};

// Every curve of the window read again under the settings: none holds more than its line.
void ReadEveryCurve(CKyvGraphWnd& window, const SSettings& settings)
{
    for (int c = 0; c < window.GetChartCount(); ++c) {
        CGraphChart* chart = window.GetChartAt(c);
        if (chart == nullptr)
            continue;
        for (const int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            if (auto* axis = dynamic_cast<CKyvPageChartYAxis*>(chart->GetYAxis(type))) {
                int mode = settings.mode;
                int points = settings.points;
                int acMode = settings.acMode;
                axis->SetThresholdValue(settings.threshold);
                axis->SetDataMode(mode, points);
                axis->SetACDCMode(acMode);
            }
            for (int g = 0;; ++g) {
                CChartCurveGroup* group = window.GetGroupAt(c, g, type);
                if (group == nullptr)
                    break;
                for (int i = 0; i < group->GetCurveSize(); ++i) {
                    CChartCurve* curve = group->GetAtCurve(i);
                    auto* data = curve != nullptr ? dynamic_cast<CKyvPageCurveData*>(curve->GetYData()) : nullptr;
                    if (data == nullptr)
                        continue;
                    data->ProcessData();
                    const CKyvPageItem* item = data->GetPageItem();
                    const CKyvPage* page = item != nullptr ? item->GetPage() : nullptr;
                    const int width = page != nullptr ? page->m_sPage.rcPage.width : 0;
                    fuzz::Require(data->GetSize() <= std::max(width, 0), "a curve holds at most its page's line");
                }
            }
        }
    }
}

// The information block of every page shown.
void DrawPageInfos(CKyvGraphWnd& window)
{
    QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32);
    for (int channel = 0; channel < window.GetChannelSize(); ++channel) {
        for (int i = 0; i < window.GetGroupSize(channel); ++i) {
            CKyvPageItem* item = window.GetPageItem(channel, i);
            CKyvPage* page = item != nullptr ? item->GetPage() : nullptr;
            if (page == nullptr)
                continue;
            const std::vector<SPageInfoEntry> entries = PageInfoEntries(*page);
            fuzz::Require(entries.size() >= 5, "a page has its information entries");
            QPainter painter(&image);
            fuzz::Require(DrawPageInfo(painter, QRect(0, 0, kViewWidth, kViewHeight), entries) >= 0,
                          "an information block has a height");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    EnsureApplication();
    fuzz::ClearScratchFolder();
    fuzz::CInputReader input(data, size);
    const uint8_t flags = input.Byte();
    SSettings settings;
    settings.mode = input.Byte() % 7;   // 6: none of the modes
    settings.points = input.Signed();
    settings.acMode = input.Byte() % 4;
    settings.threshold = input.Value<float>();
    const std::filesystem::path path = fuzz::WriteScratchFile("graph.wz4", input.Rest());
    const int graphPages = GraphPagesIn(path);

    QWidget host;
    host.resize(kViewWidth, kViewHeight);
    CGraphView view;
    fuzz::Require(view.Create(RECT{0, 0, kViewWidth, kViewHeight}, &host, CGraphView::GRAPH_WND_ID) != 0,
                  "a graph view is made");
    auto* window = dynamic_cast<CKyvGraphWnd*>(view.GetGraphWnd());
    fuzz::Require(window != nullptr, "a graph view holds a page graph window");
    if ((flags & 1) != 0) {
        // The page asked for first: the first line page the file names, as the open dialog gives it.
        CKyvFileProcessor processor(path.wstring().c_str());
        std::list<CKyvPage*> pages;
        processor.GetPageList(&pages);
        for (CKyvPage* page : pages) {
            if (IsGraphPage(page)) {
                GUID id{};
                page->GetPageId(id);
                window->SetSelectedPageGUID(id);
                break;
            }
        }
    }
    const BOOL opened = window->OpenGraph(path.wstring());
    fuzz::Require(opened == 0 || opened == 1, "the graph opens or not");
    fuzz::Require(window->GetChannelSize() <= graphPages, "no more channels than line and sequence pages");

    ReadEveryCurve(*window, settings);
    if ((flags & 2) != 0)
        window->LoadAllGraph();
    QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32);
    view.render(&image);
    DrawPageInfos(*window);
    return 0;
}
