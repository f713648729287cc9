/*
 * Tells the procedure that runs beside the others by its exact type.
 */
#include "kzo/model/ModelRecords.h"

bool SProcedureInfo::IsGlobalProcedure() const
{
    return m_strProcType == GLOBAL_PROCEDURE_TYPE;
}
