// Calls of platform::Format and platform::Scan that must not compile, one per MISUSE value; with
// MISUSE 0 the file is the same calls written correctly and must compile.
#include "platform/Format.h"

#include <string>

#ifndef MISUSE
#define MISUSE 0
#endif

int main()
{
    const std::wstring text = L"x";
    int number = 0;
    double value = 0;
    wchar_t buffer[8] = {};
    (void)text;
    (void)number;
    (void)value;
    (void)buffer;
#if MISUSE == 0
    platform::Format(L"%s", text.c_str());
    platform::Format(L"%d %g %S", number, value, "narrow");
    platform::Scan(L"1 2.5 w", L"%d %lf %s", &number, &value, buffer);
#elif MISUSE == 1
    platform::Format(L"%s", std::wstring(L"x"));
#elif MISUSE == 2
    platform::Format(L"%d", value);
#elif MISUSE == 3
    platform::Format(L"%s", number);
#elif MISUSE == 4
    platform::Format(L"%S", text.c_str());
#elif MISUSE == 5
    platform::Format(L"%d %d", number);
#elif MISUSE == 6
    platform::Format(L"%d", number, number);
#elif MISUSE == 7
    platform::Format(L"%g", number);
#elif MISUSE == 8
    platform::Scan(L"1", L"%d", number);
#elif MISUSE == 9
    platform::Scan(L"1", L"%d", &value);
#elif MISUSE == 10
    platform::Scan(L"w", L"%hs", buffer);
#elif MISUSE == 11
    const std::wstring runtime = L"%s";
    platform::Format(runtime.c_str(), text);
#endif
    return 0;
}
