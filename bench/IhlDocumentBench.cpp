// Opening an experiment file of 2,000 items of every delivered kind in turn (the palette beside the
// program), each wired to the next one that takes its output, with CUIIHLFile::ReadIHLFile: the
// document opened, the workbench's diagram made with its objects, pins and connectors; against
// reading the same file's items with CKzoItem::Read into a CConfigVector alone.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "DeliveredDiagram.h"
#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/UIIHLFile.h"
#include "kzo/model/ConfigVector.h"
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
#include "yod/ExecutionManager.h"

namespace {

using App::CKzoItemObject;
using App::CKzoModelDiagram;
using App::CUIIHLFile;

constexpr int kModelItems = 2000;

struct SExperiment {
    CLItemProfile* palette = nullptr;   // the workspace's
    std::wstring path;
    size_t connectors = 0;
};

// Joins the start's first output the rules accept to a free input of the next objects (one round
// of the kinds at most), so the items form chains.
bool ConnectToNext(CKzoModelDiagram& diagram, const std::vector<CKzoItemObject*>& objects, size_t i, size_t kinds)
{
    CKzoItemObject* start = objects[i];
    for (const auto& startPin : start->GetOutPin()) {
        CKzoPin* from = dynamic_cast<App::CKzoItemPin*>(startPin.Get())->GetKzoPin();
        for (size_t ahead = 1; ahead <= kinds && i + ahead < objects.size(); ++ahead) {
            CKzoItemObject* end = objects[i + ahead];
            for (const auto& endPin : end->GetInPin()) {
                CKzoPin* to = dynamic_cast<App::CKzoItemPin*>(endPin.Get())->GetKzoPin();
                if (!endPin->GetConnectors().empty() ||
                    CKzoValidation::Instance()->ValidateConnection(from, to, KZO_CONVALN_NONE_YET) != 0)
                    continue;
                bench::Connect(diagram, start, startPin.Get(), end, endPin.Get());
                return true;
            }
        }
    }
    return false;
}

// The palette, and the experiment written once by the document's own writer.
const SExperiment& Experiment()
{
    static const SExperiment* const experiment = [] {
        auto* built = new SExperiment;
        built->palette = bench::LoadDeliveredPalette();
        const std::vector<CKzoItemInfo*> kinds = bench::MadeKinds(*built->palette);
        CTRefPtr<CKzoModelDiagram> diagram(new CKzoModelDiagram(L"HardwareSpace"));
        diagram->OnInitialUpdate();
        const std::vector<CKzoItemObject*> objects = bench::PlaceKindsInTurn(*diagram, kinds, kModelItems);
        for (size_t i = 0; i + 1 < objects.size(); ++i) {
            if (ConnectToNext(*diagram, objects, i, kinds.size()))
                ++built->connectors;
        }
        built->path = (bench::Folder() / "experiment.ihl").wstring();
        CUIIHLFile file;
        file.AddModel(diagram);
        if (file.WriteIHLFile(built->path, true, false) != 0)
            std::abort();
        return built;
    }();
    return *experiment;
}

void BM_ReadExperimentIntoItsDiagrams(benchmark::State& state)
{
    const SExperiment& experiment = Experiment();
    size_t connectors = 0;
    for (auto _ : state) {
        CUIIHLFile file;
        if (!file.ReadIHLFile(experiment.path) || !file.GetWorkbenchModel() ||
            file.GetWorkbenchModel()->GetChildItemList().size() != kModelItems)
            std::abort();
        connectors = 0;
        for (CTTreeNode* node = file.GetWorkbenchModel()->GetConnectorLayer().GetFirstChild(); node;
             node = node->GetNextSibling())
            ++connectors;
        benchmark::DoNotOptimize(file.GetWorkbenchModel());
    }
    state.counters["connectors_read"] = static_cast<double>(connectors);
    state.counters["connectors_written"] = static_cast<double>(experiment.connectors);
    state.SetItemsProcessed(state.iterations() * kModelItems);
}
BENCHMARK(BM_ReadExperimentIntoItsDiagrams)->Unit(benchmark::kMillisecond);

// Baseline: the same file opened, every "Item" of its workbench made by the factory, read with
// CKzoItem::Read and handed to a configuration vector.
void BM_ReadExperimentItemsIntoAConfigVector(benchmark::State& state)
{
    const SExperiment& experiment = Experiment();
    for (auto _ : state) {
        CUIIHLFile file;
        file.CreateReader();
        CTXmlReader& reader = *file.GetReader();
        if (!reader.Open(experiment.path.c_str()) || !reader.SetFirstChild())
            std::abort();
        while (reader.GetDomNodeType() != CTXmlReader::kElement) {
            if (!reader.Next())
                std::abort();
        }
        std::vector<std::unique_ptr<CKzoItem>> items;
        items.reserve(kModelItems);
        CConfigVector::ItemList list;
        VisitChildElements(reader, [&](const std::wstring& space) {
            if (space != L"HardwareSpace")
                return;
            VisitChildElements(reader, [&](const std::wstring& name) {
                if (name != L"Items")
                    return;
                VisitChildElements(reader, [&](const std::wstring&) {
                    CKzoItemInfo* pInfo = experiment.palette->GetItemInfoFromType(reader.GetINTAttribute(L"TypeID", 0));
                    std::unique_ptr<CKzoItem> item = CKzoItemManager::Instance()->CreateItem(pInfo);
                    if (!item)
                        std::abort();
                    item->Read(file);
                    list.push_back(item.get());
                    items.push_back(std::move(item));
                });
            });
        });
        if (items.size() != kModelItems)
            std::abort();
        CConfigVector vector;
        vector.SetHWItemList(list, true);
        benchmark::DoNotOptimize(&vector);
    }
    state.SetItemsProcessed(state.iterations() * kModelItems);
}
BENCHMARK(BM_ReadExperimentItemsIntoAConfigVector)->Unit(benchmark::kMillisecond);

}  // namespace
