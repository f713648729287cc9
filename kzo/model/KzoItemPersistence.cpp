// The item's own IHL element: its pins ("PinProperties"), its parameters ("Properties") and the
// items embedded in it ("EmbeddedItems"), older layouts included.

#include <cwctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/VtUtil.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/UriEncoder.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"

namespace {

// Parameter kind "Variable": the only kind that stores its limits and ranges.
constexpr int32_t kPersistVariableKind = 1;

// A hostile document could nest embedded items until the stack runs out.
constexpr int kPersistMaxEmbeddingDepth = 32;
// Counted per thread, so documents read at the same time on different threads do not use up each
// other's depth.
thread_local int t_nPersistEmbeddingDepth = 0;

// Holds one level of embedding for as long as it lives: the destructor takes the level back on
// every way out of ReadEmbeddedItems, an exception included. Copying is deleted, since a copy
// would count down without having counted up.
class CPersistEmbeddingLevel {
public:
    CPersistEmbeddingLevel() { ++t_nPersistEmbeddingDepth; }
    ~CPersistEmbeddingLevel() { --t_nPersistEmbeddingDepth; }
    CPersistEmbeddingLevel(const CPersistEmbeddingLevel&) = delete;
    CPersistEmbeddingLevel& operator=(const CPersistEmbeddingLevel&) = delete;
};

// A parameter without a descriptor counts as not variable, so no limits or ranges are written or
// read for it.
bool PersistIsVariable(const CKzoParam& param)
{
    return param.m_pParamInfo != nullptr && param.m_pParamInfo->m_nParameterType == kPersistVariableKind;
}

// The text comes back as a string of its own, so it outlives the reader's next attribute call,
// unlike the view from PersistPlainText.
std::wstring PersistDecoded(CTXmlReader& reader, const wchar_t* pszName)
{
    std::wstring value;
    reader.GetAttributeUrlDecoded(pszName, value);
    return value;
}

// Tests the ASCII ranges by hand, so the answer does not hang on the locale and accented letters
// count as needing code. An empty name passes as plain.
bool PersistIsPlainName(std::wstring_view name)
{
    for (const wchar_t c : name) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')))
            return false;
    }
    return true;
}

// Attribute names are stored coded; presence is asked under the coded name. Letters and digits
// code as themselves.
bool PersistHasAttribute(CTXmlReader& reader, const std::wstring& strName)
{
    if (PersistIsPlainName(strName))
        return reader.IsAttributePresent(strName.c_str()) != 0;
    // UriEncode changes its argument, so a copy is coded and the parameter's name stays as it is.
    std::wstring coded = strName;
    CUriEncoder::UriEncode(coded);
    return reader.IsAttributePresent(coded.c_str()) != 0;
}

// The text of an attribute of a plain name (letters and digits need no coding), empty when
// absent; valid until the reader's next attribute call.
std::wstring_view PersistPlainText(CTXmlReader& reader, const wchar_t* pszPlainName)
{
    return reader.GetAttribute(pszPlainName, CTXmlReader::EMPTY_STRING);
}

// Present and not empty: the value is read into the target with the target's own tag.
void PersistReadValue(CTXmlReader& reader, const wchar_t* pszPlainName, KYVVARIANT& target)
{
    // The view must be parsed before another attribute is asked for, as that call overwrites the
    // reader's text.
    const std::wstring_view text = PersistPlainText(reader, pszPlainName);
    if (!text.empty())
        target = CVtUtil::ParseVariant(target.vt, text, 0.0f);
}

// Compares one character at a time with towlower, so letters outside ASCII follow the C locale.
// The length test comes first and keeps b[i] inside its string.
bool PersistEqualNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    }
    return true;
}

// Stores an integer in the value's own number type (an empty value becomes a 32-bit integer).
void PersistSetInteger(KYVVARIANT& value, int32_t n)
{
    // The tag is kept because the reader parses a value by the tag it already has. With n = 1 a
    // KYV_BOOL becomes true and a KYV_R4 becomes 1.0.
    switch (value.vt) {
    case KYV_BOOL:
        value = KYVVARIANT(n != 0);
        break;
    case KYV_UI1:
        value = KYVVARIANT(static_cast<uint8_t>(n));
        break;
    case KYV_I2:
        value = KYVVARIANT(static_cast<int16_t>(n));
        break;
    case KYV_R4:
        value = KYVVARIANT(static_cast<float>(n));
        break;
    case KYV_R8:
        value = KYVVARIANT(static_cast<double>(n));
        break;
    // Strings and other tags not listed above end up here too and give way to a 32-bit integer.
    default:
        value = KYVVARIANT(n);
        break;
    }
}

}  // namespace

