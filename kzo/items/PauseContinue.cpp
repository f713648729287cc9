#include "kzo/items/PauseContinue.h"

namespace {
constexpr int32_t kPauseMessageParam = 100;
}

CPauseContinue::CPauseContinue(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CPauseContinue::~CPauseContinue() = default;

std::wstring CPauseContinue::GetPauseMessage()
{
    CKzoParam param;
    if (!GetProperty(kPauseMessageParam, param, -1))
        return {};
    return param.GetStringValue();
}

void CPauseContinue::UpdatePin(CKzoPin* /*pPin*/) {}
