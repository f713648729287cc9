#pragma once
// Where a converter's output meets the scanner: the input of the high-voltage amplifier
// (kItemHVAmplifier) or of a three-axis piezo stage (kItemXYZPiezoMotor), whose range the
// converters take over.

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"

// The amplifier's input, else the first stage axis input the pin drives; nullptr when it drives
// neither.
inline CKzoPin* FindDrivenStageInput(CKzoPin* pOut)
{
    struct SStageInput {
        EKzoItemType eType;
        EKzoPinType ePin;
    };
    static constexpr SStageInput inputs[] = {
        {kItemHVAmplifier, kPinHVAmplifierInput},        {kItemXYZPiezoMotor, kPinXYZPiezoMotorInput383},
        {kItemXYZPiezoMotor, kPinXYZPiezoMotorInput385}, {kItemXYZPiezoMotor, kPinXYZPiezoMotorInput387},
        {kItemXYZPiezoMotor, kPinXYZPiezoMotorInput389}, {kItemXYZPiezoMotor, kPinXYZPiezoMotorInput391}};
    if (pOut == nullptr)
        return nullptr;
    for (const SStageInput& input : inputs) {
        CKzoItem* pItem = nullptr;
        CKzoPin* pPin = nullptr;
        if (pOut->GetConnectedItem(input.eType, input.ePin, pItem, pPin) && pPin != nullptr)
            return pPin;
    }
    return nullptr;
}
