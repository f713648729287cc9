#pragma once
// A group of draw objects: with a rectangle of its own, or transparent (both InheritAll and
// NotSetAll set), passing its parent's coordinate system through. It draws its children; the
// selection tool hit-tests them.

#include "orvane/image/KyvDrawObject.h"

class CKyvGrpObject : public CKyvDrawObject {
public:
    static const wchar_t* const NODE_TYPE;   // "KyvGrpObject"

    int IsKindOF(const wchar_t* type) const override;
    const wchar_t* GetNodeType() const override { return NODE_TYPE; }
    // The draw-object children, first to last.
    void Draw(QPainter* pDC) override;
    void GetObjectMatrix(Gdiplus::Matrix& m) override;
    void GetMatrix(int kind, Gdiplus::Matrix& m) override;
    void GetParentMatrix(Gdiplus::Matrix& m) override;
    void GetParentsMatrix(Gdiplus::Matrix& m) override;
    void GetMatrixToRoot(Gdiplus::Matrix& m) override;
    void GetRect(CTRectF& r) override;

    bool IsTransparent() const { return m_nInheritAll != 0 && m_nNotSetAll != 0; }
    void SetXY(float x, float y)
    {
        m_fX = x;
        m_fY = y;
    }
    void GetXY(float& x, float& y) const
    {
        x = m_fX;
        y = m_fY;
    }
    float GetX() const { return m_fX; }
    float GetY() const { return m_fY; }
    void SetWidth(float w) { m_fWidth = w; }
    float GetWidth() const { return m_fWidth; }
    void SetHeight(float h) { m_fHeight = h; }
    float GetHeight() const { return m_fHeight; }
    void SetInheritAll(int n) { m_nInheritAll = n; }
    int GetInheritAll() const { return m_nInheritAll; }
    void SetNotSetAll(int n) { m_nNotSetAll = n; }
    int GetNotSetAll() const { return m_nNotSetAll; }

private:
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    int m_nInheritAll = 0;
    int m_nNotSetAll = 0;
};
