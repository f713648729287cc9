#pragma once
// The Forth lines the command generators hand to the hardware interface, and the configuration
// line that carries the parameter it sets, so that the interface can record the change in the
// history when the controller has taken the line.

#include <list>
#include <memory>
#include <string>

#include "kzo/model/KzoParam.h"

class CKzoItem;

// One complete Forth line per entry, without a line end, in the order the lines are sent. An
// empty entry is skipped when the list is sent.
using CommandList = std::list<std::wstring>;
// A caller's slot for a list: an operation that finds it empty makes the list and leaves it
// there for the caller.
using CommandHolder = std::unique_ptr<CommandList>;

struct SParamCommand {
    // Copies the text and the parameter; asks the item whether a change of the parameter is to
    // be recorded (never, without an item).
    SParamCommand(std::wstring strCommand, CKzoItem* pItem, const CKzoParam& param, bool b);

    std::wstring m_strCommand;
    CKzoParam m_Param;                // the parameter as the line sets it
    CKzoItem* m_pItem = nullptr;      // not owned; outlives the list
    bool m_bRecordHistory = false;
};

using ParamCommandList = std::list<SParamCommand>;
