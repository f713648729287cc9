#pragma once
// The plain way to draw many points on few pixel columns, as the charts do: one pass keeping
// each column's first, smallest, largest and last y, then one polyline through those points.

#include <QPointF>

#include <algorithm>
#include <vector>

namespace bench {

// yOf(i) is the pixel row of point i; point i lies in column int(i * columnsPerPoint).
template <class YOf>
void ColumnMinMaxStrokes(std::vector<QPointF>& points, int count, double columnsPerPoint, YOf yOf)
{
    points.clear();
    int column = -1;
    double first = 0.0;
    double low = 0.0;
    double high = 0.0;
    double last = 0.0;
    const auto flush = [&] {
        const auto x = static_cast<qreal>(column);
        points.emplace_back(x, first);
        points.emplace_back(x, low);
        points.emplace_back(x, high);
        points.emplace_back(x, last);
    };
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(static_cast<double>(i) * columnsPerPoint);
        const double y = yOf(i);
        if (x != column) {
            if (column >= 0)
                flush();
            column = x;
            first = low = high = last = y;
            continue;
        }
        low = std::min(low, y);
        high = std::max(high, y);
        last = y;
    }
    if (column >= 0)
        flush();
}

}  // namespace bench
