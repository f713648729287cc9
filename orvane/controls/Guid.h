#pragma once
// GUIDs as text for the session code: session pages are named by them and matched again.

#include <string>

#include "platform/WinTypes.h"

class CGuid {
public:
    virtual ~CGuid() = default;

    // The braced 38-character form; text is emptied first.
    static bool Convert(const GUID& guid, std::wstring& text);
    // The braced or the unbraced form; false for fewer than 36 characters or a text that is no GUID.
    static bool Convert(const std::wstring& text, GUID& guid);

    GUID m_guid{};
};
