#pragma once
// Attributes the application's layout writers share: whole numbers and places as decimal text.
//
// Threads: whichever thread writes the layout (the user-interface thread for the windows).

#include <string>

#include <QRect>

#include "ovik/TXmlWriter.h"

namespace App {

inline void WriteIntAttribute(IXmlWriter& writer, const wchar_t* pName, int nValue)
{
    writer.Attribute(pName, std::to_wstring(nValue).c_str());
}

// "Left", "Top", "Width" and "Height" of a place.
inline void WritePlaceAttributes(IXmlWriter& writer, const QRect& place)
{
    WriteIntAttribute(writer, L"Left", place.left());
    WriteIntAttribute(writer, L"Top", place.top());
    WriteIntAttribute(writer, L"Width", place.width());
    WriteIntAttribute(writer, L"Height", place.height());
}

}  // namespace App
