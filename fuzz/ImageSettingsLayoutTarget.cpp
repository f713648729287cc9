// The scan page's "ImageSettings" layout node, read into the image-settings panel and drawn:
// nothing crashes, the panel keeps 1 to 15 divisions inside the scale, and what it then writes,
// read into a fresh panel, is written again the same.

#include <cmath>
#include <cstdint>
#include <string>

#include "app/ImageSettings.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "fuzz/XmlFirstElement.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

std::wstring Written(App::ImageSettings& panel)
{
    CTXmlWriter writer;
    writer.Open();
    panel.Write(writer);
    return writer.GetXml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::ClearScratchFolder();
    const std::wstring path = fuzz::WriteScratchFile("layout.xml", {data, size}).wstring();
    std::wstring once;
    {
        App::ImageSettings panel;
        CTXmlReader reader;
        if (reader.Open(path.c_str()) == 1 && fuzz::FirstElement(reader))
            panel.Read(reader);
        panel.RepaintCurves();
        const auto& divisions = panel.GetColorList();
        fuzz::Require(!divisions.empty() && divisions.size() <= 15, "1 to 15 divisions");
        for (const SColorInfo& d : divisions)
            fuzz::Require(d.fLowerBound >= 0.0f && d.fLowerBound <= d.fUpperBound && d.fUpperBound <= 1.0f,
                          "every division lies inside the scale");
        once = Written(panel);
    }
    {
        App::ImageSettings panel;
        CTXmlReader reader;
        fuzz::Require(reader.Open(once.data()) == 1 && fuzz::FirstElement(reader), "the panel's node reads");
        panel.Read(reader);
        fuzz::Require(Written(panel) == once, "a panel writes the node it took back the same");
    }
    return 0;
}
