#pragma once
// The chart engine is compiled by more than one library; each build puts the engine into
// namespaces of its own (named in its generated ChartEngineConfig.h) so that the builds can be
// loaded into one program side by side.
#include "ChartEngineConfig.h"

#ifndef CHART_ENGINE_NAMESPACE
#error "ChartEngineConfig.h must define CHART_ENGINE_NAMESPACE"
#endif
#ifndef CHART_CLASSBASE_NAMESPACE
#error "ChartEngineConfig.h must define CHART_CLASSBASE_NAMESPACE"
#endif
