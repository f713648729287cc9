#pragma once
// The descriptor of a composite item kind: names the composite file with the inner model and
// carries its own images, drawn by the application's profile when no image file exists.

#include <cstdint>
#include <string>

#include "kzo/model/KzoItemInfo.h"

class CKzoCompItemInfo : public CKzoItemInfo {
public:
    CKzoCompItemInfo() = default;
    ~CKzoCompItemInfo() override = default;

    void WriteItemSpecificProperties(CItemProfileFile& file) override;
    void ReadItemSpecificProperties(CItemProfileFile& file) override;
    void CreateIcon(const std::wstring& strIconName) override;
    bool HasPropertyType(uint8_t nLocationBits) const override;
    platform::Bitmap* GetSmallImage() override;
    platform::Bitmap* GetLargeImage() override;
    void WriteImages(CTXmlWriter* pWriter) override;
    void ReadImages(CTXmlReader* pReader) override;
    CKzoItemInfo* Clone(bool bDeep) const override;

    // Kept only while the matching image path is empty; otherwise reloaded from the path.
    void SetSmallImage(std::unique_ptr<platform::Bitmap> pImage);
    void SetLargeImage(std::unique_ptr<platform::Bitmap> pImage);
    void WriteImage(CTXmlWriter* pWriter, const wchar_t* pszElement, const platform::Bitmap* pImage);
    std::unique_ptr<platform::Bitmap> ReadImage(CTXmlReader* pReader);

    bool HasFixedGUID() const { return m_bFixedGUID != 0; }

    std::wstring m_strLargeImagePath;
    std::wstring m_strCompositeFileName;
    std::wstring m_strCaption = L"Lumo Composite";
    GUID m_guidComposite{};
    int32_t m_nCompositeValue = 0;
    uint8_t m_bFixedGUID = 0;
    // The user changed which pins the composite shows; kept when an edit becomes a new type.
    uint8_t m_bPinConfigChanged = 0;
    // The pin descriptors differ from the composite file's boundary pins until rebuilt.
    uint8_t m_bModified = 0;

private:
    platform::Bitmap* CachedOrDrawn(kzo_icons::IconImage& image, const std::wstring& path, bool bSmall);
};
