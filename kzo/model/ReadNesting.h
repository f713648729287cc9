#pragma once
// Bounds how deep a recursive reader goes on this thread, so that a hostile file cannot nest
// elements until the stack runs out. Each kind of nesting keeps its own thread-local count.

#include "kzo/model/KzoInterface.h"

struct SReadNesting {
    int nDepth = 0;
    bool bReported = false;   // the cut was logged during the current outermost read
};

// One level of nesting while it lives. Past the limit it does not enter, and the first refusal of
// an outermost read writes the log line.
class CReadNestingLevel {
public:
    CReadNestingLevel(SReadNesting& nesting, int nMaxDepth, const wchar_t* pszCutLogLine)
        : m_nesting(nesting), m_bEntered(nesting.nDepth < nMaxDepth)
    {
        if (m_bEntered) {
            ++m_nesting.nDepth;
        } else if (!m_nesting.bReported) {
            m_nesting.bReported = true;
            KzoInterface::Log(pszCutLogLine);
        }
    }
    ~CReadNestingLevel()
    {
        if (m_bEntered && --m_nesting.nDepth == 0)
            m_nesting.bReported = false;
    }
    CReadNestingLevel(const CReadNestingLevel&) = delete;
    CReadNestingLevel& operator=(const CReadNestingLevel&) = delete;

    bool Entered() const { return m_bEntered; }

private:
    SReadNesting& m_nesting;
    const bool m_bEntered;
};
