#pragma once
// Where a converter's output meets the scanner: the input of the high-voltage amplifier (8923) or
// of a three-axis piezo stage (8863), whose range the converters take over.

#include "kzo/model/KzoPin.h"

// The amplifier's input, else the first stage axis input the pin drives; nullptr when it drives
// neither.
inline CKzoPin* FindDrivenStageInput(CKzoPin* pOut)
{
    struct SStageInput {
        EKzoItemType eType;
        EKzoPinType ePin;
    };
    static constexpr SStageInput inputs[] = {{8923, 401}, {8863, 383}, {8863, 385},
                                             {8863, 387}, {8863, 389}, {8863, 391}};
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
