#pragma once
// A straight line between two points that the user draws, drags by its ends or moves whole
// (cross sections). Points are in parent coordinates; the angle, in degrees 0 to 360, is that of
// the points in the parent's object coordinates.

#include "orvane/image/KyvDrawObject.h"

class QPainterPath;

class CKyvLineObject : public CKyvDrawObject {
public:
    // Hit codes: the two ends and the line itself.
    static constexpr int kHitFirst = 0;
    static constexpr int kHitLast = 1;
    static constexpr int kHitLine = 8;
    // UI states.
    static constexpr int kStateIdle = -1;
    static constexpr int kStateFirst = 0;
    static constexpr int kStateLast = 1;
    static constexpr int kStateWhole = 2;

    CKyvLineObject() { m_nUIState = kStateIdle; }

    void Draw(QPainter* pDC) override;
    void DrawSelection(QPainter* pDC) override;
    int HitTest(CPoint point) override;
    int On_SetCursor(CWnd* pWnd, int hitCode, UINT message) override;
    int On_MouseMove(UINT flags, CPoint point) override;
    int On_LButtonDown(UINT flags, CPoint point) override;
    int On_LButtonUp(UINT flags, CPoint point) override;
    // The object matrix of obj, else of the parent.
    void GetMatrixToObject(Gdiplus::Matrix& m, CKyvDrawObject* pObj) override;
    int IsEmpty() override;
    void SetImagingMode(int mode) override { m_nImagingMode = mode; }

    // Both recompute the centre and the angle.
    void SetFirstPoint(const CTPointF& pt);
    void SetFirstPoint(float x, float y) { SetFirstPoint(CTPointF(x, y)); }
    void SetLastPoint(const CTPointF& pt);
    void SetLastPoint(float x, float y) { SetLastPoint(CTPointF(x, y)); }
    CTPointF GetFirstPoint() const { return m_ptFirst; }
    CTPointF GetLastPoint() const { return m_ptLast; }
    // The centre in the parent's object coordinates.
    void GetCenter(CTPointF& pt);
    void SetCenter(const CTPointF& pt, CKyvDrawObject* pObj);
    float GetAngle() const { return m_fAngle; }
    void SetAngle(float angle, CKyvDrawObject* pObj);
    // Length in the parent's object coordinates.
    float GetSize();
    void SetSize(float length, CKyvDrawObject* pObj);
    // n at most 2; mode -1 gives root coordinates, others parent coordinates.
    void GetLinePoints(CTPointF* points, int n, int mode);
    void GetLinePath(QPainterPath& path, int mode);
    void UpdateCenter();
    void UpdateAngle();
    // The ends at centre -/+ the half length turned by 360 - angle.
    void UpdatePoints(float angle, float halfLength, const CTPointF& center, CKyvDrawObject* pObj);
    // Degrees, 0 to 360.
    static float _ATan2(float y, float x);
    // signed: above 180 becomes a - 360; unsigned: negative becomes a + 360.
    static float ConvertAngle(float angle, bool bSigned);
    // Clips both ends into the parent rectangle (with keepLength the other end moves by the same
    // correction); whether anything was clipped.
    int ValidateLine(bool keepLength);

    DWORD GetStrokeColor() const { return m_clrStroke; }
    void SetStrokeColor(DWORD argb) { m_clrStroke = argb; }
    float GetStrokeWidth() const { return m_fStrokeWidth; }
    void SetStrokeWidth(float w) { m_fStrokeWidth = w; }
    DWORD GetHandleColor(bool normal) const { return normal ? m_clrHandle : m_clrActiveHandle; }
    void SetHandleColor(DWORD argb, bool normal) { (normal ? m_clrHandle : m_clrActiveHandle) = argb; }
    int GetHandleSize() const { return m_nHandleSize; }
    void SetHandleSize(int n)
    {
        m_nHandleSize = n;
        m_nHalfHandleSize = n / 2;
    }
    int GetUIRotatable() const { return m_bUIRotatable; }

private:
    // Clamps pt into the normalised parent rectangle; the correction applied.
    CTPointF ClipToParent(CTPointF& pt);
    int ShowCursor(int hitCode, unsigned shape);

    CTPointF m_ptFirst;
    CTPointF m_ptLast;
    CTPointF m_ptSpare[2];
    CTPointF m_ptCenter;
    float m_fAngle = 0.0f;
    DWORD m_clrStroke = 0xFF000000;   // ARGB
    float m_fStrokeWidth = 1.0f;
    DWORD m_clrActiveHandle = 0xFFFF0000;
    DWORD m_clrHandle = 0xFF000000;
    int m_nHandleSize = 6;
    int m_nHalfHandleSize = 3;
    int m_bUIRotatable = 1;
    // The gesture.
    CTPointF m_ptAnchor;   // mouse at the press, parent coordinates
    CTPointF m_ptStartFirst;
    CTPointF m_ptStartLast;
    CTPointF m_ptSavedFirst;   // the line before a new-line press
    CTPointF m_ptSavedLast;
    CTPointF m_ptSavedCenter;
    float m_fSavedAngle = 0.0f;
    int m_bMoved = 0;
};