// --- Writing ---

int CKzoItem::Write(CIHLFile& file)
{
    if (file.GetWriter() == nullptr)
        return 0;
    // Read handles the sections in the order it meets them, so this is also the order of loading:
    // pins, then parameters, then embedded items.
    WritePins(file);
    WriteProperties(file);
    WriteEmbeddedItems(file);
    return 1;
}

// Inputs and outputs share one element, inputs first. They need no mark to tell them apart, since
// ReadPins finds a pin by its type and the type tells the direction.
int CKzoItem::WritePins(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->Tag(L"PinProperties");
    for (const auto& pPin : m_vecInPins)
        pPin->Write(file);
    for (const auto& pPin : m_vecOutPins)
        pPin->Write(file);
    pWriter->EndTag();
    return 1;
}

// The element is written even when the item has no parameters, unlike "EmbeddedItems", which is
// left out when there is nothing to put in it.
int CKzoItem::WriteProperties(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->Tag(L"Properties");
    WriteParameters(file);
    pWriter->EndTag();
    return 1;
}

int CKzoItem::WriteParameters(CIHLFile& file)
{
    // Written from a copy: a referenced item is asked for its id without this item's lock.
    KzoParamMap params;
    {
        platform::CriticalSection::Lock lock(m_lock);
        params = m_mapParams;
    }
    for (auto& entry : params)
        WriteParameter(file, entry.second);
    return 1;
}

// Serves the item's own parameters and the subs of a composite alike, coming back here through
// WriteSubParameters for as many levels as the value has. CloseStartTag(1) finishes an element
// without children; after CloseStartTag(0) the EndTag is required.
int CKzoItem::WriteParameter(CIHLFile& file, CKzoParam& param)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->StartTag(L"Property");
    WriteParameterAttibute(file, param);
    if (!HasSubParameters(param)) {
        pWriter->CloseStartTag(1);
        return 1;
    }
    pWriter->CloseStartTag(0);
    WriteSubParameters(file, param);
    pWriter->EndTag();
    return 1;
}

