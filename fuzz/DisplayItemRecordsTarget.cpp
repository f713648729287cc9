// What an experiment file keeps of the display items: the "DisplayItem" layout records of the
// dashboard, a scan area's "ProcedureGroups" and an image display's "Persistence", read into a
// diagram with a display (id 3, a plain window), an image display (id 5, its record held until a
// frame opens) and a scan area (id 4). Nothing crashes, a window is placed only where a screen
// can show it, and what is written reads back to itself.

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QString>
#include <QWidget>

#include "app/KzoDisplayItemObject.h"
#include "app/KzoImageDisplayItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/UIIHLFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// A display whose window is a plain widget: the layout records place it.
class CPlainDisplay : public App::CKzoDisplayItemObject {
public:
    CPlainDisplay() { SetDisplayWindow(new QWidget); }
};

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

std::wstring WrittenSubItems(App::CKzoItemObject& object)
{
    App::CUIIHLFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    file.GetWriter()->StartTag(L"Item");
    file.GetWriter()->CloseStartTag(0);
    object.WriteSubItems(file);
    file.GetWriter()->EndTag();
    return file.GetWriter()->GetXml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CTXmlReader probe;
    if (probe.Open(bytes.c_str()) != 1)
        return 0;
    std::wstring text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdWString();

    CTRefPtr<App::CKzoModelDiagram> diagram(new App::CKzoModelDiagram);
    diagram->OnInitialUpdate();
    auto plainInfo = DescriptorBuilder(kTestKindA, L"Display").Build();
    auto imageInfo = DescriptorBuilder(kItemDisplay3D, L"Image Display").InPin(kPinDisplay3DImageIn, L"Image").Build();
    auto scanInfo = DescriptorBuilder(kItemScanAreaWindow, L"Scan Area").Build();
    CTRefPtr<CPlainDisplay> plain(new CPlainDisplay);
    CTRefPtr<App::CKzoItemObject> image = App::CUIIHLFile::CreateItemObject(kItemDisplay3D, imageInfo.get());
    CTRefPtr<App::CKzoItemObject> scan = App::CUIIHLFile::CreateItemObject(kItemScanAreaWindow, scanInfo.get());
    fuzz::Require(plain->CreateItem(3, plainInfo.get()) && scan->CreateItem(4, scanInfo.get()) &&
                      image->CreateItem(5, imageInfo.get()),
                  "the items are made");
    diagram->GetBlockLayer().AppendChild(*plain);
    diagram->GetBlockLayer().AppendChild(*scan);
    diagram->GetBlockLayer().AppendChild(*image);
    auto& scanArea = static_cast<App::CKzoScanAreaItemObject&>(*scan);
    auto& display = static_cast<App::CKzoImageDisplayItemObject&>(*image);
    scanArea.SetProcedureGroups({{L"A", -1, -1, -1, -1, {}}, {L"B", 1, 2, 3, 4, {}}});
    QWidget* pWindow = plain->GetDisplayWindow();
    pWindow->setGeometry(10, 10, 100, 100);

    {
        // The text as an item's sub-elements, and as the dashboard's layout.
        App::CUIIHLFile file;
        if (OpenDocument(file, text)) {
            display.ReadSubItems(file);
            scanArea.ReadSubItems(file);
            diagram->ReadDisplayItemLayoutXml(file);
        }
    }
    const QRect place = pWindow->geometry();
    fuzz::Require(place.left() > -32768 && place.top() > -32768 && place.right() < 65536 && place.bottom() < 65536,
                  "the window stays where a screen can show it");

    // The groups and the held record written read back to what they were.
    const std::vector<App::SKzoProcedureGroup> groups = scanArea.GetProcedureGroups();
    fuzz::Require(groups.size() == 2, "reading adds no group");
    for (App::CKzoItemObject* pObject : {static_cast<App::CKzoItemObject*>(&scanArea), image.Get()}) {
        std::wstring once = WrittenSubItems(*pObject);
        App::CUIIHLFile back;
        fuzz::Require(OpenDocument(back, once), "the written sub-elements are XML");
        pObject->ReadSubItems(back);
        fuzz::Require(WrittenSubItems(*pObject) == once, "what was written reads back to itself");
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i].procedures.empty())
            fuzz::Require(scanArea.GetProcedureGroups()[i] == groups[i], "a written group reads back as it was");
    }

    for (App::CKzoItemObject* pObject : {static_cast<App::CKzoItemObject*>(plain.Get()), scan.Get(), image.Get()}) {
        diagram->GetBlockLayer().RemoveChild(*pObject);
        pObject->SetItem(nullptr);
    }
    plain = CTRefPtr<CPlainDisplay>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
