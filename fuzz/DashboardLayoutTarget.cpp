// A "Dashboard" element of an experiment's layout read into a dashboard of a fixed workbench and
// procedure space: nothing crashes, every panel keeps to its page, and what the dashboard then
// writes, read into a fresh dashboard, is written again the same.

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include <QIcon>

#include "app/DashBoardChildContainer.h"
#include "app/DashBoardCtrl.h"
#include "app/DashBoardCtrlChild.h"
#include "app/DashBoardForm.h"
#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "fuzz/XmlFirstElement.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/TestKinds.h"
#include "kzo/model/KzoItem.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"

namespace {

// Each run builds one set of models and passes two dashboard forms over it in turn. The first form
// reads the input file, has its panels checked and is written to text; the second starts fresh,
// reads that text and must write it again unchanged. Each form lives in its own scope, so the
// first is gone before the second is made, and both are gone before the models take their items
// apart.
constexpr uint8_t kTileBit = 8;

CClassRefPtr<CKzoItemInfo> Descriptor(bool bDock)
{
    DescriptorBuilder builder(kTestKindA, L"Tile");
    builder.GeneralProperties().Param(100, L"Rate", KYV_R8, 1, 1.0).Location(kTileBit);
    CClassRefPtr<CKzoItemInfo> info = builder.Build();
    info->SetDockStatus(bDock ? 1 : 0);
    return info;
}

// The workbench with items 1 and 2 and the procedure space "Scan" (index 1) with item 3.
struct SModels {
    SModels()
    {
        workbench->OnInitialUpdate();
        // The literal is well formed, so there is a value to dereference. Fixed ids keep a run
        // repeatable for the same input.
        workbench->SetGUID(*platform::GuidFromString(L"{00000000-0000-4000-8000-000000000001}"));
        procedure->OnInitialUpdate();
        procedure->SetGUID(*platform::GuidFromString(L"{00000000-0000-4000-8000-000000000002}"));
        procedure->SetId(1);
        procedure->SetTitle(L"Scan");
        Add(*workbench, 1);
        Add(*workbench, 2);
        Add(*procedure, 3);
    }
    ~SModels()
    {
        // The list still holds a reference to each object, so taking it from its parent cannot
        // free it before its item is cleared.
        for (const CTRefPtr<App::CKzoItemObject>& object : objects) {
            if (CTTreeNode* pParent = object->GetParentNode())
                pParent->RemoveChild(*object);
            object->SetItem(nullptr);
        }
    }
    void Add(App::CKzoModelDiagram& diagram, int32_t nId)
    {
        CTRefPtr<App::CKzoItemObject> object(new App::CKzoItemObject);
        fuzz::Require(object->CreateItem(nId, info.get()), "the item is made");
        diagram.GetBlockLayer().AppendChild(*object);
        // The item is added only if appending the object has not already listed it, so it never
        // stands in the list twice.
        const std::list<CKzoItem*>& items = diagram.GetChildItemList();
        if (std::find(items.begin(), items.end(), object->GetItem()) == items.end())
            diagram.AddChildItem(object->GetItem());
        objects.push_back(object);
    }

    CClassRefPtr<CKzoItemInfo> info = Descriptor(false);
    CTRefPtr<App::CKzoModelDiagram> workbench{new App::CKzoModelDiagram(L"HardwareSpace")};
    CTRefPtr<App::CKzoModelDiagram> procedure{new App::CKzoModelDiagram(L"ActionSpace")};
    std::vector<CTRefPtr<App::CKzoItemObject>> objects;
};

// Both forms get the same size and the same order of creation, so a difference in their text comes
// from the layout read and not from the setup.
void Prepare(App::DashBoardForm& form, SModels& models)
{
    form.resize(800, 600);
    form.CreateWorkBenchDashBoardCtrl(models.workbench.Get());
    form.CreateNewDashBoardCtrl(models.procedure.Get());
}

std::wstring Written(App::DashBoardForm& form)
{
    CTXmlWriter writer;
    writer.Open();
    form.Write(writer);
    return writer.GetXml();
}

void RequirePanelsInside(App::DashBoardCtrlBase& ctrl)
{
    // Tests the left and top edges: a panel at (0, 0) passes, one at (-1, 5) fails.
    for (App::DashBoardCtrlChild* pPanel : ctrl.GetContainer()->Panels())
        fuzz::Require(pPanel->x() >= 0 && pPanel->y() >= 0, "a panel stays inside its page");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // The panels' buttons ask the icon theme. Qt's icon cache must outlive the application that
    // clears it when it goes at exit, so it is made first.
    static const bool bIconCacheFirst = [] {
        (void)QIcon::fromTheme(QStringLiteral("pan-down-symbolic"));
        return true;
    }();
    (void)bIconCacheFirst;
    // Qt needs its application object before any widget is made, and the forms below are widgets.
    fuzz::EnsureQtApplication();
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("dashboard.xml", {data, size}).wstring();
    SModels models;
    std::wstring once;
    {
        App::DashBoardForm form;
        Prepare(form, models);
        CTXmlReader reader;
        // Input that does not open or has no element leaves the form as Prepare made it, and the
        // checks below still apply.
        if (reader.Open(path.c_str()) == 1 && fuzz::FirstElement(reader))
            form.Read(reader);
        RequirePanelsInside(*form.GetWorkBenchCtrl());
        // Two panels for items 1 and 2, whatever the input lists, leaves out or repeats.
        fuzz::Require(form.GetWorkBenchCtrl()->GetContainer()->Panels().size() == 2, "the workbench keeps its panels");
        once = Written(form);
    }
    {
        App::DashBoardForm form;
        Prepare(form, models);
        CTXmlReader reader;
        // The argument is the XML text itself, where the first read passed a path. It also goes in
        // as a pointer to non-const characters, unlike the path.
        fuzz::Require(reader.Open(once.data()) == 1 && fuzz::FirstElement(reader), "the dashboard's layout reads");
        form.Read(reader);
        // Compared with the first form's text and not with the input, which may hold entries the
        // dashboard does not keep.
        fuzz::Require(Written(form) == once, "a dashboard writes the layout it took back the same");
    }
    return 0;
}
