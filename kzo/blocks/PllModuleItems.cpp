/*
 * Names the pins of several PLL module items and, for the two probe heads, also places them. A
 * head's constructor marks the item descriptor as having custom pin positions; UpdatePin then uses
 * the pin's creation index to pick a table row and writes it into the pin's descriptor. The rows
 * must therefore stay in the order in which the pins are created. The amplifier and NCO items pass
 * a plain list of names to an inherited helper instead.
 */
#include "kzo/blocks/PllModuleItems.h"

#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"

namespace {

// One table row; its place in the table is the creation index it applies to.
struct SPllPinPlace {
    const wchar_t* pszName;
    int32_t nX;
    int32_t nY;
};

// Writes the name and place of the pin's creation index into its descriptor.
template <size_t N>
void PllPlacePin(CKzoPin* pPin, int32_t nIndex, const SPllPinPlace (&places)[N])
{
    // A pin with an index outside the table, or without a descriptor, keeps its name and place. N
    // comes from the array itself, so the limit follows when a row is added.
    if (pPin == nullptr || nIndex < 0 || nIndex >= static_cast<int32_t>(N) || pPin->GetPinInfo() == nullptr)
        return;
    CKzoPinInfo* pInfo = pPin->GetPinInfo();
    pInfo->m_strName = places[nIndex].pszName;
    pInfo->m_nX = places[nIndex].nX;
    pInfo->m_nY = places[nIndex].nY;
}

void PllMarkCustomPinPositions(CKzoItemInfo* pInfo)
{
    if (pInfo != nullptr)
        pInfo->m_bCustomPinPosition = 1;
}

} // namespace

CPllHWPrimitive::~CPllHWPrimitive() = default;
CPllAFMHead::~CPllAFMHead() = default;
CPllNSOMHead::~CPllNSOMHead() = default;
CPllHVAmplifier::~CPllHVAmplifier() = default;
CPllNCOItem::~CPllNCOItem() = default;
CPllAttennuator::~CPllAttennuator() = default;
CPllDetector::~CPllDetector() = default;
CPllPhaseShifter::~CPllPhaseShifter() = default;
CPllLockinMode::~CPllLockinMode() = default;
CReceiverPhase::~CReceiverPhase() = default;

CPllAFMHead::CPllAFMHead(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo)
{
    PllMarkCustomPinPositions(pInfo);
}

void CPllAFMHead::UpdatePin(CKzoPin* pPin)
{
    // Creation index 2, for example, becomes "Normal Force" at x 313, y 104.
    static constexpr SPllPinPlace places[] = {{L"Bias", 20, 182},
                                              {L"Probe Drive", 20, 156},
                                              {L"Normal Force", 313, 104},
                                              {L"Lateral Force", 313, 134},
                                              {L"Current", 313, 167}};
    PllPlacePin(pPin, GetPinCreationIndex(pPin), places);
}

CPllNSOMHead::CPllNSOMHead(int32_t nID, CKzoItemInfo* pInfo) : CPllHWPrimitive(nID, pInfo)
{
    PllMarkCustomPinPositions(pInfo);
}

void CPllNSOMHead::UpdatePin(CKzoPin* pPin)
{
    static constexpr SPllPinPlace places[] = {
        {L"Probe Drive", 16, 152}, {L"Optical Output", 309, 59}, {L"Normal Force", 309, 161}};
    PllPlacePin(pPin, GetPinCreationIndex(pPin), places);
}

void CPllHVAmplifier::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"Signal", L"Signal"});
}

void CPllNCOItem::UpdatePin(CKzoPin* pPin)
{
    SetPinDescriptorName(pPin, {L"dF", L"AC Signal"});
}

void CPllPhaseShifter::SetValues(float fFactor1, float fOffset, float fFactor2)
{
    m_fFactor1 = fFactor1;
    m_fOffset = fOffset;
    m_fFactor2 = fFactor2;
}
