#pragma once
// The attribute tables of the analysis session records: each record lists its attributes in
// writing order with their format, and reads and writes through the one table. User-interface
// thread only (records are read and written where the windows live).

#include <span>
#include <string>

#include "orvane/foundation/XmlDataNode.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/WinTypes.h"

namespace orq_session {

enum class EFormat {
    Int,      // "%d"
    Float,    // "%g"
    Double,   // "%lg"
    Bool,     // "TRUE"/"FALSE"
    Color,    // "%x,%x,%x", "ff, ff, ff, ff" for none
    Text,     // as it is
    PageId,   // a GUID: written braced; read only from 36 characters or more, braces dropped
    Font,     // the 13 numbers of a font
    FaceName, // a font's face name
    Custom,   // written and read by the record's own functions (the window placement)
};

template <class R>
struct TAttribute {
    const wchar_t* name = nullptr;
    EFormat format = EFormat::Int;
    int R::*pInt = nullptr;
    float R::*pFloat = nullptr;
    double R::*pDouble = nullptr;
    COLORREF R::*pColor = nullptr;
    std::wstring R::*pText = nullptr;
    LOGFONTW R::*pFont = nullptr;
    void (*write)(CTXmlWriter&, R&) = nullptr;
    void (*read)(CTXmlReader&, R&) = nullptr;
};

template <class R> constexpr TAttribute<R> Int(const wchar_t* n, int R::*m) { return {.name = n, .format = EFormat::Int, .pInt = m}; }
template <class R> constexpr TAttribute<R> Bool(const wchar_t* n, int R::*m) { return {.name = n, .format = EFormat::Bool, .pInt = m}; }
template <class R> constexpr TAttribute<R> Float(const wchar_t* n, float R::*m) { return {.name = n, .format = EFormat::Float, .pFloat = m}; }
template <class R> constexpr TAttribute<R> Double(const wchar_t* n, double R::*m) { return {.name = n, .format = EFormat::Double, .pDouble = m}; }
// A double written through single precision.
template <class R> constexpr TAttribute<R> DoubleAsFloat(const wchar_t* n, double R::*m) { return {.name = n, .format = EFormat::Float, .pDouble = m}; }
template <class R> constexpr TAttribute<R> Color(const wchar_t* n, COLORREF R::*m) { return {.name = n, .format = EFormat::Color, .pColor = m}; }
template <class R> constexpr TAttribute<R> Text(const wchar_t* n, std::wstring R::*m) { return {.name = n, .format = EFormat::Text, .pText = m}; }
template <class R> constexpr TAttribute<R> PageId(const wchar_t* n, std::wstring R::*m) { return {.name = n, .format = EFormat::PageId, .pText = m}; }
template <class R> constexpr TAttribute<R> Font(const wchar_t* n, LOGFONTW R::*m) { return {.name = n, .format = EFormat::Font, .pFont = m}; }
template <class R> constexpr TAttribute<R> FaceName(const wchar_t* n, LOGFONTW R::*m) { return {.name = n, .format = EFormat::FaceName, .pFont = m}; }
// The window placement of a record that is also a CWndSession.
template <class R> constexpr TAttribute<R> Placement()
{
    return {.format = EFormat::Custom,
            .write = [](CTXmlWriter& w, R& r) { static_cast<const CWndSession&>(r).WriteWindowPlacement(w); },
            .read = [](CTXmlReader& rd, R& r) { static_cast<CWndSession&>(r).ReadWindowPlacement(rd); }};
}

// A GUID text as a reader keeps it: trimmed, braces dropped; empty when shorter than 36 characters.
std::wstring ReadPageIdText(const std::wstring& text);
// The braced form of a kept GUID text; empty stays empty.
std::wstring PageIdToWrite(const std::wstring& text);
std::wstring FaceNameOf(const LOGFONTW& font);
void SetFaceName(LOGFONTW& font, const std::wstring& name);

template <class R>
void WriteAttributes(CTXmlWriter& writer, R& r, std::span<const TAttribute<R>> table)
{
    for (const TAttribute<R>& a : table) {
        switch (a.format) {
        case EFormat::Int: CXmlDataNode::WriteINTAttribute(writer, a.name, r.*a.pInt); break;
        case EFormat::Bool: CXmlDataNode::WriteBOOLAttribute(writer, a.name, r.*a.pInt); break;
        case EFormat::Float:
            CXmlDataNode::WriteFloatAttribute(writer, a.name,
                                              a.pFloat != nullptr ? r.*a.pFloat : static_cast<float>(r.*a.pDouble));
            break;
        case EFormat::Double: CXmlDataNode::WriteDoubleAttribute(writer, a.name, r.*a.pDouble); break;
        case EFormat::Color: CXmlDataNode::WriteColorRefAttribute(writer, a.name, r.*a.pColor); break;
        case EFormat::Text: writer.Attribute(a.name, (r.*a.pText).c_str()); break;
        case EFormat::PageId: writer.Attribute(a.name, PageIdToWrite(r.*a.pText).c_str()); break;
        case EFormat::Font: CXmlDataNode::WriteFontAttribute(writer, a.name, r.*a.pFont); break;
        case EFormat::FaceName: writer.Attribute(a.name, FaceNameOf(r.*a.pFont).c_str()); break;
        case EFormat::Custom: a.write(writer, r); break;
        }
    }
}

// Missing numbers and texts read 0 and empty, missing colours black.
template <class R>
void ReadAttributes(CTXmlReader& reader, R& r, std::span<const TAttribute<R>> table)
{
    for (const TAttribute<R>& a : table) {
        switch (a.format) {
        case EFormat::Int: r.*a.pInt = CXmlDataNode::ReadINTAttribute(reader, a.name, 0); break;
        case EFormat::Bool: r.*a.pInt = CXmlDataNode::ReadBOOLAttribute(reader, a.name, FALSE); break;
        case EFormat::Float:
            if (a.pFloat != nullptr)
                r.*a.pFloat = CXmlDataNode::ReadFloatAttribute(reader, a.name, 0.0f);
            else
                r.*a.pDouble = CXmlDataNode::ReadFloatAttribute(reader, a.name, 0.0f);
            break;
        case EFormat::Double: r.*a.pDouble = CXmlDataNode::ReadDoubleAttribute(reader, a.name, 0.0); break;
        case EFormat::Color: r.*a.pColor = CXmlDataNode::ReadColorRefAttribute(reader, a.name, 0); break;
        case EFormat::Text: r.*a.pText = reader.GetAttribute(a.name, L""); break;
        case EFormat::PageId: r.*a.pText = ReadPageIdText(reader.GetAttribute(a.name, L"")); break;
        case EFormat::Font: CXmlDataNode::ReadFontAttribute(reader, a.name, r.*a.pFont); break;
        case EFormat::FaceName: SetFaceName(r.*a.pFont, reader.GetAttribute(a.name, L"")); break;
        case EFormat::Custom: a.read(reader, r); break;
        }
    }
}

// Start tag, attributes and an empty close: the records without children.
template <class R>
void WriteEmptyElement(CTXmlWriter& writer, const wchar_t* element, R& r, std::span<const TAttribute<R>> table)
{
    writer.StartTag(element);
    WriteAttributes(writer, r, table);
    writer.CloseStartTag(1);
}

}  // namespace orq_session