// Must run between StartTag and CloseStartTag, as it adds to the open start tag. The parameter
// decides what follows name and id: a reference gets its target, a plain value its text, and a
// variable its limits and ranges on top.
int CKzoItem::WriteParameterAttibute(CIHLFile& file, CKzoParam& param)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->AttributeUrlEncoded(L"Name", param.m_strName.c_str());
    pWriter->INTAttribute(L"Id", param.m_nID);   // "Id" is coded as itself
    const bool bReference = param.m_nStorageKind == KZO_PARAM_REFERENCE;
    // A composite keeps its values in child elements, so name and id are enough here. One stored
    // as a reference goes on to the reference attributes.
    if (param.m_vtValue.IsComposite() && !bReference)
        return 1;

    pWriter->AttributeUrlEncoded(L"Unit", param.m_strUnit.c_str());
    pWriter->AttributeUrlEncoded(L"Type", bReference ? L"Reference" : L"Value");
    if (!bReference) {
        // The descriptor sets the number of decimals; without a descriptor it is 3.
        const int32_t nDecimals = param.m_pParamInfo != nullptr ? param.m_pParamInfo->m_nDecimalPoint : 3;
        pWriter->AttributeUrlEncoded(L"Value", CVtUtil::ParseVariant(param.m_vtValue, nDecimals).c_str());
        // An empty extra value writes no attribute, and the reader then leaves m_vtValueEx as it
        // was.
        if (param.m_vtValueEx.vt != KYV_EMPTY)
            pWriter->AttributeUrlEncoded(L"ValueEx", CVtUtil::ParseVariant(param.m_vtValueEx, 0).c_str());
    } else if (param.m_pRefItem != nullptr && param.m_nRefParamID != 0) {
        // Reached with both an item and a parameter id. A reference lacking either still gets the
        // Type "Reference" but no target, and ReadParameter stores such an element as a value
        // again.
        CKzoItem* pRef = param.m_pRefItem;
        CKzoItem* pParent = pRef->GetParentCompositeItem();
        // CompositeChild and RefCompParentItemId go together: "true" with the parent's id, or
        // "false" with -1. The reader hands both to GetHwItemFromId to find the item, and takes -1
        // for a missing parent id.
        const bool bCompositeChild = pParent != nullptr && pRef->GetPaletteType() == 2;
        pWriter->INTAttribute(L"RefItemId", pRef->GetId());
        pWriter->INTAttribute(L"RefItemType", pRef->GetType());
        pWriter->INTAttribute(L"RefParamId", param.m_nRefParamID);
        pWriter->INTAttribute(L"RefCompParamId", param.m_nRefCompParamID);
        pWriter->Attribute(L"CompositeChild", bCompositeChild ? L"true" : L"false");
        pWriter->INTAttribute(L"RefCompParentItemId", bCompositeChild ? pParent->GetId() : -1);
    }

    if (!PersistIsVariable(param))
        return 1;
    pWriter->AttributeUrlEncoded(L"MinValue", CVtUtil::ParseVariant(param.m_vtMin).c_str());
    pWriter->AttributeUrlEncoded(L"MaxValue", CVtUtil::ParseVariant(param.m_vtMax).c_str());
    // The flag is written even when false, but its two limits follow a true flag only. The reader
    // asks for them under the same condition.
    pWriter->BOOLAttribute(L"IncludeRange", param.m_bIncludeRange ? 1 : 0);
    if (param.m_bIncludeRange) {
        pWriter->AttributeUrlEncoded(L"IncludeLimit1", CVtUtil::ParseVariant(param.m_vtIncludeLimit1).c_str());
        pWriter->AttributeUrlEncoded(L"IncludeLimit2", CVtUtil::ParseVariant(param.m_vtIncludeLimit2).c_str());
    }
    pWriter->BOOLAttribute(L"ExcludeRange", param.m_bExcludeRange ? 1 : 0);
    if (param.m_bExcludeRange) {
        pWriter->AttributeUrlEncoded(L"ExcludeLimit1", CVtUtil::ParseVariant(param.m_vtExcludeLimit1).c_str());
        pWriter->AttributeUrlEncoded(L"ExcludeLimit2", CVtUtil::ParseVariant(param.m_vtExcludeLimit2).c_str());
    }
    return 1;
}

// Goes by the kind of value, not by its content: a composite without subs still gets an empty
// "CompositeProperties" element.
bool CKzoItem::HasSubParameters(const CKzoParam& param)
{
    return param.m_vtValue.IsComposite();
}

int CKzoItem::WriteSubParameters(CIHLFile& file, CKzoParam& param)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    pWriter->Tag(L"CompositeProperties");
    WriteCompositeParameter(file, param);
    pWriter->EndTag();
    return 1;
}

// Writes the subs through WriteParameter, which leads back here for a composite inside a
// composite. A composite that has no map yet counts as empty and still gives 1.
int CKzoItem::WriteCompositeParameter(CIHLFile& file, CKzoParam& param)
{
    if (!param.m_vtValue.IsComposite())
        return 0;
    if (param.m_vtValue.pCompParam == nullptr)
        return 1;
    for (auto& entry : *param.m_vtValue.pCompParam)
        WriteParameter(file, entry.second);
    return 1;
}

// Write puts the embedded item's own sections inside its "Item" element, so items embedded deeper
// nest the same way. ReadEmbeddedItems creates the item from TypeID; TypeName is not read there.
int CKzoItem::WriteEmbeddedItems(CIHLFile& file)
{
    CTXmlWriter* pWriter = file.GetWriter();
    if (pWriter == nullptr)
        return 0;
    if (m_lstEmbeddedItems.empty())
        return 1;
    pWriter->Tag(L"EmbeddedItems");
    for (const auto& pItem : m_lstEmbeddedItems) {
        CKzoItemInfo* pInfo = pItem->GetItemInfo();
        pWriter->StartTag(L"Item");
        pWriter->INTAttribute(L"TypeID", pItem->GetType());
        pWriter->Attribute(L"TypeName", pInfo != nullptr ? pInfo->m_strName.c_str() : L"");
        pWriter->INTAttribute(L"Id", pItem->GetId());
        pWriter->CloseStartTag(0);
        pItem->Write(file);
        pWriter->EndTag();
    }
    pWriter->EndTag();
    return 1;
}

