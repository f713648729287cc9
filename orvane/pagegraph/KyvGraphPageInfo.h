#pragma once
// The information block a page graph prints beside a chart: caption and value of each entry
// about the page (file, date, kind, size, offsets, imaging conditions, comment), and its drawing
// on any painter in Arial at 14 points for the device's resolution. User-interface thread only.

#include <string>
#include <vector>

#include <QRect>

class CKyvPage;
class QPainter;

struct SPageInfoEntry {
    std::wstring strCaption;   // drawn with tabs expanded and "&&" shown as one "&"
    std::wstring strValue;     // to the right of the caption, word-wrapped
    int nLinesBefore = 0;      // empty caption lines above the entry
    int nMaxLines = 0;         // lines the value may take, the last one elided; 0 for any
};

// The entries of the page, in order.
std::vector<SPageInfoEntry> PageInfoEntries(CKyvPage& page);

// Draws the entries into rect, each from the left edge on a new line, clipped to rect; the
// height drawn.
int DrawPageInfo(QPainter& painter, const QRect& rect, const std::vector<SPageInfoEntry>& entries);
