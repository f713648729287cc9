#include "qmvfileformat/Wz3Writer.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/BinaryIO.h"
#include "platform/Text.h"

namespace qmv::wz3 {

namespace {

// Raw pages hang one level below their page; the limit only guards against a broken chain.
constexpr int kMaxRawDepth = 8;

// Readers refuse longer texts, so they are cut; a surrogate pair is never split.
void WriteString(platform::BinaryWriter& out, std::wstring_view text)
{
    const std::u16string units = platform::ToUtf16Cut(text, kMaxTextUnits);
    out.Write(static_cast<int16_t>(units.size()));
    out.WriteBytes(units.data(), units.size() * 2);
}

// The values a page holds, as stored: never more than the header counts, never more than held.
struct SValues {
    const void* data = nullptr;
    std::size_t count = 0;
};

SValues ValuesOf(CKyvPage& page)
{
    const std::size_t declared = page.m_sPage.nPageDataSize > 0 ? static_cast<std::size_t>(page.m_sPage.nPageDataSize) / 4 : 0;
    if (page.GetPageData() != nullptr)
        return {page.GetPageData(), std::min(declared, page.GetPageDataHeld())};
    if (page.m_sPage.nPageDataType == OUTPUT_LINE_DATA) {
        if (auto* line = dynamic_cast<CLineDataPage*>(&page); line != nullptr && !line->m_pFloatData.empty())
            return {line->m_pFloatData.data(), std::min(declared, line->m_pFloatData.size())};
    }
    return {};
}

// An array of exactly count floats: what the page has, then zeros, so the record stays readable.
bool WriteFloats(platform::AtomicFile& file, const std::vector<float>& values, std::size_t count)
{
    const std::size_t held = std::min(values.size(), count);
    if (held > 0 && !file.Write(values.data(), held * 4))
        return false;
    const std::vector<float> zeros(count - held, 0.0f);
    return zeros.empty() || file.Write(zeros.data(), zeros.size() * 4);
}

int WriteRecord(platform::AtomicFile& file, CKyvPage* pPage, const std::wstring& strFileName, int nDepth)
{
    if (pPage == nullptr || !file.IsOpen() || file.Failed() || nDepth > kMaxRawDepth)
        return 0;
    pPage->SetPath(strFileName);
    if (pPage->IsBackUpPage())
        return 0;
    tagSPage page;
    pPage->GetPage(page);

    SValues values = ValuesOf(*pPage);
    // The reader takes floats for these line types: integers are stored as the floats of their
    // values, or they would read back as other numbers.
    std::vector<float> asFloats;
    if (values.count > 0 && values.data == pPage->GetPageData() && page.nPageDataType == OUTPUT_LINE_DATA &&
        IsFloatLineType(page.nLineType)) {
        const auto* ints = static_cast<const int32_t*>(values.data);
        asFloats.resize(values.count);
        std::transform(ints, ints + values.count, asFloats.begin(), [](int32_t v) { return static_cast<float>(v); });
        values.data = asFloats.data();
    }
    std::vector<SColorInfo>* colors = page.nPageDataType == OUTPUT_IMAGE_DATA ? pPage->GetClrInfoList() : nullptr;

    // The header tells exactly what follows, so a reader never takes the next record for data.
    tagSWz3PageHeader header = MakeHeaderRecord(page);
    header.nPageDataSize = static_cast<int32_t>(values.count * 4);
    if (page.nPageDataType == OUTPUT_IMAGE_DATA)
        header.nColorInfoCount = colors != nullptr ? static_cast<int32_t>(colors->size()) : 0;

    platform::BinaryWriter head;
    head.Write(header);
    const auto texts = tagSPage::TextsOf(page);
    for (int i = 0; i < kTextCount; ++i)
        WriteString(head, *texts[static_cast<std::size_t>(i)]);
    if (!file.Write(head.Data()))
        return 0;

    if (values.count > 0 && !file.Write(values.data, values.count * 4))
        return 0;

    if (HasSpectralArrays(page.nPageDataType, page.nSource)) {
        static const std::vector<float> none;
        const auto* spectra = dynamic_cast<const CSpectraPage*>(pPage);
        const std::size_t count = page.rcPage.height > 0 ? static_cast<std::size_t>(page.rcPage.height) : 0;
        if (!WriteFloats(file, spectra != nullptr ? spectra->m_pXCoords : none, count) ||
            !WriteFloats(file, spectra != nullptr ? spectra->m_pYCoords : none, count))
            return 0;
    }

    if (colors != nullptr) {
        platform::BinaryWriter body;
        for (const SColorInfo& info : *colors) {
            body.Write(static_cast<uint16_t>(kColorBodySize));
            body.WriteBytes(reinterpret_cast<const uint8_t*>(&info) + 4, kColorBodySize);
        }
        if (body.Size() > 0 && !file.Write(body.Data()))
            return 0;
    }

    if (CKyvPage* raw = pPage->GetRawPage())
        WriteRecord(file, raw, strFileName, nDepth + 1);
    return file.Failed() ? 0 : 1;
}

}  // namespace

int WriteToFile(platform::AtomicFile& file, CKyvPage* pPage, const std::wstring& strFileName)
{
    return WriteRecord(file, pPage, strFileName, 0);
}

int PutImageAsWz3File(const std::wstring& strFileName, const std::list<CKyvPage*>& pages)
{
    try {
        platform::AtomicFile file(platform::FromStoredPath(strFileName));
        if (!file.IsOpen())
            return 0;
        for (CKyvPage* page : pages)
            WriteToFile(file, page, strFileName);   // a skipped backup page does not stop the others
        return file.Commit() ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace qmv::wz3
