#pragma once
// Small blocks of the controller's signal chain: their pins and parameters come from their
// descriptors and their Forth from their parameters; on the model side they name their pins,
// state units, list monitorable pins or decide which changes need recompiling.

#include <cstdint>
#include <list>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

// Item type 8069.
class CHWScanGenerator : public CHWPrimitive {
public:
    CHWScanGenerator() = default;
    CHWScanGenerator(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CHWScanGenerator(const CHWScanGenerator& other) = default;
    CHWScanGenerator& operator=(const CHWScanGenerator& other) = default;
    ~CHWScanGenerator() override;
};

// Item type 8147.
class CMultiplier : public CHWPrimitive {
public:
    CMultiplier() = default;
    CMultiplier(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CMultiplier(const CMultiplier& other) = default;
    CMultiplier& operator=(const CMultiplier& other) = default;
    ~CMultiplier() override;
};

// Item types 8467, 8501.
class CNCO1Multiplier : public CHWPrimitive {
public:
    CNCO1Multiplier() = default;
    CNCO1Multiplier(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CNCO1Multiplier(const CNCO1Multiplier& other) = default;
    CNCO1Multiplier& operator=(const CNCO1Multiplier& other) = default;
    ~CNCO1Multiplier() override;
};

// Item type 8699.
class CPhaseAccumulator : public CHWPrimitive {
public:
    CPhaseAccumulator() = default;
    CPhaseAccumulator(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPhaseAccumulator(const CPhaseAccumulator& other) = default;
    CPhaseAccumulator& operator=(const CPhaseAccumulator& other) = default;
    ~CPhaseAccumulator() override;
};

// Item type 8513.
class CPLLOscModeSwitch : public CHWPrimitive {
public:
    CPLLOscModeSwitch() = default;
    CPLLOscModeSwitch(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPLLOscModeSwitch(const CPLLOscModeSwitch& other) = default;
    CPLLOscModeSwitch& operator=(const CPLLOscModeSwitch& other) = default;
    ~CPLLOscModeSwitch() override;
};

// Item type 7949.
class CTimer : public CHWPrimitive {
public:
    CTimer() = default;
    CTimer(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CTimer(const CTimer& other) = default;
    CTimer& operator=(const CTimer& other) = default;
    ~CTimer() override;
};

// Item type 8209: names and places its pins.
class CHWScanStage : public CHWPrimitive {
public:
    CHWScanStage() = default;
    CHWScanStage(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CHWScanStage(const CHWScanStage& other) = default;
    CHWScanStage& operator=(const CHWScanStage& other) = default;
    ~CHWScanStage() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// Item type 8693: names its pin.
class CMultiplexer : public CHWPrimitive {
public:
    CMultiplexer() = default;
    CMultiplexer(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CMultiplexer(const CMultiplexer& other) = default;
    CMultiplexer& operator=(const CMultiplexer& other) = default;
    ~CMultiplexer() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// Item type 8689: names its pin.
class CPFilter : public CHWPrimitive {
public:
    CPFilter() = default;
    CPFilter(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CPFilter(const CPFilter& other) = default;
    CPFilter& operator=(const CPFilter& other) = default;
    ~CPFilter() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// Item type 7951: names its pin.
class CSignalGenerator : public CHWPrimitive {
public:
    CSignalGenerator() = default;
    CSignalGenerator(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSignalGenerator(const CSignalGenerator& other) = default;
    CSignalGenerator& operator=(const CSignalGenerator& other) = default;
    ~CSignalGenerator() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// Item type 8123: names its pins.
class CSummingJunction : public CHWPrimitive {
public:
    CSummingJunction() = default;
    CSummingJunction(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSummingJunction(const CSummingJunction& other) = default;
    CSummingJunction& operator=(const CSummingJunction& other) = default;
    ~CSummingJunction() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// Item types 8093, 8293, 8297, 8311, 8317, 8329, 8353, 8363, 8677: names its pins.
class CSwitch : public CHWPrimitive {
public:
    CSwitch() = default;
    CSwitch(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSwitch(const CSwitch& other) = default;
    CSwitch& operator=(const CSwitch& other) = default;
    ~CSwitch() override;

    void UpdatePin(CKzoPin* pPin) override;
};

// Item type 8111: the earlier PLL block, with a status text.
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

// Item types 9151, 9157, 9161, 9173: monitorable pins and recompiling.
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

// Item types 8681, 9860: a script text with a line limit.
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
