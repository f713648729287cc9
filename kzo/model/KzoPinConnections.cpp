// The pin's side of connections: telling connected items of a change and handing a signal on.
// These base forms reach nobody beyond the pin itself.

#include "kzo/model/KzoPin.h"

#include "kzo/items/Signal.h"

void CKzoPin::NotifyPinPropertyChange(const std::wstring&, const KYVVARIANT&) {}

void CKzoPin::FillData(std::shared_ptr<tagSSignal> pSignal)
{
    SetData(std::move(pSignal));
}
