#include "orvane/graphframe/CurveDrift.h"

#include <string>

#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// The generation the processor reports for WZ4 files; only those hold drift images, and only
// their reading never writes (older generations may be converted beside themselves).
constexpr int kWz4Version = 6;

}  // namespace

std::optional<SCurveDrift> GetCurveDriftRecord(const CKyvPage* page, int index)
{
    const auto* spectra = dynamic_cast<const CSpectraPage*>(page);
    if (spectra == nullptr || index < 0 || static_cast<std::size_t>(index) >= spectra->m_pSpecDrift.size())
        return std::nullopt;
    const tagSSpecDrift& record = spectra->m_pSpecDrift[static_cast<std::size_t>(index)];
    SCurveDrift drift;
    drift.fTime = record.fValues[0];
    drift.fXDrift = record.fValues[3];
    drift.fYDrift = record.fValues[4];
    return drift;
}

std::optional<SCurveDriftImage> ReadCurveDrift(const CKyvPage* page, int index)
{
    const std::optional<SCurveDrift> record = GetCurveDriftRecord(page, index);
    if (!record)
        return std::nullopt;
    std::wstring path;
    page->GetPath(path);
    if (path.empty())
        return std::nullopt;
    CKyvFileProcessor probe;
    if (probe.IsFileSupported(path.c_str()) == 0 || probe.GetVersion() != kWz4Version)
        return std::nullopt;
    CKyvFileProcessor file(path.c_str(), true);
    if (file.GetLastResult() != CKyvFileProcessor::kResultRead)
        return std::nullopt;
    // The processor finds the image by the page's line count, grid and drift kind alone.
    const auto& spectra = dynamic_cast<const CSpectraPage&>(*page);
    CLineDataPage probePage;
    probePage.m_sPage.rcPage = spectra.m_sPage.rcPage;
    probePage.m_sPage.nGridYSize = spectra.m_sPage.nGridYSize;
    probePage.m_sSpecDriftHeader = spectra.m_sSpecDriftHeader;
    CKyvPage* read = nullptr;
    const int result = file.GetDriftImagePage(&probePage, static_cast<unsigned>(index), read);
    std::unique_ptr<CKyvPage> image(read);
    if (result != 1 || !image)
        return std::nullopt;
    return SCurveDriftImage{std::move(image), *record};
}
