#pragma once
// The real-time image frame's "Data Range" bar: the data-scale bar (control 100) and, with the
// colour option, the colour bar (control 101) with two triangle markers beside it at the band's
// ends. Dragging a marker moves that end of the band; dragging the band moves both markers. The
// range text under the bars tells the data range in physical units. User-interface thread only.

#include <functional>
#include <string>

#include <QWidget>

#include "orvane/foundation/ChildNotify.h"
#include "orvane/image/RangeBarWnd.h"
#include "zam/TWin.h"

class QLabel;

class CScaleDialogBar : public QWidget, public CTWin, public IChildNotify {
public:
    static constexpr UINT kDataBarID = 100;
    static constexpr UINT kColorBarID = 101;
    static constexpr UINT kTemplate = 131;
    static constexpr int kUpperMarker = 1;   // drag state bits
    static constexpr int kLowerMarker = 2;
    static constexpr int kMarkerGap = 5;      // pixels kept between the markers
    static constexpr int kEndSnap = 3;        // a marker this close to an end goes to the end
    static constexpr int kMarkerWidth = 9;

    // bColorScale adds the colour bar and its markers.
    explicit CScaleDialogBar(bool bColorScale = true, QWidget* parent = nullptr);

    CRangeBarWnd* GetDataRangeBar() { return m_pDataBar; }
    CRangeBarWnd* GetColorRangeBar() { return m_pColorBar; }
    // Fractions of the bar's height from the bottom: the upper and the lower end of the band.
    void SetMarkerPositions(double upper, double lower);
    double GetUpperPos() const;
    double GetLowerPos() const;
    // The markers' rows in the bar's coordinates.
    int GetUpperMarkerY() const { return m_nUpperY; }
    int GetLowerMarkerY() const { return m_nLowerY; }
    int GetDragState() const { return m_nDragState; }
    // Not owned; must outlive the bar or be reset.
    void SetColorTable(const RGBQUAD* pTable, int nColors);
    void SetRangeText(const std::wstring& text);
    std::wstring GetRangeText() const { return m_strRange; }
    QLabel* GetRangeLabel() const { return m_pRange; }
    // Called on the user-interface thread after the user moved a marker (the band end follows).
    void SetMarkerMoved(std::function<void()> moved) { m_markerMoved = std::move(moved); }

    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT /*id*/, UINT /*code*/, CWnd* /*from*/) override {}

    // Places the markers at the colour bar's band ends.
    void UpdateMarkers();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int BarTop() const;
    int BarBottom() const;
    // The marker strip's left edge.
    int MarkerX() const;

    CRangeBarWnd* m_pDataBar = nullptr;    // children
    CRangeBarWnd* m_pColorBar = nullptr;
    QLabel* m_pRange = nullptr;
    std::wstring m_strRange;
    int m_nUpperY = 0;
    int m_nLowerY = 0;
    int m_nDragState = 0;
    std::function<void()> m_markerMoved;
};
