#pragma once
// The data-file library's run-log hook: the logger the layer that keeps the run log installs,
// and the formatting of a line for it. A leaf, so that writers and ring-buffer files can log
// without reaching up to the library's facade.

#include <atomic>
#include <cstdarg>
#include <string>

#include "platform/Format.h"

// Receives the library's log lines; installed by the layer that keeps the run log.
class ILumoLogger {
public:
    virtual int WriteToLog(unsigned int nLevel, const wchar_t* pszText) = 0;

protected:
    virtual ~ILumoLogger() = default;
};

class QmvLog {
public:
    QmvLog() = delete;

    // Formats a line (Windows printf conventions, arguments checked by type) and hands it with
    // its level to the logger; nothing without one. Texts from outside go in as arguments, never
    // as the format.
    template <class... Args>
    static void Write(unsigned int nLevel, platform::format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format,
                      Args... args)
    {
        ILumoLogger* logger = m_pLogger.load();
        if (logger == nullptr)
            return;
        const std::wstring text = platform::Format<Args...>(format, args...);
        logger->WriteToLog(nLevel, text.c_str());
    }

    // The same for a format with C varargs of its caller's; a null format writes nothing.
    static void WriteV(unsigned int nLevel, const wchar_t* pszFormat, va_list args);

    // The logger; null: logging is off.
    static std::atomic<ILumoLogger*> m_pLogger;
};
