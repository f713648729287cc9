#pragma once
// Drives the engine of the second build (in its own namespaces) without naming its types.

namespace kurvix_test {

// Pane ids of a graph of the second build after creating, removing and creating a pane.
struct STwinPaneIds {
    int first = 0;
    int second = 0;
};
STwinPaneIds TwinEnginePaneIds();
// The namespace-qualified class name of the second build's graph, as the compiler spells it.
const char* TwinEngineGraphTypeName();

}  // namespace kurvix_test
