#include "orvane/image/ColorInfo2.h"

#include <algorithm>
#include <cwctype>

#include "fotrix/DisplayParams.h"

void SColorInfo2::SetDefault()
{
    sHSVStart = fotrix::CDisplayParams::m_HSVStart;
    sHSVEnd = fotrix::CDisplayParams::m_HSVEnd;
    nDirection = fotrix::CDisplayParams::m_nColorDirection;
    nColors = fotrix::CDisplayParams::m_nNoOfColors;
}

bool IsBuiltInCLUTName(std::wstring_view name)
{
    const auto sameNoCase = [name](std::wstring_view builtIn) {
        return std::equal(name.begin(), name.end(), builtIn.begin(), builtIn.end(), [](wchar_t a, wchar_t b) {
            return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
        });
    };
    return std::any_of(kBuiltInCLUTNames.begin(), kBuiltInCLUTNames.end(), sameNoCase);
}
