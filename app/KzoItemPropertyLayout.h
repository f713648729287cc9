#pragma once
// What a generated page keeps of its arrangement in the dashboard layout: for one item, each
// control by its parameter's name with its place, visibility and control styles.
// User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

class IXmlWriter;
class CTXmlReader;

namespace App {

class KzoLayoutPropertyPage;

// One control of the page; -1 for a style that does not apply.
struct SItemProperty {
    std::wstring strName;
    int32_t nIndex = 0;
    int32_t nStyle = -1;
    int32_t nSubStyle = -1;
    bool bVisible = true;
    bool operator==(const SItemProperty&) const = default;
};

class CKzoItemPropertyLayout {
public:
    // "Properties" with the item's id and one "Property" per control.
    void WriteLayout(IXmlWriter& writer) const;
    // From the reader's current element, which must be "Properties"; the entries read replace
    // those held. False, with nothing changed, when the element is another.
    bool ReadLayout(CTXmlReader& reader);

    int32_t m_nItemID = 0;
    std::vector<SItemProperty> m_lstProperties;
    KzoLayoutPropertyPage* m_pPage = nullptr;   // the page laid out, not owned
};

}  // namespace App
