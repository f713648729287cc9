/*
 * Compares sweep activations at two levels. RefCompare asks whether two contexts mean the same
 * activation, while ContextTypeCompare first has GetLinkedParamInfo flatten each side into three
 * parallel lists of targets and then holds the targets against each other. Entry i of the three
 * lists describes one target, so they must grow together.
 */
#include "kzo/model/SweepContext.h"

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"

bool SSweepContext::RefCompare(const SSweepContext& other) const
{
    if (m_nKind != other.m_nKind || m_pItem != other.m_pItem)
        return false;
    // Also covers two null parameters, the usual case for sweep items.
    if (m_pParam == other.m_pParam)
        return true;
    return m_pParam && other.m_pParam && m_pParam->m_nID == other.m_pParam->m_nID;
}

void SSweepContext::GetLinkedParamInfo(std::vector<int32_t>& types, std::vector<int32_t>& itemIDs,
                                       std::vector<int32_t>& paramIDs) const
{
    if (m_pItem == nullptr)
        return;
    if (m_nKind == KIND_SWEEP_ITEM) {
        for (const auto& pOut : m_pItem->GetOutputPins()) {
            CKzoItem* pItem = nullptr;
            CKzoPin* pPin = nullptr;
            // Unconnected outputs add nothing, so a sweep item with no connections yields no
            // targets.
            if (!pOut || !pOut->GetConnectedItem(pItem, pPin) || pItem == nullptr || pPin == nullptr)
                continue;
            const int32_t nLinked = pPin->GetLinkedParamID();
            types.push_back(pItem->GetType());
            // The type comes from the connected item, but the id is that of the sweep item itself.
            itemIDs.push_back(m_pItem->GetId());
            paramIDs.push_back(nLinked != 0 ? nLinked : pPin->GetType());
        }
    } else if (m_nKind == KIND_CONTROLLER_CONTROL && m_pParam != nullptr) {
        types.push_back(m_pItem->GetType());
        itemIDs.push_back(m_pItem->GetId());
        paramIDs.push_back(m_pParam->m_nID);
    }
}

bool SSweepContext::ContextTypeCompare(const SSweepContext& other) const
{
    std::vector<int32_t> types, itemIDs, paramIDs;
    GetLinkedParamInfo(types, itemIDs, paramIDs);
    std::vector<int32_t> otherTypes, otherItemIDs, otherParamIDs;
    other.GetLinkedParamInfo(otherTypes, otherItemIDs, otherParamIDs);
    for (size_t i = 0; i < types.size(); ++i) {
        const bool bSweepType = IsSweepContextType(types[i]);
        for (size_t j = 0; j < otherTypes.size(); ++j) {
            bool bMatch = types[i] == otherTypes[j];
            // Between sweep-context blocks of one type, a shared item id is enough even when the
            // parameters differ; other types need the same parameter.
            if (bSweepType)
                bMatch = bMatch && (itemIDs[i] == otherItemIDs[j] || paramIDs[i] == otherParamIDs[j]);
            else
                bMatch = bMatch && paramIDs[i] == otherParamIDs[j];
            // One mismatching pair decides the result; with an empty list on either side no pair
            // is tested.
            if (!bMatch)
                return false;
        }
    }
    return true;
}
