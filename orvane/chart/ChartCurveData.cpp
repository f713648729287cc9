/*
 * Holds the values of one axis of a curve and works out their range on demand. A change sets the
 * modified flag, and the next UpdateDataRange lets ProcessData fill the values, fits the step of a
 * uniform X scale to the count, and then finds the linear and logarithmic ranges. Y data may
 * restrict this to the samples inside the shared X window. The average variant differs in
 * ProcessData alone, where it computes its values from the selected curves of the group.
 */
#include "orvane/chart/ChartCurveData.h"

#include <cmath>

#include "platform/Format.h"

namespace NChartCurveDataImpl {

struct SSample {
    float x;
    float y;
};

// The value on the line through a and b at x.
float Interpolate(const SSample& a, const SSample& b, float x)
{
    // Equal X would divide by zero. Otherwise (2, 10) and (4, 20) at x = 3 give 10 + 10 * 1 / 2 =
    // 15.
    if (b.x == a.x)
        return a.y;
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

// Collects the values of a uniform-X curve inside [x0, x1], completed at the edges by the values
// interpolated between the samples on either side.
void CollectUniform(const float* y, int n, float start, float step, bool logX, float x0, float x1, std::vector<float>& out)
{
    SSample left{start, y[0]};
    SSample firstIn{x1, y[0]};
    SSample lastIn{x0, y[0]};
    SSample right{start + static_cast<float>(n) * step, y[0]};
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        const float x = start + static_cast<float>(i) * step;
        const SSample p{x, y[i]};
        // On a logarithmic X axis a sample at or below 0 has no place, so it counts as left of the
        // window whatever x0 is.
        if ((logX && x <= 0.0F) || x < x0) {
            if (x > left.x)
                left = p;
        } else if (x > x1) {
            if (x < right.x)
                right = p;
        } else {
            out.push_back(y[i]);
            ++inside;
            if (x < firstIn.x)
                firstIn = p;
            if (x > lastIn.x)
                lastIn = p;
        }
    }
    if (inside == 0) {
        // The window can fall between two samples. With samples at 2 and 3 and a window from 2.25
        // to 2.75, both edges are interpolated, so the visible piece of line still sets the range.
        if (left.x < x0 && x1 < right.x) {
            out.push_back(Interpolate(left, right, x0));
            out.push_back(Interpolate(left, right, x1));
        }
    } else if (inside < n) {
        if (left.x < x0 && x0 < firstIn.x)
            out.push_back(Interpolate(left, firstIn, x0));
        if (lastIn.x < x1 && x1 < right.x)
            out.push_back(Interpolate(lastIn, right, x1));
    }
}

template <class T>
T* FindAncestor(CEventNode* from, const wchar_t* name)
{
    // Null comes back for a null start, an unknown name or a node of another type; callers need to
    // test just the one result.
    CEventNode* node = from != nullptr ? from->GetNodeByName(name) : nullptr;
    return dynamic_cast<T*>(node);
}

}  // namespace NChartCurveDataImpl

CChartCurveData::CChartCurveData()
{
    m_values.Reserve(RESERVE_SIZE);
}

int CChartCurveData::SetSize(int n)
{
    m_bModified = 1;
    m_values.SetSize(n, m_nGrowBy);
    // Resizing may move the storage, so the cached pointer is taken again. Pointers fetched before
    // the call must not be used after it.
    m_pData = m_values.GetData();
    return 1;
}

// A hook that runs before the range is computed; plain data has nothing to prepare.
int CChartCurveData::ProcessData()
{
    return 1;
}

void CChartCurveData::ValidateDataRange(float*, float*)
{
}

int CChartCurveData::UpdateDataRange(float* min, float* max)
{
    int result = 1;
    if (m_bModified != 0) {
        // ProcessData may change the number of values, so it has to run before the step is fitted
        // to the count and before the test for emptiness.
        ProcessData();
        UpdateDataModeRange();
        if (GetSize() == 0) {
            m_fMin = 0.0F;
            m_fMax = 1.0F;
            result = 0;
        } else if (CalculateUpdatedYDataRange() != 1) {
            CalculateMinMax(m_values.GetData(), GetSize());
        }
        // Cleared last, because SetSize inside ProcessData sets the flag again. Cleared earlier,
        // it would force a new calculation on each call.
        m_bModified = 0;
    } else if (GetSize() == 0) {
        m_fMin = 0.0F;
        m_fMax = 1.0F;
        result = 0;
    }
    if (min != nullptr)
        *min = m_fMin;
    if (max != nullptr)
        *max = m_fMax;
    return result;
}

