#pragma once
// printf and sscanf with the behaviour of the Windows C runtime in the C locale, whatever the
// process locale is. The system's format strings are used unchanged:
//  - in a wide format, %s and %c take wide arguments (const wchar_t*, wchar_t); %S and %hs narrow ones;
//    %ls is always wide; in a narrow format %s is narrow and %S / %ls wide;
//  - length prefixes h, l, ll, I64, I32, I (pointer-sized);
//  - %e, %E, %g, %G write at least three exponent digits ("1.00000000e+002", "2e+015");
//  - the decimal point is always '.'.
// Every text the system writes to a file, a command or a log goes through these.
//
// The arguments are checked by type. Format takes numbers, enums, characters and pointers (text
// as const wchar_t* or const char*: pass s.c_str(), never a std::wstring); Scan takes pointers
// to where each value goes. A literal format is checked against its arguments when the call is
// compiled; any other format (a variable, a choice between two literals) at run time, where an
// argument of the wrong kind is never read as something else: it is written as 0 or "(null)"
// (Scan stops there) and the mismatch is reported on the debug output.

#include "platform/FormatArguments.h"

#include <cstdarg>
#include <string>

namespace platform {

template <class... Args>
std::wstring Format(format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format, Args... args)
{
    const format_detail::FormatArgument list[] = {format_detail::FormatArgument::Of(args)..., {}};
    return format_detail::FormatArguments(format.Get(), list, sizeof...(Args));
}

template <class... Args>
std::string Format(format_detail::FormatString<char, std::type_identity_t<Args>...> format, Args... args)
{
    const format_detail::FormatArgument list[] = {format_detail::FormatArgument::Of(args)..., {}};
    return format_detail::FormatArguments(format.Get(), list, sizeof...(Args));
}

// The va_list forms, for functions that take a format and C varargs of their own. Nothing checks
// these arguments: prefer passing the values on to Format.
std::wstring FormatV(const wchar_t* format, va_list args);
std::string FormatV(const char* format, va_list args);

// sscanf counterparts: return the number of fields assigned, or -1 (EOF) when the input ends
// before the first conversion. Same %s / %c rule as Format; widths are honoured; %x accepts an
// optional "0x". An integer or floating-point value is stored in the size of its target.
template <class... Args>
int Scan(const wchar_t* text, format_detail::ScanString<wchar_t, std::type_identity_t<Args>...> format, Args... args)
{
    const format_detail::ScanTarget list[] = {format_detail::ScanTarget::Of(args)..., {}};
    return format_detail::ScanArguments(text, format.Get(), list, sizeof...(Args));
}

template <class... Args>
int Scan(const char* text, format_detail::ScanString<char, std::type_identity_t<Args>...> format, Args... args)
{
    const format_detail::ScanTarget list[] = {format_detail::ScanTarget::Of(args)..., {}};
    return format_detail::ScanArguments(text, format.Get(), list, sizeof...(Args));
}

int ScanV(const wchar_t* text, const wchar_t* format, va_list args);
int ScanV(const char* text, const char* format, va_list args);

}  // namespace platform
