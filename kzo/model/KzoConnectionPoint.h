#pragma once
// One end of a connection: an item and one of its pins. The communication layer and the
// execution manager name controller channels by these.

class CKzoItem;
class CKzoPin;

// A plain value: copying copies the two pointers; it owns and keeps alive neither.
class CKzoConnectionPoint {
public:
    CKzoConnectionPoint() = default;
    CKzoConnectionPoint(CKzoItem* pItem, CKzoPin* pPin) : m_pItem(pItem), m_pPin(pPin) {}

    CKzoItem* m_pItem = nullptr;
    CKzoPin* m_pPin = nullptr;
};
