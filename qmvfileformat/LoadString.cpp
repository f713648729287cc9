/*
 * Copies a catalogue text into the object's own buffer, from the catalogue set for the whole class
 * or else the default instance.
 */
#include "qmvfileformat/LoadString.h"

#include <algorithm>
#include <string>

#include "qmvfileformat/ResourceCatalogue.h"

const CResourceCatalogue* CLoadString::m_hResource = nullptr;

int CLoadString::SetResourceInstance(const CResourceCatalogue* hResource)
{
    m_hResource = hResource;
    return 0;
}

CLoadString::CLoadString(unsigned int nID)
{
    // Zeroing everything supplies the terminator, because wstring::copy adds none.
    std::fill(std::begin(m_szBuffer), std::end(m_szBuffer), L'\0');
    const CResourceCatalogue& catalogue = m_hResource != nullptr ? *m_hResource : CResourceCatalogue::GetInstance();
    if (const std::wstring* text = catalogue.Find(nID))
        text->copy(m_szBuffer, kBufferSize - 1);
}