void CChartCurveData::CalculateMinMax(const float* values, int n)
{
    if (values == nullptr || n <= 0)
        return;
    GetMinMax(values, n, &m_fMin, &m_fMax);
    ValidateDataRange(&m_fMin, &m_fMax);
    Order(&m_fMin, &m_fMax, 0);
    // The logarithmic range is taken from the magnitudes of the values, so negative samples count
    // in it and zeros do not lower its minimum.
    _GetLogABSMinMax(values, n, &m_fLogMin, &m_fLogMax);
    Order(&m_fLogMin, &m_fLogMax, 0);
}

IChartCurveDataHost* CChartCurveData::GetCurveHost() const
{
    return dynamic_cast<IChartCurveDataHost*>(GetParentNode());
}

void CChartCurveData::UpdateDataModeRange()
{
    IChartCurveDataHost* curve = GetCurveHost();
    const int n = GetSize();
    if (curve == nullptr || curve->IsUniformXMode() == 0 || n <= 0)
        return;
    float start = 0.0F;
    float end = 0.0F;
    float step = 0.0F;
    curve->GetUniformX(&start, &end, &step);
    // The ends stay and the step follows the count: 0 to 10 with 20 values gives 0.5. The division
    // is by n, so the last sample sits at 9.5, one step before the end.
    curve->SetUniformX(start, end, (end - start) / static_cast<float>(n));
}

// Returns 1 when the range was set from the samples inside the shared X window. On 0,
// UpdateDataRange takes all values instead, which happens for X data, without the needed hosts, or
// when sharing or automatic scaling is off.
int CChartCurveData::CalculateUpdatedYDataRange()
{
    using namespace NChartCurveDataImpl;
    if (m_nRole != ROLE_Y)
        return 0;
    auto* window = FindAncestor<IChartSharedXHost>(this, NChartNodeName::GraphWnd);
    auto* chart = FindAncestor<IChartSharedYHost>(this, NChartNodeName::GraphChart);
    auto* axis = FindAncestor<IChartYAxisHost>(this, NChartNodeName::YAxis);
    IChartCurveDataHost* curve = GetCurveHost();
    if (window == nullptr || chart == nullptr || axis == nullptr || curve == nullptr)
        return 0;
    if (window->IsSharedXDataRange() == 0 || chart->IsSharedYDataRange() == 0 || chart->IsSharedYDataRangeAutoScale() == 0)
        return 0;

    float x0 = 0.0F;
    float x1 = 1.0F;
    window->GetSharedXDataRange(&x0, &x1);
    bool logX = axis->IsXAxisLogarithmic() != 0;
    if (logX) {
        float v0 = x0;
        float v1 = x1;
        ValidateXLogRange(&v0, &v1, chart->GetLogarthmicSmallValue());
        // Neither end is usable for a logarithm, so the unchanged window is used as a linear one.
        // The check works on copies for that reason.
        if (v0 <= 0.0F && v1 <= 0.0F) {
            logX = false;
        } else {
            x0 = v0;
            x1 = v1;
        }
    }

    std::vector<float> inside;
    const float* y = m_values.GetData();
    const int n = GetSize();
    if (curve->IsUniformXMode() == 0) {
        const CChartCurveData* xData = curve->GetXCurveData();
        const float* x = xData != nullptr ? xData->GetData() : nullptr;
        const int count = x != nullptr ? std::min(n, xData->GetSize()) : 0;
        // X data may come in any order, so each sample is tested. Both window ends count as
        // inside, and no edge values are interpolated.
        for (int i = 0; i < count; ++i)
            if (x[i] >= x0 && x[i] <= x1)
                inside.push_back(y[i]);
    } else if (n > 0) {
        float start = 0.0F;
        float end = 0.0F;
        float step = 0.0F;
        curve->GetUniformX(&start, &end, &step);
        CollectUniform(y, n, start, step, logX, x0, x1, inside);
    }
    // Nothing in view gives the range 0 to 1, so that CalculateMinMax has values to work on and
    // does not keep the old range.
    if (inside.empty()) {
        inside.push_back(0.0F);
        inside.push_back(1.0F);
    }
    CalculateMinMax(inside.data(), static_cast<int>(inside.size()));
    return 1;
}

void CChartCurveData::ValidateXLogRange(float* min, float* max, float small)
{
    const float absSmall = std::fabs(small);
    bool negative = false;
    if (*max >= 0.0F && *min < 0.0F) {
        // The share is in percent. From -1 to 99 it is 99, and the range becomes absSmall to 99.
        // From -1000 to 1 it is about 0.1, below the limit, so the negative part is kept instead.
        const float positiveShare = *max * 100.0F / (*max - *min);
        if (positiveShare >= 0.5F) {
            *min = absSmall;
            return;
        }
        *max = -absSmall;
        negative = true;
    }
    if (negative || (*max < 0.0F && *min != 0.0F)) {
        // For negative ranges the end nearer to 0 comes first: -100 to -1 becomes -1 to -100.
        if (std::fabs(*max) < std::fabs(*min))
            std::swap(*min, *max);
        return;
    }
    if (*min == 0.0F)
        *min = absSmall;
}