// --- Reading ---

int CKzoItem::Read(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    // In the old layout the parameters sit on the item element itself, so there are no sections to
    // visit, and pins and embedded items are left alone.
    if (file.IsOldVersion())
        return ReadProperties(file);
    // Elements with other names are ignored, and a missing section leaves that part of the item as
    // it was.
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name == L"Properties")
            ReadProperties(file);
        else if (name == L"PinProperties")
            ReadPins(file);
        else if (name == L"EmbeddedItems")
            ReadEmbeddedItems(file);
    });
    return 1;
}

int CKzoItem::ReadProperties(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    // In the versioned layout the result of ReadParameter is not looked at, so one refused element
    // does not stop the others.
    if (!file.IsOldVersion()) {
        VisitChildElements(*pReader, [&](const std::wstring& name) {
            if (name == L"Property")
                ReadParameter(file);
        });
        return 1;
    }

    // Without a version each parameter is an attribute of the item element, named by the
    // parameter's name. The element is this item's only when one of its texts (its name) matches.
    const std::vector<int32_t> ids = GetPropertyIDs();
    bool bRecognised = false;
    for (const int32_t nID : ids) {
        CKzoParam param;
        // Text parameters alone can identify the element. The text compared comes from
        // GetOriginalProperty; the current value plays no part.
        if (!GetOriginalProperty(nID, param) || param.m_vtValue.vt != KYV_BSTR)
            continue;
        if (param.m_vtValue.GetString() == PersistDecoded(*pReader, param.m_strName.c_str())) {
            bRecognised = true;
            break;
        }
    }
    if (!bRecognised)
        return 1;
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    for (const int32_t nID : ids) {
        CKzoParam param;
        if (!GetOriginalProperty(nID, param) || !PersistHasAttribute(*pReader, param.m_strName))
            continue;
        // The call above gave the name to look for. Now the current parameter takes its place in
        // the same copy, so that just the value changes and the rest is handed back as it stands.
        GetProperty(nID, param);
        const std::wstring text = PersistDecoded(*pReader, param.m_strName.c_str());
        param.m_vtValue = CVtUtil::ParseVariant(param.m_vtValue.vt, text, 0.0f);
        SetProperty(nID, param, &sender, true, -1, false);
    }
    return 1;
}

// Reads one parameter of the item itself; subs of a composite are reached from the overload below.
// An id the item does not have is skipped with the result 1, so a document may hold parameters
// this item lacks.
int CKzoItem::ReadParameter(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    const int32_t nID = pReader->GetINTAttribute(L"Id", 0);
    {
        // The lock covers the lookup alone and the pointer is not kept. The reading below runs
        // without it, as it may ask other items for their parameters.
        platform::CriticalSection::Lock lock(m_lock);
        if (GetPropertyReference(nID, -1) == nullptr)
            return 1;
    }
    // One working copy of the parameter, read into and handed over.
    CKzoParam param;
    GetProperty(nID, param);
    ReadParameter(file, param, -1);
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    SKzoParamArgs args{false, true, false};
    SetProperty(nID, -1, param, args, &sender);
    return 1;
}

namespace {

// The descriptor's type goes before the tag of the current value; the tag serves parameters
// without a descriptor.
uint16_t PersistDataTypeOf(const CKzoParam& param)
{
    return param.m_pParamInfo != nullptr ? param.m_pParamInfo->m_nDataType : param.m_vtValue.vt;
}

// Whether the referred parameter holds the same type of value as the parameter; true when it
// cannot be looked at (then nothing is handed over either).
bool PersistReferenceKeepsType(const CKzoParam& param, CKzoItem& ref, int32_t nRefParamID)
{
    CKzoParam referred;
    if (!ref.GetProperty(nRefParamID, referred))
        return true;
    return PersistDataTypeOf(referred) == PersistDataTypeOf(param);
}

}  // namespace

