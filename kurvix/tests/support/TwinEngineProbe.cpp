/*
 * Exercises the engine that CHART_ENGINE_NAMESPACE selects and hands back only plain ids and a
 * name, none of its types.
 */
#include "kurvix/tests/support/TwinEngineProbe.h"

#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"

#include <typeinfo>

namespace kurvix_test {

STwinPaneIds TwinEnginePaneIds()
{
    auto* graph = new CHART_ENGINE_NAMESPACE::CKurvix;
    graph->AddRef();
    graph->OnInitialUpdate();
    STwinPaneIds ids;
    ids.first = graph->AddPane(graph->CreatePane());
    // Removed before the second add, so ids.second shows whether a freed id is reused.
    graph->DeletePane(ids.first);
    ids.second = graph->AddPane(graph->CreatePane());
    graph->Release(0);
    return ids;
}

const char* TwinEngineGraphTypeName()
{
    return typeid(CHART_ENGINE_NAMESPACE::CKurvix).name();
}

}  // namespace kurvix_test
