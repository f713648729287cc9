#pragma once
// A page graph window with the page graph's own axes and labels registered on its class factory,
// as the graph views register them, and fixture line pages written into WZ4 files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

namespace kyv_page_classes_fixture {

inline void* MakePageAxis(const wchar_t*, void* cookie)
{
    if (reinterpret_cast<std::intptr_t>(cookie) == CChartAxis::AXIS_X)
        return static_cast<CChartAxis*>(new CKyvPageChartXAxis);
    return static_cast<CChartAxis*>(new CKyvPageChartYAxis);
}
inline void* MakePageLabel(const wchar_t*, void*)
{
    return static_cast<CChartAxisLabel*>(new CKyvPageChartAxisLabel);
}

inline void RegisterPageAxisClasses(CClassFactory& factory)
{
    using namespace kyv_page_graph_fixture;
    factory.AddCreator(NChartClassName::GraphChart, &MakeChart);
    factory.AddCreator(NChartClassName::Axis, &MakePageAxis);
    factory.AddCreator(NChartClassName::AxisLabel, &MakePageLabel);
    factory.AddCreator(NChartClassName::CurveGroup, &MakeGroup);
    factory.AddCreator(NChartClassName::Curve, &MakeCurve);
    factory.AddCreator(NChartClassName::CurveData, &MakeCurveData);
}

// A page graph window (a child of host) whose charts are made with the page graph's classes.
struct SPageWindow {
    CClassFactory factory;
    QWidget host;
    CKyvGraphWnd* window = nullptr;

    explicit SPageWindow(CKyvGraphWnd* made = nullptr) : window(made != nullptr ? made : new CKyvGraphWnd)
    {
        RegisterPageAxisClasses(factory);
        window->setParent(&host);
        window->SetClassFactory(&factory);
    }
    SPageWindow(const SPageWindow&) = delete;
    SPageWindow& operator=(const SPageWindow&) = delete;

    void Create(int width = 600, int height = 500)
    {
        host.resize(width, height);
        window->Create(RECT{0, 0, width, height}, &host, 7);
        window->RecalcLayout();
    }
    CKyvGraphChart* Chart(int index) const { return dynamic_cast<CKyvGraphChart*>(window->GetChartAt(index)); }
    CKyvPageChartYAxis* Axis(int chart, int type = CChartAxis::AXIS_LEFT_Y) const
    {
        return Chart(chart) != nullptr ? dynamic_cast<CKyvPageChartYAxis*>(Chart(chart)->GetYAxis(type)) : nullptr;
    }
    CKyvPageCurveGroup* Group(int chart, int group = 0, int type = CChartAxis::AXIS_LEFT_Y) const
    {
        return dynamic_cast<CKyvPageCurveGroup*>(window->GetGroupAt(chart, group, type));
    }
    // The page shown by the first group of the chart's axis, null when none.
    CKyvPage* ShownPage(int chart, int type = CChartAxis::AXIS_LEFT_Y) const
    {
        const CKyvPageCurveGroup* group = Group(chart, 0, type);
        const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
        return item != nullptr ? item->GetPage() : nullptr;
    }
};

inline GUID Guid(uint8_t id)
{
    GUID guid{};
    guid.Data1 = id;
    return guid;
}

inline std::wstring LabelOf(const CKyvPage* page)
{
    std::wstring label;
    if (page != nullptr)
        page->GetLabel(label);
    return label;
}

// Writes the pages into a WZ4 file at path.
inline void WriteWz4(const std::filesystem::path& path, const std::vector<CKyvPage*>& pages)
{
    std::list<CKyvPage*> list(pages.begin(), pages.end());
    CKyvFileProcessor writer;
    ASSERT_EQ(writer.PutImageFile(path.wstring().c_str(), &list, 1), 1);
}

}  // namespace kyv_page_classes_fixture
