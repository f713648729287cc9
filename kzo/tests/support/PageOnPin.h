#pragma once
// The page a pin's current signal carries, for tests that look at what a converter published.

#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/KzoPin.h"

// The page as the kind asked for; null without a pin, a signal, a page signal or a page of that
// kind. The pin's signal keeps the page alive.
template <typename TPage>
TPage* PageOnPin(CKzoPin* pPin)
{
    const SSignalPtr pSignal = pPin != nullptr ? pPin->GetData() : nullptr;
    auto* pPageSignal = pSignal ? dynamic_cast<CSignalKyvPage*>(pSignal->m_Data.GetCustomData()) : nullptr;
    return pPageSignal != nullptr ? dynamic_cast<TPage*>(pPageSignal->GetPage()) : nullptr;
}
