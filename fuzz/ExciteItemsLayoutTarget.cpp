// The activate items' "ExciteItemsLayout" of a procedure space, read into a diagram with an
// activate item at the top (id 5) and one inside a state (id 2 in state 1): nothing crashes, and
// what the diagram then writes, read by a fresh diagram, is written again the same.

#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include "app/KzoExciteItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoStateItemObject.h"
#include "app/UIIHLFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// Leaves the reader on the first element, past any declaration or comment before it. Returns false
// when the text does not open or holds no element. The text is not const because Open is given its
// writable buffer.
bool OpenDocument(App::CUIIHLFile& file, std::wstring& text)
{
    file.CreateReader();
    CTXmlReader* pReader = file.GetReader();
    if (pReader->Open(text.data()) != 1 || pReader->SetFirstChild() != 1)
        return false;
    while (pReader->GetDomNodeType() != CTXmlReader::kElement)
        if (pReader->Next() != 1)
            return false;
    return true;
}

// A procedure space of the target's shape; its objects are let go with Release.
class CLayoutSpace {
public:
    // Both activate items share one descriptor, passed as a plain pointer; the caller keeps the
    // descriptors alive longer than the space.
    CLayoutSpace(CKzoItemInfo* pActivate, CKzoItemInfo* pState)
        : m_diagram(new App::CKzoModelDiagram(L"ActionSpace")),
          m_top(new App::CKzoExciteItemObject),
          m_nested(new App::CKzoExciteItemObject),
          m_state(App::CUIIHLFile::CreateItemObject(kItemState, pState))
    {
        m_diagram->OnInitialUpdate();
        fuzz::Require(m_top->CreateItem(5, pActivate) && m_nested->CreateItem(2, pActivate) &&
                          m_state->CreateItem(1, pState),
                      "the items are made");
        m_diagram->GetBlockLayer().AppendChild(*m_state);
        m_diagram->GetBlockLayer().AppendChild(*m_top);
        // The nested item goes into the state's own layer, not the diagram's block layer, so the
        // layout has to reach items at both depths.
        static_cast<App::CKzoStateItemObject&>(*m_state).GetItemLayer().AppendChild(*m_nested);
    }
    // Takes the items out in the reverse of the order they went in, the nested one while its state
    // is still attached. Each then drops its descriptor, before the counted pointers release the
    // objects.
    ~CLayoutSpace()
    {
        static_cast<App::CKzoStateItemObject&>(*m_state).GetItemLayer().RemoveChild(*m_nested);
        m_diagram->GetBlockLayer().RemoveChild(*m_top);
        m_diagram->GetBlockLayer().RemoveChild(*m_state);
        for (App::CKzoItemObject* pObject : {static_cast<App::CKzoItemObject*>(m_top.Get()),
                                             static_cast<App::CKzoItemObject*>(m_nested.Get()), m_state.Get()})
            pObject->SetItem(nullptr);
    }
    // A copy would share the same items, and its destructor would take them out of their layers a
    // second time.
    CLayoutSpace(const CLayoutSpace&) = delete;
    CLayoutSpace& operator=(const CLayoutSpace&) = delete;

    // Text without an element leaves the diagram as it was built, and Written still gives a layout
    // for it.
    void Read(std::wstring text)
    {
        App::CUIIHLFile file;
        if (OpenDocument(file, text))
            m_diagram->ReadActivateItemsLayout(file);
    }
    // The "ExciteItemsLayout" the diagram writes.
    std::wstring Written()
    {
        App::CUIIHLFile file;
        file.CreateWriter();
        file.GetWriter()->Open();
        m_diagram->WritePSLayout(file);
        const std::wstring xml = file.GetWriter()->GetXml();
        const std::wstring end = L"</ExciteItemsLayout>";
        // The start is searched without its closing bracket, so a tag with attributes is found
        // too. Both positions are checked before the cut, since npos would spoil the length. With
        // the start at 10 and the 20-character end tag at 50, the cut is 50 + 20 - 10 = 60
        // characters, end tag included.
        const size_t nStart = xml.find(L"<ExciteItemsLayout");
        const size_t nEnd = xml.find(end);
        fuzz::Require(nStart != std::wstring::npos && nEnd != std::wstring::npos, "the layout element is written");
        return xml.substr(nStart, nEnd + end.size() - nStart);
    }

private:
    CTRefPtr<App::CKzoModelDiagram> m_diagram;
    CTRefPtr<App::CKzoExciteItemObject> m_top;
    CTRefPtr<App::CKzoExciteItemObject> m_nested;
    CTRefPtr<App::CKzoItemObject> m_state;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Used only to turn away input that is not XML before any diagram is built; the spaces parse
    // the text again themselves.
    CTXmlReader probe;
    if (probe.Open(bytes.c_str()) != 1)
        return 0;
    const std::wstring text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdWString();
    // Declared outside both blocks, so the descriptors outlive the two spaces that use them.
    auto activate = DescriptorBuilder(kItemActivate, L"Activate").Build();
    auto state = DescriptorBuilder(kItemState, L"State").Build();
    std::wstring once;
    {
        CLayoutSpace space(activate.get(), state.get());
        space.Read(text);
        once = space.Written();
    }
    {
        // A second space, built after the first is gone, so nothing but the text can carry the
        // layout over. The input itself is not compared, as reading may drop or normalise parts of
        // it.
        CLayoutSpace space(activate.get(), state.get());
        space.Read(once);
        fuzz::Require(space.Written() == once, "a written layout reads back to itself");
    }
    // No event loop runs here, so objects handed to deleteLater would pile up from input to input.
    // This deletes them once both spaces are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
