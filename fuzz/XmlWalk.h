#pragma once
// Walks every node of an XML reader's document and asks each element for every typed attribute.

#include <string>

#include "ovik/TXmlReader.h"

namespace fuzz {

// The attribute names the seeds use; the values behind them are what is fuzzed.
inline constexpr const wchar_t* kAttributeNames[] = {L"Name", L"Value", L"Type", L"Id", L"Color",
                                                     L"Font", L"Enabled", L"x", L"y", L"a"};

class CXmlWalk {
public:
    explicit CXmlWalk(CTXmlReader& reader) : m_reader(reader) {}

    // Visits the current node and all below it; the cursor ends where it started.
    void Walk(int depth = 0)
    {
        if (++m_nVisited > kMaxNodes)
            return;
        void* node = m_reader.GetCurrentNode();
        Visit();
        if (depth < kMaxDepth && m_reader.SetFirstChild() == 1 && m_reader.GetCurrentNode() != node) {
            do {
                Walk(depth + 1);
            } while (m_reader.Next() == 1);
        }
        m_reader.SetCurrentNode(node);
    }

private:
    static constexpr int kMaxNodes = 20000;
    static constexpr int kMaxDepth = 200;

    void Visit()
    {
        std::wstring text;
        m_reader.GetNodeName(text);
        m_reader.GetDomNodeType();
        m_reader.GetText(text);
        m_reader.GetTextUriDecoded(text);
        if (m_nVisited < 64)
            m_reader.GetXml(text);
        for (const wchar_t* name : kAttributeNames) {
            m_reader.GetAttribute(name, CTXmlReader::EMPTY_STRING);
            m_reader.IsAttributePresent(name);
            m_reader.GetAttributeUrlDecoded(name, text);
            m_reader.GetINTAttribute(name, -1);
            m_reader.GetX32Attribute(name, 7u);
            m_reader.GetFloatAttribute(name, 0.5f);
            m_reader.GetDoubleAttribute(name, -0.25);
            m_reader.GetBOOLAttribute(name, 0);
            m_reader.GetBoolAttribute(name, true);
        }
    }

    CTXmlReader& m_reader;
    int m_nVisited = 0;
};

}  // namespace fuzz
