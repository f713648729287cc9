// Spectroscopy point-list files from anywhere: whatever the bytes, the reader keeps to its limit
// of relative points, counts no more lines than the file holds, and the message it makes names
// the file; a list the writer made from what was read reads back the same.

#include <algorithm>
#include <cmath>
#include <string>

#include "app/SpecPointListFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const App::SSpecPointList list = App::ReadSpecPointList(text);
    fuzz::Require(list.relPoints.size() <= static_cast<std::size_t>(App::SSpecPointList::kMaxRelPoints),
                  "at most 128 relative points");
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    fuzz::Require(list.nTotal >= 0 && list.nTotal <= lines, "no more points counted than lines");
    fuzz::Require(list.nLastMode >= -1 && list.nLastMode <= 3, "a known mode or none");
    const std::wstring message = App::SpecPointListMessage(list, L"f.lst");
    fuzz::Require(message.find(L"'f.lst'") != std::wstring::npos, "the message names the file");

    // Finite points written as relative points read back to as many points.
    App::SSpecPointListBody body;
    body.nMode = 0;
    for (const CTPointF& p : list.relPoints)
        if (std::isfinite(p.X) && std::isfinite(p.Y))
            body.relPoints.push_back(p);
    const App::SSpecPointList again = App::ReadSpecPointList(App::FormatSpecPointList(body, L"c", L"p"));
    fuzz::Require(again.relPoints.size() == body.relPoints.size(), "the written points read back");
    return 0;
}