// The parameter passed in decides how the element is read: its value's tag picks the type, its
// descriptor tells whether limits apply, and m_bMayReference whether a reference is accepted. The
// result is 0 without a reader, and for a parameter that may refer when Type is neither empty,
// "Value" nor "Reference".
int CKzoItem::ReadParameter(CIHLFile& file, CKzoParam& param, int32_t /*nCompositeID*/)
{
    if (param.m_vtValue.IsComposite())
        return ReadCompositeParameter(file, param);
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;

    // Judged at once: the reader's text is overwritten by its next attribute.
    const std::wstring_view type = pReader->GetAttribute(L"Type", L"");
    const bool bValue = type.empty() || type == L"Value";
    const bool bReference = type == L"Reference";
    // A file flag other than 0 lets the document set unit, minimum and maximum. With flag 0 the
    // unit is taken just when the descriptor lets it be edited, and minimum and maximum stay as
    // they are.
    const CKzoParamInfo* pInfo = param.m_pParamInfo;
    // An element without a unit keeps the parameter's.
    if ((file.GetFlag() != 0 || (pInfo != nullptr && pInfo->m_bUnitEditable != 0)) &&
        PersistHasAttribute(*pReader, L"Unit"))
        param.m_strUnit = PersistDecoded(*pReader, L"Unit");

    // A parameter that may not refer takes the value branch whatever its Type says.
    if (param.m_bMayReference != 0 && !bValue) {
        if (!bReference)
            return 0;
        param.m_nStorageKind = KZO_PARAM_REFERENCE;
        const int nItemID = pReader->GetINTAttribute(L"RefItemId", 0);
        const int nItemType = pReader->GetINTAttribute(L"RefItemType", -1);
        const bool bInComposite = std::wstring(pReader->GetAttribute(L"CompositeChild", L"")) == L"true";
        const int nParentID = pReader->GetINTAttribute(L"RefCompParentItemId", -1);
        CKzoItem* pRef = file.GetHwItemFromId(nItemID, nItemType, bInComposite, nParentID);
        const int nRefParamID = pReader->GetINTAttribute(L"RefParamId", 0);
        const std::wstring strComp = pReader->GetAttribute(L"RefCompParamId", L"");
        // Without a referenced parameter there is nothing to refer to (and nothing would be
        // written back): the parameter stays a value. So it does when the referred parameter
        // holds another type of value, which it would hand over.
        if (pRef != nullptr && nRefParamID != 0 && strComp.empty() && !PersistReferenceKeepsType(param, *pRef, nRefParamID)) {
            platform::DebugOutput(platform::Format(L"Parameter %d of item %d: reference to parameter %d of item %d "
                                                   L"refused, it holds another type of value",
                                                   param.m_nID, GetId(), nRefParamID, pRef->GetId()));
            // From here the refused target is handled like one that was not found.
            pRef = nullptr;
        }
        if (pRef != nullptr && nRefParamID != 0) {
            param.m_pRefItem = pRef;
            param.m_nRefParamID = nRefParamID;
        } else {
            // No value is read in this branch, so the parameter keeps the one it came with.
            param.m_nStorageKind = KZO_PARAM_VALUE;
        }
        if (!strComp.empty() && !PersistEqualNoCase(file.GetName(), L"4.0.0.2"))
            param.m_nRefCompParamID = pReader->GetINTAttribute(L"RefCompParamId", -1);
        else
            param.m_nRefCompParamID = -1;
    } else {
        param.m_nStorageKind = KZO_PARAM_VALUE;
        // The tag of the present value picks the type: with KYV_R4 the text "2.5" is read as a
        // float. The text is used up here, before asking for ValueEx overwrites it.
        param.m_vtValue = CVtUtil::ParseVariant(param.m_vtValue.vt, PersistPlainText(*pReader, L"Value"), 0.0f);
        const std::wstring_view strEx = PersistPlainText(*pReader, L"ValueEx");
        // The extra value is read as a 32-bit integer, whatever the type of the main value.
        if (!strEx.empty())
            param.m_vtValueEx = CVtUtil::ParseVariant(KYV_I4, strEx, 0.0f);
    }

    if (PersistIsVariable(param)) {
        if (file.GetFlag() != 0) {
            PersistReadValue(*pReader, L"MinValue", param.m_vtMin);
            PersistReadValue(*pReader, L"MaxValue", param.m_vtMax);
        }
        // A missing flag reads as false and switches the range off; its limits then keep their
        // former values.
        param.m_bIncludeRange = pReader->GetBOOLAttribute(L"IncludeRange", 0) != 0;
        if (param.m_bIncludeRange) {
            PersistReadValue(*pReader, L"IncludeLimit1", param.m_vtIncludeLimit1);
            PersistReadValue(*pReader, L"IncludeLimit2", param.m_vtIncludeLimit2);
        }
        param.m_bExcludeRange = pReader->GetBOOLAttribute(L"ExcludeRange", 0) != 0;
        if (param.m_bExcludeRange) {
            PersistReadValue(*pReader, L"ExcludeLimit1", param.m_vtExcludeLimit1);
            PersistReadValue(*pReader, L"ExcludeLimit2", param.m_vtExcludeLimit2);
        }
    }
    return 1;
}

