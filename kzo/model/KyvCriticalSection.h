#pragma once
// A scoped lock on a critical section that someone else owns.

#include "platform/Sync.h"

class CKyvCriticalSection {
public:
    explicit CKyvCriticalSection(platform::CriticalSection* pSection) : m_pSection(pSection)
    {
        if (m_pSection)
            m_pSection->Enter();
    }
    ~CKyvCriticalSection()
    {
        if (m_pSection)
            m_pSection->Leave();
    }
    CKyvCriticalSection(const CKyvCriticalSection&) = delete;
    CKyvCriticalSection& operator=(const CKyvCriticalSection&) = delete;

private:
    platform::CriticalSection* m_pSection;
};
