// The byte stream the earlier acquisition program writes into the named pipe, read by read: the
// first byte says into how many reads the rest is cut and the next bytes how long each is. Cut
// anywhere, the texts handed on join to what the whole stream decodes to, hold only characters,
// and the part of a character that waits is the same.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "app/PipeTextDecoder.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool OnlyCharacters(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) {
        const auto code = static_cast<uint32_t>(c);
        return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const uint8_t> input(data, size);
    const size_t nCuts = std::min<size_t>(input[0] % 8, size - 1);
    const std::span<const uint8_t> cuts = input.subspan(1, nCuts);
    const std::span<const uint8_t> stream = input.subspan(1 + nCuts);

    App::CPipeTextDecoder whole;
    const std::wstring expected = whole.Decode(stream);
    fuzz::Require(OnlyCharacters(expected), "the text holds characters only");

    App::CPipeTextDecoder pieces;
    std::wstring joined;
    size_t at = 0;
    for (const uint8_t cut : cuts) {
        const size_t n = std::min<size_t>(cut, stream.size() - at);
        const std::wstring text = pieces.Decode(stream.subspan(at, n));
        fuzz::Require(OnlyCharacters(text), "each read's text holds characters only");
        joined += text;
        at += n;
    }
    joined += pieces.Decode(stream.subspan(at));
    fuzz::Require(joined == expected, "the reads join to the whole stream's text");
    fuzz::Require(pieces.HasPending() == whole.HasPending(), "the same part of a character waits");
    return 0;
}
