#include "app/KzoItemPin.h"

#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace App {

namespace {
// The descriptors' data type of pins that carry data rather than control.
constexpr EKzoPinDataType kDataPinType = 2;
}  // namespace

int CKzoItemPin::GetShapeType() const
{
    const CKzoPinInfo* info = m_pKzoPin ? m_pKzoPin->GetPinInfo() : nullptr;
    return info && info->m_eDataType == kDataPinType ? 0 : 1;
}

int CKzoItemPin::IsPinVisible() const
{
    return !m_pKzoPin || m_pKzoPin->IsSelected() ? 1 : 0;
}

}  // namespace App
