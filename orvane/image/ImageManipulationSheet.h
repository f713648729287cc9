#pragma once
// The image-manipulation sheet: one place to change how an image is shown. Its pages (colour
// mapping, plot orientation, colour wheel, defaults) edit the sheet's contrast and apply it at
// once to the image window the sheet serves. User-interface thread only.

#include "orvane/controls/ChildPropertySheet.h"
#include "orvane/foundation/EventNode.h"
#include "qmvfileformat/ColorRecords.h"

class CColorMappingPage;
class CHSVColorWheelPage;
class CImageManipulationDefaultPage;
class CPlotOrientationPage;
class IImageDisplayFrameWnd;

class CImageManipulationSheet : public CChildPropertySheet, public CEventNode {
public:
    static const wchar_t* const NODE_TYPE;   // "ImageManipulationSheet"

    // The kind of image window the sheet serves.
    static constexpr int kRealTimeImage = 0;   // the real-time image frame
    static constexpr int kAnalysisImage = 1;   // an image child frame of the analysis program
    static constexpr int k3DPlot = 2;          // a 3-D plot window

    // Makes the four pages; their event nodes join the sheet's.
    explicit CImageManipulationSheet(int kind = kAnalysisImage);
    ~CImageManipulationSheet() override;
    CImageManipulationSheet(const CImageManipulationSheet&) = delete;
    CImageManipulationSheet& operator=(const CImageManipulationSheet&) = delete;

    tagSContrast& GetContrast() { return m_sContrast; }
    const tagSContrast& GetContrast() const { return m_sContrast; }
    void SetContrast(const tagSContrast& contrast) { m_sContrast = contrast; }

    // The window the sheet applies to; null until one is set (not owned).
    IImageDisplayFrameWnd* GetImageWnd() const { return m_pImageWnd; }
    void SetImageWnd(IImageDisplayFrameWnd* window) { m_pImageWnd = window; }
    int GetKind() const { return m_nKind; }
    void SetKind(int kind) { m_nKind = kind; }

    // With an image window: SetContrastChanged (flag), SetContrast, UpdatePage, InvalidateImage.
    void UpdateImage(int flag);

    // The pages, in this order: colour mapping, plot orientation, colour wheel, defaults.
    CColorMappingPage* GetColorMappingPage() const { return m_pColorMappingPage; }
    CPlotOrientationPage* GetPlotOrientationPage() const { return m_pPlotOrientationPage; }
    CHSVColorWheelPage* GetColorWheelPage() const { return m_pColorWheelPage; }
    CImageManipulationDefaultPage* GetDefaultPage() const { return m_pDefaultPage; }

    const wchar_t* GetNodeType() const override { return NODE_TYPE; }
    int IsDerivedFrom(const wchar_t* type) const override;

private:
    tagSContrast m_sContrast;
    IImageDisplayFrameWnd* m_pImageWnd = nullptr;
    int m_nKind = kAnalysisImage;
    // Owned by the sheet as Qt children.
    CColorMappingPage* m_pColorMappingPage = nullptr;
    CPlotOrientationPage* m_pPlotOrientationPage = nullptr;
    CHSVColorWheelPage* m_pColorWheelPage = nullptr;
    CImageManipulationDefaultPage* m_pDefaultPage = nullptr;
};
