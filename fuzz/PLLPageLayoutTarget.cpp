// The PLL page's "Persistence" layout, read by a page: nothing crashes, the page is either
// collapsed or expanded at its fixed sizes, and what it then writes, read by a fresh page, is
// written again the same.

#include <cstdint>
#include <memory>

#include "app/PLLItemPropertyPage.h"
#include "fuzz/PageLayoutRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::RoundTripPageLayout(
        {data, size}, [] { return std::make_unique<App::KzoPLLItemPropertyPage>(1); },
        [](const App::KzoPLLItemPropertyPage& page) {
            fuzz::Require(page.size() == (page.IsExpanded() ? App::KzoPLLItemPropertyPage::kExpandedSize
                                                            : App::KzoPLLItemPropertyPage::kCollapsedSize),
                          "the page has the size of its state");
        });
    return 0;
}
