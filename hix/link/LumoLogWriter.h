#pragma once
// The run log: one UTF-16LE text file per run in the folder "Log" of the program folder, one
// time-stamped line per entry, written unbuffered so that the file is complete up to the last
// entry when the program ends abruptly.

#include <mutex>
#include <string>

#include "platform/UniqueFd.h"

class CLumoLogWriter {
public:
    // Results of Write.
    static constexpr int kWritten = 0;
    static constexpr int kNoFile = 38;   // the log file could not be created or written

    // Creates the folder and a new file named after the local time; a file of that name is never
    // emptied: "_2", "_3", ... go before ".txt" instead. Without a file every Write returns 38.
    CLumoLogWriter();
    virtual ~CLumoLogWriter() = default;
    CLumoLogWriter(const CLumoLogWriter&) = delete;
    CLumoLogWriter& operator=(const CLumoLogWriter&) = delete;

    // One line; bit 0 of the level appends the process's memory use. Any thread; the entries of
    // different threads never interleave.
    int Write(const wchar_t* pszText, unsigned int nLevel);
    std::wstring GetFileName() const { return m_strFileName; }

private:
    std::wstring m_strFileName;   // full path of the log file (the one tried when none was made)
    platform::UniqueFd m_pFile;   // closed when the file could not be created
    std::mutex m_mutex;           // one entry at a time
};
