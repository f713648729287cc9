// What an experiment file keeps of the display items: the "DisplayItem" layout records of the
// dashboard, a scan area's "ProcedureGroups" and an image display's "Persistence", read into a
// diagram with an image display (id 3) and a scan area (id 4). Nothing crashes, a window is
// placed only inside what a screen can hold, and the groups written read back to themselves.

#include <string>
#include <vector>

#include <QRect>
#include <QString>

#include "app/KzoImageDisplayItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/UIIHLFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

bool OpenDocument(CUIIHLFile& file, std::wstring& text)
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

std::wstring WrittenGroups(App::CKzoScanAreaItemObject& object)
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
    auto imageInfo = DescriptorBuilder(kItemDisplay3D, L"Image Display").InPin(kPinDisplay3DImageIn, L"Image").Build();
    auto scanInfo = DescriptorBuilder(kItemScanAreaWindow, L"Scan Area").Build();
    CTRefPtr<App::CKzoItemObject> image = App::CUIIHLFile::CreateItemObject(kItemDisplay3D, imageInfo.get());
    CTRefPtr<App::CKzoItemObject> scan = App::CUIIHLFile::CreateItemObject(kItemScanAreaWindow, scanInfo.get());
    fuzz::Require(image->CreateItem(3, imageInfo.get()) && scan->CreateItem(4, scanInfo.get()), "the items are made");
    diagram->GetBlockLayer().AppendChild(*image);
    diagram->GetBlockLayer().AppendChild(*scan);
    auto& display = static_cast<App::CKzoImageDisplayItemObject&>(*image);
    auto& scanArea = static_cast<App::CKzoScanAreaItemObject&>(*scan);
    scanArea.SetProcedureGroups({{L"A", -1, -1, -1, -1, {}}, {L"B", 1, 2, 3, 4, {}}});

    {
        // The record as an item's sub-elements, before the frame exists.
        App::CUIIHLFile file;
        if (OpenDocument(file, text)) {
            display.ReadSubItems(file);
            scanArea.ReadSubItems(file);
        }
    }
    fuzz::Require(display.ShowDisplay(false, false), "the frame opens");
    CRTImageDisplayFrameWnd* pFrame = display.GetFrame();
    fuzz::Require(pFrame != nullptr, "the display has its frame");
    fuzz::Require(pFrame->GetDataMode() >= 0 && pFrame->GetDataMode() <= 4, "a known data mode");
    fuzz::Require(pFrame->GetSmoothMode() >= 0 && pFrame->GetSmoothMode() <= CRTImageDisplayFrameWnd::kSmoothOff,
                  "a known smooth mode");
    {
        // The same text as the dashboard's layout.
        App::CUIIHLFile file;
        if (OpenDocument(file, text))
            diagram->ReadDisplayItemLayoutXml(file);
    }
    const QRect place = pFrame->geometry();
    fuzz::Require(place.left() > -32768 && place.top() > -32768 && place.right() < 65536 && place.bottom() < 65536,
                  "the frame stays where a screen can show it");

    // The groups written read back to themselves.
    const std::vector<App::SKzoProcedureGroup> groups = scanArea.GetProcedureGroups();
    fuzz::Require(groups.size() == 2, "reading adds no group");
    std::wstring once = WrittenGroups(scanArea);
    App::CUIIHLFile back;
    fuzz::Require(OpenDocument(back, once), "the written groups are XML");
    scanArea.ReadSubItems(back);
    for (size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i].procedures.empty())
            fuzz::Require(scanArea.GetProcedureGroups()[i] == groups[i], "a written group reads back as it was");
    }

    diagram->GetBlockLayer().RemoveChild(*image);
    diagram->GetBlockLayer().RemoveChild(*scan);
    image->SetItem(nullptr);
    scan->SetItem(nullptr);
    return 0;
}
