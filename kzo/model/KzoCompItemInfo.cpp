/*
 * Describes a composite kind by file name, identity and two images, and moves these to and from
 * XML through the file context. CreateIcon looks up image files by name, and the paths it stores
 * take precedence over images embedded in the XML: ReadImages and the setters keep an image while
 * the matching path is empty. The getters fill the image caches on first use, from the path or
 * else from the item profile. WriteImages saves what the caches hold at that moment.
 */
#include "kzo/model/KzoCompItemInfo.h"

#include "kzo/model/IconFiles.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/ItemProfileFile.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/ImageData.h"

namespace {

// The composite identity that marks the delivered fixed composite.
constexpr GUID kFixedCompositeGUID{0xDD53C84B, 0x005E, 0x45BC, {0x8F, 0x9C, 0xC7, 0x56, 0xD0, 0x3F, 0x77, 0x8D}};

}  // namespace

// The context must hold a writer. An empty file name or an invalid identity leaves its attribute
// out.
void CKzoCompItemInfo::WriteItemSpecificProperties(CItemProfileFile& file)
{
    CTXmlWriter& writer = *file.GetWriter();
    if (!m_strCompositeFileName.empty())
        writer.Attribute(L"CompositeFileName", m_strCompositeFileName.c_str());
    if (CVtUtil::IsValidGUID(m_guidComposite))
        writer.Attribute(L"guid", CVtUtil::GetStringFromGUID(m_guidComposite).c_str());
}

void CKzoCompItemInfo::ReadItemSpecificProperties(CItemProfileFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    m_strCompositeFileName = AttributeOrEmpty(reader, L"CompositeFileName");
    m_guidComposite = CVtUtil::GetGUIDFromString(AttributeOrEmpty(reader, L"guid"));
    // The flag is not written to the file; it is derived from the identity on reading.
    if (CVtUtil::IsEqualGUID(m_guidComposite, kFixedCompositeGUID))
        m_bFixedGUID = 1;
}

// For the name Foo this looks for Foo_small.png and Foo_large.png. The large image is loaded at
// once, while the small one is dropped from the cache and loaded by the next GetSmallImage. When a
// lookup finds nothing, the path becomes empty and the cached image stays.
void CKzoCompItemInfo::CreateIcon(const std::wstring& strIconName)
{
    const std::filesystem::path small = kzo_icons::FindIconFile(L"CompositeImages", strIconName + L"_small.png");
    m_strSmallImagePath = small.wstring();
    if (!small.empty())
        m_pSmallImage.reset();
    const std::filesystem::path large = kzo_icons::FindIconFile(L"CompositeImages", strIconName + L"_large.png");
    m_strLargeImagePath = large.wstring();
    if (!large.empty())
        m_pLargeImage = kzo_icons::LoadIconFile(large);
}

bool CKzoCompItemInfo::HasPropertyType(uint8_t) const
{
    return true;
}

// Tries the cache, then the file, then the profile. The profile is asked when the path is empty,
// not when loading the file fails. What is found stays in the member passed as image, so a later
// change of the display name does not replace it.
platform::Bitmap* CKzoCompItemInfo::CachedOrDrawn(kzo_icons::IconImage& image, const std::wstring& path,
                                                  bool bSmall)
{
    if (image)
        return kzo_icons::OwnIconImage(image);
    if (!path.empty())
        image = kzo_icons::LoadIconFile(std::filesystem::path(path));
    else if (m_pItemProfile)
        image = m_pItemProfile->GetCompositeImageFromName(m_strDisplayName, bSmall);
    return kzo_icons::OwnIconImage(image);
}

platform::Bitmap* CKzoCompItemInfo::GetSmallImage()
{
    return CachedOrDrawn(m_pSmallImage, m_strSmallImagePath.str(), true);
}

platform::Bitmap* CKzoCompItemInfo::GetLargeImage()
{
    return CachedOrDrawn(m_pLargeImage, m_strLargeImagePath, false);
}

void CKzoCompItemInfo::WriteImage(CTXmlWriter* pWriter, const wchar_t* pszElement, const platform::Bitmap* pImage)
{
    pWriter->Tag(pszElement);
    CTImageData data;
    data.Write(pWriter, pImage);
    pWriter->EndTag();
}

std::unique_ptr<platform::Bitmap> CKzoCompItemInfo::ReadImage(CTXmlReader* pReader)
{
    CTImageData data;
    return data.ReadBitmap(pReader);
}

void CKzoCompItemInfo::WriteImages(CTXmlWriter* pWriter)
{
    const bool hasSmall = m_pSmallImage && !m_pSmallImage->IsNull();
    const bool hasLarge = m_pLargeImage && !m_pLargeImage->IsNull();
    // The Images element is written even when both images are missing. An image that has a path
    // but was not loaded yet is not written.
    pWriter->Tag(L"Images");
    if (hasSmall)
        WriteImage(pWriter, L"SmallImage", m_pSmallImage.get());
    if (hasLarge)
        WriteImage(pWriter, L"LargeImage", m_pLargeImage.get());
    pWriter->EndTag();
}

void CKzoCompItemInfo::ReadImages(CTXmlReader* pReader)
{
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name == L"SmallImage" && m_strSmallImagePath.empty())
            SetSmallImage(ReadImage(pReader));
        else if (name == L"LargeImage" && m_strLargeImagePath.empty())
            SetLargeImage(ReadImage(pReader));
    });
}

void CKzoCompItemInfo::SetSmallImage(std::unique_ptr<platform::Bitmap> pImage)
{
    // The cache is emptied in either case. With a path set, the image passed in is freed on
    // return.
    m_pSmallImage.reset();
    if (m_strSmallImagePath.empty())
        m_pSmallImage = std::move(pImage);
}

void CKzoCompItemInfo::SetLargeImage(std::unique_ptr<platform::Bitmap> pImage)
{
    m_pLargeImage.reset();
    if (m_strLargeImagePath.empty())
        m_pLargeImage = std::move(pImage);
}

// The caller owns the result. CopyFrom handles the base part; a field added to this class must be
// copied here as well, or the clone keeps its default, such as the caption Lumo Composite.
CKzoItemInfo* CKzoCompItemInfo::Clone(bool bDeep) const
{
    auto* clone = new CKzoCompItemInfo;
    clone->CopyFrom(*this, bDeep);
    clone->m_strLargeImagePath = m_strLargeImagePath;
    clone->m_strCompositeFileName = m_strCompositeFileName;
    clone->m_strCaption = m_strCaption;
    clone->m_guidComposite = m_guidComposite;
    clone->m_nCompositeValue = m_nCompositeValue;
    clone->m_bFixedGUID = m_bFixedGUID;
    clone->m_bPinConfigChanged = m_bPinConfigChanged;
    clone->m_bModified = m_bModified;
    return clone;
}
