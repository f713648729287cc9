#pragma once
// Forwards every signal block that reaches its input to an outside program over an outgoing data
// link of the communication layer. Parameters: 100 the port (sent as the block's code), 101 the
// host of the link, 102 the link kind (non-zero: TCP).

#include <cstddef>
#include <cstdint>

#include "kzo/items/ExternalVirtualHW.h"

struct tagSSignal;
struct tagExtApplicationData;

class CExternalApplicationItem : public CExternalVirtualHW {
public:
    CExternalApplicationItem() = default;
    CExternalApplicationItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo) {}
    CExternalApplicationItem(const CExternalApplicationItem& other) = default;
    CExternalApplicationItem& operator=(const CExternalApplicationItem& other) = default;
    ~CExternalApplicationItem() override;

    // Packs the block on the input pin and sends it; blocks without samples are not sent.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    // Sends the bytes over the link the parameters name; false, nothing sent, when a parameter
    // or the communication layer is missing.
    bool SendData(uint16_t nCode, const uint8_t* pData, size_t nLength);

    // The forwarded form of a block; false for a block without samples (or a custom object).
    // Samples narrower than 32 bits are widened, so nothing past the block's buffer is read.
    static bool PackSignal(const tagSSignal& signal, tagExtApplicationData& out);
};
