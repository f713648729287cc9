#pragma once
// The XML text a session record writes of itself, for the tests that look at its attributes.

#include <gtest/gtest.h>

#include <string>

#include <QString>

#include "orvane/foundation/XmlDataNode.h"
#include "ovik/TXmlWriter.h"

inline std::wstring WrittenRecord(CXmlDataNode& record)
{
    CTXmlWriter writer;
    EXPECT_EQ(writer.Open(), 1);
    record.WriteXml(writer);
    int size = 0;
    const char* buffer = writer.GetBuffer(&size);
    return QString::fromUtf8(buffer, size).toStdWString();
}
