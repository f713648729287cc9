#pragma once
// A pane of the analysis image window's Fourier view: one page of the interactive filter (the
// filtered spectrum or the inverse image) drawn through a pixel map of its own with the pane's
// map mode and the window's colour table, on white. User-interface thread only.

#include <array>
#include <memory>

#include <QImage>

#include "orvane/frames/KyvPreviewView.h"
#include "orvane/frames/KyvView.h"
#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"

class CImageMDIChildFrm;
class CKyvPage;

namespace fotrix {
struct SPixMap;
}

// The 8-bit picture of a pixel map made at size (bottom-up bitmap rows, as UpdateImageData gives
// them), with the colour table and the background index outside the image.
QImage PixMapPicture(const fotrix::SPixMap& map, QSize size, const std::array<RGBQUAD, 256>& colors, int background);

class CImageFourierPageView : public CKyvView {
public:
    static constexpr int kColors = 255;
    static constexpr int kBackground = 255;

    CImageFourierPageView(CImageMDIChildFrm& frame, int activeView, QWidget* parent = nullptr);
    ~CImageFourierPageView() override;

    // Draws the page (null: an empty pane) with the map mode.
    void DrawImage(CKyvPage* page, int mapMode);
    int GetActiveView() const { return m_nActiveView; }
    const QImage& GetPicture() const { return m_picture; }
    CKyvPage* GetShownPage() const { return m_pShown; }
    // Where the page's pixels lie in the pane; empty without a picture.
    QRect ImageRect() const;
    const fotrix::SPixMap* GetPixMap() const { return m_pMap.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Drawn over the picture by the power spectrum's regions.
    virtual void DrawOverlay(QPainter& /*painter*/) {}

    CImageMDIChildFrm& m_frame;

private:
    void Rebuild();

    int m_nActiveView = 0;
    CKyvPage* m_pShown = nullptr;   // the state's page, not owned
    int m_nMapMode = 1;
    tagSContrast m_contrast;
    std::unique_ptr<fotrix::SPixMap> m_pMap;
    QImage m_picture;
};
