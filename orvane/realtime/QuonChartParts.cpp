/*
 * Supplies the creators a class factory calls by name to make real-time chart parts, and computes
 * the points of the average curve. Registration walks a table of names and creators and hands each
 * pair to ReplaceCreator. When curve data is made, the cookie chooses between a plain curve and an
 * average one. The average later climbs its parent nodes to the curve group and reads the sibling
 * curves' buffers directly.
 */
#include "orvane/realtime/QuonChartParts.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "orvane/chart/ChartClassNode.h"
#include "orvane/chart/ChartCurve.h"

namespace {

void* MakeChart(const wchar_t*, void*)
{
    // A void* carries no type, so the pointer is converted to the base class first. Whoever casts
    // it back must name that same base, because a base part can lie at another address than the
    // whole object, as can happen with the Y axis and its two bases.
    return static_cast<CGraphChart*>(new CQuonGraphChart);
}

void* MakeAxis(const wchar_t*, void* cookie)
{
    // The cookie is the axis type itself packed into a pointer, so it is never dereferenced here.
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
    // A request without a cookie gets plain curve data.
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
    for (const auto& [name, creator] : parts)
        ReplaceCreator(factory, name, creator);
}

void ReplaceCreator(CClassFactory& factory, const wchar_t* name, CClassFactory::Creator creator)
{
    factory.RemoveCreator(name);
    factory.AddCreator(name, creator);
}

void CQuonPageCurveGroup::ApplyAverageDefaultStyle(int curves)
{
    if (CChartAverageCurve* average = GetAvgerageCurve())
        ApplyStyle(*average, curves);
}

int CQuonPageAverageCurveData::ProcessData()
{
    // Emptied first, so that each early return below leaves no stale points.
    SetSize(0);
    if (GetRole() != ROLE_Y)
        return 1;
    IChartCurveDataHost* average = GetCurveHost();
    CEventNode* averageNode = GetParentNode();
    auto* group = averageNode != nullptr ? dynamic_cast<IChartCurveGroupHost*>(averageNode->GetParentNode()) : nullptr;
    if (average == nullptr || group == nullptr)
        return 0;
    const std::vector<UINT>* selection = average->GetAverageSelection();
    if (selection == nullptr || selection->empty())
        return 1;
    struct STaken {
        const float* values;
        int size;
        bool reverse;
    };
    std::vector<STaken> taken;
    int length = std::numeric_limits<int>::max();
    for (const UINT index : *selection) {
        // The selection can name more curves than the group holds; such indexes are skipped and
        // don't count in the divisor.
        if (index >= static_cast<UINT>(group->GetCurveHostCount()))
            continue;
        IChartCurveDataHost* curve = group->GetCurveHostAt(static_cast<int>(index));
        const auto* data = curve != nullptr ? dynamic_cast<const CQuonPageCurveData*>(curve->GetYCurveData()) : nullptr;
        if (data == nullptr)
            continue;
        // Sizes 512 and 300 give 300 averaged points; a single selected curve of size 0 leaves the
        // average empty.
        length = std::min(length, data->GetSize());
        taken.push_back({data->GetData(), data->GetSize(), data->GetReverseScan() != 0});
    }
    if (taken.empty() || length <= 0)
        return 1;
    SetSize(length);
    float* out = GetData();
    for (int i = 0; i < length; ++i) {
        double sum = 0.0;
        // A reversed curve of size 5 is read at 4, 3, 2 for i = 0, 1, 2, counted from its own size
        // and not from the common length.
        for (const STaken& curve : taken)
            sum += curve.values[curve.reverse ? curve.size - 1 - i : i];
        out[i] = static_cast<float>(sum / static_cast<double>(taken.size()));
    }
    return 1;
}
