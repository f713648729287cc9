#pragma once
// Small outline shapes that the image view keeps over its picture. They are drawn in the paint
// event on top of the picture, so no shape needs erasing by drawing it twice.

#include "platform/WinTypes.h"

class QPainter;

class CKyvShape {
public:
    // The string resource a bare shape shows when asked to draw.
    static constexpr unsigned kNoDrawingStringId = 30238;

    virtual ~CKyvShape() = default;
    // A shape without drawing of its own tells the user so.
    virtual void OnDraw(QPainter* pDC);
};

// A dotted one-pixel outline: red when the flag is -1, else blue.
class CKyvRectangle : public CKyvShape {
public:
    CKyvRectangle() = default;
    CKyvRectangle(const RECT& rect, int flag) : m_rect(rect), m_nFlag(flag) {}

    void OnDraw(QPainter* pDC) override;

    RECT m_rect{};
    int m_nFlag = 1;
};
