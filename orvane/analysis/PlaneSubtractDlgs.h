#pragma once
// The live background dialogs of the image window: the plane (modeless) and the parabola. Each
// keeps the page's values, Z scale and Z offset as they were when it opened; every change puts
// them back and subtracts with the new coefficients, so the window shows the result at once and
// its one undo step returns to the values at opening. The plane dialog also serves the 3-D view.
// User-interface thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "orvane/analysis/ProcessingParamDlg.h"

class CKyvPage;

// The page's values as a dialog found them.
class CPageValuesAtOpening {
public:
    explicit CPageValuesAtOpening(const CKyvPage* page);
    // Puts them back into the page, when it still has their count.
    void Restore(CKyvPage* page) const;

private:
    std::vector<int32_t> m_values;
    float m_fZScale = 0.0f;
    float m_fZOffset = 0.0f;
};

class COrqPlaneSubtractDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 9642;
    static constexpr int IDC_X_SLOPE = 9643;
    static constexpr int IDC_Y_SLOPE = 9644;
    static constexpr int IDC_Z_OFFSET = 9645;
    static constexpr int IDC_BEST_FIT = 9646;

    // The fitted coefficients are both the start and the current values.
    COrqPlaneSubtractDlg(SProcessingWindow window, float a, float b, float c, QWidget* parent = nullptr);
    // The fitted values again, applied, and the linked views updated.
    void OnBestFit();
    void OnOK() override;
    void OnCancel() override;
    const std::array<float, 3>& GetValues() const { return m_values; }

protected:
    int Run() override;
    void OnValueChanged(int id, float value) override;

private:
    void Apply();
    void End();

    CPageValuesAtOpening m_opening;
    std::array<float, 3> m_fitted;
    std::array<float, 3> m_values;
    bool m_bEnded = false;
};

class CBackgroundParabolaSubtractDlg : public CProcessingParamDlg {
public:
    static constexpr int kTemplateId = 89;
    static constexpr int IDC_FIRST = 10190;   // the six coefficients: 10190 to 10195
    static constexpr int IDC_X2_LABEL = 10200;
    static constexpr int IDC_Y2_LABEL = 10201;
    static constexpr int IDC_BEST_PARABOLA = 10196;
    static constexpr int IDC_BEST_PLANE = 10197;

    // The six coefficients of the page's best parabola (constant, x, y, x², xy, y²), the
    // second-order ones per image width.
    CBackgroundParabolaSubtractDlg(CImageMDIChildFrm& window, const std::array<float, 6>& coefficients, QWidget* parent = nullptr);
    void OnBestParabola();
    void OnBestPlane();
    void OnCancel() override;
    // A spin step that leaves a coefficient within the nudge of its value moves it by the nudge.
    static constexpr float kNudge = 0.01f;
    intptr_t OnNotify(const NMHDR& header, void* record) override;

protected:
    int Run() override;
    void OnValueChanged(int id, float value) override;

private:
    void Apply();
    void ShowValues();

    CPageValuesAtOpening m_opening;
    std::array<float, 6> m_values;
    int m_nMode = 0;   // 1 after Best Plane
};
