#pragma once
// The one way a name from the model becomes part of a controller word. The controller splits
// words at any white space and reads 8-bit text, so a tab, a line end or a letter outside ASCII in
// a procedure name would split the word or inject another one; every controller name that is
// made from model text goes through here.

#include <string>
#include <string_view>

// CILUtility::TrimAll with special characters replaced (blanks, '+', '-', '&', '|' to '_') and,
// for nMaxLength >= 0, cut to that many characters; then every remaining white-space, control
// or non-ASCII character becomes '_'. A plain ASCII name comes out as TrimAll makes it.
std::wstring MakeControllerName(std::wstring_view strName, int nMaxLength = -1);
