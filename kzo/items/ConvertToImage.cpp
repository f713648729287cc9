#include "kzo/items/ConvertToImage.h"

#include <string>

#include "kzo/items/KyvFileSaver.h"
#include "qmvfileformat/ImagePage.h"

CConvertToImage::~CConvertToImage()
{
    CloseHistoryCallbacks();
}

void CConvertToImage::AppendPages(const wchar_t* pszFileName)
{
    if (pszFileName != nullptr)
        CKyvFileSaver::GetInstance()->AddFileName(std::wstring(pszFileName));
}

int32_t CConvertToImage::GetDataConversionFactor()
{
    return kDataConversionFactor;
}

bool CConvertToImage::IsImageStatusBitEnabled(int32_t nStatus)
{
    return nStatus < 0;
}

EKzoPinType CConvertToImage::GetConvert2ImageInputPinType(EConvert2ImagePin ePin)
{
    switch (ePin) {
    case CONVERT2IMAGE_SCAN_SETTINGS: return 19;
    case CONVERT2IMAGE_DATA: return 249;
    case CONVERT2IMAGE_STATUS: return 251;
    default: return 0;
    }
}

EKzoPinType CConvertToImage::GetConvert2ImageOutputPinType(EConvert2ImagePin ePin)
{
    switch (ePin) {
    case CONVERT2IMAGE_FORWARD: return 186;
    case CONVERT2IMAGE_REVERSE: return 212;
    default: return 0;
    }
}

void CConvertToImage::SavePages()
{
    CPageUpdate update(*this);
    if (m_pForwardPage != nullptr || m_pReversePage != nullptr)
        CKyvFileSaver::GetInstance()->AddPages(m_pForwardPage, m_pReversePage);
}
