#pragma once
// Dialog-data helpers of the colour pages: numbers read from and written to edit fields, and the
// messages that refuse a value outside its range. A refused value fails the exchange: the page
// stays as it is and the field keeps the user's text.

#include <string>

#include "platform/WinTypes.h"

class CWnd;
class QLineEdit;

inline constexpr UINT kInvalidNumberStringId = 61713;   // "enter a number"
inline constexpr UINT kIntegerRangeStringId = 61714;    // "an integer between %1 and %2"
inline constexpr UINT kRealRangeStringId = 61715;       // "a number between %1 and %2"

// Reading (save): the field's number, at most 64 characters with blanks around it allowed; a text
// that is no number shows the invalid-number message and gives false with value unchanged.
// Writing: the value with "%.*g" at precision, set only when the text differs. True otherwise.
bool _TextFloatFormat(CWnd* owner, QLineEdit& edit, bool bSaveAndValidate, double& value, int precision);

// Show the range message for [min, max] in a box captioned "Lumo"; both give false.
bool _FailMinMaxReal(CWnd* owner, double min, double max, int precision);
bool _FailMinMaxWithFormat(CWnd* owner, long min, long max);

// The catalogue text id with %1 and %2 replaced.
std::wstring FormatRangeMessage(UINT id, const std::wstring& first, const std::wstring& second);
