#pragma once
// The links by which a graph derived from an image (its histogram, a section, a spectrum, an X or
// Y average) stays bound to it: what was derived and from which page, kept as a record of the graph
// window's session. A link read from a session knows its page only by GUID text and file until
// UpdateSourceImage finds it. User-interface thread only.

#include <array>
#include <memory>
#include <string>

#include "orvane/frames/PageViewLink.h"
#include "qmvfileformat/KyvPage.h"

class CImageMDIChildFrm;
struct tagSectionViewCMLineParams;
class COrqGraphMDIChildFrm;
class CTXmlReader;
class CTXmlWriter;

class CImageGraphLink : public CPageViewLink {
public:
    enum EGraphType { kSection = 0, kHistogram = 2, kXAverage = 3, kYAverage = 4 };

    CImageGraphLink() = default;
    ~CImageGraphLink() override;

    // The link of an element of a session record, null for other names.
    static CImageGraphLink* CreateByElement(const std::wstring& name);

    // 1 when the source page is known; otherwise a "PageID" of 36 characters or more is looked up
    // in "FileName" and a copy of its page kept, giving 0 so that the resolving call refreshes
    // nothing. 0 too when the page cannot be found.
    int UpdateSourceImage();
    // Once the source page is known (the call that resolves it refreshes nothing), the derived
    // page is computed again and replaces the target graph's; 1 when it did.
    int UpdateTarget() override;
    // The source image window lets go of the link; nothing without one.
    void RemoveFromParent() override;
    // The derived page of the source page as it is now; null when it cannot be computed.
    virtual std::unique_ptr<CKyvPage> ComputePage(CKyvPage& source) const = 0;

    void WriteXml(CTXmlWriter& writer) override;

    int GetGraphType() const { return m_nGraphType; }
    void SetGraphType(int type) { m_nGraphType = type; }
    CKyvPage* GetSourcePage() const { return m_pSourcePage.get(); }
    // Takes a copy of the page, whose GUID and file the link keeps.
    void SetSourcePage(const CKyvPage& page);
    CImageMDIChildFrm* GetSourceWnd() const { return m_pSourceWnd; }
    void SetSourceWnd(CImageMDIChildFrm* window) { m_pSourceWnd = window; }
    COrqGraphMDIChildFrm* GetTargetFrame() const { return m_pTargetFrame; }
    void SetTargetFrame(COrqGraphMDIChildFrm* frame) { m_pTargetFrame = frame; }

    int m_nGraphType = kSection;
    std::wstring m_strPageID;     // braces dropped
    std::wstring m_strFileName;

protected:
    virtual const wchar_t* Element() const = 0;
    // The target graph takes the derived page of the source; 1 when it did.
    virtual int RefreshTarget(CKyvPage& source);

private:
    std::unique_ptr<CKyvPage> m_pSourcePage;        // the link's copy, null until resolved
    CImageMDIChildFrm* m_pSourceWnd = nullptr;      // not owned
    COrqGraphMDIChildFrm* m_pTargetFrame = nullptr; // not owned
};

class CHistogramImageGraphLink : public CImageGraphLink {
public:
    static constexpr const wchar_t* kElement = L"HistogramGraph";
    CHistogramImageGraphLink() { m_nGraphType = kHistogram; }
    const wchar_t* GetNodeName() const override { return kElement; }
    // Bins of |ZInterval| raw units over the rectangle, of the source window's current values
    // when it has any.
    std::unique_ptr<CKyvPage> ComputePage(CKyvPage& source) const override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    // The bound image window's GUID text; empty when the link names the data modes instead.
    std::wstring m_strImageWndGuid;
    int m_nImageDataMode = 0;
    int m_nImageSmoothMode = 11;
    int m_nImageSmoothFlag = 1;
    double m_dZInterval = 0.0;
    int m_nRectLeft = 0, m_nRectRight = 0, m_nRectTop = 0, m_nRectBottom = 0;

protected:
    const wchar_t* Element() const override { return kElement; }
};

class CSectionViewImageGraphLink : public CImageGraphLink {
public:
    static constexpr const wchar_t* kElement = L"SectionViewGraph";
    const wchar_t* GetNodeName() const override { return kElement; }
    // The section of the source page alone (the sections of the related pages come from the
    // source window, see RefreshTarget).
    std::unique_ptr<CKyvPage> ComputePage(CKyvPage& source) const override;
    // The section description: ends, points across and label (mode: 1 with the related pages).
    void SetSectionViewInfo(int mode, const tagSectionViewCMLineParams& info);
    tagSectionViewCMLineParams GetSectionViewInfo() const;
    // Whether both ends lie on the page (its last pixel's far edge included): a line read from a
    // session that does not is refused rather than sampled far beyond the image.
    bool LiesOnPage(const CKyvPage& page) const;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    int m_nSectionMulti = 0;
    int m_nSectionDual = 0;
    int m_nStartX = 0, m_nEndX = 0, m_nStartY = 0, m_nEndY = 0;
    int m_nSectionPoints = 0;
    std::wstring m_strLabel;

protected:
    const wchar_t* Element() const override { return kElement; }
    // The window cuts its related pages (and their reverse-scan partners) along the line; the
    // graph takes both lists.
    int RefreshTarget(CKyvPage& source) override;
};

class CSpectralViewImageGraphLink : public CImageGraphLink {
public:
    static constexpr const wchar_t* kElement = L"SpectralViewGraph";
    static constexpr int kRegion = 1;
    static constexpr int kPoint = 2;
    const wchar_t* GetNodeName() const override { return kElement; }
    // The first spectroscopy page with spectra at the point or in the region.
    std::unique_ptr<CKyvPage> ComputePage(CKyvPage& source) const override;
    // What the spectra are asked for: x1, y1, x2, y2 (the point, negatives as 0, twice in point
    // mode; the rectangle in region mode).
    std::array<int, 4> SpectraArea() const;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    int m_nMode = kRegion;
    int m_nRectLeft = 0, m_nRectRight = 0, m_nRectTop = 0, m_nRectBottom = 0;
    float m_fPointX = 0.0f, m_fPointY = 0.0f;

protected:
    const wchar_t* Element() const override { return kElement; }
    // Every spectroscopy page with spectra there: the graph takes them all.
    int RefreshTarget(CKyvPage& source) override;
};

class CXYAverageImageGraphLink : public CImageGraphLink {
public:
    static constexpr const wchar_t* kElement = L"AverageGraph";
    // Mode 0 averages along X, any other along Y.
    explicit CXYAverageImageGraphLink(int mode = 0);
    const wchar_t* GetNodeName() const override { return kElement; }
    // The X or Y average of the rectangle with the processing preferences' average mode and
    // local range set to the link's for the computation, restored after it.
    std::unique_ptr<CKyvPage> ComputePage(CKyvPage& source) const override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;

    int m_nMode = 0;
    int m_nMinMaxRange = 0;
    int m_nAverageMode = 0;
    int m_nRectLeft = 0, m_nRectRight = 0, m_nRectTop = 0, m_nRectBottom = 0;

protected:
    const wchar_t* Element() const override { return kElement; }
};
