// The region mask of the define-background and mask commands: include and exclude boxes in order.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fotrix/ImageProcess.h"
#include "fotrix/tests/support/TestPages.h"

namespace fotrix {
namespace {

using test::MakeImage;

// The mask as rows of '1' and '0'; "none" when it is empty.
std::string Rows(const std::vector<uint8_t>& mask, int width)
{
    // A mask without elements means that nothing is selected, which a string of zeros would hide.
    if (mask.empty())
        return "none";
    std::string text;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (i > 0 && i % static_cast<size_t>(width) == 0)
            text += '/';
        text += mask[i] != 0 ? '1' : '0';
    }
    return text;
}

TEST(ImageMultiSelect, IncludeAndExcludeBoxesApplyInListOrderClippedToThePage)
{
    const auto page = MakeImage(4, 3, [](int x, int y) { return x + y; });
    struct Case {
        const char* name;
        std::vector<std::array<int, 5>> regions;
        const char* mask;
    };
    // A region is two corners, both inclusive, and a sign: {1, 0, 2, 1, 1} marks columns 1 and 2
    // of rows 0 and 1. When the first box excludes, the whole page counts as selected beforehand,
    // so {0, 0, 0, 2, -1} leaves columns 1 to 3. A selection that ends up without pixels comes
    // back empty, not as twelve zeros.
    const Case cases[] = {
        {"no regions", {}, "none"},
        {"one include box", {{1, 0, 2, 1, 1}}, "0110/0110/0000"},
        {"corners in any order", {{2, 1, 1, 0, 1}}, "0110/0110/0000"},
        {"exclude inside include", {{0, 0, 3, 2, 1}, {1, 1, 1, 1, -1}}, "1111/1011/1111"},
        {"include after exclude wins", {{0, 0, 3, 2, 1}, {0, 0, 1, 2, -1}, {1, 1, 1, 1, 1}}, "0011/0111/0011"},
        {"exclude alone cuts from the page", {{0, 0, 0, 2, -1}}, "0111/0111/0111"},
        {"exclude of everything selects nothing", {{-5, -5, 9, 9, -1}}, "none"},
        {"box beyond the page is clipped", {{3, 2, 10, 10, 1}}, "0000/0000/0001"},
        {"box wholly outside selects nothing", {{5, 5, 8, 8, 1}}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rows(CImageProcess::ImageMultiSelect(page.get(), c.regions), 4), c.mask);
    }
}

TEST(ImageMultiSelect, APageWithoutValuesGivesNoMask)
{
    CImageDataPage empty;
    // The rectangle claims 4 x 3 pixels while the page holds no values; the size alone must not be
    // enough to produce a mask. A null page gives the same empty result.
    empty.SetPageRect({0, 0, 4, 3});
    const std::vector<std::array<int, 5>> all = {{0, 0, 3, 2, 1}};
    EXPECT_TRUE(CImageProcess::ImageMultiSelect(&empty, all).empty());
    EXPECT_TRUE(CImageProcess::ImageMultiSelect(nullptr, all).empty());
}

}  // namespace
}  // namespace fotrix
