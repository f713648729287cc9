// What an item writes, read back into a fresh item of its kind, is written again byte for byte:
// for every kind of the delivered palette.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemXmlIO.h"

namespace {

// Every kind of the palette once, in palette order.
void SaveLoadSaveKinds(const CPaletteItemGroup& group, std::vector<CKzoItemInfo*>& kinds, std::set<EKzoItemType>& seen)
{
    for (const auto& pChild : group.GetChildren()) {
        if (const auto* pGroup = dynamic_cast<const CPaletteItemGroup*>(pChild.get()))
            SaveLoadSaveKinds(*pGroup, kinds, seen);
        else if (const auto* pEntry = dynamic_cast<const CPaletteItem*>(pChild.get())) {
            CKzoItemInfo* pInfo = pEntry->GetItemInfo();
            if (pInfo != nullptr && seen.insert(pInfo->m_eItemType).second)
                kinds.push_back(pInfo);
        }
    }
}

// The item inside an element "Item", as a document holds it.
std::wstring SaveLoadSaveWrite(CKzoItem& item)
{
    FakeIHLFile file;
    return WriteItemXml(item, file);
}

std::vector<std::wstring> SaveLoadSaveLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of the second text that differ from the first, for the failure message.
std::string SaveLoadSaveDiff(const std::wstring& first, const std::wstring& second)
{
    const std::vector<std::wstring> a = SaveLoadSaveLines(first);
    const std::vector<std::wstring> b = SaveLoadSaveLines(second);
    std::string out;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::wstring lineA = i < a.size() ? a[i] : L"";
        const std::wstring lineB = i < b.size() ? b[i] : L"";
        if (lineA != lineB)
            out += "  - " + std::string(lineA.begin(), lineA.end()) + "\n  + " + std::string(lineB.begin(), lineB.end()) +
                   "\n";
    }
    return out;
}

// Reads the text into a fresh item of the kind and writes that item.
std::wstring SaveLoadSaveRound(CKzoItemInfo* pInfo, const std::wstring& text)
{
    std::unique_ptr<CKzoItem> pRead = CKzoItemManager::Instance()->CreateItem(pInfo);
    if (!pRead) {
        ADD_FAILURE() << "not made";
        return {};
    }
    FakeIHLFile file;
    ReadItemXml(*pRead, text, file);
    return SaveLoadSaveWrite(*pRead);
}

}  // namespace

TEST(SaveLoadSave, EveryDeliveredKindWritesWhatItReadsBack)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    std::vector<CKzoItemInfo*> kinds;
    std::set<EKzoItemType> seen;
    SaveLoadSaveKinds(*profile.GetRootGroup(), kinds, seen);
    ASSERT_GE(kinds.size(), 200u);
    for (CKzoItemInfo* pInfo : kinds) {
        SCOPED_TRACE(testing::Message() << "kind " << pInfo->m_eItemType);
        std::unique_ptr<CKzoItem> pMade = CKzoItemManager::Instance()->CreateItem(pInfo);
        ASSERT_TRUE(pMade);
        const std::wstring first = SaveLoadSaveWrite(*pMade);
        pMade.reset();
        const std::wstring second = SaveLoadSaveRound(pInfo, first);
        EXPECT_TRUE(first == second) << SaveLoadSaveDiff(first, second);
    }
}
