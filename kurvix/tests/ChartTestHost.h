#pragma once
// A host for the chart tests: it keeps curve values in memory, serves them block by block and
// records what the chart asks and reports.

#include "kurvix/ChartInterface.h"

#include <QImage>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kurvix_test {

struct SCurveKey {
    int paneId, secondary, groupId, curveId, kind;
    auto operator<=>(const SCurveKey&) const = default;
};

class CTestHost : public NChart::CChartInterface {
public:
    // A chart with its graph made and this object as the host.
    CTestHost();

    // Values of a curve (kind 1 Y, 0 X) and the block size the host hands them out in.
    void SetValues(const SCurveKey& key, std::vector<double> values, int blockSize = 1);

    // One pane, one group on its primary axis and one evenly spaced curve with these values.
    // Returns the curve id.
    int AddLineCurve(std::vector<double> values, double x0 = 0.0, double dx = 1.0, int blockSize = 1);
    // Draws into an image of the size, storing the layout.
    QImage Render(int width, int height, int storeLayout = 1);

    int GetData(double*& data, const int& start, const int& count, const int& paneId, const int& secondary,
                const int& groupId, const int& curveId, const int& kind, const int& block) override;
    int ReleaseData(const int& paneId, const int& secondary, const int& groupId, const int& curveId,
                    const int& kind, const int& block) override;
    int GenerateLabel(std::wstring& out, const NChart::CHART_AXIS_TYPE& type, const NChart::SRange& range,
                      const std::wstring& label, const std::wstring& unit, int flag) override;
    void OnXRangeChanged(const double& min, const double& max) override;
    void OnPaneSelected(int paneId) override;
    void OnHitTestCodeChange(NChart::HITTEST code) override;
    void UpdateDisplay() override { ++updates; }
    void OnError(int code) override { errors.push_back(code); }
    void ZoomSelectorRangeChange(const double& min, const double& max) override;
    void ZoomSelectorRangeChangeEnd(const double& min, const double& max) override;
    void ZoomSelectorCursorChange(const double& x) override { selectorCursors.push_back(x); }

    std::vector<std::string> pulls;   // "get k1 b2 s0 n500", "release k1 b2"
    std::vector<std::pair<double, double>> xRangeChanges;
    std::vector<int> paneSelections;
    std::vector<int> hitCodes;
    std::vector<int> errors;
    std::vector<std::pair<double, double>> selectorChanges;
    std::vector<std::pair<double, double>> selectorEnds;
    std::vector<double> selectorCursors;
    int updates = 0;
    int failBlock = -1;          // GetData of this block fails
    bool answerTickLabels = false;   // flag 0: the host writes the tick texts
    int openBlocks = 0;          // blocks handed out and not released

private:
    struct SValues {
        std::vector<double> values;
        int blockSize = 1;
    };
    std::map<SCurveKey, SValues> m_values;
};

}  // namespace kurvix_test
