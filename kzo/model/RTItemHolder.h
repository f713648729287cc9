#pragma once
// A process-wide holder that the execution manager asks for; it keeps no state of its own.

#include <memory>

class CRTItemHolder {
public:
    // Created on first use.
    static CRTItemHolder* GetInstance();
    static void Destroy();

    CRTItemHolder(const CRTItemHolder&) = delete;
    CRTItemHolder& operator=(const CRTItemHolder&) = delete;

private:
    CRTItemHolder() = default;
    virtual ~CRTItemHolder() = default;
    friend struct std::default_delete<CRTItemHolder>;
};
