#pragma once
// A live view attached to a measure item: the receive item, the pin of it that takes the data,
// and the two selectors by which the channel display chose the pages it wants to see.

class CKzoPin;
class CMeasureRecieveItem;

namespace kzo::measure {

// A plain value; the receive item belongs to the application's display.
class CKzoConnection {
public:
    CKzoConnection() = default;
    CKzoConnection(CMeasureRecieveItem* pItem, CKzoPin* pPin, int nSelector1, int nSelector2)
        : m_pItem(pItem), m_pPin(pPin), m_nSelector1(nSelector1), m_nSelector2(nSelector2)
    {
    }

    CMeasureRecieveItem* m_pItem = nullptr;   // not owned
    CKzoPin* m_pPin = nullptr;                // a pin of m_pItem
    int m_nSelector1 = 0;                     // 0 the first page of a converter's pair, 1 the second
    int m_nSelector2 = 0;                     // the pass: 0 or 1 (as selector 1) or 2 for the first, 3 to 5
};

}  // namespace kzo::measure
