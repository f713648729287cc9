#pragma once
// One sweep activation found in a state of a procedure: a sweep-context item that an activate
// item starts (kind 0), or one controller control of a hardware item that an activate item
// sets (kind 1). Procedure validation compares lists of these.

#include <cstdint>

class CKzoItem;
class CKzoParam;

struct SSweepContext {
    static constexpr int32_t KIND_SWEEP_ITEM = 0;
    static constexpr int32_t KIND_CONTROLLER_CONTROL = 1;

    SSweepContext() = default;
    SSweepContext(int32_t nKind, CKzoItem* pItem, CKzoParam* pParam) : m_nKind(nKind), m_pItem(pItem), m_pParam(pParam)
    {
    }

    // The same kind and item, and the same parameter object or two parameters of one id.
    bool RefCompare(const SSweepContext& other) const;

    int32_t m_nKind = KIND_SWEEP_ITEM;
    CKzoItem* m_pItem = nullptr;     // the sweep-context item or the hardware item, not owned
    CKzoParam* m_pParam = nullptr;   // the controller control (kind 1), not owned
};
