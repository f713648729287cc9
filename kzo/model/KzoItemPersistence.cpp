// The item's own IHL element: pins, parameters and embedded items. These base forms read and
// write nothing.

#include "kzo/model/KzoItem.h"

int CKzoItem::Read(CIHLFile&)
{
    return 1;
}

int CKzoItem::ReadProperties(CIHLFile&)
{
    return 1;
}

int CKzoItem::ReadParameter(CIHLFile&, CKzoParam&, int32_t)
{
    return 1;
}

int CKzoItem::ReadParameter(CIHLFile&)
{
    return 1;
}

int CKzoItem::ReadCompositeParameter(CIHLFile&, CKzoParam& param)
{
    return param.m_vtValue.IsComposite() ? 1 : 0;
}

int CKzoItem::ReadPins(CIHLFile&)
{
    return 1;
}

int CKzoItem::ReadEmbeddedItems(CIHLFile&)
{
    return 1;
}

int CKzoItem::Write(CIHLFile&)
{
    return 1;
}

int CKzoItem::WriteProperties(CIHLFile&)
{
    return 1;
}

int CKzoItem::WriteParameters(CIHLFile&)
{
    return 1;
}

int CKzoItem::WriteParameter(CIHLFile&, CKzoParam&)
{
    return 1;
}

int CKzoItem::WriteParameterAttibute(CIHLFile&, CKzoParam&)
{
    return 1;
}

bool CKzoItem::HasSubParameters(const CKzoParam& param)
{
    return param.m_vtValue.IsComposite();
}

int CKzoItem::WriteSubParameters(CIHLFile&, CKzoParam&)
{
    return 1;
}

int CKzoItem::WriteCompositeParameter(CIHLFile&, CKzoParam& param)
{
    return param.m_vtValue.IsComposite() ? 1 : 0;
}

int CKzoItem::WritePins(CIHLFile&)
{
    return 1;
}

int CKzoItem::WriteEmbeddedItems(CIHLFile&)
{
    return 1;
}

int32_t CKzoItem::GetSweepModeParamType()
{
    switch (GetType()) {
    case 9203:
    case 9209:
    case 9221:
    case 9227:
    case 9341:
        return 101;
    default:
        return 0;
    }
}

int32_t CKzoItem::GetPTGTypeParamType()
{
    switch (GetType()) {
    case 9203:
    case 9209:
    case 9221:
    case 9227:
        return 104;
    case 9341:
        return 110;
    default:
        return 0;
    }
}

void CKzoItem::UpgradePtgTypeParam(CIHLFile&, CKzoParam&, CKzoParam*) {}

void CKzoItem::UpgradeSwpModeParam(CIHLFile&, CKzoParam&) {}

void CKzoItem::UpgradeSweepCtxtParams(CIHLFile&, CKzoParam&, CKzoParam*) {}

int CKzoItem::GetPtgTypeFromMode(int32_t nVersion, int32_t nMode)
{
    if (nVersion < 2003)
        return (nMode == 5 || nMode == 6) ? 1 : 0;
    return nMode == 4 ? 1 : 0;
}
