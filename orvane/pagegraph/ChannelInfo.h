#pragma once
// The channel record of the real-time windows as the page graph window names it; the real-time
// chart window's records derive from it (RealTimeChannelInfo.h).

#include <string>
#include <vector>

struct SChannelInfo {
    int nChannelId = -1;
    int nDisplayIndex = -1;
    std::wstring strLabel;   // the channel's Y label
    std::wstring strText1;
    std::wstring strText2;
    std::vector<void*> pArray1;
    std::vector<void*> pArray2;
    int nValue = 0;
    int nSignalKind = 0;
    double dFactor = 1.0;
};
