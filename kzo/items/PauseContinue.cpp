/*
 * Looks the pause text up afresh in the item's properties at each call, and turns pin updates into
 * a no-op.
 */
#include "kzo/items/PauseContinue.h"

namespace {
constexpr int32_t kPauseMessageParam = 100;
}

CPauseContinue::CPauseContinue(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CPauseContinue::~CPauseContinue() = default;

std::wstring CPauseContinue::GetPauseMessage()
{
    return GetPropertyValue<std::wstring>(kPauseMessageParam).value_or(std::wstring());
}

void CPauseContinue::UpdatePin(CKzoPin* /*pPin*/) {}
