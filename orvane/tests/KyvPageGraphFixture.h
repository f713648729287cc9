/*
 * Builds a working page graph for tests without the application around it. RegisterPageClasses
 * fills a class factory with the Make functions, and SPageGraph hands that factory to a window,
 * which creates its chart, axes, labels, group and curves through it. MakeLinePage supplies the
 * page to show. Construction is enough for tests of curve data; tests that need screen points must
 * also call Layout.
 */
#pragma once
// A page graph built as the graph view builds it: the page classes registered on the window's
// class factory under the chart model's names, a Y axis with settable data and AC modes, labels
// with unit texts, and fixture line pages of floats or 32-bit values.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "orvane/foundation/Event.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "qmvfileformat/SpectraPage.h"

namespace kyv_page_graph_fixture {

// The settings the page graph's Y axis keeps.
class CModesYAxis : public CChartYAxis, public IKyvPageAxisModes {
public:
    int GetDataMode() const override { return m_nMode; }
    int GetDataModePoints() const override { return m_nPoints; }
    int GetAcMode() const override { return m_nAc; }
    // The sign is passed on as set; the density of states mode uses the magnitude.
    float GetThresholdValue() const override { return m_fThreshold; }
    // Mode 0 leaves the curve at its plain scaled values. The fields are public so that a test can
    // set them directly before processing.
    int m_nMode = 0;
    int m_nPoints = 2;
    int m_nAc = 0;
    float m_fThreshold = 0.0F;
};

class CUnitLabel : public CChartAxisLabel {
public:
    // Gives back whatever text the test has stored, which lets SPageGraph::Units choose the units
    // that appear in read-outs.
    void GetUnitText(std::wstring& unit) const override { unit = m_strUnit; }
    std::wstring m_strUnit;
};

inline void* MakeChart(const wchar_t*, void*)
{
    // The factory passes objects as void*, which loses the type. Casting to the base class first
    // fixes which address is handed over; without it, a class with several bases could be read
    // back at the wrong one.
    return static_cast<CGraphChart*>(new CKyvGraphChart);
}
inline void* MakeAxis(const wchar_t*, void* cookie)
{
    // The cookie is not a pointer to anything here: the axis kind is stored in the pointer value
    // itself. X gets a plain axis, and other kinds get the Y axis with modes.
    if (reinterpret_cast<std::intptr_t>(cookie) == CChartAxis::AXIS_X)
        return static_cast<CChartAxis*>(new CChartAxis);
    return static_cast<CChartAxis*>(new CModesYAxis);
}
inline void* MakeLabel(const wchar_t*, void*)
{
    return static_cast<CChartAxisLabel*>(new CUnitLabel);
}
inline void* MakeGroup(const wchar_t*, void*)
{
    return static_cast<CChartCurveGroup*>(new CKyvPageCurveGroup);
}
inline void* MakeCurve(const wchar_t*, void* cookie)
{
    // A cookie with the value 1 asks for the average curve.
    if (reinterpret_cast<std::intptr_t>(cookie) == 1)
        return static_cast<CChartCurve*>(new CKyvPageChartAverageCurve);
    return static_cast<CChartCurve*>(new CKyvPageChartCurve);
}
inline void* MakeCurveData(const wchar_t*, void* cookie)
{
    // Unlike the axis and curve creators, this one gets a real pointer to an sCookieInfo, so it
    // must not be null.
    if (static_cast<sCookieInfo*>(cookie)->nKind == 1)
        return static_cast<CChartCurveData*>(new CChartAverageCurveData);
    return static_cast<CChartCurveData*>(new CKyvPageCurveData);
}

inline void RegisterPageClasses(CClassFactory& factory)
{
    factory.AddCreator(NChartClassName::GraphChart, &MakeChart);
    factory.AddCreator(NChartClassName::Axis, &MakeAxis);
    factory.AddCreator(NChartClassName::AxisLabel, &MakeLabel);
    factory.AddCreator(NChartClassName::CurveGroup, &MakeGroup);
    factory.AddCreator(NChartClassName::Curve, &MakeCurve);
    factory.AddCreator(NChartClassName::CurveData, &MakeCurveData);
}

// A line page of lines x width values, line-major; floats or 32-bit values.
inline std::unique_ptr<CLineDataPage> MakeLinePage(const std::vector<std::vector<float>>& lines, bool floats, float xScale = 1.0F,
                                                   float zScale = 1.0F, float xOffset = 0.0F, uint8_t id = 1)
{
    auto page = std::make_unique<CLineDataPage>();
    // The width is taken from the first line, so the lines must have equal length. With {{1, 2},
    // {3}} the header would claim four values while three are stored.
    const int width = lines.empty() ? 0 : static_cast<int>(lines[0].size());
    page->m_sPage.rcPage.width = width;
    page->m_sPage.rcPage.height = static_cast<int>(lines.size());
    page->SetPageDataType(OUTPUT_LINE_DATA);
    page->SetXScale(xScale);
    page->SetXOffset(xOffset);
    page->SetZScale(zScale);
    page->SetXUnits(L"V");
    page->SetZUnits(L"A");
    page->SetLabel(L"Current");
    GUID guid{};
    // The identifier differs from page to page only in this field, so two pages that must count as
    // different need different ids.
    guid.Data1 = id;
    page->SetPageId(guid);
    std::vector<float> all;
    for (const auto& line : lines)
        all.insert(all.end(), line.begin(), line.end());
    if (floats) {
        page->m_pFloatData = all;
    } else {
        auto values = std::make_unique<int32_t[]>(all.size());
        // The cast drops fractions, turning 2.5 into 2, so integer pages should be given whole
        // numbers.
        for (std::size_t i = 0; i < all.size(); ++i)
            values[i] = static_cast<int32_t>(all[i]);
        page->SetPageData(std::move(values), all.size());
        // The data size is in bytes, four per value: 6 values give 24.
        page->SetPageDataSize(static_cast<uint32_t>(all.size() * 4));
    }
    return page;
}

// The data-modified identifiers that reach a node.
class CDataModifiedLog : public CEventListener {
public:
    int HandleEvent(CEvent& event) override
    {
        // The related node is not a node here but carries the numeric identifier in its pointer
        // value, so it must not be dereferenced. Events of other types are ignored.
        if (const auto* mutation = dynamic_cast<CMutationEvent*>(&event))
            m_ids.push_back(static_cast<UINT>(reinterpret_cast<uintptr_t>(mutation->GetRelatedNode())));
        return 0;
    }
    std::vector<UINT> m_ids;
};

// A page graph window with one chart showing page on its first Y axis; created and laid out
// at width x height when asked.
struct SPageGraph {
    // The order of these members matters. They are destroyed in reverse, so host goes first and
    // deletes the window, its child, while the factory and the log still exist.
    CDataModifiedLog log;
    CClassFactory factory;
    QWidget host;
    CKyvGraphWnd* window = nullptr;   // a child of host
    CKyvGraphChart* chart = nullptr;
    CModesYAxis* axis = nullptr;
    CKyvPageCurveGroup* group = nullptr;

