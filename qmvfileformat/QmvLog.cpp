#include "qmvfileformat/QmvLog.h"

// Constant-initialised, so a logger installed or a line written from another static's
// constructor or destructor finds it in place.
constinit std::atomic<ILumoLogger*> QmvLog::m_pLogger{nullptr};

void QmvLog::WriteV(unsigned int nLevel, const wchar_t* pszFormat, va_list args)
{
    ILumoLogger* logger = m_pLogger.load();
    if (logger == nullptr || pszFormat == nullptr)
        return;
    const std::wstring text = platform::FormatV(pszFormat, args);
    logger->WriteToLog(nLevel, text.c_str());
}
