// A controller reply read as one number (the scan processor's drift and scan position): the input
// is the reply's bytes, read both as an 8-bit text and one character per byte as a wide text; the
// two forms must read alike.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/blocks/ControllerReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string narrow(reinterpret_cast<const char*>(data), size);
    std::wstring wide;
    for (std::size_t i = 0; i < size; ++i)
        wide.push_back(static_cast<wchar_t>(data[i]));

    const auto fromNarrow = ReadControllerNumber(narrow);
    const auto fromWide = ReadControllerNumber(wide);
    fuzz::Require(fromNarrow.has_value() == fromWide.has_value(), "both text forms read alike");
    if (fromNarrow && fromWide && !std::isnan(*fromNarrow))
        fuzz::Require(*fromNarrow == *fromWide, "both text forms give the same number");
    return 0;
}
