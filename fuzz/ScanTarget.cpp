// Scanning text with the system's own fixed formats, narrow and wide, over fuzzed input: every
// field is given the buffer its width asks for, so any write past one is the scanner's fault.
// The controller replies' numbers read with %e and %le read what %g and %lg read.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/Format.h"

namespace {

template <typename T>
bool Same(T a, T b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The controller's numbers ("fe." replies) are read with %e and %le: the same conversion as %g,
// so both read the same number from any reply, or neither does.
template <typename Char, typename Format>
void ScanReplyNumbers(const Char* text, const Format& format)
{
    double e = 0.0, g = 0.0;
    const int nE = platform::Scan(text, format("%le").c_str(), &e);
    const int nG = platform::Scan(text, format("%lg").c_str(), &g);
    fuzz::Require(nE == nG && (nE != 1 || Same(e, g)), "%le reads what %lg reads");
    float fe = 0.0f, fg = 0.0f;
    const int nFe = platform::Scan(text, format("%e").c_str(), &fe);
    const int nFg = platform::Scan(text, format("%g").c_str(), &fg);
    fuzz::Require(nFe == nFg && (nFe != 1 || Same(fe, fg)), "%e reads what %g reads");
}

template <typename Char>
void ScanEveryFormat(const Char* text)
{
    // The wide formats are the narrow ones character for character ("\xE9" stays U+00E9).
    auto format = [](const char* narrow) {
        std::basic_string<Char> text;
        for (const char* p = narrow; *p != 0; ++p)
            text.push_back(static_cast<Char>(static_cast<unsigned char>(*p)));
        return text;
    };
    int d[13] = {};
    unsigned x[3] = {};
    float f[2] = {};
    double g = 0.0;
    long double ld = 0.0L;
    int64_t i64 = 0;
    Char word[2][33] = {};
    Char label[21] = {};
    char narrowWord[33] = {};
    wchar_t wideWord[33] = {};
    platform::Scan(text, format("%d").c_str(), &d[0]);
    platform::Scan(text, format("%X").c_str(), &x[0]);
    platform::Scan(text, format("%x,%x,%x").c_str(), &x[0], &x[1], &x[2]);
    platform::Scan(text, format("%g").c_str(), &f[0]);
    platform::Scan(text, format("%lg").c_str(), &g);
    platform::Scan(text, format("%lf %Lf").c_str(), &g, &ld);
    platform::Scan(text, format("%I64d %i").c_str(), &i64, &d[0]);
    platform::Scan(text, format("QUiVexa 3.1 %32s %32s").c_str(), word[0], word[1]);
    platform::Scan(text, format("%d %d %d %d %d %d %d").c_str(), &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]);
    platform::Scan(text, format("X %f %f %32s").c_str(), &f[0], &f[1], word[0]);
    platform::Scan(text, format("XY %f \xE9 %f").c_str(), &f[0], &f[1]);
    platform::Scan(text, format("scan %d %f").c_str(), &d[0], &f[0]);
    platform::Scan(text, format("%20c").c_str(), label);
    platform::Scan(text, format("%32hs %32ls").c_str(), narrowWord, wideWord);
    platform::Scan(text, format("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d").c_str(), &d[0], &d[1], &d[2], &d[3], &d[4],
                   &d[5], &d[6], &d[7], &d[8], &d[9], &d[10], &d[11], &d[12]);
    platform::Scan(text, format("%*d %n%d%%").c_str(), &d[0], &d[1]);
    platform::Scan(text, format("%32[0-9a-f]").c_str(), word[0]);
    ScanReplyNumbers(text, format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string narrow(reinterpret_cast<const char*>(data), size);
    ScanEveryFormat(narrow.c_str());
    std::wstring wide;
    for (unsigned char c : narrow)
        wide.push_back(static_cast<wchar_t>(c));
    ScanEveryFormat(wide.c_str());
    return 0;
}
