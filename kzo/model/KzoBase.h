#pragma once
// The common base of model items and pins: an integer id, unique among its siblings.

#include <cstdint>

class CKzoBase {
public:
    CKzoBase() = default;
    explicit CKzoBase(int32_t nID) : m_nID(nID) {}
    CKzoBase(const CKzoBase&) = default;
    CKzoBase& operator=(const CKzoBase&) = default;
    virtual ~CKzoBase() = default;

    int32_t GetId() const { return m_nID; }
    void SetId(int32_t nID) { m_nID = nID; }

protected:
    int32_t m_nID = -1;
};
