#include "fotrix/Analyze.h"

#include "qmvfileformat/KyvPage.h"

namespace fotrix {

const std::array<const wchar_t*, 35> CAnalyze::PageTypeList = {};
const std::array<const wchar_t*, 5> CAnalyze::scan_tag1 = {L"Reverse ", L"Forward ", L"Reverse ", L"Forward ",
                                                           L"All "};

void CAnalyze::PageInfo(CKyvPage*, std::wstring& strOut) { strOut.clear(); }
void CAnalyze::VintorPageInfo(const CKyvPage*, std::wstring& strOut) { strOut.clear(); }
std::wstring CAnalyze::PiezoSensitivityInfo(const CKyvPage*) { return {}; }
std::wstring CAnalyze::ScanProcessorInfo(const CKyvPage*) { return {}; }
std::wstring CAnalyze::PIControllerInfo(const CKyvPage*) { return {}; }
std::wstring CAnalyze::PLLInfo(const CKyvPage*) { return {}; }
std::wstring CAnalyze::LowPassFilterInfo(const CKyvPage*) { return {}; }
std::wstring CAnalyze::ChDriveInfo(const CKyvPage*) { return {}; }
std::wstring CAnalyze::LockinInfo(const CKyvPage*) { return {}; }
bool CAnalyze::FrequencySweepDataInfo(const CKyvPage*, std::wstring&) { return false; }

}   // namespace fotrix
