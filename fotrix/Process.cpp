#include "fotrix/Process.h"

#include <cmath>
#include <cstdlib>

#include "qmvfileformat/KyvPage.h"

namespace fotrix {

CProcess::CProcess() = default;
CProcess::CProcess(const CProcess& other) = default;
CProcess& CProcess::operator=(const CProcess& other) = default;
CProcess::~CProcess() = default;

void CProcess::Initalize() { CImageProcessPreference::GetProcessData(m_sProcessData); }

void* CProcess::Malloc(std::size_t nSize, int nFill)
{
    if (nSize == 0)
        return nullptr;
    auto* pBlock = static_cast<unsigned char*>(std::malloc(nSize));
    if (pBlock != nullptr)
        pBlock[0] = static_cast<unsigned char>(nFill);
    return pBlock;
}

void CProcess::Free(void* pBlock) { std::free(pBlock); }

void CProcess::ImageYLine(int, int, int32_t*, int32_t*, int, int) {}
float CProcess::Zdata(const CKyvPage*, int, int) { return 0.0f; }
bool CProcess::ZdataPhys(const CKyvPage*, int, int, std::wstring&) { return true; }
float CProcess::PageDist(const CKyvPage*, float, float) { return 0.0f; }
float CProcess::PageAngle(const CKyvPage*, float, float, float, float, float, float) { return 0.0f; }
std::wstring& CProcess::PhysUnit(float, std::wstring_view, std::wstring& strOut, int) { return strOut; }
std::wstring CProcess::PhysUnit(float fValue, std::wstring_view strUnit, int nWidth)
{
    std::wstring out;
    PhysUnit(fValue, strUnit, out, nWidth);
    return out;
}
std::wstring& CProcess::PageTag(const CKyvPage*, std::wstring& strOut, int) { return strOut; }
void CProcess::ParseComment(std::wstring&, std::wstring&, std::wstring&, std::wstring&, int) {}
void CProcess::SplitPath(std::wstring_view, std::wstring&, std::wstring&, std::wstring&, std::wstring&) {}
std::wstring& CProcess::PathName(std::wstring_view, std::wstring& strOut) { return strOut; }
std::wstring& CProcess::TrimString(std::wstring& strText) { return strText; }
double CProcess::RoundOff(double x) { return x; }

}   // namespace fotrix
