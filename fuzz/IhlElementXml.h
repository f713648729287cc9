#pragma once
// What the targets that fuzz one element of an IHL document share: placing a file's reader on
// the text's root element, and writing an item as the element of a small declared document.

#include <string>

#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoItem.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace fuzz {

// Opens the text in the file's reader and moves to its root element; false when the text is no
// XML or holds no element. Version and flag are the caller's to set before.
inline bool OpenRootElement(CIHLFile& file, const std::string& text)
{
    file.CreateReader();
    CTXmlReader* pReader = file.GetReader();
    if (!pReader->Open(text.c_str()) || !pReader->SetFirstChild())
        return false;
    while (pReader->GetDomNodeType() != CTXmlReader::kElement) {
        if (!pReader->Next())
            return false;
    }
    return true;
}

// Writes the item inside an "Item" element and returns the document's text.
inline std::string WriteItemElement(CKzoItem& item, CIHLFile& file)
{
    file.CreateWriter();
    CTXmlWriter* pWriter = file.GetWriter();
    pWriter->Open();
    // Declared, so that letters whose Windows-1252 bytes happen to form UTF-8 read back as written.
    pWriter->WriteXMLStartTag(L"1.0", 0);
    pWriter->Attribute(L"encoding", L"windows-1252");
    pWriter->CloseXMLStartTag();
    pWriter->Tag(L"Item");
    item.Write(file);
    pWriter->EndTag();
    int nSize = 0;
    const char* pBuffer = pWriter->GetBuffer(&nSize);
    return std::string(pBuffer, static_cast<size_t>(nSize));
}

}  // namespace fuzz
