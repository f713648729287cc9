#pragma once
// What the instrument pages' tests share: the delivered palette beside the test program, and the
// moves and stops a piezo-motor controller got, as short texts in arrival order.

#include <memory>
#include <string>
#include <vector>

#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/tests/support/FakeCall.h"

namespace app_test {

// The delivered palette's path; ask before a test moves the program's folder.
inline std::wstring DeliveredPalettePath() { return CILUtility::GetModuleFolder() + L"defaultpalette.xml"; }

// The palette read from path, or null when it does not read.
template <class TProfile = CItemProfile>
std::unique_ptr<TProfile> ReadPalette(const std::wstring& strPath)
{
    auto pProfile = std::make_unique<TProfile>();
    if (pProfile->LoadPalette(strPath.c_str()) != 1)
        return nullptr;
    return pProfile;
}

// "Move direction steps kind continuous" and "Stop value", in the order the layer got them.
inline std::vector<std::string> MotrakArrivals(const CFakeCallLog& log)
{
    std::vector<std::string> arrived;
    for (const SFakeCall& call : log.Calls()) {
        if (call.strName == "MoveKyv_Motrak" && call.ints.size() == 4)
            arrived.push_back("Move " + std::to_string(call.ints[0]) + " " + std::to_string(call.ints[1]) + " " +
                              std::to_string(call.ints[2]) + " " + std::to_string(call.ints[3]));
        else if (call.strName == "StopMotrakMove" && !call.ints.empty())
            arrived.push_back("Stop " + std::to_string(call.ints[0]));
    }
    return arrived;
}

// The arrivals hold the move and end with a stop that came after it: however the stops were
// repeated, the last word the controller got ended that move.
inline bool EndedByStop(const std::vector<std::string>& arrived, const std::string& strMove)
{
    size_t nMove = arrived.size();
    for (size_t i = 0; i < arrived.size(); ++i) {
        if (arrived[i] == strMove)
            nMove = i;
        else if (arrived[i].starts_with("Move "))
            return false;
    }
    return nMove + 1 < arrived.size() && arrived.back() == "Stop 1";
}

}  // namespace app_test
