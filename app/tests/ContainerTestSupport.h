/*
 * Gives tests a procedure-space palette, diagrams, and a way to turn XML text into a diagram and
 * back. The fixture fills a CompositePalette with five descriptors and installs it as the default
 * palette, next to an empty user palette. When a document holds a composite, the palette builds
 * its descriptor and later its inner diagram from the XML that a test stored under the composite's
 * file name. The shared services are set up before a test and taken down in a fixed order,
 * diagrams first, as those still use the palettes.
 */
#pragma once
// What the tests of states and composites share: a procedure space's palette of test kinds with
// a state, a loop and text boxes, the documents read and written through an IHL context, and a
// palette that gives composites their inner diagrams from fixture elements.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/UIIHLFile.h"
#include "app/tests/support/RecordingMainForm.h"
#include "hix/link/HixTesting.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace App {
namespace container_test {

constexpr EKzoItemType kSourceKind = kTestKindJ;
constexpr EKzoItemType kSinkKind = kTestKindK;

// A palette file with nothing in it, for the composite tests' profiles to write into.
inline constexpr char kEmptyPalette[] = "<Workspace Version=\"2.12\"><Workbench Name=\"Hardware\"/>"
                                        "<ProcedureSpace Name=\"Procedures\"/></Workspace>";

// The text from the first tag of that name to its end.
inline std::wstring OpenTag(const std::wstring& xml, const std::wstring& name, size_t from = 0)
{
    // The blank after the name keeps longer names out: a search for State does not stop at a tag
    // named States. A tag without attributes is not found either.
    const size_t start = xml.find(L"<" + name + L" ", from);
    if (start == std::wstring::npos)
        return {};
    // The length includes the closing bracket: for a tag starting at 10 whose bracket is at 25 it
    // is 16.
    return xml.substr(start, xml.find(L'>', start) - start + 1);
}

inline size_t Count(const std::wstring& xml, const std::wstring& text)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: \"aa\"
    // occurs twice in \"aaa\".
    for (size_t at = xml.find(text); at != std::wstring::npos; at = xml.find(text, at + 1))
        ++n;
    return n;
}

// A palette that makes composites' inner diagrams from the element of the composite's file name
// and composite descriptors for the composites of a document.
class CompositePalette : public CLItemProfile {
public:
    CTRefPtr<CKzoModelDiagram> CreateCompositeItemModel(const std::wstring& strFileName, int32_t nKind,
                                                        IModelEditorForm* pForm) override
    {
        // Noted before the lookup, so requests for files that a test did not supply are on record
        // as well.
        m_asked.push_back(strFileName);
        const auto it = m_files.find(strFileName);
        if (it == m_files.end())
            return {};
        // Kind 2 makes a procedure diagram and other values a hardware one, the same split as for
        // the descriptors below.
        CTRefPtr<CKzoModelDiagram> diagram(new CKzoModelDiagram(nKind == 2 ? L"ActionSpace" : L"HardwareSpace"));
        diagram->OnInitialUpdate();
        diagram->SetEditorForm(pForm);
        CUIIHLFile file;
        file.CreateReader();
        // A copy, because the reader is given a writable buffer and the stored text must stay as
        // it is for a further request.
        std::wstring xml = it->second;
        CTXmlReader* reader = file.GetReader();
        if (!reader->Open(xml.data()) || !reader->SetFirstChild())
            return {};
        // Moves past nodes in front of the document element, as the diagram reads from the element
        // itself. Text without an element gives an empty reference.
        while (reader->GetDomNodeType() != CTXmlReader::kElement) {
            if (!reader->Next())
                return {};
        }
        if (!diagram->Read(file))
            return {};
        return diagram;
    }
    CKzoItemInfo* CreateCompositeItemFromIHLCompositeItem(const std::wstring& strName, int32_t nKind, CUIIHLFile&,
                                                          IModelEditorForm*) override
    {
        auto* info = new CKzoCompItemInfo;
        info->m_eItemType = nKind == 2 ? kItemActionComposite : kItemHWComposite;
        info->m_strName = L"Composite_Item";
        info->m_strDisplayName = strName;
        // This name is the key under which a test stores the inner diagram: a composite called
        // Inner is looked up in m_files as Inner.ihl.
        info->m_strCompositeFileName = strName + L".ihl";
        // The palette keeps a reference, so the plain pointer returned to the caller stays valid
        // as long as the palette does.
        m_made.emplace_back(info);
        return info;
    }

    // Composite file name to the XML of its inner diagram; filled by the test before a document is
    // read.
    std::map<std::wstring, std::wstring> m_files;
    std::vector<std::wstring> m_asked;
    std::vector<CClassRefPtr<CKzoItemInfo>> m_made;
};

// The main form's stand-in, keeping what the composites tell it.
class CompositeMainForm : public RecordingMainForm {
public:
    void OnRemoveIHLCompositeItem(CKzoItemInfo* pInfo, bool bProcedureSpace) override
    {
        // Pointers are kept for comparison and hold no reference. The space flag below keeps just
        // the value of the latest call.
        m_removed.push_back(pInfo);
        m_bRemovedProcedure = bProcedureSpace;
    }
    void UpdateCompositeItemPalettes() override { ++m_nPaletteUpdates; }
    bool IsLoadingIHLFile() const override { return m_bLoading; }

