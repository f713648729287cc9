// The procedure page's "ProcedureGroups" layout, read by a page: nothing crashes, only procedure
// spaces the main form has become rows (there is none here), and what the page then writes, read
// by a fresh page, is written again the same.

#include <cstdint>
#include <memory>

#include "app/ProcedureItemPropertyPage.h"
#include "fuzz/PageLayoutRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::RoundTripPageLayout(
        {data, size}, [] { return std::make_unique<App::ProcedureItemPropertyPage>(8); },
        [](const App::ProcedureItemPropertyPage& page) {
            fuzz::Require(page.GetRows().empty(), "no row without its procedure space");
        });
    return 0;
}
