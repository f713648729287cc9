#pragma once
// The power-spectrum pane of the Fourier view: the spectrum with the filter regions the user
// draws on it. A press on empty space makes a region of the point page's shape, a drag sizes or
// moves it, the release applies the regions to the filter, Delete removes the selected ones.
// User-interface thread only.

#include <memory>
#include <vector>

#include "orvane/analysis/ImageFourierObjects.h"
#include "orvane/analysis/ImageFourierPageView.h"

// A filter region in page pixels of the spectrum: centre and half sizes, with its shape.
struct SFourierRegion {
    float x = 0.0f;
    float y = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    int shape = 0;
};

class CImageFourierPowerPageView : public CImageFourierPageView {
public:
    explicit CImageFourierPowerPageView(CImageMDIChildFrm& frame, QWidget* parent = nullptr);
    ~CImageFourierPowerPageView() override;

    CImageFourierGrpObject& GetRegionGroup() { return *m_pGroup; }
    CImageFourierSelectionTool& GetSelectionTool() { return *m_pTool; }
    // The regions in page pixels of the spectrum shown.
    std::vector<SFourierRegion> GetRegionsInPage() const;
    void UndoLastFiler();
    void RemoveFilters();
    // The press of the Point page's Add Points: the next click adds a point instead of a region.
    void SetAddPointMode(bool on) { m_bAddPoint = on; }
    bool IsAddPointMode() const { return m_bAddPoint; }

protected:
    void DrawOverlay(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CRoot;
    std::unique_ptr<CRoot> m_pRoot;
    std::unique_ptr<CImageFourierGrpObject> m_pGroup;
    std::unique_ptr<CImageFourierSelectionTool> m_pTool;
    bool m_bAddPoint = false;
};
