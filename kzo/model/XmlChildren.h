#pragma once
// Walking the child elements of the reader's current element; the cursor is back on the element
// afterwards, whatever the handler did with it.

#include <string>

#include "ovik/TXmlReader.h"

template <typename Handler>
void VisitChildElements(CTXmlReader& reader, Handler&& handler)
{
    void* const parent = reader.GetCurrentNode();
    if (parent == nullptr || !reader.SetFirstChild())
        return;
    std::wstring name;
    for (;;) {
        void* const child = reader.GetCurrentNode();
        if (reader.GetDomNodeType() == CTXmlReader::kElement) {
            reader.GetNodeName(name);
            handler(name);
            reader.SetCurrentNode(child);
        }
        if (!reader.Next())
            break;
    }
    reader.SetCurrentNode(parent);
}

// The attribute's text, empty when absent.
inline std::wstring AttributeOrEmpty(CTXmlReader& reader, const wchar_t* name)
{
    return reader.GetAttribute(name, L"");
}
