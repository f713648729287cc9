#pragma once
// A connector of the block-model editor: a cubic Bezier curve from an output pin, leaving it to the
// right, to an input pin, entering it from the left. While it is drawn one end is free and
// follows the mouse; its control points can be offset to bend it.

#include <string>

#include "zam/TDObject.h"

class CTMBlock;
class CTMBlockPin;

class CTMConnector : public CTDObject {
public:
    enum LINE_STYLE : int {
        LINE_SOLID = 1,
        LINE_DASH = 2,
        LINE_DOT = 3,
        LINE_DASHDOT = 4,
        LINE_DASHDOTDOT = 5,
    };
    // GDI+ dash styles.
    enum EDashStyle : int {
        DashStyleSolid = 0,
        DashStyleDash = 1,
        DashStyleDot = 2,
        DashStyleDashDot = 3,
        DashStyleDashDotDot = 4,
    };
    // Hit codes that mark the free end while the connector is built.
    static constexpr unsigned kFreeStart = 1;
    static constexpr unsigned kFreeEnd = 2;

    CTMConnector() = default;
    // A member-wise copy would share the counted ends without being in their pins' lists.
    CTMConnector(const CTMConnector&) = delete;
    CTMConnector& operator=(const CTMConnector&) = delete;
    // Leaves the list of every pin it still holds, then releases its ends.
    ~CTMConnector() override;

    void Draw(CTDGC& gc) override;
    void GetSelectionPath(CTGraphicsPath& path) const override;
    // The body within 2 units of the curve.
    unsigned HitTest(const Gdiplus::Matrix& m, const CTPointF& point) override;
    int GetToolTipText(std::wstring& text) override;
    CTDObjectTool* CreateObjectTool() const override;

    // 0 when the connector has neither a pin nor a free end.
    int GetPinPoints(CTPointF& start, CTPointF& end) const;
    void GetBezierCurvePoints(const CTPointF& start, CTPointF& c1, CTPointF& c2, const CTPointF& end) const;
    int GetCurvePoints(CTPointF& start, CTPointF& c1, CTPointF& c2, CTPointF& end) const;

    // Each takes references to the block and pin given and drops those held; the pin lists are
    // the caller's business.
    void SetSource(CTMBlock* block, CTMBlockPin* pin);
    void SetTarget(CTMBlock* block, CTMBlockPin* pin);
    // Leaves the lists of its pins and releases all four ends.
    void DropEnds();

    CTMBlock* GetSourceBlock() const { return m_pSourceBlock.Get(); }
    CTMBlockPin* GetSourcePin() const { return m_pSourcePin.Get(); }
    CTMBlock* GetTargetBlock() const { return m_pTargetBlock.Get(); }
    CTMBlockPin* GetTargetPin() const { return m_pTargetPin.Get(); }
    const CTPointF& GetFreePoint() const { return m_ptFree; }
    void SetFreePoint(const CTPointF& point) { m_ptFree = point; }
    uint32_t GetColor() const { return m_nColor; }
    void SetColor(uint32_t argb) { m_nColor = argb; }
    LINE_STYLE GetLineStyle() const { return m_nLineStyle; }
    void SetLineStyle(LINE_STYLE style) { m_nLineStyle = style; }
    const CTPointF& GetStartControlOffset() const { return m_ptStartOffset; }
    void SetStartControlOffset(const CTPointF& offset) { m_ptStartOffset = offset; }
    const CTPointF& GetEndControlOffset() const { return m_ptEndOffset; }
    void SetEndControlOffset(const CTPointF& offset) { m_ptEndOffset = offset; }
    void SetToolTipText(std::wstring text) { m_tipText = std::move(text); }

    static int GetDashStyle(LINE_STYLE style);

    ZAM_CLASS_TYPE(CTMConnector);

    CTRefPtr<CTMBlock> m_pSourceBlock;
    CTRefPtr<CTMBlockPin> m_pSourcePin;
    CTRefPtr<CTMBlock> m_pTargetBlock;
    CTRefPtr<CTMBlockPin> m_pTargetPin;
    CTPointF m_ptFree;
    uint32_t m_nColor = 0xFF000000;
    LINE_STYLE m_nLineStyle = LINE_DOT;
    CTPointF m_ptStartOffset;
    CTPointF m_ptEndOffset;
    std::wstring m_tipText;
};
