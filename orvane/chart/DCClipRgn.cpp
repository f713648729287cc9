/*
 * Remembers the painter's clip state, replaces the clip by one rectangle and undoes that on
 * destruction, so nested objects must end in reverse order.
 */
#include "orvane/chart/DCClipRgn.h"

#include <QRect>

#include "orvane/foundation/DrawHelpers.h"

CDCClipRgn::CDCClipRgn(QPainter& dc, const RECT& rect)
    : m_dc(dc), m_newRegion(ToQRect(rect)), m_bHadClip(dc.hasClipping())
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
