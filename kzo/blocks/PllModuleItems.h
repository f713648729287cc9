#pragma once
// The model items of the controller's PLL module: one base for the module's blocks, the probe
// heads and blocks that name (and place) their pins, and the blocks without behaviour of their
// own. The receiver phase block belongs to the same set but derives from the primitive directly.

#include <cstdint>

#include "kzo/blocks/HWPrimitive.h"

class CPllHWPrimitive : public CHWPrimitive {
public:
    CPllHWPrimitive() = default;
    CPllHWPrimitive(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPllHWPrimitive(const CPllHWPrimitive& other) = default;
    CPllHWPrimitive& operator=(const CPllHWPrimitive& other) = default;
    ~CPllHWPrimitive() override;
};

// kItemPllAFMHead: names and places its pins.
class CPllAFMHead : public CPllHWPrimitive {
public:
    CPllAFMHead() = default;
    // Pins are placed by hand: the descriptor says so.
    CPllAFMHead(int32_t nID, CKzoItemInfo* pInfo);
    CPllAFMHead(const CPllAFMHead& other) = default;
    CPllAFMHead& operator=(const CPllAFMHead& other) = default;
    ~CPllAFMHead() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemPllNSOMHead: names and places its pins.
class CPllNSOMHead : public CPllHWPrimitive {
public:
    CPllNSOMHead() = default;
    // Pins are placed by hand: the descriptor says so.
    CPllNSOMHead(int32_t nID, CKzoItemInfo* pInfo);
    CPllNSOMHead(const CPllNSOMHead& other) = default;
    CPllNSOMHead& operator=(const CPllNSOMHead& other) = default;
    ~CPllNSOMHead() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemPllHVAmplifier: names its pins.
class CPllHVAmplifier : public CPllHWPrimitive {
public:
    CPllHVAmplifier() = default;
    CPllHVAmplifier(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllHVAmplifier(const CPllHVAmplifier& other) = default;
    CPllHVAmplifier& operator=(const CPllHVAmplifier& other) = default;
    ~CPllHVAmplifier() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemPllNCO8243, kItemPllNCO8419, kItemPllNCO8423: names its pins.
class CPllNCOItem : public CPllHWPrimitive {
public:
    CPllNCOItem() = default;
    CPllNCOItem(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllNCOItem(const CPllNCOItem& other) = default;
    CPllNCOItem& operator=(const CPllNCOItem& other) = default;
    ~CPllNCOItem() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemPllAttenuator.
class CPllAttennuator : public CPllHWPrimitive {
public:
    CPllAttennuator() = default;
    CPllAttennuator(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllAttennuator(const CPllAttennuator& other) = default;
    CPllAttennuator& operator=(const CPllAttennuator& other) = default;
    ~CPllAttennuator() override;

private:
    [[maybe_unused]] int32_t m_nReserved = 0;   // carried with the item, no behaviour yet
};

// kItemPllDetector.
class CPllDetector : public CPllHWPrimitive {
public:
    CPllDetector() = default;
    CPllDetector(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllDetector(const CPllDetector& other) = default;
    CPllDetector& operator=(const CPllDetector& other) = default;
    ~CPllDetector() override;
};

// kItemPllPhaseShifter.
class CPllPhaseShifter : public CPllHWPrimitive {
public:
    CPllPhaseShifter() = default;
    CPllPhaseShifter(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllPhaseShifter(const CPllPhaseShifter& other) = default;
    CPllPhaseShifter& operator=(const CPllPhaseShifter& other) = default;
    ~CPllPhaseShifter() override;

    float GetFactor1() const { return m_fFactor1; }
    float GetOffset() const { return m_fOffset; }
    float GetFactor2() const { return m_fFactor2; }
    void SetValues(float fFactor1, float fOffset, float fFactor2);

private:
    float m_fFactor1 = 1.0f;
    float m_fOffset = 0.0f;
    float m_fFactor2 = 1.0f;
};

// kItemPllLockinMode: eighteen values carried with the item.
class CPllLockinMode : public CPllHWPrimitive {
public:
    CPllLockinMode(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllLockinMode(const CPllLockinMode& other) = default;
    CPllLockinMode& operator=(const CPllLockinMode& other) = default;
    ~CPllLockinMode() override;

private:
    [[maybe_unused]] double m_dValues[18] = {};   // no operation reads them yet
};

// kItemReceiverPhase8431, kItemReceiverPhase8443.
class CReceiverPhase : public CHWPrimitive {
public:
    CReceiverPhase() = default;
    CReceiverPhase(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CReceiverPhase(const CReceiverPhase& other) = default;
    CReceiverPhase& operator=(const CReceiverPhase& other) = default;
    ~CReceiverPhase() override;
};
