/*
 * Keeps the current bitmap while the requested size matches, and otherwise frees it before
 * creating the next, so two never coexist.
 */
#include "zam/TGDblBuffer.h"

void CTGDblBuffer::ReleaseBitmap()
{
    if (!m_pBitmap)
        return;
    CTBitmap::Delete(m_pBitmap);
    m_size.SetSize(0, 0);
}

int CTGDblBuffer::EnsureSize(const Gdiplus::Size& size)
{
    if (m_pBitmap && m_size == size)
        return 1;
    ReleaseBitmap();
    m_pBitmap = CTBitmap::Create(size.Width, size.Height, Gdiplus::PixelFormat24bppRGB);
    if (!m_pBitmap)
        return 0;
    m_size = size;
    return 1;
}