// Reads the subs straight into the composite's map, following the writer's nesting of "Property",
// "CompositeProperties" and "Property" again. Subs the document does not name keep their values.
int CKzoItem::ReadCompositeParameter(CIHLFile& file, CKzoParam& param)
{
    if (!param.m_vtValue.IsComposite())
        return 0;
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    // The map must exist before it is dereferenced below; a composite without one starts empty.
    if (param.m_vtValue.pCompParam == nullptr)
        param.m_vtValue = KYVVARIANT(KzoParamMap{});
    KzoParamMap& subs = *param.m_vtValue.pCompParam;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name != L"CompositeProperties")
            return;
        VisitChildElements(*pReader, [&](const std::wstring& child) {
            if (child != L"Property")
                return;
            const int32_t nSubID = pReader->GetINTAttribute(L"Id", 0);
            // A known id yields its present entry, whose type and descriptor then guide the
            // reading; a second element with the same id is read over the first. A new id gets a
            // default-built parameter.
            const auto [it, bAdded] = subs.try_emplace(nSubID);
            CKzoParam& sub = it->second;
            // One the descriptor did not give is known by the id the document names.
            if (bAdded)
                sub.m_nID = nSubID;
            // The right to refer passes from the composite to its variable subs. It has to be set
            // before ReadParameter, which tests it.
            if (param.m_bMayReference != 0 && PersistIsVariable(sub))
                sub.m_bMayReference = 1;
            ReadParameter(file, sub, param.m_nID);
            // Comes after the reading, as the upgrade works on the mode the document gave.
            UpgradeSweepCtxtParams(file, sub, &param);
        });
    });
    return 1;
}

// Creates no pins: they must exist before the item is read. An element is skipped without a
// message when its TypeID is missing or not a number, or when the item has no pin of that type.
int CKzoItem::ReadPins(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name != L"Pin")
            return;
        const std::wstring strType = pReader->GetAttribute(L"TypeID", L"");
        int nType = 0;
        if (strType.empty() || platform::Scan(strType.c_str(), L"%d", &nType) != 1)
            return;
        if (CKzoPin* pPin = GetPinFromType(nType))
            pPin->Read(file);
    });
    return 1;
}

int CKzoItem::ReadEmbeddedItems(CIHLFile& file)
{
    CTXmlReader* pReader = file.GetReader();
    if (pReader == nullptr)
        return 0;
    // The depth starts at 0, so 32 nested lists are read and the 33rd is logged and skipped. The
    // result is still 1, so the items around it go on loading.
    if (t_nPersistEmbeddingDepth >= kPersistMaxEmbeddingDepth) {
        KzoInterface::Log(L"Embedded items nested too deeply were not read.");
        return 1;
    }
    CPersistEmbeddingLevel level;
    CItemProfile* pProfile = m_pItemInfo ? m_pItemInfo->m_pItemProfile : nullptr;
    VisitChildElements(*pReader, [&](const std::wstring& name) {
        if (name != L"Item" || pProfile == nullptr)
            return;
        const int nType = pReader->GetINTAttribute(L"TypeID", 0);
        // The profile lends its descriptor: nothing here may release it.
        CKzoItemInfo* pInfo = pProfile->GetItemInfoFromType(nType);
        if (pInfo == nullptr)
            return;
        std::unique_ptr<CKzoItem> pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
        if (!pItem) {
            KzoInterface::Log(platform::Format(L"An embedded item of type %d was not created.", nType).c_str());
            return;
        }
        // The id is set before Read, whose messages name the item by it. The item joins this one
        // once it has been read, and AddEmbeddedItem takes over its ownership.
        pItem->SetId(pReader->GetINTAttribute(L"Id", 0));
        pItem->Read(file);
        AddEmbeddedItem(std::move(pItem));
    });
    return 1;
}

