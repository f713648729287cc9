/*
 * Builds a command record whose history flag is asked with m_Param, which declaration order has
 * already initialised.
 */
#include "hix/forth/ParamCommand.h"

#include <utility>

#include "kzo/model/KzoItem.h"

SParamCommand::SParamCommand(std::wstring strCommand, CKzoItem* pItem, const CKzoParam& param, bool b)
    : m_strCommand(std::move(strCommand)),
      m_Param(param),
      m_pItem(pItem),
      m_bRecordHistory(pItem != nullptr && pItem->RecordHistoryOnParamChange(m_Param, b))
{
}
