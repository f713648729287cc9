// The drift pages' reading of a curve's drift: every spectra page of a WZ4 file, each curve's
// record and drift image looked up in the file it came from, indices inside and outside.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "orvane/graphframe/CurveDrift.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("input.wz4", {data, size});
    const std::wstring name = path.wstring();
    std::vector<std::unique_ptr<CKyvPage>> spectra;
    {
        CKyvFileProcessor reader(name.c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        for (const CKyvPage* page : pages)
            if (dynamic_cast<const CSpectraPage*>(page) != nullptr && spectra.size() < 8)
                spectra.emplace_back(page->GetCopy(0));
    }
    for (const auto& page : spectra) {
        if (!page)
            continue;
        page->SetPath(name);
        const int records = static_cast<int>(dynamic_cast<CSpectraPage&>(*page).m_pSpecDrift.size());
        for (int n : {-1, 0, 1, 2, records - 1, records, records + 1}) {
            const auto drift = ReadCurveDrift(page.get(), n);
            fuzz::Require(!drift || (n >= 0 && n < records), "a drift is read only for a curve with a record");
            fuzz::Require(!drift || drift->pImage != nullptr, "a drift read comes with its image");
        }
    }
    return 0;
}
