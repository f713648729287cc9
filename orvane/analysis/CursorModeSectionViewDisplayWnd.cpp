/*
 * Samples the page along a section line and shows the resulting curve. UpdateSectionPlot keeps a
 * copy of the line and draws it into an off-screen picture, which paintEvent merely copies to the
 * screen. Resizing draws the kept line again at the new size.
 */
#include "orvane/analysis/CursorModeSectionViewDisplayWnd.h"

#include <algorithm>
#include <cstdlib>

#include <QPainter>

#include "fotrix/Analyze.h"
#include "orvane/analysis/TracelSection.h"

CCursorModeSectionViewDisplayWnd::CCursorModeSectionViewDisplayWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Section View Display Window"));
    setWindowTitle(QStringLiteral("Section View Display Window"));
    setMinimumSize(200, 150);
}

std::vector<float> CCursorModeSectionViewDisplayWnd::SectionProfile(CKyvPage& page, int x1, int y1, int x2, int y2,
                                                                     int pointsAcross)
{
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // From (0, 0) to (4, 2) this gives 4 samples, at (0, 0), (1, 0.5), (2, 1) and (3, 1.5); the
    // end point itself is not sampled. Equal end points give 0 samples and an empty profile, so
    // the division by samples is never reached.
    const int samples = std::max(std::abs(dx), std::abs(dy));
    std::vector<float> profile;
    profile.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(samples);
        const float x = static_cast<float>(x1) + t * static_cast<float>(dx);
        const float y = static_cast<float>(y1) + t * static_cast<float>(dy);
        profile.push_back(fotrix::CAnalyze::SectionPixel(&page, x, y, pointsAcross));
    }
    return profile;
}

void CCursorModeSectionViewDisplayWnd::UpdateSectionPlot(const tagSectionViewCMLineParams& line)
{
    // The line is stored before the size test, so one that arrives while the widget has no area is
    // drawn at the next resize.
    m_line = line;
    if (width() < 1 || height() < 1)
        return;
    m_picture = QImage(size(), QImage::Format_RGB32);
    m_picture.fill(QColor(0x7D, 0x7D, 0x7D));
    // An empty profile leaves the plain grey, which wipes the previous curve.
    if (!m_line.profile.empty()) {
        QPainter dc(&m_picture);
        CTracelSection section;
        section.SetHorizLabel(m_line.strXAxis);
        section.SetVertLabel(m_line.strYAxis);
        const RECT rect{0, 0, width(), height()};
        section.CreateSectionCurve(dc, rect, m_line.profile);
    }
    update();
}

void CCursorModeSectionViewDisplayWnd::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), QColor(0x7D, 0x7D, 0x7D));
    else
        painter.drawImage(0, 0, m_picture);
}

void CCursorModeSectionViewDisplayWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Passing m_line to its own setter is a harmless self-assignment.
    UpdateSectionPlot(m_line);
}
