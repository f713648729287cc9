#pragma once
// The base of every block of the controller's signal chain: real hardware that the execution
// manager starts and the Forth generator writes. It answers what the rest of the system asks of
// every block (monitorable pins, watchable channels, the DAC a pin drives) and publishes values
// the controller sent on the block's output pins.

#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <string_view>

#include "kzo/blocks/HWItem.h"

class CHWPrimitive : public CHWItem {
public:
    CHWPrimitive() = default;
    CHWPrimitive(int32_t nID, CKzoItemInfo* pInfo) : CHWItem(nID, pInfo) {}
    CHWPrimitive(const CHWPrimitive& other) = default;
    CHWPrimitive& operator=(const CHWPrimitive& other) = default;
    ~CHWPrimitive() override;

    bool HaveMonitorablePins() override;
    void GetMonitorablePins(std::list<CKzoPin*>* pPins) override;
    virtual bool HaveWatchableChannels();
    virtual void GetWatchableChannels(std::list<CKzoPin*>& pins);
    // "DAC1" to "DAC4" for the first DAC among the pin's far ends, "..." when none is.
    virtual std::wstring GetConnectedDAC(CKzoPin* pPin);
    // Units of a controller control's value (member 200) and its rate (201, unit per second).
    virtual void SetLmqCtrlUnit(const std::wstring& strUnit, int32_t nControlID, void* pSender);

    bool IsRealHWItem() override;
    bool WaitForComplete(int nValue) override;
    bool ScriptGeneratable() override;
    // Accepted changes marked modified go to the controller at once.
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

    // Its controller elements are connected when the hardware starts.
    bool IsAggregate();
    // The first output pin of that type, when the item has one.
    void AddMonitorablePin(EKzoPinType eType, std::list<CKzoPin*>* pPins);
    // A one-sample signal of 32-bit integers on the first output pin of that type, propagated.
    void SetLongData(EKzoPinType eType, uint64_t ullTimeStamp, int32_t* pValue);
    // The controller's Windows-1252 text as a signal of 16-bit characters, one sample per byte.
    void SetStringData(EKzoPinType eType, uint64_t ullTimeStamp, uint32_t nLength, const char* pText);
    void SetStringData(EKzoPinType eType, uint64_t ullTimeStamp, std::string_view text);

protected:
    // The pin's place in creation order: inputs first, then outputs.
    int32_t GetPinCreationIndex(const CKzoPin* pPin) const;
    // Writes the name for the pin's creation index into its descriptor; pins past the list keep
    // their name. Null entries keep the name too.
    void SetPinDescriptorName(CKzoPin* pPin, std::initializer_list<const wchar_t*> names) const;
};
