#pragma once
// Small blocks of the controller's signal chain: their pins and parameters come from their
// descriptors and their Forth from their parameters; on the model side they name their pins,
// state units, list monitorable pins or decide which changes need recompiling.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

// kItemHWScanGenerator.
class CHWScanGenerator : public CHWPrimitive {
public:
    CHWScanGenerator() = default;
    CHWScanGenerator(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CHWScanGenerator(const CHWScanGenerator& other) = default;
    CHWScanGenerator& operator=(const CHWScanGenerator& other) = default;
    ~CHWScanGenerator() override;
};

// kItemMultiplier.
class CMultiplier : public CHWPrimitive {
public:
    CMultiplier() = default;
    CMultiplier(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CMultiplier(const CMultiplier& other) = default;
    CMultiplier& operator=(const CMultiplier& other) = default;
    ~CMultiplier() override;
};

// kItemNCO1Multiplier8467, kItemNCO1Multiplier8501.
class CNCO1Multiplier : public CHWPrimitive {
public:
    CNCO1Multiplier() = default;
    CNCO1Multiplier(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CNCO1Multiplier(const CNCO1Multiplier& other) = default;
    CNCO1Multiplier& operator=(const CNCO1Multiplier& other) = default;
    ~CNCO1Multiplier() override;
};

// kItemPhaseAccumulator.
class CPhaseAccumulator : public CHWPrimitive {
public:
    CPhaseAccumulator() = default;
    CPhaseAccumulator(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPhaseAccumulator(const CPhaseAccumulator& other) = default;
    CPhaseAccumulator& operator=(const CPhaseAccumulator& other) = default;
    ~CPhaseAccumulator() override;
};

// kItemPLLOscModeSwitch.
class CPLLOscModeSwitch : public CHWPrimitive {
public:
    CPLLOscModeSwitch() = default;
    CPLLOscModeSwitch(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPLLOscModeSwitch(const CPLLOscModeSwitch& other) = default;
    CPLLOscModeSwitch& operator=(const CPLLOscModeSwitch& other) = default;
    ~CPLLOscModeSwitch() override;
};

// kItemTimer.
class CTimer : public CHWPrimitive {
public:
    CTimer() = default;
    CTimer(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CTimer(const CTimer& other) = default;
    CTimer& operator=(const CTimer& other) = default;
    ~CTimer() override;
};

// kItemHWScanStage: names and places its pins.
class CHWScanStage : public CHWPrimitive {
public:
    CHWScanStage() = default;
    CHWScanStage(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CHWScanStage(const CHWScanStage& other) = default;
    CHWScanStage& operator=(const CHWScanStage& other) = default;
    ~CHWScanStage() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemMultiplexer: names its pin.
class CMultiplexer : public CHWPrimitive {
public:
    CMultiplexer() = default;
    CMultiplexer(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CMultiplexer(const CMultiplexer& other) = default;
    CMultiplexer& operator=(const CMultiplexer& other) = default;
    ~CMultiplexer() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemPFilter: names its pin.
class CPFilter : public CHWPrimitive {
public:
    CPFilter() = default;
    CPFilter(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPFilter(const CPFilter& other) = default;
    CPFilter& operator=(const CPFilter& other) = default;
    ~CPFilter() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemSignalGenerator: names its pin.
class CSignalGenerator : public CHWPrimitive {
public:
    CSignalGenerator() = default;
    CSignalGenerator(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSignalGenerator(const CSignalGenerator& other) = default;
    CSignalGenerator& operator=(const CSignalGenerator& other) = default;
    ~CSignalGenerator() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemSummingJunction: names its pins.
class CSummingJunction : public CHWPrimitive {
public:
    CSummingJunction() = default;
    CSummingJunction(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSummingJunction(const CSummingJunction& other) = default;
    CSummingJunction& operator=(const CSummingJunction& other) = default;
    ~CSummingJunction() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemSwitch8093, kItemSwitch8293, kItemSwitch8297, kItemSwitch8311, kItemSwitch8317,
// kItemSwitch8329, kItemSwitch8353, kItemSwitch8363, kItemSwitch8677: names its pins.
class CSwitch : public CHWPrimitive {
public:
    CSwitch() = default;
    CSwitch(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSwitch(const CSwitch& other) = default;
    CSwitch& operator=(const CSwitch& other) = default;
    ~CSwitch() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// kItemPLL: the earlier PLL block, with a status text.
class CPLL : public CHWPrimitive {
public:
    CPLL(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPLL(const CPLL& other) = default;
    CPLL& operator=(const CPLL& other) = default;
    ~CPLL() override;

    void UpdatePin(CKzoPin* pPin) override;
    // 48 "Vp", 50 "Hz", 52 "Vrms", 54 "deg".
    void SetPinsUnit() override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    // Six lines: the DACs that the amplitude (52) and phase (54) outputs feed, the scalings and
    // the setpoints; at most 1024 characters.
    std::wstring GetStatusText() override;

private:
    // Nothing in the model sets these yet; the status text shows them.
    float m_fAmplitudeSetpoint = 0.0f;
    float m_fPhaseSetpoint = 0.0f;
};

// kItemTTL9151, kItemTTL9157, kItemTTLOut0, kItemTTLOut2: monitorable pins and recompiling.
class CTTLItem : public CHWPrimitive {
public:
    CTTLItem(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CTTLItem(const CTTLItem& other) = default;
    CTTLItem& operator=(const CTTLItem& other) = default;
    ~CTTLItem() override;

    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    // Parameters 100 to 103 change the compiled configuration.
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
};

// kItemScript8681, kItemScript9860: a script text with a line limit.
class CScript : public CHWPrimitive {
public:
    CScript(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CScript(const CScript& other) = default;
    CScript& operator=(const CScript& other) = default;
    ~CScript() override;

    // Every change of a script changes the compiled text.
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    // True (and 1009 for parameter 101) when the count is above the limit in parameter 100.
    bool IsExceedsMaxLineCount(int nCount) override;
};
