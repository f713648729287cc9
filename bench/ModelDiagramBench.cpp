// Opening a hardware space of 2,000 items of every delivered kind in turn (the palette beside the
// program) with 1,000 connectors into a model diagram: item objects made, pins laid out,
// connections validated and made; against the same items made by the factory and read with
// CKzoItem::Read from the same document, without diagram.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DeliveredDiagram.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/UIIHLFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "yod/ExecutionManager.h"

namespace {

using App::CKzoItemObject;
using App::CKzoModelDiagram;
using App::CUIIHLFile;

// Both benchmarks work from one XML document that DiagramModel builds on first use: it fills a
// diagram with items, joins pins the validation accepts and keeps the text the diagram writes.
// OpenDocument then parses a private copy of that text in each iteration. From there one benchmark
// reads it into a new diagram, while the other walks the same elements and makes bare items. A
// wrong item count or a failed read aborts the program, so no figure comes from a partly opened
// model.
constexpr int kModelItems = 2000;
constexpr int kModelConnectors = 1000;

struct SDiagramModel {
    // Held here because the item baseline looks up each TypeID in the same palette the document
    // was built from.
    CLItemProfile* palette = nullptr;   // the workspace's
    std::wstring xml;
    // Connections really made. It stays below kModelConnectors when the outputs run out of free,
    // acceptable inputs.
    size_t connectors = 0;
};

// The palette, the document written by the diagram's own writer, and the count of its connectors.
const SDiagramModel& DiagramModel()
{
    // The lambda runs once, on the first call, and the result is kept for the rest of the process,
    // so both benchmarks read the same text.
    static const SDiagramModel* const model = [] {
        auto* built = new SDiagramModel;
        built->palette = bench::LoadDeliveredPalette();
        const std::vector<CKzoItemInfo*> kinds = bench::MadeKinds(*built->palette);
        CTRefPtr<CKzoModelDiagram> diagram(new CKzoModelDiagram(L"HardwareSpace"));
        diagram->OnInitialUpdate();
        const std::vector<CKzoItemObject*> objects = bench::PlaceKindsInTurn(*diagram, kinds, kModelItems);
        // Connections the model's rules accept, each input taken once.
        std::set<CKzoPin*> taken;
        // Items are taken in placement order, and each output pin gets at most one connection.
        for (size_t i = 0; i < objects.size() && built->connectors < kModelConnectors; ++i) {
            CKzoItemObject* start = objects[i];
            for (const auto& startPin : start->GetOutPin()) {
                CKzoPin* from = dynamic_cast<App::CKzoItemPin*>(startPin.Get())->GetKzoPin();
                bool connected = false;
                // One round of the kinds ahead: every kind once.
                for (size_t ahead = 1; ahead <= kinds.size() && !connected; ++ahead) {
                    // The index wraps at the end: with 2,000 objects, i = 1999 and ahead = 1 give
                    // object 0. Starting at 1 keeps an item from being joined to itself as long as
                    // there are fewer kinds than objects.
                    CKzoItemObject* end = objects[(i + ahead) % objects.size()];
                    for (const auto& endPin : end->GetInPin()) {
                        CKzoPin* to = dynamic_cast<App::CKzoItemPin*>(endPin.Get())->GetKzoPin();
                        // The cheap lookup comes first, so inputs already in use skip validation.
                        // A result of 0 means the connection is accepted.
                        if (taken.count(to) ||
                            CKzoValidation::Instance()->ValidateConnection(from, to, KZO_CONVALN_NONE_YET) != 0)
                            continue;
                        bench::Connect(*diagram, start, startPin.Get(), end, endPin.Get());
                        taken.insert(to);
                        // The break leaves only the loop over input pins; this flag also ends the
                        // search through the items ahead, and the next output pin follows.
                        connected = true;
                        ++built->connectors;
                        break;
                    }
                }
                // The outer condition is tested once per item, so without this check an item with
                // several outputs could go past the limit.
                if (built->connectors >= kModelConnectors)
                    break;
            }
        }
        CUIIHLFile file;
        file.CreateWriter();
        file.GetWriter()->Open();
        if (diagram->Write(file) != 1)
            std::abort();
        built->xml = file.GetWriter()->GetXml();
        return built;
    }();
    return *model;
}

// Places the file's reader on the document's root element.
void OpenDocument(CUIIHLFile& file, std::wstring& text)
{
    file.CreateReader();
    CTXmlReader* reader = file.GetReader();
    if (!reader->Open(text.data()) || !reader->SetFirstChild())
        std::abort();
    // Nodes ahead of the root that are not elements are stepped over; running out of siblings
    // means there is no root to read.
    while (reader->GetDomNodeType() != CTXmlReader::kElement) {
        if (!reader->Next())
            std::abort();
    }
}

void BM_OpenModelOfDeliveredKindsIntoTheDiagram(benchmark::State& state)
{
    // Building the model happens here, before the loop, and so stays out of the timing.
    const SDiagramModel& model = DiagramModel();
    size_t connectors = 0;
    for (auto _ : state) {
        CUIIHLFile file;
        // Copied anew in each iteration, since Open is given a writable buffer; the copy is part
        // of the measured time, here and in the baseline.
        std::wstring text = model.xml;
        OpenDocument(file, text);
        CTRefPtr<CKzoModelDiagram> diagram(new CKzoModelDiagram(L"HardwareSpace"));
        diagram->OnInitialUpdate();
        // The return value and the number of items must both be right.
        if (diagram->Read(file) != 1 || diagram->GetChildItemList().size() != kModelItems)
            std::abort();
        // Reset in each iteration, so the counter shows one document's connectors and not a sum
        // over iterations.
        connectors = 0;
        for (CTTreeNode* node = diagram->GetConnectorLayer().GetFirstChild(); node; node = node->GetNextSibling())
            ++connectors;
        benchmark::DoNotOptimize(diagram.Get());
    }
    // Reported next to the number written, so connectors lost in reading show up in the results; a
    // difference does not abort.
    state.counters["connectors_read"] = static_cast<double>(connectors);
    state.counters["connectors_written"] = static_cast<double>(model.connectors);
    state.SetItemsProcessed(state.iterations() * kModelItems);
}
BENCHMARK(BM_OpenModelOfDeliveredKindsIntoTheDiagram)->Unit(benchmark::kMillisecond);

// Baseline: every "Item" of the same document made by the factory and read with CKzoItem::Read.
void BM_LoadModelOfDeliveredKindsIntoItemsAlone(benchmark::State& state)
{
    const SDiagramModel& model = DiagramModel();
    for (auto _ : state) {
        CUIIHLFile file;
        std::wstring text = model.xml;
        OpenDocument(file, text);
        // The same reader the file holds: moving it also moves the place from which
        // item->Read(file) reads.
        CTXmlReader& reader = *file.GetReader();
        std::vector<std::unique_ptr<CKzoItem>> items;
        items.reserve(kModelItems);
        VisitChildElements(reader, [&](const std::wstring& name) {
            // Only the items are wanted; the root's other children are passed over.
            if (name != L"Items")
                return;
            VisitChildElements(reader, [&](const std::wstring&) {
                // A missing TypeID is looked up as 0.
                CKzoItemInfo* pInfo = model.palette->GetItemInfoFromType(reader.GetINTAttribute(L"TypeID", 0));
                std::unique_ptr<CKzoItem> item = CKzoItemManager::Instance()->CreateItem(pInfo);
                if (!item)
                    std::abort();
                item->Read(file);
                items.push_back(std::move(item));
            });
        });
        // Guards the comparison: both benchmarks must have handled the same number of items.
        if (items.size() != kModelItems)
            std::abort();
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kModelItems);
}
BENCHMARK(BM_LoadModelOfDeliveredKindsIntoItemsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