// --- Upgrades of documents older than 2005 ---

int32_t CKzoItem::GetSweepModeParamType()
{
    // Gives the id of the parameter that holds the mode in this kind of item, or 0 for a kind
    // without one.
    switch (GetType()) {
    case kItemSweepContext1:
    case kItemSweepContext2:
    case kItemSweepContext3:
    case kItemSweepContext4:
    case kItemBias:
        return 101;
    default:
        return 0;
    }
}

int32_t CKzoItem::GetPTGTypeParamType()
{
    // The sweep contexts and the bias item share the mode id 101 but keep this parameter under
    // different ids, 104 and 110. With 0 UpgradePtgTypeParam stops.
    switch (GetType()) {
    case kItemSweepContext1:
    case kItemSweepContext2:
    case kItemSweepContext3:
    case kItemSweepContext4:
        return 104;
    case kItemBias:
        return 110;
    default:
        return 0;
    }
}

// Acts on the mode parameter and passes over the others. Inside a composite the mode is sub 101;
// otherwise its id depends on the kind of item. Documents of version 2005 and later are left as
// they are.
void CKzoItem::UpgradeSweepCtxtParams(CIHLFile& file, CKzoParam& param, CKzoParam* pComposite)
{
    if (file.GetVersion() >= 2005)
        return;
    const int32_t nModeID = pComposite != nullptr ? 101 : GetSweepModeParamType();
    if (param.m_nID != nModeID)
        return;
    // The order matters: the type is derived from the old mode, which the second call then reduces
    // to 1. For version 2002 and mode 5 both type and mode become 1; the other way round, mode 1
    // would give type 0.
    UpgradePtgTypeParam(file, param, pComposite);
    UpgradeSwpModeParam(file, param);
}

// Takes the mode still held in param and stores the type derived from it, either in sub 206 of the
// composite or in the item's own parameter. A composite without sub 206 does not get one.
void CKzoItem::UpgradePtgTypeParam(CIHLFile& file, CKzoParam& param, CKzoParam* pComposite)
{
    const int32_t nPtgType = GetPtgTypeFromMode(file.GetVersion(), param.m_vtValue.GetValue<int32_t>());
    if (pComposite != nullptr) {
        if (!pComposite->m_vtValue.IsComposite() || pComposite->m_vtValue.pCompParam == nullptr)
            return;
        const auto it = pComposite->m_vtValue.pCompParam->find(206);
        if (it != pComposite->m_vtValue.pCompParam->end())
            PersistSetInteger(it->second.m_vtValue, nPtgType);
        return;
    }
    const int32_t nPtgID = GetPTGTypeParamType();
    if (nPtgID == 0)
        return;
    CKzoParam ptg;
    if (!GetOriginalProperty(nPtgID, ptg))
        return;
    // The copy from GetOriginalProperty supplies the tag that is kept here; the item itself
    // changes with SetProperty.
    PersistSetInteger(ptg.m_vtValue, nPtgType);
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    SetProperty(nPtgID, ptg, &sender, false, -1, false);
}

// Modes above 0 collapse into 1, so 4 and 6 both become 1, while 0 stays 0 and the value keeps its
// number type.
void CKzoItem::UpgradeSwpModeParam(CIHLFile&, CKzoParam& param)
{
    if (param.m_vtValue.GetValue<int32_t>() > 0)
        PersistSetInteger(param.m_vtValue, 1);
}

// The meaning of a mode depends on the version: in 2002 the modes 5 and 6 give 1, in 2004 mode 4
// does. Other modes give 0.
int CKzoItem::GetPtgTypeFromMode(int32_t nVersion, int32_t nMode)
{
    if (nVersion < 2003)
        return (nMode == 5 || nMode == 6) ? 1 : 0;
    return nMode == 4 ? 1 : 0;
}
