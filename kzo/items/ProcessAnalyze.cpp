#include "kzo/items/ProcessAnalyze.h"

#include "kzo/model/KzoParam.h"

CProcessAnalyze::~CProcessAnalyze() = default;

double CProcessAnalyze::GetNumberProperty(int32_t nID, double dFallback)
{
    CKzoParam param;
    return GetProperty(nID, param) ? param.m_vtValue.GetValue<double>() : dFallback;
}
