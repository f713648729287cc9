#pragma once
// The delivered palette beside the test program, for suites whose items come from it: loaded in
// SetUpTestSuite, before the tests move the program's folder, and released in TearDownTestSuite.

#include <memory>
#include <string>

#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemProfile.h"

namespace app_test {

class CDeliveredPalette {
public:
    static void Load()
    {
        ms_pProfile = std::make_unique<CItemProfile>();
        const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
        ms_bLoaded = ms_pProfile->LoadPalette(path.c_str()) == 1;
    }
    static void Release() { ms_pProfile.reset(); }
    static bool IsLoaded() { return ms_pProfile != nullptr && ms_bLoaded; }
    // The descriptor of the kind; null when the palette has none.
    static CKzoItemInfo* InfoOf(EKzoItemType eType) { return ms_pProfile->GetItemInfoFromType(eType); }

private:
    static inline std::unique_ptr<CItemProfile> ms_pProfile;
    static inline bool ms_bLoaded = false;
};

}  // namespace app_test
