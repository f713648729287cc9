// Writes the seeds of the model-diagram target with the diagram's own writer: the diagrams are
// read from short descriptions over the target's palette and written out whole (run by hand, its
// output is committed).

#include <cstdio>
#include <fstream>
#include <string>

#include "app/KzoModelDiagram.h"
#include "app/UIIHLFile.h"
#include "fuzz/IhlElementXml.h"
#include "fuzz/ModelDiagramPalette.h"
#include "fuzz/QtApplication.h"
#include "ovik/TXmlWriter.h"

namespace {

// The diagram of the description, written as a declared document; empty when it does not read.
std::string Seed(const wchar_t* pszModelName, const std::string& description)
{
    // The file object owns the reader that OpenRootElement sets up on the description's root
    // element, so it has to outlive the Read call below.
    App::CUIIHLFile in;
    if (!fuzz::OpenRootElement(in, description))
        return {};
    // OnInitialUpdate comes before Read, the same order in which the fuzz target prepares its
    // diagrams.
    CTRefPtr<App::CKzoModelDiagram> diagram(new App::CKzoModelDiagram(pszModelName));
    diagram->OnInitialUpdate();
    // Read reports success as exactly 1; any other result gives the empty string that Save takes
    // as failure.
    if (diagram->Read(in) != 1)
        return {};
    // A second file object does the writing. CreateWriter has to come before GetWriter, and the
    // writer is opened before anything goes into it.
    App::CUIIHLFile out;
    out.CreateWriter();
    CTXmlWriter* writer = out.GetWriter();
    writer->Open();
    // The XML declaration is written here, ahead of the diagram's own element, because it must be
    // the first thing in the document.
    writer->WriteXMLStartTag(L"1.0", 0);
    writer->Attribute(L"encoding", L"windows-1252");
    writer->CloseXMLStartTag();
    diagram->Write(out);
    int nSize = 0;
    const char* pBuffer = writer->GetBuffer(&nSize);
    // The bytes are copied by their reported length while the writer that holds them is still in
    // scope.
    return std::string(pBuffer, static_cast<size_t>(nSize));
}

// An empty string can only mean failure here: even a diagram without items comes out of Seed with
// its declaration.
bool Save(const std::string& folder, const char* name, const std::string& bytes)
{
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: the description did not read\n", name);
        return false;
    }
    // Binary mode keeps line ends as the writer made them; the temporary stream is flushed and
    // closed at the end of the statement.
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    fuzz::EnsureQtApplication();
    // The palette has to be in place before the first Seed call, which reads its items over it.
    fuzz::EnsureModelDiagramPalette();
    const std::string folder = argv[1];
    // Two connectors leave item 1 by different pins: 1000 goes to item 2 and 1001 to item 3.
    const std::string hardware = Seed(
        L"HardwareSpace",
        "<HardwareSpace Id=\"0\" ModelName=\"WorkBench\" palettename=\"defaultpalette\">"
        "<Items><Item TypeID=\"8000\" Id=\"1\" X=\"10\" Y=\"20\"/><Item TypeID=\"8001\" Id=\"2\" X=\"200\" Y=\"20\"/>"
        "<Item TypeID=\"8389\" Id=\"3\" X=\"200\" Y=\"150\"/></Items><Connectors>"
        "<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\" EndPin-Type=\"1\"/>"
        "<Connector StartItem-Id=\"1\" StartPin-Id=\"1001\" StartPin-Type=\"488\" EndItem-Id=\"3\" EndPin-Id=\"0\""
        " EndPin-Type=\"185\"/></Connectors></HardwareSpace>");
    // This one adds fractional positions, a gap in the item ids (4, then 7) and a connector with
    // control points, one coordinate negative.
    const std::string procedure = Seed(
        L"ActionSpace",
        "<ActionSpace Id=\"1\" ModelName=\"Scan\" ProcedureType=\"Imaging\" Open=\"TRUE\" CompileOnInitialize=\"FALSE\""
        " Description=\"two steps\"><Items><Item TypeID=\"8000\" Id=\"4\" X=\"1.5\" Y=\"2.5\"/>"
        "<Item TypeID=\"8001\" Id=\"7\" X=\"120\" Y=\"40\"/></Items><Connectors>"
        "<Connector StartItem-Id=\"4\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"7\" EndPin-Id=\"1\""
        " EndPin-Type=\"3\" StartCtrl-X=\"12.5\" StartCtrl-Y=\"-3\" EndCtrl-X=\"4\" EndCtrl-Y=\"0\"/>"
        "</Connectors></ActionSpace>");
    // Items nest two deep: item 1 holds 2, 3 and 4, and item 4 holds 5. The connector between 2
    // and 3 is listed inside item 1, their container.
    const std::string states = Seed(
        L"ActionSpace",
        "<ActionSpace Id=\"3\" ModelName=\"Nested\"><Items>"
        "<Item Width=\"300\" Height=\"220\" TypeID=\"3583\" Id=\"1\" X=\"10\" Y=\"10\"><Items>"
        "<Item TypeID=\"8000\" Id=\"2\" X=\"20\" Y=\"30\"/><Item TypeID=\"8001\" Id=\"3\" X=\"150\" Y=\"30\"/>"
        "<Item Width=\"120\" Height=\"80\" TypeID=\"3659\" Id=\"4\" X=\"40\" Y=\"120\"><Items>"
        "<Item TypeID=\"8001\" Id=\"5\" X=\"50\" Y=\"130\"/></Items></Item></Items><Connectors>"
        "<Connector StartItem-Id=\"2\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"3\" EndPin-Id=\"0\""
        " EndPin-Type=\"1\"/></Connectors></Item></Items></ActionSpace>");
    const std::string empty = Seed(L"ActionSpace", "<ActionSpace Id=\"2\" ModelName=\"Empty\"/>");
    bool ok = Save(folder, "hardware.xml", hardware);
    // Save stands left of the && so that it still runs after an earlier failure, and each seed
    // gets its own message.
    ok = Save(folder, "procedure.xml", procedure) && ok;
    ok = Save(folder, "empty.xml", empty) && ok;
    ok = Save(folder, "states.xml", states) && ok;
    // A file cut short in the middle of its items.
    ok = Save(folder, "truncated.xml", hardware.substr(0, hardware.size() / 2)) && ok;
    // If the hardware description fails, the truncated seed fails too, since half of an empty
    // string is empty.
    return ok ? 0 : 1;
}
