// The nested content of a state in an IHL document: its size, its items and connectors, the
// connectors read once every item of the document exists.
#include <cmath>
#include <string>
#include <vector>

#include "app/KzoConnectorObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/UIIHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Format.h"

namespace App {

namespace {

// A size read from a file: what is no positive finite float keeps the given one.
float StateExtent(double value, float current)
{
    // The upper bound of 1e7 is inclusive. With a current size of 250, a stored 300 gives 300,
    // while 0, -5, NaN or 1e8 leaves 250.
    return std::isfinite(value) && value > 0.0 && value <= 1e7 ? static_cast<float>(value) : current;
}

}  // namespace

// Without a writer or a model item it returns 0 before anything is written, so no lone size is
// left in the element.
int CKzoStateItemObject::WriteAttributes(CUIIHLFile& file)
{
    CTXmlWriter* writer = file.GetWriter();
    if (!writer || !m_pItem)
        return 0;
    // %g keeps six significant digits and drops trailing zeros: 250.0 is written as 250, 1234.567
    // as 1234.57.
    writer->Attribute(L"Width", platform::Format(L"%g", static_cast<double>(m_rect.Width)).c_str());
    writer->Attribute(L"Height", platform::Format(L"%g", static_cast<double>(m_rect.Height)).c_str());
    return CKzoItemObject::WriteAttributes(file);
}

// Each wrapper element is written only when its layer has a child, so an empty state writes
// neither and still returns 1.
int CKzoStateItemObject::WriteSubItems(CUIIHLFile& file)
{
    CTXmlWriter* writer = file.GetWriter();
    if (!writer)
        return 0;
    if (m_itemGroup.GetFirstChild()) {
        writer->Tag(L"Items");
        for (CTTreeNode* node = m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
            auto* object = dynamic_cast<CKzoItemObject*>(node);
            if (!object)
                continue;
            // A copied fragment tells of composites which of their items lay inside them.
            const bool mark = file.IsWritingFragment() && object->IsCompositeItem();
            // The mark is set just around this object's Write and taken back after it, so it does
            // not stay on the live diagram.
            if (mark)
                object->MarkCompositeChildren(true);
            object->Write(file);
            if (mark)
                object->MarkCompositeChildren(false);
        }
        writer->EndTag();
    }
    if (m_connectorGroup.GetFirstChild()) {
        writer->Tag(L"Connectors");
        for (CTTreeNode* node = m_connectorGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
            if (auto* connector = dynamic_cast<CKzoConnectorObject*>(node))
                connector->Write(file);
        }
        writer->EndTag();
    }
    return 1;
}

// The current size is passed as the default, so a missing attribute leaves that dimension
// unchanged.
int CKzoStateItemObject::ReadAttributes(CUIIHLFile& file)
{
    CTXmlReader* reader = file.GetReader();
    if (!reader)
        return 0;
    m_rect.Width = StateExtent(reader->GetDoubleAttribute(L"Width", m_rect.Width), m_rect.Width);
    m_rect.Height = StateExtent(reader->GetDoubleAttribute(L"Height", m_rect.Height), m_rect.Height);
    return CKzoItemObject::ReadAttributes(file);
}

// The item pass of a read. The first item that fails sets the flag, after which the visits still
// run but do nothing, and the result is 0.
int CKzoStateItemObject::ReadSubItems(CUIIHLFile& file)
{
    CTXmlReader& reader = *file.GetReader();
    m_pItemsNode = nullptr;
    m_pConnectorsNode = nullptr;
    bool failed = false;
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (failed)
            return;
        if (name == L"Items") {
            m_pItemsNode = reader.GetCurrentNode();
            VisitChildElements(reader, [&](const std::wstring&) {
                if (!failed && !ReadItem(file))
                    failed = true;
            });
        } else if (name == L"Connectors") {
            // Only the place is kept here: a connector may end at an item that is read later, so
            // ReadConnectors comes back to this node.
            m_pConnectorsNode = reader.GetCurrentNode();
        }
    });
    return failed ? 0 : 1;
}