// Gives the stored range, so after a change UpdateDataRange has to run first.
void CChartCurveData::GetDataRange(float* min, float* max) const
{
    *min = m_fMin;
    *max = m_fMax;
}

void CChartCurveData::GetLogDataRange(float* min, float* max) const
{
    *min = m_fLogMin;
    *max = m_fLogMax;
}

int CChartAverageCurveData::ProcessData()
{
    // Emptied first, so each early return below leaves no old averages behind.
    SetSize(0);
    IChartCurveDataHost* average = GetCurveHost();
    CEventNode* averageNode = GetParentNode();
    auto* group = averageNode != nullptr ? dynamic_cast<IChartCurveGroupHost*>(averageNode->GetParentNode()) : nullptr;
    if (average == nullptr || group == nullptr)
        return 0;
    const std::vector<UINT>* selection = average->GetAverageSelection();
    if (selection == nullptr || selection->empty())
        return 1;

    const int curves = group->GetCurveHostCount();
    IChartCurveDataHost* first = curves > 0 ? group->GetCurveHostAt(0) : nullptr;
    const CChartCurveData* firstY = first != nullptr ? first->GetYCurveData() : nullptr;
    if (firstY == nullptr)
        return 1;
    // Curve 0 sets the length of the average even if it is not selected.
    int n = firstY->GetSize();
    if (const CChartCurveData* firstX = first->GetXCurveData())
        n = std::min(n, firstX->GetSize());

    // The leading run of curves that have n values of each kind they hold.
    int leading = 0;
    // With 100, 100, 80 and 100 values the run ends at 2, so selected indexes 2 and 3 are both
    // left out. Indexes below the limit are known to have a curve with Y data of sufficient
    // length.
    for (; leading < curves; ++leading) {
        IChartCurveDataHost* curve = group->GetCurveHostAt(leading);
        const CChartCurveData* y = curve != nullptr ? curve->GetYCurveData() : nullptr;
        const CChartCurveData* x = curve != nullptr ? curve->GetXCurveData() : nullptr;
        if (y == nullptr || y->GetSize() < n || (x != nullptr && x->GetSize() < n))
            break;
    }

    std::vector<const float*> taken;
    for (const UINT index : *selection) {
        if (index >= static_cast<UINT>(leading))
            continue;
        IChartCurveDataHost* curve = group->GetCurveHostAt(static_cast<int>(index));
        const CChartCurveData* data = m_nRole == ROLE_Y ? curve->GetYCurveData() : curve->GetXCurveData();
        if (data != nullptr && data->GetData() != nullptr)
            taken.push_back(data->GetData());
    }
    if (taken.empty() || n <= 0)
        return 1;
    SetSize(n);
    // The divisor is the number of arrays really taken, not the size of the selection: 2, 4 and 9
    // give 5.
    const auto count = static_cast<float>(taken.size());
    for (int i = 0; i < n; ++i) {
        float sum = 0.0F;
        for (const float* values : taken)
            sum += values[i];
        m_pData[i] = sum / count;
    }
    return 1;
}

void _GetLogABSMinMax(const float* values, int n, float* min, float* max)
{
    *min = 0.0F;
    *max = 0.0F;
    // Leading zeros are skipped so that the minimum starts from a nonzero magnitude. For 0, -3 and
    // 0.5 the result is 0.5 to 3; with zeros alone both ends stay 0.
    int i = 0;
    for (; i < n && values[i] == 0.0F; ++i)
        *max = values[i];
    if (i == n)
        return;
    *min = std::fabs(values[i]);
    *max = *min;
    for (; i < n; ++i) {
        const float a = std::fabs(values[i]);
        *max = std::max(*max, a);
        if (a > 0.0F)
            *min = std::min(*min, a);
    }
}

void Normalize(CTRectF& rect)
{
    if (rect.Width < 0.0F) {
        // The origin moves before the sign is turned: X 50 with width -10 becomes X 40 with width
        // 10, the same area.
        rect.X += rect.Width;
        rect.Width = -rect.Width;
    }
    if (rect.Height < 0.0F) {
        rect.Y += rect.Height;
        rect.Height = -rect.Height;
    }
}

void _GetValueString(double value, double, std::wstring* text, int)
{
    // Seven decimals in exponent form, so 1234.5 reads 1.2345000e+03. The other two arguments have
    // no effect, and a null text is ignored.
    if (text != nullptr)
        *text = platform::Format(L"%#.7e", value);
}
