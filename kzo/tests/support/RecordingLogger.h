/*
 * Writing and reading take the same mutex, and Lines returns a copy, so a test can look at the log
 * while another thread still writes.
 */
#pragma once
// A run-log sink for tests: keeps every line with its level.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qmvfileformat/QmvFileFormat.h"

class RecordingLogger : public ILumoLogger {
public:
    ~RecordingLogger() override = default;

    int WriteToLog(unsigned int nLevel, const wchar_t* pszText) override
    {
        std::lock_guard lock(m_mutex);
        // A null text is kept as an empty line, since a wstring cannot be built from null.
        m_lines.emplace_back(nLevel, pszText ? pszText : L"");
        return 1;
    }

    std::vector<std::pair<unsigned int, std::wstring>> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<unsigned int, std::wstring>> m_lines;
};
