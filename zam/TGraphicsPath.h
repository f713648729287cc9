#pragma once
// A path with the framework's own figures: rectangles rounded at all four or only the top corners.
// Angles follow the GDI+ convention: degrees, clockwise from the positive X axis.

#include <QPainterPath>

class CTGraphicsPath : public QPainterPath {
public:
    // Empty, with the alternate (odd-even) fill mode.
    CTGraphicsPath();
    CTGraphicsPath(const CTGraphicsPath& other) = default;
    CTGraphicsPath& operator=(const CTGraphicsPath& other) = default;
    ~CTGraphicsPath() = default;

    // One closed figure, starting a figure of its own.
    void AddRoundRectangle(float x, float y, float width, float height, float radius);
    void AddTopRoundRectangle(float x, float y, float width, float height, float radius);

private:
    // A GDI+ arc: start and sweep clockwise, joined to the figure by a line.
    void AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle);
};
