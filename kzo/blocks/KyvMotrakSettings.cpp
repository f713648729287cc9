/*
 * Labels a new motor's six directions for the operator, in the fixed order of m_Params.
 */
#include "kzo/blocks/KyvMotrakSettings.h"

tagSKyvMotrakMotor::tagSKyvMotrakMotor()
{
    static constexpr const wchar_t* labels[DIRECTION_COUNT] = {L"+ X", L"- X", L"+ Y", L"- Y", L"Approach", L"Retract"};
    for (int k = 0; k < DIRECTION_COUNT; ++k)
        m_Params[k].m_strLabel = labels[k];
}
