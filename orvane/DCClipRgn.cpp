/*
 * Swaps a painter's clip for a rectangle during the object's lifetime, then restores the earlier
 * region or switches clipping off.
 */
#include "orvane/DCClipRgn.h"

#include <QRect>

// RECT excludes its right and bottom edges while QRect's corner is included, hence the minus one.
CDCClipRgn::CDCClipRgn(QPainter& dc, const RECT& rect)
    : m_dc(dc), m_newRegion(QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1))), m_bHadClip(dc.hasClipping())
{
    if (m_bHadClip)
        m_oldRegion = dc.clipRegion();
    dc.setClipRegion(m_newRegion, Qt::ReplaceClip);
}

CDCClipRgn::~CDCClipRgn()
{
    if (m_bHadClip)
        m_dc.setClipRegion(m_oldRegion, Qt::ReplaceClip);
    else
        m_dc.setClipping(false);
}
