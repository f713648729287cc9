#pragma once
// One sweep activation found in a state of a procedure: a sweep-context item that an activate
// item starts (kind 0), or one controller control of a hardware item that an activate item
// sets (kind 1). Procedure validation compares lists of these.

#include <cstdint>
#include <vector>

#include "kzo/model/KzoKinds.h"

class CKzoItem;
class CKzoParam;

struct SSweepContext {
    static constexpr int32_t KIND_SWEEP_ITEM = 0;
    static constexpr int32_t KIND_CONTROLLER_CONTROL = 1;

    // The sweep-context blocks proper; an activated bias item, also a sweep context to the
    // controller, is listed by its controller controls instead.
    static bool IsSweepContextType(int32_t nItemType) { return KzoKindIs(nItemType, kKindSweepContextBlock); }

    SSweepContext() = default;
    SSweepContext(int32_t nKind, CKzoItem* pItem, CKzoParam* pParam) : m_nKind(nKind), m_pItem(pItem), m_pParam(pParam)
    {
    }

    // The same kind and item, and the same parameter object or two parameters of one id.
    bool RefCompare(const SSweepContext& other) const;
    // Appends what the activation drives: (item type, item id, parameter id) per target. A
    // sweep-context item gives one triple per connected output, with the connected pin's
    // linked parameter (its pin type when it links none); a controller control gives one.
    void GetLinkedParamInfo(std::vector<int32_t>& types, std::vector<int32_t>& itemIDs,
                            std::vector<int32_t>& paramIDs) const;
    // True when every target of this activation matches every target of the other; true too
    // when either side has no target.
    bool ContextTypeCompare(const SSweepContext& other) const;

    int32_t m_nKind = KIND_SWEEP_ITEM;
    CKzoItem* m_pItem = nullptr;     // the sweep-context item or the hardware item, not owned
    CKzoParam* m_pParam = nullptr;   // the controller control (kind 1), not owned
};
