#pragma once
// A pin of an item object's block that stands for one pin of the model item: it draws as the
// model pin's data type asks and shows while the model pin is selected for display.
//
// Threads: the user-interface thread.

#include "zam/TMBlockPin.h"

class CKzoPin;

namespace App {

class CKzoItemPin : public CTMBlockPin {
public:
    CKzoItemPin() = default;
    ~CKzoItemPin() override = default;

    // 0 (a round data pin) when the pin's descriptor says data type 2, else 1.
    int GetShapeType() const override;
    // A pin not yet bound shows.
    int IsPinVisible() const override;

    // Not owned: the model item owns its pins and outlives its block's pins.
    void SetKzoPin(CKzoPin* pPin) { m_pKzoPin = pPin; }
    CKzoPin* GetKzoPin() const { return m_pKzoPin; }

private:
    CKzoPin* m_pKzoPin = nullptr;
};

}  // namespace App
