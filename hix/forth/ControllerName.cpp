#include "hix/forth/ControllerName.h"

#include "kzo/model/ILUtility.h"

namespace {

// Printable ASCII without the blank: what the controller takes as part of one word.
bool IsWordCharacter(wchar_t c)
{
    return c > L' ' && c < 0x7F;
}

}  // namespace

std::wstring MakeControllerName(std::wstring_view strName, int nMaxLength)
{
    std::wstring name(strName);
    CILUtility::TrimAll(name, 1, nMaxLength >= 0 ? 1 : 0, nMaxLength);
    for (wchar_t& c : name)
        if (!IsWordCharacter(c))
            c = L'_';
    return name;
}
