/*
 * Supplies the creators a class factory uses to build the charts, axes, curve groups and curve
 * data of this graph. Each one casts to the base class before the pointer becomes void*, since a
 * void* may only be cast back to the type it came from.
 */
#include "orvane/QuonChartParts.h"

#include <cstdint>
#include <utility>

#include "orvane/ChartClassNode.h"

namespace {

void* MakeChart(const wchar_t*, void*)
{
    return static_cast<CGraphChart*>(new CQuonGraphChart);
}

void* MakeAxis(const wchar_t*, void* cookie)
{
    // The cookie is the axis number itself carried in a pointer, never an address to follow. Both
    // Y sides share one class.
    switch (static_cast<int>(reinterpret_cast<std::intptr_t>(cookie))) {
    case CChartAxis::AXIS_X: return static_cast<CChartAxis*>(new CQuonChartXAxis);
    case CChartAxis::AXIS_LEFT_Y:
    case CChartAxis::AXIS_RIGHT_Y: return static_cast<CChartAxis*>(new CQuonChartYAxis);
    default: return nullptr;
    }
}

void* MakeGroup(const wchar_t*, void*)
{
    return static_cast<CChartCurveGroup*>(new CQuonPageCurveGroup);
}

void* MakeCurveData(const wchar_t*, void* cookie)
{
    const auto* info = static_cast<const sCookieInfo*>(cookie);
    // A null cookie or a kind other than 1 gets the plain page curve data.
    if (info != nullptr && info->nKind == 1)
        return static_cast<CChartCurveData*>(new CQuonPageAverageCurveData);
    return static_cast<CChartCurveData*>(new CQuonPageCurveData);
}

}  // namespace

void RegisterQuonChartParts(CClassFactory& factory)
{
    const std::pair<const wchar_t*, CClassFactory::Creator> parts[] = {
        {NChartClassName::GraphChart, &MakeChart},
        {NChartClassName::Axis, &MakeAxis},
        {NChartClassName::CurveGroup, &MakeGroup},
        {NChartClassName::CurveData, &MakeCurveData},
    };
    // The first creator of a name wins: a name held already is given up first.
    for (const auto& [name, creator] : parts) {
        factory.RemoveCreator(name);
        factory.AddCreator(name, creator);
    }
}
