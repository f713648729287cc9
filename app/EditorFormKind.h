#pragma once
// The kinds of model-editor form, by which the palette's tools and the property sheet's pages
// are chosen.
//
// Threads: any.

namespace App {

enum class EEditorFormKind { Workbench, ProcedureSpace, MicroscopeConfiguration };

}  // namespace App
