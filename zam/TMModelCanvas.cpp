/*
 * Gives the model editor's canvas its diagram and turns a failed allocation into null, so callers
 * must test the result.
 */
#include "zam/TMModelCanvas.h"

#include <new>

#include "zam/TMModelDiagram.h"

const CTType CTMModelCanvas::ms_ClassType(&CTDCanvas::GetClassType(), L"CTMModelCanvas",
                                          &CTMModelCanvas::CreateObject);

CTDDiagram* CTMModelCanvas::CreateDiagram() const
{
    try {
        return new CTMModelDiagram;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
