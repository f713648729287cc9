#pragma once
// A rectangle with centre, size, rotation and aspect ratio that the user sizes by its eight
// handles, moves from inside and rotates with Shift held (scan, pan and range rectangles, drift
// regions, crop and cursor rectangles). Positions are in parent coordinates, angles in degrees.

#include "orvane/image/KyvDrawObject.h"

class CKyvRectRegion : public CKyvDrawObject {
public:
    static const wchar_t* const NODE_TYPE;   // "KyvRectRegion"

    // Hit codes besides the handles 0 to 7.
    static constexpr int kHitInside = 8;
    static constexpr int kHitRotate = 9;
    // UI states.
    static constexpr int kStateSizing = 1;
    static constexpr int kStateMoving = 2;
    static constexpr int kStateRotating = 3;

    // What a gesture started from.
    struct SState {
        CTPointF ptStart;        // parent coordinates
        CTPointF ptAnchor;
        CTPointF ptStartCenter;
        CTSizeF szStart;         // signed while sizing
        float fStartAngle = 0.0f;
        int bXSizing = 0;
        int bYSizing = 0;
    };

    int IsKindOF(const wchar_t* type) const override;
    const wchar_t* GetNodeType() const override { return NODE_TYPE; }

    void Draw(QPainter* pDC) override;
    void DrawSelection(QPainter* pDC) override;
    int GetCursorID(int hitCode, int uiState, unsigned* pCursorId) override;
    int HitTest(CPoint point) override;
    int On_SetCursor(CWnd* pWnd, int hitCode, UINT message) override;
    int On_MouseMove(UINT flags, CPoint point) override;
    int On_LButtonDown(UINT flags, CPoint point) override;
    int On_LButtonUp(UINT flags, CPoint point) override;
    int On_KeyDown(UINT nChar, UINT repeat, UINT flags) override;
    int On_KeyUp(UINT nChar, UINT repeat, UINT flags) override;
    // Centre, angle, then the aspect scale.
    void GetObjectMatrix(Gdiplus::Matrix& m) override;
    // 1: the unrotated frame of the gesture's start point; other kinds nothing.
    void GetMatrix(int kind, Gdiplus::Matrix& m) override;
    // (-w/2, -h/2, w, h) in object coordinates.
    void GetRect(CTRectF& r) override;
    int IsEmpty() override;
    void SetImagingMode(int mode) override { m_nImagingMode = mode; }
    void SetDriftMode(int mode) override { m_nDriftMode = mode; }
    void SetOuterRect(const CTRectF& rect) override { m_rcOuter = rect; }
    void SetDriftRect(int drift) override { m_nDriftRect = drift; }

    // Called when a gesture ends.
    virtual void OnRectChanged() {}
    // Against the parent's clip rectangle; 1 when nothing had to change.
    virtual int ValidateRectangle();
    virtual int ValidateRectangle(CTPointF& center, CTSizeF& size, float& angle, float aspect);
    virtual int ValidateRectangleWithAGivenRect(const CTRectF& rect);
    virtual int ValidateRectangleWithAGivenRect(CTPointF& center, CTSizeF& size, float& angle, float aspect,
                                                const CTRectF& rect);
    // (centre - size / 2, size) in parent coordinates.
    virtual void GetWindowRect(CTRectF& r);

    // --- geometry helpers ---
    // Points 0-3 the corners from top-left clockwise, 4-7 the middles of the top, right, bottom and
    // left edges; fewer than 4 writes nothing, 4 to 7 the corners only.
    static void GetHandlePoints(const CTPointF& center, const CTSizeF& size, CTPointF* points, int n);
    // The handles of this region in root coordinates.
    void GetHandlePoints(CTPointF* points, int n);
    static void GetTopLeftRectHandlePoints(const CTPointF& topLeft, const CTSizeF& size, CTPointF* points, int n);
    CTPointF GetTopLeft() const;
    CTPointF GetBottomRight() const;
    static void GetRectTopLeft(CTPointF& out, const CTPointF& center, const CTSizeF& size);
    static void GetRectBottomRight(CTPointF& out, const CTPointF& center, const CTSizeF& size);
    static void ConvertToCenterRect(CTPointF& center, const CTPointF& topLeft, const CTSizeF& size);
    // The centre of the signed rectangle from anchor with size, its corners mapped with m.
    static CTPointF ConvertToCenterRect(const CTPointF& anchor, const CTSizeF& size, const Gdiplus::Matrix& m);
    // |b| with the sign of a (a > 0 gives |b|, otherwise -|b|).
    static float GetSignedValueOf(float a, float b);

