/*
 * Helps tests reach and configure the analyses: a derived class republishes selected members, and
 * a scope object snapshots the settings on construction and writes them back on destruction.
 */
#pragma once
// Reaches the protected analyses of CAnalyze, and sets the shared processing settings for one
// test, putting the previous ones back afterwards.

#include <cstdint>

#include "fotrix/Analyze.h"
#include "fotrix/ProcessData.h"

namespace fotrix::test {

class CAnalyzeAccess : public CAnalyze {
public:
    using CAnalyze::FindSpectra;
    using CAnalyze::GraphConvert;
    using CAnalyze::XSlopeImage;
    using CAnalyze::YSlopeImage;
};

class CProcessSettingsScope {
public:
    CProcessSettingsScope() { CImageProcessPreference::GetProcessData(m_saved); }
    ~CProcessSettingsScope() { CImageProcessPreference::SetProcessData(m_saved); }
    // A copy would write the same snapshot back a second time, possibly over later changes.
    CProcessSettingsScope(const CProcessSettingsScope&) = delete;
    CProcessSettingsScope& operator=(const CProcessSettingsScope&) = delete;

    void SetInt(int nPosition, int32_t nValue)
    {
        // Reads the whole block, changes one entry and writes it back, so earlier changes in the
        // same scope are kept.
        tagSProcessData data;
        CImageProcessPreference::GetProcessData(data);
        processdata::SetInt(data, nPosition, nValue);
        CImageProcessPreference::SetProcessData(data);
    }
    void SetFloat(int nPosition, float fValue)
    {
        tagSProcessData data;
        CImageProcessPreference::GetProcessData(data);
        processdata::SetFloat(data, nPosition, fValue);
        CImageProcessPreference::SetProcessData(data);
    }

private:
    tagSProcessData m_saved;
};

}   // namespace fotrix::test
