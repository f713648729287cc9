#pragma once
// printf and sscanf with the behaviour of the Windows C runtime in the C locale, whatever the
// process locale is. The system's format strings are used unchanged:
//  - in a wide format, %s and %c take wide arguments (const wchar_t*, wchar_t); %S and %hs narrow ones;
//    %ls is always wide; in a narrow format %s is narrow and %S / %ls wide;
//  - length prefixes h, l, ll, I64, I32, I (pointer-sized);
//  - %e, %E, %g, %G write at least three exponent digits ("1.00000000e+002", "2e+015");
//  - the decimal point is always '.'.
// Every text the system writes to a file, a command or a log goes through these.

#include <cstdarg>
#include <string>

namespace platform {

std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);
std::string Format(const char* format, ...);
std::string FormatV(const char* format, va_list args);

// sscanf counterparts: return the number of fields assigned, or -1 (EOF) when the input ends
// before the first conversion. Same %s / %c rule as Format; widths are honoured; %x accepts an
// optional "0x".
int Scan(const wchar_t* text, const wchar_t* format, ...);
int ScanV(const wchar_t* text, const wchar_t* format, va_list args);
int Scan(const char* text, const char* format, ...);
int ScanV(const char* text, const char* format, va_list args);

}  // namespace platform
