#pragma once
// Writing an item into a small IHL text and reading it back, for the tests of what items store.
// The file's version and flag are the caller's to set before.

#include <gtest/gtest.h>

#include <string>

#include "kzo/model/IHLFile.h"
#include "kzo/model/KzoItem.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

// The item's content inside an element "Item".
inline std::wstring WriteItemXml(CKzoItem& item, CIHLFile& file)
{
    file.CreateWriter();
    CTXmlWriter* pWriter = file.GetWriter();
    pWriter->Open();
    pWriter->Tag(L"Item");
    item.Write(file);
    pWriter->EndTag();
    return pWriter->GetXml();
}

// Reads the item (or pin) from the root element of the text; a text that does not open fails the
// test.
template <typename TReadable>
void ReadItemXml(TReadable& item, std::wstring xml, CIHLFile& file)
{
    file.CreateReader();
    CTXmlReader* pReader = file.GetReader();
    ASSERT_TRUE(pReader->Open(xml.data()));
    ASSERT_TRUE(pReader->SetFirstChild());
    while (pReader->GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(pReader->Next());
    item.Read(file);
}
