#pragma once
// Comparisons shared by the draw-object tests.

#include <gtest/gtest.h>

#include <QImage>

#include "orvane/image/KyvDrawObject.h"
#include "zam/TGeometry.h"

namespace drawtest {

inline void ExpectPoint(const CTPointF& p, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(p.X, x, tolerance) << "x";
    EXPECT_NEAR(p.Y, y, tolerance) << "y";
}

inline void ExpectSize(const CTSizeF& s, float w, float h, float tolerance = 1e-4f)
{
    EXPECT_NEAR(s.Width, w, tolerance) << "width";
    EXPECT_NEAR(s.Height, h, tolerance) << "height";
}

// The colour of a pixel without its alpha.
inline QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFFu;
}

// An inner node whose object matrix and rectangle the test sets.
class CMatrixObject : public CKyvDrawObject {
public:
    void GetObjectMatrix(Gdiplus::Matrix& m) override { NKyvMatrix::Prepend(m, m_matrix); }
    void GetRect(CTRectF& r) override { r = m_rect; }
    int IsEmpty() override { return 0; }

    Gdiplus::Matrix m_matrix;
    CTRectF m_rect{0.0f, 0.0f, 100.0f, 100.0f};
};

}  // namespace drawtest
