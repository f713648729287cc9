/*
 * Saves the arrangement of one item's generated page as a Properties element and restores it, one
 * Property child per control. Reading fills a local list and replaces the held one at the end, so
 * a foreign element changes nothing. m_pPage takes no part in either direction.
 */
#include "app/KzoItemPropertyLayout.h"

#include "app/XmlAttributes.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

void CKzoItemPropertyLayout::WriteLayout(IXmlWriter& writer) const
{
    writer.StartTag(L"Properties");
    WriteIntAttribute(writer, L"Id", m_nItemID);
    writer.CloseStartTag(0);
    for (const SItemProperty& property : m_lstProperties) {
        writer.StartTag(L"Property");
        writer.Attribute(L"Name", property.strName.c_str());
        WriteIntAttribute(writer, L"Index", property.nIndex);
        writer.Attribute(L"Visible", property.bVisible ? L"true" : L"false");
        WriteIntAttribute(writer, L"Style", property.nStyle);
        WriteIntAttribute(writer, L"SubStyle", property.nSubStyle);
        // The 1 finishes the element on the spot, so no EndTag follows, unlike for Properties,
        // which is opened with 0.
        writer.CloseStartTag(1);
    }
    writer.EndTag();
}

bool CKzoItemPropertyLayout::ReadLayout(CTXmlReader& reader)
{
    std::wstring strName;
    reader.GetNodeName(strName);
    if (reader.GetDomNodeType() != CTXmlReader::kElement || strName != L"Properties")
        return false;
    std::vector<SItemProperty> properties;
    VisitChildElements(reader, [&](const std::wstring& strElement) {
        if (strElement != L"Property")
            return;
        SItemProperty property;
        property.strName = AttributeOrEmpty(reader, L"Name");
        // A control is found by its name only: an entry without one places nothing.
        if (property.strName.empty())
            return;
        // An entry with just a Name gets the struct's own defaults: index 0, visible, and -1 for
        // both styles.
        property.nIndex = reader.GetINTAttribute(L"Index", 0);
        property.bVisible = reader.GetBoolAttribute(L"Visible", true);
        property.nStyle = reader.GetINTAttribute(L"Style", -1);
        property.nSubStyle = reader.GetINTAttribute(L"SubStyle", -1);
        properties.push_back(std::move(property));
    });
    // Without an Id attribute the id already held stays.
    m_nItemID = reader.GetINTAttribute(L"Id", m_nItemID);
    m_lstProperties = std::move(properties);
    return true;
}

}  // namespace App
