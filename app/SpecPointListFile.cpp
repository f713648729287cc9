/*
 * Turns one set of spectroscopy locations into the text of a point-list file, reads such text back
 * and words the message about what was loaded. Writer and reader share the wording of the data
 * lines and the mode numbers 0 to 3 (relative points, line, region, drift pair), so a change on
 * one side needs the same change on the other. Reading goes over the text twice through
 * ForEachLine: the first pass fills the locations and can stop at the point limit, the second
 * counts point lines to the end.
 */
#include "app/SpecPointListFile.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/Text.h"

namespace App {

namespace {

// Counted in wide characters, before the conversion to Windows-1252.
constexpr std::size_t kMaxCommentChars = 160;
constexpr const char* kEol = "\r\n";

// The lines of the text, each cut to what the line buffer holds; a CR before the LF goes.
template <class F>
void ForEachLine(std::string_view text, F&& onLine)
{
    // Text that ends in a line feed gives no empty line after it: for "a\n" start becomes 2, the
    // size, and the loop ends. Empty text never calls onLine.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The CR goes before the length is checked, so 511 characters followed by CR LF pass
        // uncut.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > SSpecPointList::kLineBuffer - 1)
            line = line.substr(0, SSpecPointList::kLineBuffer - 1);
        // Scan reads a terminated text: the cut line is copied into a string of its own.
        if (!onLine(std::string(line)))
            return;
        if (end == std::string_view::npos)
            return;
        // Goes on from the line feed in the text, not from the end of the cut line: of 600
        // characters onLine gets the first 511, and the other 89 do not come back as a line of
        // their own.
        start = end + 1;
    }
}

bool ScanRel(const std::string& line, const char* keyword, float& x, float& y)
{
    // The keyword must stand at position 0; an indented "rel" is not a point.
    if (line.rfind(keyword, 0) != 0)
        return false;
    // The 3 is the length of both keywords in use; one of another length needs another offset.
    // "rel 0.5 0.25" gives x 0.5 and y 0.25, while "rel 0.5" fills only one number and is refused.
    return platform::Scan(line.c_str() + 3, " %f %f", &x, &y) == 2;
}

}  // namespace

std::string FormatSpecPointList(const SSpecPointListBody& body, const std::wstring& strComment,
                                const std::wstring& strPath)
{
    std::string text = "#\tLithographic point/line list file";
    text += kEol;
    text += "#\t(any line starting with the '#' symbol is a comment)";
    text += kEol;
    text += kEol;
    text += "#\t" + platform::ToWindows1252(strPath) + kEol;
    if (!strComment.empty()) {
        std::wstring comment = strComment.substr(0, kMaxCommentChars);
        // A line break would start a line the reader could take as data.
        std::replace(comment.begin(), comment.end(), L'\r', L' ');
        std::replace(comment.begin(), comment.end(), L'\n', L' ');
        text += "##" + platform::ToWindows1252(comment) + kEol;
    }
    // The titles start with '#', so the reader passes over them; the data lines do not. An unknown
    // mode leaves just the head, as -1 does.
    switch (body.nMode) {
    case 0:
        text += "#\tRELATIVE POINTS";
        text += kEol;
        text += "# relative points have coordinates between 0.0 and 1.0";
        text += kEol;
        text += "# (0,0) is the first pixel of the first line of the first scan page";
        text += kEol;
        text += "# form is 'rel x y' with coordinates separated only by spaces or tabs";
        text += kEol;
        text += kEol;
        for (const CTPointF& p : body.relPoints)
            text += platform::Format("rel %g %g", double{p.X}, double{p.Y}) + kEol;
        break;
    case 1:
        text += "#\tLINE";
        text += kEol;
        text += platform::Format("Line Points(%g %g), (%g %g), Count %d", double{body.lineFirst.X},
                                 double{body.lineFirst.Y}, double{body.lineLast.X}, double{body.lineLast.Y},
                                 body.nLineCount) +
                kEol;
        break;
    case 2:
        text += "#\tREGION";
        text += kEol;
        text += platform::Format("Region TopLeft(%g %g), Size(%g %g), Angle %g Count %d",
                                 double{body.regionTopLeft.X}, double{body.regionTopLeft.Y},
                                 double{body.regionSize.Width}, double{body.regionSize.Height},
                                 double{body.fRegionAngle}, body.nRegionSpacing) +
                kEol;
        break;
    case 3:
        // Without a visible search region not even the title is written.
        if (!body.bDriftShown)
            break;
        // "SPECTROCOPY" as the files have always said it.
        text += "#\tDRIFT SPECTROCOPY";
        text += kEol;
        text += platform::Format(
                    "Search Center(%g %g), Radius %g, Angle %g - Reference Center(%g %g), Radius %g, Angle %g",
                    double{body.searchCenter.X}, double{body.searchCenter.Y}, double{body.fSearchRadius},
                    double{body.fSearchAngle}, double{body.refCenter.X}, double{body.refCenter.Y},
                    double{body.fRefRadius}, double{body.fRefAngle}) +
                kEol;
        break;
    default: break;
    }
    return text;
}

