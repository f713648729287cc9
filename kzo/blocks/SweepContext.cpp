/*
 * Decides whether two sweep activations match; two null parameters are equal, one null parameter
 * never matches.
 */
#include "kzo/blocks/SweepContext.h"

#include "kzo/model/KzoParam.h"

bool SSweepContext::RefCompare(const SSweepContext& other) const
{
    if (m_nKind != other.m_nKind || m_pItem != other.m_pItem)
        return false;
    if (m_pParam == other.m_pParam)
        return true;
    return m_pParam && other.m_pParam && m_pParam->m_nID == other.m_pParam->m_nID;
}