    std::vector<CKzoItemInfo*> m_removed;
    bool m_bRemovedProcedure = false;
    int m_nPaletteUpdates = 0;
    // A test sets this to make the code under test believe that a document is being loaded.
    bool m_bLoading = false;
};

// Base for tests that read, change and write diagrams with states and composites. Tests reach the
// installed palette through m_pPalette and what was reported to the main form through m_form.
class ContainerTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        SetYodServicesForTesting(&m_comm, &m_history);
        // Switched on here and again in TearDown, so a test that turns counting off does not
        // affect the next one.
        CKzoItemManager::EnableInstacneCounting(1);
        SetMainFormCallbacks(&m_form);

        auto palette = std::make_unique<CompositePalette>();
        m_source = DescriptorBuilder(kSourceKind, L"Source").OutPin(kTestPinOut2).Build();
        m_source->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
        // The sink has an output under the same rule as the source's, so blocks can be chained:
        // source to sink and on to a state.
        m_sink = DescriptorBuilder(kSinkKind, L"Sink").InPin(kTestPinIn1, L"In").OutPin(kTestPinOut2).Build();
        m_sink->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
        m_state = DescriptorBuilder(kItemState, L"State").GeneralProperties().InPin(kTestPinIn1).OutPin(kTestPinOut2).Build();
        m_loop = DescriptorBuilder(kItemLoop, L"Loop").GeneralProperties().Build();
        m_description = DescriptorBuilder(kItemDescription, L"Description").GeneralProperties().Build();
        for (CKzoItemInfo* info : {m_source.get(), m_sink.get(), m_state.get(), m_loop.get(), m_description.get()})
            palette->AddItemInfoToMap(info);
        // The plain pointer is taken before the palette moves into the workspaces, which own it
        // from then on.
        m_pPalette = palette.get();
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(palette));
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kUserDefinedPalette,
                                                       std::make_unique<CLItemProfile>());
    }
    void TearDown() override
    {
        // Empties the diagrams while the palettes, the form and the services still exist, and
        // releases them just after.
        for (const auto& diagram : m_diagrams)
            diagram->ResetContent();
        m_diagrams.clear();
        SetMainFormCallbacks(nullptr);
        // This destroys the palettes too, so m_pPalette must not be used from here on.
        CLWorkspaces::Destroy();
        m_source = {};
        m_sink = {};
        m_state = {};
        m_loop = {};
        m_description = {};
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        CKzoItemManager::EnableInstacneCounting(1);
        ModuleFolderTest::TearDown();
    }

    CKzoModelDiagram& NewDiagram(const std::wstring& strModelName)
    {
        // The list holds references to the diagrams, so those returned earlier stay valid when it
        // grows.
        m_diagrams.emplace_back(new CKzoModelDiagram(strModelName));
        m_diagrams.back()->OnInitialUpdate();
        return *m_diagrams.back();
    }

    // Reads the document element of the text into the diagram; -1 when the text does not parse.
    static int Read(CKzoModelDiagram& diagram, std::wstring xml, bool bImporting = false)
    {
        // The text comes by value since the reader needs a writable buffer. Apart from -1, the
        // result is the diagram's own answer.
        CUIIHLFile file;
        // Set before the diagram reads, because the diagram sees the flag through this file
        // object.
        file.SetImporting(bImporting);
        file.CreateReader();
        CTXmlReader* reader = file.GetReader();
        if (!reader->Open(xml.data()) || !reader->SetFirstChild())
            return -1;
        while (reader->GetDomNodeType() != CTXmlReader::kElement) {
            if (!reader->Next())
                return -1;
        }
        return diagram.Read(file);
    }
    static std::wstring Write(CKzoModelDiagram& diagram)
    {
        CUIIHLFile file;
        file.CreateWriter();
        file.GetWriter()->Open();
        // A failed write is reported as a test failure, and the text written so far is still
        // returned for the messages.
        EXPECT_EQ(diagram.Write(file), 1);
        return file.GetWriter()->GetXml();
    }

    template <class T = CKzoItemObject>
    static std::vector<T*> Children(CTDGroupObject& layer)
    {
        std::vector<T*> children;
        // Visits direct children in sibling order and leaves out those of other types, so the size
        // of the result counts nodes of type T.
        for (CTTreeNode* node = layer.GetFirstChild(); node; node = node->GetNextSibling()) {
            if (auto* child = dynamic_cast<T*>(node))
                children.push_back(child);
        }
        return children;
    }

    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
    CompositeMainForm m_form;
    RecordingDialogs m_dialogs;
    // Shared by the outputs of source, sink and state descriptors that point to it, so it must
    // live as long as they are in use.
    CKzoPinValidationInfo m_rule{{kTestPinIn1}};
    CClassRefPtr<CKzoItemInfo> m_source;
    CClassRefPtr<CKzoItemInfo> m_sink;
    CClassRefPtr<CKzoItemInfo> m_state;
    CClassRefPtr<CKzoItemInfo> m_loop;
    CClassRefPtr<CKzoItemInfo> m_description;
    CompositePalette* m_pPalette = nullptr;
    std::vector<CTRefPtr<CKzoModelDiagram>> m_diagrams;
};

}  // namespace container_test
}  // namespace App
