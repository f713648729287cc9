#pragma once
// A user-interface text loaded by numeric id from the resource catalogue, in a buffer of its own.

#include <cstdint>

class CResourceCatalogue;

class CLoadString {
public:
    static constexpr int kBufferSize = 1024;

    // The catalogue texts are loaded from; null, the default, means the catalogue beside the
    // program. Returns 0.
    static int SetResourceInstance(const CResourceCatalogue* hResource);

    // The text with that id, cut to 1023 characters; empty when the catalogue does not hold it.
    explicit CLoadString(unsigned int nID);

    const wchar_t* GetResourceString() const { return m_szBuffer; }

    static const CResourceCatalogue* m_hResource;

private:
    wchar_t m_szBuffer[kBufferSize];
};
