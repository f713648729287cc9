// The display library's session records: a root of 1,000 window records, each with its placement
// and the three image records, written with WriteXml and read back with ReadXml, against the
// system's XML writer and reader alone on the same elements.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "orvane/foundation/ImageSessions.h"
#include "orvane/foundation/XmlDataNode.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// FillRoot builds a tree of a root, its windows and their records, WriteRoot turns it into text by
// letting each node write its children, and ReadXml builds it again with CreateNode choosing the
// class for an element name. For the baselines, ElementsOf flattens the written text into a list
// in document order. The plain writer replays that list, and the plain reader takes attribute
// names from it while walking the document in step. All trees and texts that serve as input are
// prepared before the timed loops.
constexpr int kWindows = 1000;

// A window's session: its placement and its three image records as children.
class CBenchWindow : public CKyvSession, public CWndSession {
public:
    // The same name is compared in CBenchRoot::CreateNode, ElementsOf and the plain writer, so a
    // change here has to be made there too.
    const wchar_t* GetNodeName() const override { return L"Window"; }
    // Maps an element name to a new record, which the caller receives as a raw pointer; a name
    // outside the three gives null.
    CXmlDataNode* CreateNode(const std::wstring& name) override
    {
        if (name == CImage2DSettingsSession::kElement)
            return new CImage2DSettingsSession;
        if (name == CImageColorInfoSession::kElement)
            return new CImageColorInfoSession;
        if (name == COrq3DContrastSession::kElement)
            return new COrq3DContrastSession;
        return nullptr;
    }
    void ReadAttributes(CTXmlReader& reader) override { ReadWindowPlacement(reader); }
    void WriteXml(CTXmlWriter& writer) override
    {
        writer.StartTag(GetNodeName());
        // The placement goes into the window's own attributes, so it has to be written before the
        // start tag is closed.
        WriteWindowPlacement(writer);
        // 1 closes the element as empty and 0 leaves it open for children. EndTag below must
        // follow the same condition, or the tags would not balance.
        writer.CloseStartTag(GetChildren().empty() ? 1 : 0);
        for (CXmlDataNode* child : GetChildren())
            child->WriteXml(writer);
        if (!GetChildren().empty())
            writer.EndTag();
    }
};

class CBenchRoot : public CKyvSession {
public:
    CXmlDataNode* CreateNode(const std::wstring& name) override { return name == L"Window" ? new CBenchWindow : nullptr; }
    void WriteXml(CTXmlWriter& writer) override
    {
        writer.StartTag(L"Sessions");
        // Left open even without children, which is why EndTag follows unconditionally.
        writer.CloseStartTag(0);
        for (CXmlDataNode* child : GetChildren())
            child->WriteXml(writer);
        writer.EndTag();
    }
};

void FillRoot(CBenchRoot& root)
{
    for (int i = 0; i < kWindows; ++i) {
        auto* window = new CBenchWindow;
        // The numbers move with i, so the windows' texts differ: window 5 gets 5, 6, 645, 485.
        window->m_wp.rcNormalPosition = {i, i + 1, i + 640, i + 480};
        window->m_wp.showCmd = 1;
        auto* plot = new CImage2DSettingsSession;
        plot->m_sContrast.Gamma = 1.25f;
        plot->m_sContrast.Max = 32767;
        auto* colour = new CImageColorInfoSession;
        auto* contrast = new COrq3DContrastSession;
        contrast->m_sContrast.strSpare = L"nm";
        window->AddNode(plot);
        window->AddNode(colour);
        window->AddNode(contrast);
        root.AddNode(window);
    }
}

std::wstring WriteRoot(CBenchRoot& root)
{
    // The plain write baseline constructs its writer with the same arguments; keep the two alike,
    // or the comparison no longer holds.
    CTXmlWriter writer(1, 63, false);
    root.WriteXml(writer);
    return writer.GetXml();
}

void BM_WriteSessionOfWindowRecords(benchmark::State& state)
{
    // One tree serves all iterations; only the writing and the making of the text are timed.
    CBenchRoot root;
    FillRoot(root);
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteRoot(root));
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_WriteSessionOfWindowRecords)->Unit(benchmark::kMillisecond);

void BM_ReadSessionOfWindowRecords(benchmark::State& state)
{
    CBenchRoot written;
    FillRoot(written);
    const std::wstring xml = WriteRoot(written);
    for (auto _ : state) {
        CTXmlReader reader;
        std::wstring text = xml;
        reader.Open(text.data());
        reader.SetFirstChild();
        // Made and destroyed within the iteration, so the time includes freeing the records as
        // well as creating them.
        CBenchRoot root;
        root.ReadXml(reader);
        benchmark::DoNotOptimize(root.GetChildren().size());
    }
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_ReadSessionOfWindowRecords)->Unit(benchmark::kMillisecond);

// The elements of the written session: each one's name and its attributes' names and texts.
struct SPlainElement {
    std::wstring name;
    // Kept in the order found, with the texts as they stand in the session.
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
};

