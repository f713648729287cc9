#pragma once
// An item profile for tests that draws composite images: a bitmap of the given size per display
// name, counting the requests.

#include <map>
#include <memory>
#include <string>

#include "kzo/model/ItemProfile.h"

class FakeItemProfile : public CItemProfile {
public:
    FakeItemProfile() = default;

    void SetCompositeImage(const std::wstring& strName, int nWidth, int nHeight) { m_mapSizes[strName] = {nWidth, nHeight}; }
    int Requests() const { return m_nRequests; }

    std::unique_ptr<platform::Bitmap> GetCompositeImageFromName(const std::wstring& strName, bool bSmall) override
    {
        ++m_nRequests;
        const auto it = m_mapSizes.find(strName);
        if (it == m_mapSizes.end())
            return nullptr;
        return bSmall ? std::make_unique<platform::Bitmap>(50, 50)
                      : std::make_unique<platform::Bitmap>(it->second.first, it->second.second);
    }

private:
    std::map<std::wstring, std::pair<int, int>> m_mapSizes;
    int m_nRequests = 0;
};
