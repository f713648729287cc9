#pragma once
// The off-screen bitmap a canvas paints into before copying it to the window: empty, or exactly
// one 24-bit RGB bitmap of the size last asked for.

#include "zam/TBitmap.h"
#include "zam/TGeometry.h"

class CTGDblBuffer {
public:
    CTGDblBuffer() = default;
    CTGDblBuffer(const CTGDblBuffer&) = delete;
    CTGDblBuffer& operator=(const CTGDblBuffer&) = delete;
    virtual ~CTGDblBuffer() = default;

    CTBitmap* GetBitmap() { return m_pBitmap.get(); }
    const CTSize& GetSize() const { return m_size; }

    void ReleaseBitmap();
    // 1 when a bitmap of size is held afterwards: the same one when it already had that size, else a
    // new one (contents not carried over); 0, and empty, when none could be made.
    int EnsureSize(const Gdiplus::Size& size);

private:
    CTBitmap::Ptr m_pBitmap;   // null when no buffer is allocated
    CTSize m_size;             // of the bitmap; 0 x 0 without one
};
