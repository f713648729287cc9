/*
 * Turns a page's metadata into captioned text entries and paints them as a two-part list, bold
 * caption on the left and regular value beside it. PageInfoEntries reads the page through its
 * getters and decides which entries exist; the helpers in the namespace format the values.
 * DrawPageInfo then needs only those entries, never the page, and stacks them from top to bottom
 * using the height each value reports. Nothing is kept between calls, so the entries can be built
 * once and drawn to different devices.
 */
#include "orvane/pagegraph/KyvGraphPageInfo.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/Utility.h"

namespace kyv_graph_page_info {

constexpr int kSourceFourierSpectrum = 6;
constexpr double kRadiansPerDegree = 0.0174532952;
// Captions are drawn with mnemonics on, so a doubled ampersand appears as a single one. Values are
// drawn without that flag, which keeps an ampersand in a path or user comment literal.
constexpr int kCaptionFlags = Qt::TextExpandTabs | Qt::TextShowMnemonic | Qt::TextSingleLine;
constexpr int kValueFlags = Qt::TextExpandTabs | Qt::TextWordWrap;
constexpr int kFileNameLines = 2;

// Callers pass sign as 1 for magnitudes such as sizes and time per point, and as -1 for quantities
// that may be negative, such as bias, current and offsets.
std::wstring Phys(double value, const std::wstring& unit, int sign)
{
    CUtility utility;
    return utility.PhysUnit(value, unit, sign, 2);
}

std::wstring SizeValue(const CKyvPage& page)
{
    const int width = page.m_sPage.rcPage.width;
    const int height = page.m_sPage.rcPage.height;
    const int source = page.GetSource();
    std::wstring xUnit;
    std::wstring yUnit;
    page.GetXUnits(xUnit);
    page.GetYUnits(yUnit);
    // Scales can be negative, so the absolute value is taken. With 256 columns and an X scale of
    // 2e-9 the width is 5.12e-7; for a Fourier spectrum it is then halved to 2.56e-7, while the
    // pixel counts in brackets stay at 256.
    double xSize = std::fabs(static_cast<double>(width) * page.GetXScale());
    double ySize = std::fabs(static_cast<double>(height) * page.GetYScale());
    if (source == kSourceFourierSpectrum) {
        xSize /= 2;
        ySize /= 2;
    }
    std::wstring text = Phys(xSize, xUnit, 1) + L" X " + Phys(ySize, yUnit, 1);
    text += platform::Format(L" (%d X %d)", width, height);
    // A page without a Y scale has no shear to speak of.
    const double skew = page.GetYScale() != 0.0F
                            ? std::atan(static_cast<double>(page.GetXYscale()) / page.GetYScale()) / kRadiansPerDegree
                            : 0.0;
    text += L"  Skew: " + platform::Format(L"%.1f\u00B0", skew);
    if (source != kSourceFourierSpectrum && page.GetAngle() != 0.0F)
        text += platform::Format(L" Angle: %.1f\u00B0", static_cast<double>(page.GetAngle()));
    return text;
}

std::wstring ScanTag(const CKyvPage& page)
{
    // The scan number comes from the page, so it is checked against the table before indexing; an
    // unknown one yields an empty tag.
    const int scan = page.GetScan();
    const auto& tags = fotrix::CAnalyze::scan_tag1;
    return scan >= 0 && scan < static_cast<int>(tags.size()) ? tags[static_cast<std::size_t>(scan)] : L"";
}

std::wstring ImagingValue(const CKyvPage& page)
{
    std::wstring setpoint;
    page.GetSetpointUnits(setpoint);
    const float bias = page.GetBias();
    const float current = page.GetCurrent();
    std::wstring text = Phys(bias, L"V", -1) + L" , " + Phys(current, setpoint, -1);
    // The resistance is bias over current, so it is left out at zero current. 1 V and 1e-9 A give
    // 1e9 ohm.
    if (current != 0.0F)
        text += L" , " + Phys(static_cast<double>(bias) / current, L"ohm", -1);
    text += L"\n";
    const float period = page.GetPeriod();
    // Period is the divisor of the speed below. When it is zero the text ends after the bias line,
    // including its line break.
    if (period == 0.0F)
        return text;
    const std::wstring perPoint = Phys(period, L"s/point", 1);
    if (page.GetSource() == kSourceFourierSpectrum)
        return text + perPoint + L" " + ScanTag(page);
    std::wstring xUnit;
    std::wstring yUnit;
    page.GetXUnits(xUnit);
    page.GetYUnits(yUnit);
    // The fast direction runs along x below scan 2, along y from there on.
    const bool alongY = page.GetScan() > 1;
    const double speed = std::fabs(static_cast<double>(alongY ? page.GetXScale() : page.GetYScale()) / period);
    return text + Phys(speed, alongY ? xUnit : yUnit, 1) + L"/s " + perPoint + L" " + ScanTag(page);
}

std::wstring CommentValue(const CKyvPage& page)
{
    std::wstring system;
    std::wstring session;
    std::wstring user;
    page.GetSystemText(system);
    page.GetSessionText(session);
    page.GetUserText(user);
    // Rewrites the local copy of the system text in place, so it has to come before ParseComment,
    // which builds the result from it.
    fotrix::CAnalyze::ChangeYUnit(system);
    std::wstring comment;
    fotrix::CProcess::ParseComment(comment, system, session, user, 0);
    return comment;
}

QFont InfoFont(QPaintDevice* device, bool bold)
{
    QFont font(QStringLiteral("Arial"), 14, bold ? QFont::Bold : QFont::Normal);
    // Points of the device, whatever its resolution.
    return device != nullptr ? QFont(font, device) : font;
}

// The value's text in rect, at most maxLines lines (the last elided); the height it takes.
int DrawValue(QPainter& painter, const QRect& rect, const QString& value, int maxLines)
{
    const QFontMetrics metrics(painter.font(), painter.device());
    // Zero or less means no limit: the text wraps freely, and the measured height is returned so
    // that the next entry starts below it.
    if (maxLines <= 0) {
        const QRect used = painter.boundingRect(rect, kValueFlags, value);
        painter.drawText(rect, kValueFlags, value);
        return used.height();
    }
    // Lays the lines out one by one so that the one past the limit becomes an ellipsis.
    QTextLayout layout(value, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the start and length are read, since it determines how much
        // text the line takes and where the next one begins.
        line.setLineWidth(rect.width());
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    int y = rect.top();
    const int shown = std::min(static_cast<int>(lines.size()), maxLines);
    for (int i = 0; i < shown; ++i) {
        QString text = value.mid(lines[static_cast<std::size_t>(i)].first, lines[static_cast<std::size_t>(i)].second);
        if (i == shown - 1 && static_cast<int>(lines.size()) > maxLines)
            text = metrics.elidedText(value.mid(lines[static_cast<std::size_t>(i)].first), Qt::ElideRight, rect.width());
        painter.drawText(QRect(rect.left(), y, rect.width(), metrics.height()), Qt::TextSingleLine | Qt::TextExpandTabs, text);
        y += metrics.height();
    }
    return y - rect.top();
}

}  // namespace kyv_graph_page_info

std::vector<SPageInfoEntry> PageInfoEntries(CKyvPage& page)
{
    using namespace kyv_graph_page_info;
    std::vector<SPageInfoEntry> entries;
    std::wstring path;
    page.GetPath(path);
    entries.push_back({L"File Name:\t\t", path, 0, kFileNameLines});
    std::wstring date;
    std::wstring time;
    page.GetDate(date);
    page.GetTime(time);
    entries.push_back({L"Data && Time:\t\t", date + L"\t" + time, 0, 0});
    std::wstring type;
    page.GetLabel(type);
    const int source = page.GetSource();
    const auto& names = fotrix::CAnalyze::PageTypeList;
    // The separating space is added only when the page has a label, so an unlabelled page shows
    // the type name alone.
    if (source >= 0 && source < static_cast<int>(names.size()))
        type += (type.empty() ? L"" : L" ") + std::wstring(names[static_cast<std::size_t>(source)]);
    entries.push_back({L"Page Type:\t\t", type, 0, 0});
    const bool image = page.IsImage();
    // Pages that are not images keep this entry with an empty value, whereas the offset and
    // imaging entries are dropped for them altogether.
    entries.push_back({L"Size:\t\t\t", image ? SizeValue(page) : std::wstring(), 0, 0});
    if (image) {
        if (source != kSourceFourierSpectrum) {
            std::wstring xUnit;
            std::wstring yUnit;
            page.GetXUnits(xUnit);
            page.GetYUnits(yUnit);
            const std::wstring offsets = Phys(page.GetXOffset(), xUnit, -1) + L" , " + Phys(page.GetYOffset(), yUnit, -1);
            entries.push_back({L"OffSet:\t\t\t", offsets, 0, 0});
        }
        entries.push_back({L"Imaging Conditions:\t", ImagingValue(page), 0, 0});
    }
    entries.push_back({L"User Comment:\t\t", CommentValue(page), 2, 0});
    return entries;
}

// Returns the height used, or 0 when nothing can be drawn. Entries past the bottom are clipped but
// still counted, so the result can exceed the height of rect.
int DrawPageInfo(QPainter& painter, const QRect& rect, const std::vector<SPageInfoEntry>& entries)
{
    using namespace kyv_graph_page_info;
    if (!painter.isActive() || rect.isEmpty())
        return 0;
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(Qt::black);
    const QFont captionFont = InfoFont(painter.device(), true);
    const QFont valueFont = InfoFont(painter.device(), false);
    const int captionHeight = QFontMetrics(captionFont, painter.device()).height();
    int y = rect.top();
    for (const SPageInfoEntry& entry : entries) {
        y += entry.nLinesBefore * captionHeight;
        const QString caption = QString::fromStdWString(entry.strCaption);
        painter.setFont(captionFont);
        // Keeps the line at least one caption high once y has passed the bottom. With bottom 99, y
        // 120 and a caption height of 22, the remaining space would be -20, so 22 is used and
        // measuring still works.
        const QRect line(rect.left(), y, rect.width(), std::max(rect.bottom() - y + 1, captionHeight));
        const QRect captionRect = painter.boundingRect(line, kCaptionFlags, caption);
        painter.drawText(line, kCaptionFlags, caption);
        // DrawValue measures and lays out with the painter's current font, so this has to be set
        // before the call.
        painter.setFont(valueFont);
        const int valueLeft = rect.left() + captionRect.width();
        int valueHeight = 0;
        // An empty value, or a caption that fills the width, leaves the value height at 0; the
        // entry then still takes one caption height.
        if (!entry.strValue.empty() && valueLeft < rect.right()) {
            const QRect valueRect(valueLeft, y, rect.right() - valueLeft + 1, line.height());
            valueHeight = DrawValue(painter, valueRect, QString::fromStdWString(entry.strValue), entry.nMaxLines);
        }
        y += std::max(captionHeight, valueHeight);
    }
    painter.restore();
    return y - rect.top();
}
