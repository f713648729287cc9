#pragma once
// How an image is shown, stored as children of the window session records: the 2-D plot settings
// ("PlotSettings"), the colour table settings ("ColorInfo") and the 3-D contrast
// ("ThreeDContrast"). Each is one empty element whose attributes are all its data; every
// attribute reads with default 0 (empty, false), and child elements are ignored.

#include "orvane/foundation/XmlDataNode.h"
#include "qmvfileformat/ColorRecords.h"

class CImage2DSettingsSession : public CKyvDataNode, public CWndSession {
public:
    static constexpr const wchar_t* kElement = L"PlotSettings";

    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    tagSContrast m_sContrast;
    float m_fPlotAngle = 0.0f;               // the session's own, not the contrast's
    BOOL m_bInteractiveLightShading = FALSE;
};

class CImageColorInfoSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"ColorInfo";

    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;

    SColorInfo m_sColorInfo;
};

class COrq3DContrastSession : public CKyvDataNode {
public:
    static constexpr const wchar_t* kElement = L"ThreeDContrast";

    const wchar_t* GetNodeName() const override { return kElement; }
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteXml(CTXmlWriter& writer) override;
    // The same record under another element name (a window keeps two contrasts).
    void WriteXmlAs(CTXmlWriter& writer, const wchar_t* element);

    tagSContrast m_sContrast;
};