#include <memory>
#include <vector>

namespace orq_session {

// A record kept in a list of its parent: the list holds its one reference.
struct SReleaseRecord {
    void operator()(CXmlDataNode* record) const { record->Release(0); }
};
template <class T>
using TRecordList = std::vector<std::unique_ptr<T, SReleaseRecord>>;

// Takes a child read for the list when it is of the list's class (2: the parent keeps it), else 0.
template <class T>
int KeepInList(TRecordList<T>& list, CXmlDataNode* child)
{
    if (auto* record = dynamic_cast<T*>(child)) {
        record->AddRef();
        list.emplace_back(record);
        return 2;
    }
    return 0;
}

template <class T>
void WriteList(CTXmlWriter& writer, const TRecordList<T>& list)
{
    for (const auto& record : list)
        record->WriteXml(writer);
}

// A record whose only children are one list: start tag, attributes, the list, end tag.
template <class R, class T>
void WriteWithList(CTXmlWriter& writer, R& record, const TRecordList<T>& list)
{
    writer.StartTag(record.GetNodeName());
    record.WriteAttributes(writer);
    writer.CloseStartTag(list.empty() ? 1 : 0);
    if (list.empty())
        return;
    WriteList(writer, list);
    writer.EndTag();
}

}  // namespace orq_session