    // --- accessors ---
    CTPointF GetCenter() const { return m_ptCenter; }
    void SetCenter(const CTPointF& pt) { m_ptCenter = pt; }
    CTSizeF GetSize() const { return m_szSize; }
    void SetSize(const CTSizeF& size) { m_szSize = size; }
    void SetSize(float w, float h) { m_szSize = CTSizeF(w, h); }
    CTSizeF GetMinSize() const { return m_szMin; }
    void SetMinSize(const CTSizeF& size) { m_szMin = size; }
    void SetMinSize(float w, float h) { m_szMin = CTSizeF(w, h); }
    float GetWidth() const { return m_szSize.Width; }
    float GetHeight() const { return m_szSize.Height; }
    float GetAngle() const { return m_fAngle; }
    void SetAngle(float angle) { m_fAngle = angle; }
    float GetAspectRatio() const { return m_fAspectRatio; }
    void SetAspectRatio(float aspect) { m_fAspectRatio = aspect; }
    DWORD GetStrokeColor() const { return m_clrStroke; }
    void SetStrokeColor(DWORD argb) { m_clrStroke = argb; }
    DWORD GetFillColor() const { return m_clrFill; }
    void SetFillColor(DWORD argb) { m_clrFill = argb; }
    int GetFill() const { return m_bFill; }
    void SetFill(int b) { m_bFill = b; }
    int GetStroke() const { return m_bStroke; }
    void SetStroke(int b) { m_bStroke = b; }
    float GetStrokeWidth() const { return m_fStrokeWidth; }
    void SetStrokeWidth(float w) { m_fStrokeWidth = w; }
    // normal true: the colour of handles, false: of the active handle.
    DWORD GetHandleColor(bool normal) const { return normal ? m_clrHandle : m_clrActiveHandle; }
    void SetHandleColor(DWORD argb, bool normal) { (normal ? m_clrHandle : m_clrActiveHandle) = argb; }
    int GetHandleSize() const { return m_nHandleSize; }
    void SetHandleSize(int n)
    {
        m_nHandleSize = n;
        m_nHalfHandleSize = n / 2;
    }
    int GetClipToWindow() const { return m_bClipToWindow; }
    void SetClipToWindow(int b) { m_bClipToWindow = b; }
    int GetSquare() const { return m_bSquare; }
    void SetSquare(int b) { m_bSquare = b; }
    int GetSmoothingMode() const { return m_nSmoothingMode; }
    void SetSmoothingMode(int mode) { m_nSmoothingMode = mode; }
    int GetUIRotatable() const { return m_bUIRotatable; }
    void SetUIRotatable(int b) { m_bUIRotatable = b; }
    int GetUISizable() const { return m_bUISizable; }
    void SetUISizable(int b) { m_bUISizable = b; }
    void SetOuterCheckOff(bool off) { m_bOuterCheckOff = off; }
    float GetRadius() const { return m_szSize.Width / 2; }
    void SetRadius(float r) { m_szSize = CTSizeF(2 * r, 2 * r); }
    const SState& GetGestureState() const { return m_sState; }

protected:
    // Shows shape unless the derived class sets its own cursor; 1.
    int ShowCursor(int hitCode, unsigned shape);
    // The aspect ratio as a scale of object coordinates.
    void PrependAspectScale(Gdiplus::Matrix& m) const;
    // Degrees of the direction from c to p, 0 to 360.
    static double DirectionDegrees(const CTPointF& c, const CTPointF& p);
    // Sizing from the anchor to the point (root coordinates).
    void SizeTo(CPoint point);

    CTPointF m_ptCenter{0.0f, 0.0f};
    CTSizeF m_szSize{0.0f, 9.0f};
    CTSizeF m_szMin{1.0f, 1.0f};
    float m_fAngle = 0.0f;
    float m_fAspectRatio = 1.0f;   // > 1 shrinks the height by it, < 1 the width
    DWORD m_clrStroke = 0xFF000000;   // ARGB
    DWORD m_clrFill = 0xFF0000FF;
    int m_bFill = 0;
    int m_bStroke = 1;
    float m_fStrokeWidth = 1.0f;
    DWORD m_clrActiveHandle = 0xFFFF0000;
    DWORD m_clrHandle = 0xFF000000;
    int m_nHandleSize = 6;
    int m_nHalfHandleSize = 3;
    int m_bClipToWindow = 0;
    int m_bSquare = 0;
    int m_nSmoothingMode = 4;   // GDI+ smoothing mode; 3 none, 4 anti-alias
    int m_bUIRotatable = 1;
    int m_bUISizable = 1;
    bool m_bOuterCheckOff = false;
    SState m_sState;
};
