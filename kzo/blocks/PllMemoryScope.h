#pragma once
// The PLL module's two-channel memory scope (kItemPllMemoryScope). The communication layer hands each
// scope record it receives to the item as an execute request (command 6, a tagSLumoAcqDataEx
// whose marker words 1 and 2 are the sample step and count); the item splits the record's words
// into channel A (input 117 -> output 94) and channel B (input 119 -> output 188), on one
// continuous time axis counted in periods of the controller's 100 MHz clock.

#include <cstdint>
#include <span>
#include <string>

#include "kzo/blocks/PllModuleItems.h"

class CExcite;

class CPllMemoryScope : public CPllHWPrimitive {
public:
    CPllMemoryScope(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo) {}
    CPllMemoryScope(const CPllMemoryScope& other) = default;
    CPllMemoryScope& operator=(const CPllMemoryScope& other) = default;
    ~CPllMemoryScope() override;

    // Tells the displays that the scope is being armed.
    void OnArmMemscope(CExcite* pExcite);

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void RuntimeInit() override;
    void OnProcedureStart() override;
    void OnInputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnInputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void SetPinsUnit() override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;

    uint64_t GetSamplePosition() const { return m_ullSamplePosition; }
    uint32_t GetSampleStep() const { return m_nSampleStep; }
    int32_t GetSampleCount() const { return m_nSampleCount; }

protected:
    // One signal per channel from the words (high halves channel A, low halves channel B), at
    // the current sample position; the position then moves on by step x words. The step must
    // not be 0.
    void SetScopeData(uint64_t ullTimeStamp, std::span<const uint8_t> words);
    // Only a changed count reaches the measurement items fed by the outputs.
    void PropagateSampleCount(int32_t nCount);

private:
    // The output an input feeds, or null.
    CKzoPin* OutputFor(const CKzoPin* pInput) const;

    uint64_t m_ullSamplePosition = 0;   // first sample of the next record, in clock periods
    uint32_t m_nSampleStep = 1;         // clock periods between two samples
    int32_t m_nSampleCount = 1;         // samples per record, as last told to the measurement items
};
