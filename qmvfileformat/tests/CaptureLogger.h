#pragma once
// A log hook that keeps every line the library writes, with its level.

#include <string>
#include <vector>

#include "qmvfileformat/QmvLog.h"

class CaptureLogger : public ILumoLogger {
public:
    int WriteToLog(unsigned int nLevel, const wchar_t* pszText) override
    {
        levels.push_back(nLevel);
        lines.emplace_back(pszText);
        return 1;
    }
    std::vector<unsigned int> levels;
    std::vector<std::wstring> lines;
};
