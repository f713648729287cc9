// Printing of the static graph: the page information block, then the graph's picture.

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "orvane/analysis/StaticGraphMDIChildWnd.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"

namespace static_graph_print {

// Drawn as a menu text is: "&&" stands for one "&".
QString Shown(const std::wstring& text)
{
    // A lone "&" is left as it is, and text without any comes back unchanged.
    QString shown = QString::fromStdWString(text);
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return shown;
}

}  // namespace static_graph_print

// Builds one caption and value pair for each printed row, taken from the front page only, however
// many pages the graph shows. Without pages the list is empty. The tabs in the captions play no
// part in PrintPage, which trims them and works out its own column.
std::vector<std::pair<std::wstring, std::wstring>> CStaticGraphMDIChildWnd::PageInfoLines() const
{
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    if (m_Pages.empty())
        return lines;
    const CKyvPage& page = *m_Pages.front();
    using fotrix::CProcess;
    std::wstring path, label, date, time, xUnit, yUnit, setpointUnit, system, session, user;
    page.GetPath(path);
    page.GetLabel(label);
    page.GetDate(date);
    page.GetTime(time);
    page.GetXUnits(xUnit);
    page.GetYUnits(yUnit);
    page.GetSetpointUnits(setpointUnit);
    page.GetSystemText(system);
    page.GetSessionText(session);
    page.GetUserText(user);
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    const int source = static_cast<int>(page.GetSource());
    std::wstring type = label;
    // The source is used as an index into the name table, so a value outside the table leaves the
    // type as the bare label.
    if (source >= 0 && source < static_cast<int>(fotrix::CAnalyze::PageTypeList.size()))
        type += std::wstring(L" ") + fotrix::CAnalyze::PageTypeList[static_cast<size_t>(source)];
    // The scale can be negative, hence the absolute value: a scale of -2e-9 over 256 pixels gives
    // 5.12e-7 in the X unit. The pixel counts follow in brackets.
    std::wstring size = CProcess::PhysUnit(std::fabs(page.GetXScale()) * static_cast<float>(rect.width), xUnit) + L" X " +
                        CProcess::PhysUnit(std::fabs(page.GetYScale()) * static_cast<float>(rect.height), yUnit) +
                        platform::Format(L" (%d X %d)", rect.width, rect.height);
    std::wstring conditions = CProcess::PhysUnit(page.GetBias(), L"V", -1) + L" , " +
                              CProcess::PhysUnit(page.GetCurrent(), setpointUnit.empty() ? L"A" : setpointUnit, -1);
    // The quotient is added only for a current other than zero, which keeps the division defined;
    // otherwise the row ends after bias and current.
    if (page.GetCurrent() != 0.0f)
        conditions += L" , " + CProcess::PhysUnit(page.GetBias() / page.GetCurrent(), L"ohm", -1);
    std::wstring comment;
    CProcess::ParseComment(comment, system, session, user, 0);
    std::replace(comment.begin(), comment.end(), L'\u00FB', L'\u221A');
    lines.emplace_back(L"File Name:\t\t", path);
    lines.emplace_back(L"Data && Time:\t\t", date + L" " + time);
    lines.emplace_back(L"Page Type:\t\t", type);
    lines.emplace_back(L"Size:\t\t\t", size);
    lines.emplace_back(L"OffSet:\t\t\t", CProcess::PhysUnit(page.GetXOffset(), xUnit, -1) + L" , " +
                                              CProcess::PhysUnit(page.GetYOffset(), yUnit, -1));
    lines.emplace_back(L"Imaging Conditions:\t", conditions);
    lines.emplace_back(L"User Comment:\t\t", comment);
    return lines;
}

// Returns 1 once the picture is drawn and 0 when there is nothing to draw or no room for it. The
// information block is painted before the room is checked, so a 0 can come with the text already
// on the page.
int CStaticGraphMDIChildWnd::PrintPage(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    if (device == nullptr || m_Pages.empty())
        return 0;
    if (m_Picture.isNull())
        DrawGraph();
    if (m_Picture.isNull())
        return 0;
    const QRect page(0, 0, device->width(), device->height());
    // The product is taken before the division, so the integers keep their precision: a page of
    // 5000 by 7000 gives margins of 100 and 280 and an area of 4800 by 6440.
    QRect area = page.adjusted(page.width() * 2 / 100, page.height() * 4 / 100, -page.width() * 2 / 100, -page.height() * 4 / 100);
    int used = 0;
    if (m_bPrintPageInfo) {
        QFont caption(QStringLiteral("Arial"));
        // An area 6440 high gives 6440 * 14 / 792 = 113 pixels; the floor of 8 keeps text legible
        // on a tiny device.
        caption.setPixelSize(std::max(8, area.height() * 14 / 792));   // 14 points of the printed page
        caption.setWeight(QFont::Bold);
        QFont value = caption;
        value.setWeight(QFont::Normal);
        const QFontMetrics metrics(caption);
        int captionWidth = 0;
        const auto lines = PageInfoLines();
        // The bold metrics measure the widest caption, so the values all start in one column to
        // its right.
        for (const auto& [text, shown] : lines)
            captionWidth = std::max(captionWidth, metrics.horizontalAdvance(static_graph_print::Shown(text).trimmed()));
        painter.setPen(Qt::black);
        int y = area.top();
        for (const auto& [text, shown] : lines) {
            painter.setFont(caption);
            painter.drawText(QPoint(area.left(), y + metrics.ascent()), static_graph_print::Shown(text).trimmed());
            painter.setFont(value);
            const int left = area.left() + captionWidth + metrics.averageCharWidth() * 2;
            // Cutting in the middle keeps both ends of a long path readable, its start and the
            // file name.
            const QString elided = QFontMetrics(value).elidedText(QString::fromStdWString(shown), Qt::ElideMiddle, area.right() - left);
            painter.drawText(QRect(left, y, area.right() - left, metrics.height()), Qt::AlignLeft | Qt::TextSingleLine, elided);
            y += metrics.lineSpacing();
        }
        // The block's height plus a fortieth of the area as a gap; without the block it stays 0
        // and the picture gets the whole area.
        used = y - area.top() + area.height() / 40;
    }
    const QRect free(area.left(), area.top() + used, area.width(), area.height() - used);
    if (free.width() <= 0 || free.height() <= 0)
        return 0;
    // The screen's aspect, as large as the free space allows.
    const QSize picture = m_Picture.size().scaled(free.size(), Qt::KeepAspectRatio);
    // The part of the spare width left of the picture. With 300 pixels to spare it starts 201 in
    // below the information block, or 150 in, centred, without it. Vertically it sits right under
    // the block or in the middle.
    const double share = m_bPrintPageInfo ? 0.67 : 0.5;
    const QPoint at(free.left() + static_cast<int>((free.width() - picture.width()) * share),
                    free.top() + static_cast<int>((free.height() - picture.height()) * (m_bPrintPageInfo ? 0.0 : 0.5)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(at, picture), m_Picture);
    return 1;
}
