#pragma once
// The spectroscopy point-list file ("*.lst"): the locations of one spectroscopy mode of the
// scan-area window as text (Windows-1252, CR LF line ends; either line end is read). A list of
// relative points, a line, a region grid or the pair of drift-correction regions.
//
// The reader takes text from anywhere: lines are read bounded (a longer line is cut and its rest
// skipped) and only the numbers of the known patterns are parsed.
//
// Threads: any; no state.

#include <string>
#include <string_view>
#include <vector>

#include "zam/TGeometry.h"

namespace App {

// The locations one file can hold, in the frames of the scan-area window's objects.
struct SSpecLocations {
    std::vector<CTPointF> relPoints;   // relative (0 to 1)
    CTPointF lineFirst;
    CTPointF lineLast;
    int nLineCount = 0;
    CTPointF regionTopLeft;
    CTSizeF regionSize;
    float fRegionAngle = 0.0f;
    int nRegionSpacing = 0;
    CTPointF searchCenter;
    float fSearchRadius = 0.0f;
    float fSearchAngle = 0.0f;
    CTPointF refCenter;
    float fRefRadius = 0.0f;
    float fRefAngle = 0.0f;
};

// What a point-list file holds, as the reader understood it: at most kMaxRelPoints relative
// points, the last line, region and drift pair read, with the counts of the last of each.
struct SSpecPointList : SSpecLocations {
    static constexpr int kMaxRelPoints = 128;
    static constexpr std::size_t kLineBuffer = 512;   // a line holds at most 511 characters

    bool bLine = false;
    bool bRegion = false;
    bool bDrift = false;
    int nTotal = 0;      // "rel" and "abs" lines of the whole file
    int nLastMode = -1;  // the mode of the last line that matched; -1 none
};

// The body of one mode, as the writer gives it.
struct SSpecPointListBody : SSpecLocations {
    int nMode = -1;             // -1 none yet: only the head is written
    bool bDriftShown = false;   // the search region exists and is visible
};

// The whole file text. The comment is cut to 160 characters and written on one line; path and
// comment are text, never a format.
std::string FormatSpecPointList(const SSpecPointListBody& body, const std::wstring& strComment,
                                const std::wstring& strPath);

SSpecPointList ReadSpecPointList(std::string_view text);

// The message the load shows, with the file's name (without folder).
std::wstring SpecPointListMessage(const SSpecPointList& list, const std::wstring& strFileName);

}  // namespace App
