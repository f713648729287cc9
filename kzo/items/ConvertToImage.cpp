/*
 * Supplies what sets this converter apart from its page base: its pin types, its scale factor, its
 * test for image samples and its way of saving through the shared file saver.
 */
#include "kzo/items/ConvertToImage.h"

#include <string>

#include "kzo/items/KyvFileSaver.h"
#include "kzo/model/ItemKinds.h"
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
    // Negative means that bit 31 is set: 0x80000001 counts as an image sample, 0x7FFFFFFF does
    // not.
    return nStatus < 0;
}

EKzoPinType CConvertToImage::GetConvert2ImageInputPinType(EConvert2ImagePin ePin)
{
    switch (ePin) {
    case CONVERT2IMAGE_SCAN_SETTINGS: return kPinConvertToImageScanSettingsIn;
    case CONVERT2IMAGE_DATA: return kPinConvertToImageDataIn;
    case CONVERT2IMAGE_STATUS: return kPinConvertToImageStatusIn;
    default: return 0;
    }
}

EKzoPinType CConvertToImage::GetConvert2ImageOutputPinType(EConvert2ImagePin ePin)
{
    switch (ePin) {
    case CONVERT2IMAGE_FORWARD: return kPinConvertToImageForwardOut;
    case CONVERT2IMAGE_REVERSE: return kPinConvertToImageReverseOut;
    default: return 0;
    }
}

void CConvertToImage::SavePages()
{
    CPageUpdate update(*this);
    // Both pages go over in one call, in which either may be null; with neither held the saver is
    // not called.
    if (m_pForwardPage != nullptr || m_pReversePage != nullptr)
        CKyvFileSaver::GetInstance()->AddPages(m_pForwardPage, m_pReversePage);
}
