#pragma once
// Clips a painter to a rectangle while it lives; the painter's earlier clip (or none) comes back.

#include <QPainter>
#include <QRegion>

#include "platform/WinTypes.h"

class CDCClipRgn {
public:
    CDCClipRgn(QPainter& dc, const RECT& rect);
    ~CDCClipRgn();
    CDCClipRgn(const CDCClipRgn&) = delete;
    CDCClipRgn& operator=(const CDCClipRgn&) = delete;

private:
    QPainter& m_dc;
    QRegion m_newRegion;
    QRegion m_oldRegion;
    bool m_bHadClip = false;   // whether the painter was clipped before
};
