/*
 * Plays the host's part for the chart tests, with curve values held in a map keyed by pane, axis,
 * group, curve and kind. The chart asks for values through GetData and gives each block back
 * through ReleaseData; both write to one log, so a test can check the order of the calls as well
 * as their number. The notification overrides just append their arguments to lists that the tests
 * read afterwards.
 */
#include "kurvix/tests/ChartTestHost.h"

#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"

#include <QPainter>

#include <string>

namespace kurvix_test {

CTestHost::CTestHost()
{
    OnInitialUpdate();
    SetInterfacePtr(this);
}

void CTestHost::SetValues(const SCurveKey& key, std::vector<double> values, int blockSize)
{
    // Replacing a curve's values frees the old buffer, so this must not happen while a block of
    // that curve is still handed out: GetData gives out pointers into it.
    m_values[key] = SValues{std::move(values), blockSize};
}

// An existing first pane is reused, but each call makes a new group. Tests that need two curves in
// one group therefore set up the second one by hand.
int CTestHost::AddLineCurve(std::vector<double> values, double x0, double dx, int blockSize)
{
    if (GetPaneCount() == 0)
        CreatePane();
    const int paneId = GetGraph()->GetPaneAt(0)->GetPaneID();
    const int groupId = CreateGroup(paneId, 0);
    const int curveId = CreateCurve(paneId, 0, groupId);
    // Taken before the vector is moved from below, after which its size can no longer be relied
    // on.
    const int size = int(values.size());
    SetValues(SCurveKey{paneId, 0, groupId, curveId, 1}, std::move(values), blockSize);
    SetXData(paneId, 0, groupId, curveId, x0, dx);
    SetCurveBlockSize(paneId, 0, groupId, curveId, blockSize);
    SetCurveDataSize(paneId, 0, groupId, curveId, 1, size);
    return curveId;
}

QImage CTestHost::Render(int width, int height, int storeLayout)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RECT rect{0, 0, width, height};
    Draw(painter, rect, 0, nullptr, nullptr, storeLayout);
    // Painting has to be finished before the image is handed to the caller.
    painter.end();
    return image;
}

int CTestHost::GetData(double*& data, const int& start, const int& count, const int& paneId, const int& secondary,
                       const int& groupId, const int& curveId, const int& kind, const int& block)
{
    // Logged before any check, so a refused request shows up as a get without a release.
    pulls.push_back("get k" + std::to_string(kind) + " b" + std::to_string(block) + " s" + std::to_string(start) +
                    " n" + std::to_string(count));
    if (block == failBlock)
        return 0;
    const auto it = m_values.find(SCurveKey{paneId, secondary, groupId, curveId, kind});
    if (it == m_values.end())
        return 0;
    SValues& v = it->second;
    const size_t base = size_t(block) * size_t(v.blockSize);
    if (start < 0 || count < 0 || base + size_t(start) + size_t(count) > v.values.size())
        return 0;
    // The pointer is to the block's first value, not to the requested one: the caller still adds
    // start. With blocks of 1000, block 1 and start 499 mean value 1499.
    data = v.values.data() + base;
    ++openBlocks;
    return 1;
}

int CTestHost::ReleaseData(const int&, const int&, const int&, const int&, const int& kind, const int& block)
{
    pulls.push_back("release k" + std::to_string(kind) + " b" + std::to_string(block));
    --openBlocks;
    return 1;
}

int CTestHost::GenerateLabel(std::wstring& out, const NChart::CHART_AXIS_TYPE&, const NChart::SRange& range,
                             const std::wstring&, const std::wstring&, int flag)
{
    // Returning 0 tells the chart to write the text itself; just the tick texts, flag 0, can be
    // answered here.
    if (flag != 0 || !answerTickLabels)
        return 0;
    out = L"t" + std::to_wstring(int(range.min));
    return 1;
}

void CTestHost::OnXRangeChanged(const double& min, const double& max)
{
    xRangeChanges.emplace_back(min, max);
}

void CTestHost::OnPaneSelected(int paneId)
{
    paneSelections.push_back(paneId);
}

void CTestHost::OnHitTestCodeChange(NChart::HITTEST code)
{
    hitCodes.push_back(code);
}

void CTestHost::ZoomSelectorRangeChange(const double& min, const double& max)
{
    selectorChanges.emplace_back(min, max);
}

void CTestHost::ZoomSelectorRangeChangeEnd(const double& min, const double& max)
{
    selectorEnds.emplace_back(min, max);
}

}  // namespace kurvix_test