// Pairs the elements with the parent's item objects by position, not by id. A parent that is no
// state falls back to the plain read.
int CKzoStateItemObject::ReadSubItems(CUIIHLFile& file, CKzoItemObject* pParent)
{
    auto* parent = dynamic_cast<CKzoStateItemObject*>(pParent);
    if (!parent)
        return ReadSubItems(file);
    // The copy's items come in the order of the parent's.
    std::vector<CKzoItemObject*> previous;
    for (CTTreeNode* node = parent->m_itemGroup.GetFirstChild(); node; node = node->GetNextSibling()) {
        if (auto* object = dynamic_cast<CKzoItemObject*>(node))
            previous.push_back(object);
    }
    CTXmlReader& reader = *file.GetReader();
    m_pItemsNode = nullptr;
    m_pConnectorsNode = nullptr;
    bool failed = false;
    VisitChildElements(reader, [&](const std::wstring& name) {
        if (failed)
            return;
        if (name == L"Items") {
            m_pItemsNode = reader.GetCurrentNode();
            size_t index = 0;
            VisitChildElements(reader, [&](const std::wstring&) {
                CKzoItemObject* before = index < previous.size() ? previous[index] : nullptr;
                // Counted for every element, so the pairing stays in step. With two objects in the
                // parent and three elements, the third has no counterpart and is read plainly.
                ++index;
                if (!failed && !(before ? ReadItem(file, before) : ReadItem(file)))
                    failed = true;
            });
        } else if (name == L"Connectors") {
            m_pConnectorsNode = reader.GetCurrentNode();
        }
    });
    return failed ? 0 : 1;
}

int CKzoStateItemObject::ReadItem(CUIIHLFile& file, CKzoItemObject* pPrevious)
{
    // The model being read into takes precedence over the one the state lies in; with neither, the
    // 0 fails the whole item pass.
    CKzoModelDiagram* diagram = file.GetReadingModel() ? file.GetReadingModel() : GetParentModel();
    return diagram ? diagram->ReadNestedItem(file, pPrevious, *this) : 0;
}

int CKzoStateItemObject::ReadItem(CUIIHLFile& file)
{
    return ReadItem(file, nullptr);
}

// Needs the nodes ReadSubItems stored, with the same reader still open. It descends into nested
// states first, then reads its own connectors.
int CKzoStateItemObject::ReadConnectors(CUIIHLFile& file)
{
    CKzoModelDiagram* diagram = file.GetReadingModel() ? file.GetReadingModel() : GetParentModel();
    CTXmlReader* reader = file.GetReader();
    if (!diagram || !reader)
        return 0;
    // Nested calls move the same reader, so each puts the position back before returning;
    // otherwise the caller's walk over its elements would go on from the wrong node.
    void* const current = reader->GetCurrentNode();
    if (m_pItemsNode) {
        reader->SetCurrentNode(m_pItemsNode);
        VisitChildElements(*reader, [&](const std::wstring& name) {
            if (name != L"Item")
                return;
            const EKzoItemType type = reader->GetINTAttribute(L"TypeID", 0);
            if (type != kItemState && type != kItemLoop)
                return;
            int32_t id = reader->GetINTAttribute(L"Id", 0);
            // While importing, the ids in the file are not those of the model, so the lookup needs
            // the translated one.
            if (file.IsImporting())
                id = diagram->TranslateID(id);
            auto* state = dynamic_cast<CKzoStateItemObject*>(diagram->GetReadItemObject(id));
            // An id that leads back to this state would recurse without end. Such an id, or one
            // with no state behind it, is logged and the walk goes on.
            if (state && state != this)
                state->ReadConnectors(file);
            else
                KzoInterface::Log(L"Object Read Faild");
        });
    }
    if (m_pConnectorsNode) {
        reader->SetCurrentNode(m_pConnectorsNode);
        VisitChildElements(*reader, [&](const std::wstring&) { ReadConnector(file); });
    }
    reader->SetCurrentNode(current);
    // The nodes belong to the reader and must not be kept past this pass. A second call without a
    // new item pass finds null and reads nothing.
    m_pItemsNode = nullptr;
    m_pConnectorsNode = nullptr;
    return 1;
}

int CKzoStateItemObject::ReadConnector(CUIIHLFile& file)
{
    CKzoModelDiagram* diagram = file.GetReadingModel() ? file.GetReadingModel() : GetParentModel();
    return diagram ? diagram->ReadNestedConnector(file, *this) : 0;
}

}  // namespace App