    // A window passed in is taken over as a child of host, so the caller must not delete it.
    explicit SPageGraph(CKyvGraphWnd* made = nullptr) : window(made != nullptr ? made : new CKyvGraphWnd)
    {
        // The creators must be registered and the factory set before CreateChartAt, which builds
        // the chart through them.
        RegisterPageClasses(factory);
        window->setParent(&host);
        window->SetClassFactory(&factory);
        window->AddListener(CMutationEvent::DOMDataModified, &log, 0, 0);
        chart = dynamic_cast<CKyvGraphChart*>(window->CreateChartAt(-1));
        axis = dynamic_cast<CModesYAxis*>(chart->GetYAxis(CChartAxis::AXIS_LEFT_Y));
        // Labels are made by OnInitialUpdate, which is called just for axes that have none yet.
        // Units below dereferences both labels and needs them to exist.
        for (CChartAxis* a : {static_cast<CChartAxis*>(axis), chart->GetXAxis()})
            if (a->GetLabel() == nullptr)
                a->OnInitialUpdate();
        Units(L"V", L"A");
        group = dynamic_cast<CKyvPageCurveGroup*>(axis->CreateGroupAt(-1));
    }
    // Runs before the members are destroyed, so the window is still alive and the log hears
    // nothing of its teardown.
    ~SPageGraph() { window->RemoveListener(CMutationEvent::DOMDataModified, &log, 0, 0); }
    SPageGraph(const SPageGraph&) = delete;
    SPageGraph& operator=(const SPageGraph&) = delete;

    void Units(const std::wstring& x, const std::wstring& y)
    {
        dynamic_cast<CUnitLabel*>(chart->GetXAxis()->GetLabel())->m_strUnit = x;
        dynamic_cast<CUnitLabel*>(axis->GetLabel())->m_strUnit = y;
    }
    void Show(CKyvPage& page) { group->AddPage(&page); }
    // The curve must exist and have page curve data, since the result of the cast is dereferenced
    // unchecked.
    CKyvPageCurveData& Data(int curve) { return *dynamic_cast<CKyvPageCurveData*>(group->GetAtCurve(curve)->GetYData()); }
    // Returns a copy of what the last ProcessData left and does not process anything itself. An
    // empty curve gives an empty vector without touching its data pointer.
    std::vector<float> Values(int curve)
    {
        CKyvPageCurveData& data = Data(curve);
        return data.GetSize() == 0 ? std::vector<float>{} : std::vector<float>(data.GetData(), data.GetData() + data.GetSize());
    }
    // Creates the window at the size, lays it out and computes the curves' points.
    void Layout(int width, int height)
    {
        host.resize(width, height);
        window->Create(RECT{0, 0, width, height}, &host, 7);
        window->RecalcLayout();
        chart->UpdateDisplay(chart, nullptr);
    }
    int Count(UINT id) const
    {
        int n = 0;
        for (UINT logged : log.m_ids)
            n += logged == id ? 1 : 0;
        return n;
    }
};

}  // namespace kyv_page_graph_fixture
