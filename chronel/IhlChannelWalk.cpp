/*
 * Collects the channels of an experiment file by walking its XML tree and keeping the pins that
 * the caller's filter accepts. ReadFile and ReadText open the document and hand it to
 * WalkDocument; LoadItems then visits the items and calls itself for models embedded in them, and
 * ReadItem fills one channel. The reader has a single current node that the helpers move about, so
 * each helper sets it before reading. Results add up in m_channels over successive reads.
 */
#include "chronel/IhlChannelWalk.h"

#include <climits>
#include <cwctype>
#include <stdexcept>
#include <string>

#include "kzo/model/ItemKinds.h"
#include "ovik/TXmlReader.h"

namespace ihl_channel_walk {

// The element children of the node named as the segments of the path say, in document order.
std::vector<void*> Select(CTXmlReader& reader, void* pNode, std::initializer_list<std::wstring_view> path)
{
    // Works level by level: nodes holds the matches for the segments so far, and each segment
    // replaces them with their matching children. The full list is gathered before returning, so
    // callers may move the reader while looping over it.
    std::vector<void*> nodes{pNode};
    for (const std::wstring_view segment : path) {
        std::vector<void*> next;
        for (void* pParent : nodes) {
            reader.SetCurrentNode(pParent);
            if (!reader.SetFirstChild())
                continue;
            do {
                // In a do-while loop, continue goes on to the reader.Next() test, so text and
                // comment nodes are passed over without ending the scan.
                if (reader.GetDomNodeType() != CTXmlReader::kElement)
                    continue;
                std::wstring name;
                reader.GetNodeName(name);
                if (name == segment)
                    next.push_back(reader.GetCurrentNode());
            } while (reader.Next());
        }
        nodes = std::move(next);
    }
    return nodes;
}

// The attribute of the node; throws when it is missing, as the item is then left out.
std::wstring RequiredAttribute(CTXmlReader& reader, void* pNode, const wchar_t* pszName)
{
    reader.SetCurrentNode(pNode);
    const wchar_t* pszValue = reader.GetAttribute(pszName, nullptr);
    if (pszValue == nullptr)
        throw std::runtime_error("missing attribute");
    return pszValue;
}

// Returns false for a missing attribute as well as for one that is no whole number; value is then
// left unchanged.
bool IntegerAttribute(CTXmlReader& reader, void* pNode, const wchar_t* pszName, int& value)
{
    reader.SetCurrentNode(pNode);
    const wchar_t* pszValue = reader.GetAttribute(pszName, nullptr);
    return pszValue != nullptr && CIhlChannelWalk::ParseInteger(pszValue, value);
}

}  // namespace ihl_channel_walk

using namespace ihl_channel_walk;

CIhlChannelWalk::CIhlChannelWalk(SignalFilter isRecorded) : m_isRecorded(std::move(isRecorded)) {}

bool CIhlChannelWalk::ValidChannel(int nItemType)
{
    return nItemType != kItemHWComposite && nItemType != kItemMicroscopeConfigurator;
}

bool CIhlChannelWalk::ParseInteger(std::wstring_view text, int& value)
{
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back())))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    long long number = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + (c - L'0');
        // Stopping here keeps the long long from overflowing on long digit strings. One above
        // INT_MAX is let through because -2147483648 has that magnitude; the range check after the
        // sign is applied refuses +2147483648.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    number = negative ? -number : number;
    if (number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool CIhlChannelWalk::ReadFile(const std::wstring& strPath)
{
    CTXmlReader reader;
    if (!reader.Open(strPath.c_str()))
        return false;
    WalkDocument(reader);
    return true;
}

bool CIhlChannelWalk::ReadText(std::string_view bytes)
{
    CTXmlReader reader;
    // A string_view need not end in a null character, so the bytes are copied to get a c_str for
    // Open.
    const std::string text(bytes);
    if (!reader.Open(text.c_str()))
        return false;
    WalkDocument(reader);
    return true;
}

void CIhlChannelWalk::WalkDocument(CTXmlReader& reader)
{
    void* pDocument = reader.GetCurrentNode();
    if (pDocument == nullptr)
        return;
    for (void* pModel : Select(reader, pDocument, {L"ConfigurationVector"}))
        LoadItems(reader, pModel, 0);
}

void CIhlChannelWalk::LoadItems(CTXmlReader& reader, void* pConfigurationVector, int nDepth)
{
    // The outermost model has depth 0, so depths 0 to 31 are walked and the recursion is bounded
    // whatever the file nests.
    if (nDepth >= kMaxDepth)
        return;
    for (void* pItem : Select(reader, pConfigurationVector, {L"HardwareSpace", L"Items", L"Item"})) {
        try {
            SChannel channel;
            if (!IntegerAttribute(reader, pItem, L"TypeID", channel.nItemType))
                continue;
            // The hardware composite and the configurator are no channels; what a composite
            // embeds is.
            if (ValidChannel(channel.nItemType)) {
                // If this throws, the models embedded in the item are skipped too, as the loop
                // over them comes later in the same try block. Channels already stored stay.
                ReadItem(reader, pItem, channel);
                if (!channel.vecSignals.empty())
                    m_channels.push_back(std::move(channel));
            }
            for (void* pInner : Select(reader, pItem, {L"ConfigurationVector"}))
                LoadItems(reader, pInner, nDepth + 1);
        } catch (const std::exception&) {
            // An item that cannot be read is left out; the walk goes on with the next one.
        }
    }
}

void CIhlChannelWalk::ReadItem(CTXmlReader& reader, void* pItem, SChannel& channel)
{
    channel.strName = RequiredAttribute(reader, pItem, L"TypeName");
    for (void* pPin : Select(reader, pItem, {L"PinProperties", L"Pin"})) {
        int nPinType = 0;
        // The filter is asked before the name is read, so a nameless pin that was not recorded
        // does no harm, while a recorded one throws and drops the whole item. An empty filter
        // accepts nothing.
        if (!IntegerAttribute(reader, pPin, L"TypeID", nPinType) || !m_isRecorded || !m_isRecorded(channel.nItemType, nPinType))
            continue;
        channel.vecSignals.push_back(SSignal{nPinType, RequiredAttribute(reader, pPin, L"Name")});
    }
}
