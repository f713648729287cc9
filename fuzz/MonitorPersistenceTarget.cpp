// A monitor window's "Persistence", as an experiment's channel displays keep it, read into a
// shown monitor of one channel: nothing crashes, the window is placed only where a screen can
// show it, and what the monitor then writes reads back to the same record.

#include <cstddef>
#include <cstdint>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QRect>
#include <QString>

#include "app/ChDispDataItemKinds.h"
#include "app/ChDispFileData.h"
#include "app/ChannelDisplay.h"
#include "app/MonitorChDispForm.h"
#include "app/MonitorChDispUI.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

using namespace App;

namespace {

// The reader on the text's first element, or false when the text holds none.
bool OpenFirstElement(CTXmlReader& reader, std::wstring& text)
{
    if (reader.Open(text.data()) != 1 || reader.SetFirstChild() != 1)
        return false;
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (reader.Next() != 1)
            return false;
    return true;
}

std::wstring Written(CMonitorChDispUI& display)
{
    CTXmlWriter writer;
    writer.Open();
    fuzz::Require(display.WritePersistence(writer) == 1, "a shown monitor writes its record");
    return writer.GetXml();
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

    CTRefPtr<CMonitorChDispDataItem> item(new CMonitorChDispDataItem());
    item->SetName(L"Topo Monitor");
    item->SetChannelUnit(L"V");
    item->SetChannelFullScale(10.0);
    auto* pMonitor = new CMonitorChDispUI();
    CTRefPtr<CChDispUI> display(pMonitor);
    fuzz::Require(CChDispDataItem::CreateDisplay(pMonitor, item.Get(), 1) == pMonitor, "the monitor opens");
    MonitorChDispForm* pForm = pMonitor->GetForm();
    fuzz::Require(pForm != nullptr, "the monitor has its window");

    const CChDispFileData fileData;
    CTXmlReader reader;
    if (OpenFirstElement(reader, text))
        pMonitor->ReadPersistence(reader, fileData);
    const QRect place = pForm->geometry();
    fuzz::Require(place.left() > -32768 && place.top() > -32768 && place.right() < 65536 && place.bottom() < 65536,
                  "the window stays where a screen can show it");

    std::wstring once = Written(*pMonitor);
    CTXmlReader back;
    fuzz::Require(OpenFirstElement(back, once), "the written record is XML");
    const std::wstring gauge = back.GetAttribute(L"GaugeType", L"");
    pMonitor->ReadPersistence(back, fileData);
    std::wstring twice = Written(*pMonitor);
    CTXmlReader again;
    fuzz::Require(OpenFirstElement(again, twice), "the record written again is XML");
    fuzz::Require(again.GetAttribute(L"GaugeType", L"") == gauge, "the gauge type reads back as written");

    display->Close();
    display = CTRefPtr<CChDispUI>();
    CChannelDisplay::Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