// Returns each window followed by its records. With FillRoot's tree the first window is at index
// 0, its records at 1 to 3 and the second window at 4.
std::vector<SPlainElement> ElementsOf(const std::wstring& xml)
{
    std::vector<SPlainElement> elements;
    CTXmlReader reader;
    std::wstring text = xml;
    reader.Open(text.data());
    reader.SetFirstChild();   // the root
    reader.SetFirstChild();   // the first window
    const auto attributesOf = [&](SPlainElement& element) {
        // The session's own texts, read once here by name.
        static const wchar_t* const names[] = {L"WindowLeft", L"WindowTop", L"WindowRight", L"WindowBottom", L"ShowCmd"};
        for (const wchar_t* name : names) {
            if (reader.IsAttributePresent(name))
                element.attributes.emplace_back(name, reader.GetAttribute(name, L""));
        }
    };
    do {
        SPlainElement window{L"Window", {}};
        attributesOf(window);
        elements.push_back(window);
        // Remembered because the inner loop moves the reader down to the records; without going
        // back to this node, Next could not reach the following window.
        void* const node = reader.GetCurrentNode();
        if (reader.SetFirstChild()) {
            do {
                SPlainElement child;
                reader.GetNodeName(child.name);
                CImage2DSettingsSession plot;
                CImageColorInfoSession colour;
                COrq3DContrastSession contrast;
                // Picks a default record of the matching class; a name that fits neither of the
                // first two falls to the contrast record.
                CXmlDataNode* record = child.name == CImage2DSettingsSession::kElement ? static_cast<CXmlDataNode*>(&plot)
                                       : child.name == CImageColorInfoSession::kElement ? static_cast<CXmlDataNode*>(&colour)
                                                                                        : &contrast;
                // The record's own attribute list, in its order, from its written text.
                CTXmlWriter one(1, 0, false);
                // Written only to learn which attributes the class has; the values come from the
                // session's reader below.
                record->WriteXml(one);
                const std::wstring own = one.GetXml();
                size_t at = 0;
                while ((at = own.find(L"=\"", at)) != std::wstring::npos) {
                    // For <A Gamma="1" Max="2"/> the first match is at 8 and the last space before
                    // it at 2, so start is 3 and the name is the five characters "Gamma".
                    const size_t start = own.find_last_of(L' ', at) + 1;
                    const std::wstring name = own.substr(start, at - start);
                    child.attributes.emplace_back(name, reader.GetAttribute(name.c_str(), L""));
                    // at + 2 is the first character of the value, so an empty value ends properly
                    // too. In the example the closing quote is at 11 and the search goes on from
                    // 12.
                    at = own.find(L'"', at + 2) + 1;
                }
                elements.push_back(child);
            } while (reader.Next());
            reader.SetCurrentNode(node);
        }
    } while (reader.Next());
    return elements;
}

// Baseline: the same elements and attributes, texts made once, through the writer alone.
void BM_PlainWriteOfTheSameElements(benchmark::State& state)
{
    CBenchRoot root;
    FillRoot(root);
    // Numbers have already become text here, so the loop measures the writer without any
    // formatting of values.
    const std::vector<SPlainElement> elements = ElementsOf(WriteRoot(root));
    for (auto _ : state) {
        CTXmlWriter writer(1, 63, false);
        writer.StartTag(L"Sessions");
        writer.CloseStartTag(0);
        bool windowOpen = false;
        for (const SPlainElement& element : elements) {
            const bool window = element.name == L"Window";
            // The flat list has no end marks: a new window closes the one before it, and the last
            // is closed after the loop.
            if (window && windowOpen)
                writer.EndTag();
            writer.StartTag(element.name.c_str());
            for (const auto& [name, value] : element.attributes)
                writer.Attribute(name.c_str(), value.c_str());
            // Windows stay open for the records that follow; records are closed as empty and need
            // no EndTag.
            writer.CloseStartTag(window ? 0 : 1);
            windowOpen = windowOpen || window;
        }
        if (windowOpen)
            writer.EndTag();
        writer.EndTag();
        benchmark::DoNotOptimize(writer.GetXml());
    }
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_PlainWriteOfTheSameElements)->Unit(benchmark::kMillisecond);

// Baseline: parsing the written session and reading every attribute of every element by name,
// the numbers as floats, without records.
void BM_PlainReadOfTheSameElements(benchmark::State& state)
{
    CBenchRoot root;
    FillRoot(root);
    const std::wstring xml = WriteRoot(root);
    // Supplies the attribute names. The walk below must visit elements in the same order as
    // ElementsOf, since index alone ties the two together.
    const std::vector<SPlainElement> elements = ElementsOf(xml);
    for (auto _ : state) {
        CTXmlReader reader;
        std::wstring text = xml;
        reader.Open(text.data());
        reader.SetFirstChild();
        reader.SetFirstChild();
        // Adding up the values and handing over the sum keeps the reads from being optimised away.
        double sum = 0;
        size_t index = 0;
        do {
            for (const auto& attribute : elements[index].attributes)
                sum += reader.GetFloatAttribute(attribute.first.c_str(), 0.0f);
            ++index;
            void* const node = reader.GetCurrentNode();
            if (reader.SetFirstChild()) {
                do {
                    for (const auto& attribute : elements[index].attributes)
                        sum += reader.GetFloatAttribute(attribute.first.c_str(), 0.0f);
                    ++index;
                } while (reader.Next());
                // Back to the window, so that the outer Next goes on with its sibling.
                reader.SetCurrentNode(node);
            }
        } while (reader.Next());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_PlainReadOfTheSameElements)->Unit(benchmark::kMillisecond);

}  // namespace
