/*
 * Holds one settings record shared by the whole process and fills it with defaults on first use,
 * so that reading and storing both find a complete record, and a reset simply clears the flag and
 * lets the next access rebuild the defaults.
 */
#include "fotrix/Process.h"

#include "fotrix/ProcessData.h"

namespace fotrix {

tagSProcessData CImageProcessPreference::m_sProcessData;
int CImageProcessPreference::m_bProcDataInit = 0;

void CImageProcessPreference::GetProcessData(tagSProcessData& data)
{
    if (m_bProcDataInit == 0)
        InitSProcessData();
    data = m_sProcessData;
}

void CImageProcessPreference::SetProcessData(const tagSProcessData& data)
{
    if (m_bProcDataInit == 0)
        InitSProcessData();
    m_sProcessData = data;
}

// The record itself stays until the next get or set, which overwrites it with the defaults first.
void CImageProcessPreference::ResetProcessData() { m_bProcDataInit = 0; }

void CImageProcessPreference::InitSProcessData()
{
    namespace pd = processdata;
    tagSProcessData d;   // all zero
    pd::SetFloat(d, pd::kCorrelationThreshold, 40.0f);
    pd::SetFloat(d, pd::kCombineFactor, 1.0f);
    // Integers 3 to 19 in record order.
    constexpr int32_t kIntDefaults[] = {0, 1, 0, 3, 0, 1, 1, 9, 20, 1, 0, 0, 0, 4, 4, 10, 9};
    // Entry i goes to integer 3 + i, so the order of the table matters: entry 7, a 9, becomes
    // integer 10.
    for (int i = 0; i < static_cast<int>(std::size(kIntDefaults)); ++i)
        pd::SetInt(d, 3 + i, kIntDefaults[i]);
    pd::SetFloat(d, pd::kFlatteningThreshold, 0.9f);
    pd::SetFloat(d, pd::kDriftTimeConstant, 5.0f);
    d.strFields22[0] = L"myprog.exe";
    d.strFields22[1] = L"1 50 test";
    d.strFields22[2] = L"temp.wz2";
    pd::SetInt(d, pd::kUnusedInt25, 0);
    m_sProcessData = d;
    m_bProcDataInit = 1;
}

}   // namespace fotrix
