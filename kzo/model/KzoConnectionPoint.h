#pragma once
// One end of a connection: an item and one of its pins. The communication layer and the
// execution manager name controller channels by these, and the execution manager's data
// dispatcher enters acquired signals into the model through them.

#include <memory>

#include "kzo/model/KzoTypes.h"

class CKzoItem;
class CKzoPin;
struct tagSSignal;

namespace ConnectionPoint {

// The channel a pin stands for on the controller's data stream, named after its source; 0 none.
enum EMarkerPosition {
    eMarkerNone = 0,
    eMarkerS = 1,
    eMarkerI = 2,
    eMarkerQ = 3,
    eMarkerA = 4,
    eMarkerP = 5,
    eMarkerF = 6,
    eMarkerD = 7,
    eMarkerI1 = 8,
    eMarkerQ1 = 9,
    eMarkerA1 = 10,
    eMarkerP1 = 11,
    eMarkerI2 = 12,
    eMarkerQ2 = 13,
    eMarkerA2 = 14,
    eMarkerP2 = 15,
    eMarkerK = 16,
    eMarkerZ = 17,
    eMarkerAD3 = 18,
    eMarkerAD4 = 19,
    eMarkerFDAC1 = 20,
    eMarkerFDAC2 = 21,
    eMarkerD1 = 22,
    eMarkerReserved23 = 23,
    eMarkerDACHV1 = 24,
    eMarkerDACHV2 = 25,
    eMarkerDACHV3 = 26,
    eMarkerDACHV4 = 27,
    eMarkerDACHV5 = 28,
    eMarkerDACHV6 = 29,
    eMarkerDACHV7 = 30,
    eMarkerDACHV8 = 31,
    eMarkerReserved32 = 32,
    eMarkerX0 = 33,
    eMarkerY0 = 34,
    eMarkerModI = 35,
    eMarkerModQ = 36,
    eMarkerReserved37 = 37,
    eMarkerAD5 = 38,
    eMarkerAdcA1 = 39,
    eMarkerAdcA2 = 40,
    eMarkerAdcA3 = 41,
    eMarkerAdcA4 = 42,
};

}  // namespace ConnectionPoint

// A plain value: copying copies the two pointers; it owns and keeps alive neither. The point
// takes no lock of its own: the data path relies on the pin's lock.
class CKzoConnectionPoint {
public:
    CKzoConnectionPoint() = default;
    CKzoConnectionPoint(CKzoItem* pItem, CKzoPin* pPin) : m_pItem(pItem), m_pPin(pPin) {}

    EKzoItemType GetItemType() const;
    EKzoPinType GetType() const;

    // The gain the data path applies to the pin's signal (not the pin's own gain).
    float GetGain() const;
    void SetGain(float fGain);
    // The pin's range, with the display notification and the propagation along the wires.
    void SetRange(double dRange);

    // The largest raw sample value of the channel: the memory scope delivers 16-bit samples.
    int GetDataMax() const;

    // Delivers the signal along the pin's wires, then tells the point's own item.
    void SetSignal(std::shared_ptr<tagSSignal>& pSignal);
    // Lets the item pass the data on in its own way.
    void PropagateData();

    ConnectionPoint::EMarkerPosition GetMarkerPosition() const;

    CKzoItem* m_pItem = nullptr;
    CKzoPin* m_pPin = nullptr;

private:
    // Pin type 528 is the output of every DAC high-voltage amplifier; the item says which.
    static ConnectionPoint::EMarkerPosition GetDACHVConnectionPoint(EKzoItemType eItemType);
};

