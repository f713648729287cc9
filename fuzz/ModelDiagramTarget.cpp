// A model diagram's element of an IHL document: each input read as the hardware space and as a
// procedure space over a small palette, at today's version and, for the hardware space, as a file
// older than 1.2; what reads is written, read into a new diagram and written again, and the two
// writes agree. Read as a whole experiment document, the same input builds its diagrams and walks
// its layout.

#include <list>
#include <string>

#include "app/KzoModelDiagram.h"
#include "app/UIIHLFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/IhlElementXml.h"
#include "fuzz/ModelDiagramPalette.h"
#include "fuzz/QtApplication.h"
#include "ovik/TXmlWriter.h"

namespace {

std::wstring Written(App::CKzoModelDiagram& diagram)
{
    App::CUIIHLFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    fuzz::Require(diagram.Write(file) == 1, "a diagram that read is written");
    return file.GetWriter()->GetXml();
}

CTRefPtr<App::CKzoModelDiagram> NewDiagram(const wchar_t* pszModelName)
{
    CTRefPtr<App::CKzoModelDiagram> diagram(new App::CKzoModelDiagram(pszModelName));
    diagram->OnInitialUpdate();
    return diagram;
}

void ReadAsSpace(const std::string& text, const wchar_t* pszModelName, int32_t nVersion)
{
    App::CUIIHLFile file;
    file.SetVersion(nVersion);
    if (!fuzz::OpenRootElement(file, text))
        return;
    CTRefPtr<App::CKzoModelDiagram> diagram = NewDiagram(pszModelName);
    if (diagram->Read(file) != 1)
        return;
    std::wstring first = Written(*diagram);

    App::CUIIHLFile again;
    again.CreateReader();
    CTXmlReader* reader = again.GetReader();
    fuzz::Require(reader->Open(first.data()) == 1 && reader->SetFirstChild() == 1, "what was written parses");
    CTRefPtr<App::CKzoModelDiagram> copy = NewDiagram(pszModelName);
    fuzz::Require(copy->Read(again) == 1, "what was written reads again");
    fuzz::Require(Written(*copy) == first, "a diagram written twice is written the same");
    fuzz::Require(copy->GetChildItemList().size() == diagram->GetChildItemList().size(), "every item reads again");
}

void ReadAsExperiment(const std::string& text)
{
    App::CUIIHLFile file;
    if (!fuzz::OpenRootElement(file, text))
        return;
    std::list<CTRefPtr<App::CKzoModelDiagram>> models;
    if (!file.ReadModel(models))
        return;
    fuzz::Require(models.size() == file.GetProcedureModels().size() + (file.GetWorkbenchModel() ? 1u : 0u),
                  "every diagram read is filed");
    file.ReadLayout();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::EnsureModelDiagramPalette();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadAsSpace(text, L"HardwareSpace", 2012);
    ReadAsSpace(text, L"ActionSpace", 2012);
    ReadAsSpace(text, L"HardwareSpace", 1001);
    ReadAsExperiment(text);
    return 0;
}
