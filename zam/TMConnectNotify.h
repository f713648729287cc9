#pragma once
// The record that blocks and their tools hand to the owner of a block (the model diagram or a
// container block) with each block-model notification, and the codes they send.

#include "zam/TTreeNode.h"

class CTDObject;
class CTMBlock;
class CTMBlockPin;
class CTMConnector;

// Members a code does not name stay null.
struct STMConnectNotify : SNotify {
    CTDObject* pOwner = nullptr;
    CTMBlock* pSourceBlock = nullptr;
    CTMBlockPin* pSourcePin = nullptr;
    CTMBlock* pTargetBlock = nullptr;
    CTMBlockPin* pTargetPin = nullptr;
    CTMConnector* pConnector = nullptr;
};

namespace NTModelNotify {

inline constexpr unsigned kAddBlock = 1;       // before a block is added; 1 refuses
inline constexpr unsigned kConnect = 3;        // before a connection is made; non-zero refuses
inline constexpr unsigned kDisconnect = 5;     // a block is disconnected
inline constexpr unsigned kPinPressed = 6;     // a pin was pressed, before its connector is made
inline constexpr unsigned kConnectEnded = 7;   // a connection attempt ended

// The owner's answer; 0 without an owner. The tools are not the owner's children, so the owner is
// called directly.
inline unsigned Send(CTTreeNode* owner, unsigned code, CTTreeNode* node, STMConnectNotify* record)
{
    return owner ? owner->OnNotify(code, node, record) : 0;
}

}  // namespace NTModelNotify