SSpecPointList ReadSpecPointList(std::string_view text)
{
    SSpecPointList list;
    ForEachLine(text, [&list](const std::string& line) {
        // Tested before the line is looked at: once 128 points are held the pass ends, and a line,
        // region or drift entry further down is not read.
        if (static_cast<int>(list.relPoints.size()) >= SSpecPointList::kMaxRelPoints)
            return false;
        if (!line.empty() && line[0] == '#')
            return true;
        float x = 0.0f;
        float y = 0.0f;
        // There is no return after a match. The patterns begin with different words, so a line
        // that gave a point fails the three scans below.
        if (ScanRel(line, "rel", x, y)) {
            list.relPoints.emplace_back(x, y);
            list.nLastMode = 0;
        }
        // Shared by the three scans. One that fails halfway may leave numbers here, but fields are
        // set only after a full match, which has overwritten every element it uses.
        float v[8] = {};
        int count = 0;
        if (platform::Scan(line.c_str(), "Line Points(%g %g), (%g %g), Count %d", &v[0], &v[1], &v[2], &v[3],
                           &count) == 5) {
            list.bLine = true;
            list.lineFirst = CTPointF(v[0], v[1]);
            list.lineLast = CTPointF(v[2], v[3]);
            list.nLineCount = count;
            list.nLastMode = 1;
        }
        if (platform::Scan(line.c_str(), "Region TopLeft(%g %g), Size(%g %g), Angle %g Count %d", &v[0], &v[1],
                           &v[2], &v[3], &v[4], &count) == 6) {
            list.bRegion = true;
            list.regionTopLeft = CTPointF(v[0], v[1]);
            list.regionSize = CTSizeF(v[2], v[3]);
            list.fRegionAngle = v[4];
            list.nRegionSpacing = count;
            list.nLastMode = 2;
        }
        // Two groups of four, each x, y, radius, angle: v[0] to v[3] for the search region, v[4]
        // to v[7] for the reference region.
        if (platform::Scan(line.c_str(),
                           "Search Center(%g %g), Radius %g, Angle %g - Reference Center(%g %g), Radius %g, Angle %g",
                           &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
            list.bDrift = true;
            list.searchCenter = CTPointF(v[0], v[1]);
            list.fSearchRadius = v[2];
            list.fSearchAngle = v[3];
            list.refCenter = CTPointF(v[4], v[5]);
            list.fRefRadius = v[6];
            list.fRefAngle = v[7];
            list.nLastMode = 3;
        }
        return true;
    });
    // A pass of its own, because the first may stop early: 200 "rel" and 5 "abs" lines give nTotal
    // 205 with 128 points loaded. The "abs" lines are counted but never stored.
    ForEachLine(text, [&list](const std::string& line) {
        float x = 0.0f;
        float y = 0.0f;
        if (ScanRel(line, "rel", x, y) || ScanRel(line, "abs", x, y))
            ++list.nTotal;
        return true;
    });
    return list;
}

std::wstring SpecPointListMessage(const SSpecPointList& list, const std::wstring& strFileName)
{
    const int loaded = static_cast<int>(list.relPoints.size());
    std::wstring message;
    // Left out only when no point was loaded and a line or region count is there to report. An
    // empty list therefore still gets a message, with 0 in both places.
    if (loaded > 0 || (list.nLineCount == 0 && list.nRegionSpacing == 0))
        // "sucessfully" as the program has always said it.
        message = platform::Format(L"Total Number of point(s) in '%s' is %d.\n%d point(s) sucessfully loaded.",
                                   strFileName.c_str(), list.nTotal, loaded);
    // Goes by the count, not by bLine: a line read with Count 0 is not mentioned. The region below
    // is treated the same way.
    if (list.nLineCount != 0)
        message += platform::Format(L"\nA Spectroscopy Line (%d) in '%s' successfully loaded.", list.nLineCount,
                                    strFileName.c_str());
    if (list.nRegionSpacing != 0)
        message += platform::Format(L"\nA Spectroscopy Region (1:%d Spacing) in '%s' successfully loaded.",
                                    list.nRegionSpacing, strFileName.c_str());
    return message;
}

}  // namespace App
