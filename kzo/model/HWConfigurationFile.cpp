/*
 * Loads the controller settings from an XML file into one shared object and writes them back.
 * GetInstance creates the object and reads "conf.xml"; ReadDocument checks the outer elements,
 * then hands each child of "Settings" to a reader for that element. These readers share the single
 * cursor m_XMLReader, so each must be called while the cursor stands on its own element. The Write
 * methods produce the same element and attribute names, so a change to one side needs the same
 * change on the other. Adding a procedure type rewrites the whole file at once.
 */
#include "kzo/model/HWConfigurationFile.h"

#include <algorithm>

#include "kzo/model/ILUtility.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

// Owns the shared object. Destroy deletes it, so pointers obtained from GetInstance are invalid
// afterwards, and the next GetInstance call reads the file afresh.
std::unique_ptr<CHWConfigurationFile> CHWConfigurationFile::s_pInstance;

namespace {

constexpr int kWriterFlags = 63;

fs::path ModuleFolder() { return platform::FromStoredPath(CILUtility::GetModuleFolder()); }

// Read beside the program when the file is there, else from the per-user data folder (the
// per-user copy first once the program folder is read-only).
fs::path ReadLocation(const std::wstring& fileName)
{
    return platform::FindBesideProgram(ModuleFolder(), platform::FromStoredPath(fileName));
}

// Written beside the program when that folder is writable, else into the per-user data folder.
fs::path WriteLocation(const std::wstring& fileName)
{
    return platform::WritableBesideProgram(ModuleFolder(), platform::FromStoredPath(fileName));
}

// A port number attribute; missing or outside 1 to 65535 gives the default.
int32_t PortAttribute(CTXmlReader& reader, const wchar_t* name, int32_t nDefault)
{
    const int32_t nPort = reader.GetINTAttribute(name, nDefault);
    // For example, 2011 is kept, while 0 and 70000 both give nDefault.
    return nPort >= 1 && nPort <= 65535 ? nPort : nDefault;
}

std::wstring ConfPathText(const fs::path& path) { return platform::FromUtf8(path.string()); }

std::wstring NodeName(const CTXmlReader& reader)
{
    std::wstring name;
    reader.GetNodeName(name);
    return name;
}

// Calls visit with the name of every child element of the current node; visit leaves the cursor
// where it found it, and so does this.
template <typename Visit>
void ForEachChildElement(CTXmlReader& reader, Visit&& visit)
{
    // No children means no visits. There is no explicit step back to the parent after the loop:
    // nested calls depend on a Next that finds no further sibling leaving the cursor on the
    // parent, from which the outer loop goes on.
    if (!reader.SetFirstChild())
        return;
    do {
        // Text, comments and other nodes between the elements are passed over.
        if (reader.GetDomNodeType() == CTXmlReader::kElement)
            visit(NodeName(reader));
    } while (reader.Next());
}

// Moves to the first element among the current node and its following siblings.
bool SkipToElement(CTXmlReader& reader)
{
    // The current node is tested before any move, so a cursor already on an element stays there.
    // False means the siblings ran out.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        if (!reader.Next())
            return false;
    return true;
}

}  // namespace

CHWConfigurationFile* CHWConfigurationFile::GetInstance()
{
    if (!s_pInstance) {
        s_pInstance = std::make_unique<CHWConfigurationFile>();
        // The result is not needed: when the file is missing or refused, the object keeps its
        // built-in defaults and is still returned. The file is not tried again while the object
        // exists.
        s_pInstance->ReadFile(L"conf.xml");
    }
    return s_pInstance.get();
}

void CHWConfigurationFile::Destroy() { s_pInstance.reset(); }

bool CHWConfigurationFile::ReadFile(const std::wstring& fileName)
{
    const fs::path path = ReadLocation(fileName);
    std::error_code ec;
    // The error_code form reports a failed file query through ec instead of throwing; such a path
    // counts as having no file.
    if (!fs::is_regular_file(path, ec))
        return false;
    bool taken = false;
    if (m_XMLReader.Open(ConfPathText(path).c_str()))
        taken = ReadDocument();
    // Reached whether or not the document was accepted, so that the reader can be opened again.
    m_XMLReader.Close();
    return taken;
}

// All checks on the outer elements come before the first setting is stored, so a refused document
// changes nothing. After them the result is true, even when "Settings" is empty.
bool CHWConfigurationFile::ReadDocument()
{
    // The declaration first, then the root "Lumo" whose first child is "Settings".
    if (!m_XMLReader.SetFirstChild() || m_XMLReader.GetDomNodeType() != CTXmlReader::kProcessingInstruction ||
        NodeName(m_XMLReader) != L"xml")
        return false;
    // Next leaves the declaration; SkipToElement then passes over anything, such as a comment,
    // that stands before the root.
    if (!m_XMLReader.Next() || !SkipToElement(m_XMLReader) || NodeName(m_XMLReader) != L"Lumo")
        return false;
    if (!m_XMLReader.SetFirstChild() || !SkipToElement(m_XMLReader) || NodeName(m_XMLReader) != L"Settings")
        return false;

    // The children may come in any order, and unknown names are ignored. A setting whose element
    // is absent keeps the value it had.
    ForEachChildElement(m_XMLReader, [this](const std::wstring& name) {
        if (name == L"IP")
            ReadSharcIP();
        else if (name == L"SamplingFrequency")
            ReadSamplingFrequency();
        else if (name == L"AWG")
            ReadAWGSettings();
        else if (name == L"Hardware")
            ReadHardwareConf();
        else if (name == L"Procedure")
            ReadProcedure();
    });
    return true;
}

void CHWConfigurationFile::ReadSharcIP()
{
    // Missing ports take the fixed numbers, not what was held before.
    const SLumoHardwarePortSettings defaults;
    m_portSettings.nProbeID = m_XMLReader.GetINTAttribute(L"ProbeID", defaults.nProbeID);
    m_portSettings.nDataPort = m_XMLReader.GetINTAttribute(L"DataPort", defaults.nDataPort);
    m_portSettings.nNotificationPort = m_XMLReader.GetINTAttribute(L"NotificationPort", defaults.nNotificationPort);
    m_portSettings.nTFTPServerPort = m_XMLReader.GetINTAttribute(L"TFTPServerPort", defaults.nTFTPServerPort);
    m_portSettings.nMemScopeDataPort = m_XMLReader.GetINTAttribute(L"MemScopeDataPort", defaults.nMemScopeDataPort);
    m_portSettings.nConsolePort = PortAttribute(m_XMLReader, L"ConsolePort", defaults.nConsolePort);
    m_portSettings.nBootpPort = PortAttribute(m_XMLReader, L"BootpPort", defaults.nBootpPort);
    m_strExternalLinkAddress = kDefaultExternalLinkAddress;
    SetExternalLinkAddress(m_XMLReader.GetAttribute(L"ExternalLinkAddress", kDefaultExternalLinkAddress));
    std::wstring address;
    m_XMLReader.GetText(address);
    m_strSharcIP = address;
}

bool CHWConfigurationFile::SetExternalLinkAddress(const std::wstring& address)
{
    const std::string text = platform::ToWindows1252(address);
    const std::optional<uint32_t> parsed = platform::ParseIpv4(text);
    if (!parsed)
        return false;
    // Keeps the parsed number formatted again, not the caller's text, so the stored spelling is
    // uniform. WritePortSettings compares this text with the default to decide whether to write
    // it.
    m_strExternalLinkAddress = platform::FromWindows1252(platform::FormatIpv4(*parsed));
    return true;
}

// Missing attributes are treated differently here: without MaxValue the held frequency stays, but
// without Enabled or DivideByChannelCount the flag becomes 0. A file with no SamplingFrequency
// element leaves Enabled at its initial 1, while an element that lacks the attribute turns it off.
// Any nonzero value is stored as 1.
void CHWConfigurationFile::ReadSamplingFrequency()
{
    m_fMaxSamplingFrequency = m_XMLReader.GetFloatAttribute(L"MaxValue", m_fMaxSamplingFrequency);
    m_bSetSamplingFrequencyEnabled = m_XMLReader.GetBOOLAttribute(L"Enabled", 0) != 0 ? 1 : 0;
    m_bDivideFreqByChannelCount = m_XMLReader.GetBOOLAttribute(L"DivideByChannelCount", 0) != 0 ? 1 : 0;
}

void CHWConfigurationFile::ReadAWGSettings() { m_strAWGFile = m_XMLReader.GetAttribute(L"File", L""); }

void CHWConfigurationFile::ReadHardwareConf()
{
    ForEachChildElement(m_XMLReader, [this](const std::wstring& name) {
        if (name == L"Connections")
            ReadHWConnectionUI();
        else if (name == L"Items")
            ReadHWItemsConf();
    });
}

// "Connections" occurs under both "Hardware" and "Procedure"; the parent decides which map is
// filled, here the one for the hardware lines.
void CHWConfigurationFile::ReadHWConnectionUI() { ReadConnections(m_hwConnectionAttributes); }

void CHWConfigurationFile::ReadHWItemsConf()
{
    ForEachChildElement(m_XMLReader, [this](const std::wstring& name) {
        if (name == L"ScanAreaWindow")
            m_bDefaultToLineByLineOmbrix = m_XMLReader.GetBoolAttribute(L"DefaultToLineByLineOmbrix", false);
    });
}

void CHWConfigurationFile::ReadProcedure()
{
    ForEachChildElement(m_XMLReader, [this](const std::wstring& name) {
        if (name == L"Types")
            ReadProcedureTypes();
        else if (name == L"Connections")
            ReadProcedureConnectionUI();
    });
    // Sorted once after the loop, when all "Types" elements have been appended, so their order in
    // the file does not matter.
    if (!m_procedureTypes.empty())
        m_procedureTypes.sort();
}

// Appends to the names already held, without looking for duplicates. A "Type" without a Name adds
// an empty string.
void CHWConfigurationFile::ReadProcedureTypes()
{
    ForEachChildElement(m_XMLReader, [this](const std::wstring& name) {
        if (name == L"Type")
            m_procedureTypes.emplace_back(m_XMLReader.GetAttribute(L"Name", L""));
    });
}

void CHWConfigurationFile::ReadProcedureConnectionUI() { ReadConnections(m_procedureConnectionAttributes); }

// Fills the given map from the "PinConnectionType" children, keyed by their Type number. A type
// that is already held is replaced, so the last of two equal entries wins. A missing Type is
// stored under 0, a key that GetConnectionAttributes does not look up but WriteConnections writes
// back.
void CHWConfigurationFile::ReadConnections(ConnectionMap& map)
{
    ForEachChildElement(m_XMLReader, [this, &map](const std::wstring& name) {
        if (name != L"PinConnectionType")
            return;
        SConnectionAttributes attributes;
        const int32_t type = m_XMLReader.GetINTAttribute(L"Type", 0);
        attributes.strName = m_XMLReader.GetAttribute(L"Name", L"");
        attributes.strColor = m_XMLReader.GetAttribute(L"Color", L"");
        attributes.nLineStyle = m_XMLReader.GetINTAttribute(L"LineStyle", 0);
        map[type] = std::move(attributes);
    });
}

// Writes all settings, not just changed ones, in a fixed element order. The result comes from the
// writer's Close, so that errors noted during the writing and those of closing are reported the
// same way.
bool CHWConfigurationFile::WriteFile(const std::wstring& fileName)
{
    const fs::path path = WriteLocation(fileName);
    CTXmlWriter writer(kWriterFlags, false);
    writer.SetLineSize(-1);
    if (!writer.Open(ConfPathText(path).c_str()))
        return false;
    try {
        // Undeclared, as older readers expect: non-ASCII letters go as character references.
        writer.SetCharacterReferences(true);
        // ReadDocument refuses a file that does not begin with this declaration.
        writer.WriteXMLStartTag(L"1.0", 1);
        writer.Tag(L"Lumo");
        writer.Tag(L"Settings");
        WriteSharcIP(writer);
        WriteSamplingFrequency(writer);
        WriteAWGSettings(writer);
        WriteHardwareConf(writer);
        writer.Tag(L"Procedure");
        WriteProcedureTypes(writer);
        WriteProcedureConnectionUI(writer);
        // These three calls close "Procedure", "Settings" and "Lumo", innermost first.
        writer.EndTag();
        writer.EndTag();
        writer.EndTag();
    } catch (...) {
        // The writer has marked itself failed; Close keeps the old file.
    }
    return writer.Close() != 0;
}

// StartTag leaves the tag open for attributes, so WritePortSettings has to run before
// CloseStartTag. The argument 0 keeps the element open for the address text and needs the EndTag
// below; the elements closed with 1 elsewhere have no content and no EndTag.
void CHWConfigurationFile::WriteSharcIP(CTXmlWriter& writer) const
{
    writer.StartTag(L"IP");
    WritePortSettings(writer);
    writer.CloseStartTag(0);
    writer.Text(m_strSharcIP.c_str());
    writer.EndTag();
}

void CHWConfigurationFile::WritePortSettings(CTXmlWriter& writer) const
{
    writer.INTAttribute(L"ProbeID", m_portSettings.nProbeID);
    writer.INTAttribute(L"DataPort", m_portSettings.nDataPort);
    writer.INTAttribute(L"NotificationPort", m_portSettings.nNotificationPort);
    writer.INTAttribute(L"TFTPServerPort", m_portSettings.nTFTPServerPort);
    writer.INTAttribute(L"MemScopeDataPort", m_portSettings.nMemScopeDataPort);
    // Only when moved, so that a file that never named them is written as before.
    const SLumoHardwarePortSettings defaults;
    // With the default 67 for nBootpPort nothing is written, and ReadSharcIP restores 67 from its
    // own defaults; a port of 1067 is written out. Both sides take the defaults from
    // SLumoHardwarePortSettings, so changing one there also changes what files without the
    // attribute mean.
    if (m_portSettings.nConsolePort != defaults.nConsolePort)
        writer.INTAttribute(L"ConsolePort", m_portSettings.nConsolePort);
    if (m_portSettings.nBootpPort != defaults.nBootpPort)
        writer.INTAttribute(L"BootpPort", m_portSettings.nBootpPort);
    if (m_strExternalLinkAddress != kDefaultExternalLinkAddress)
        writer.Attribute(L"ExternalLinkAddress", m_strExternalLinkAddress.c_str());
}

void CHWConfigurationFile::WriteSamplingFrequency(CTXmlWriter& writer) const
{
    writer.StartTag(L"SamplingFrequency");
    writer.FLOATAttribute(L"MaxValue", m_fMaxSamplingFrequency);
    writer.BOOLAttribute(L"Enabled", m_bSetSamplingFrequencyEnabled);
    writer.BOOLAttribute(L"DivideByChannelCount", m_bDivideFreqByChannelCount);
    writer.CloseStartTag(1);
}

void CHWConfigurationFile::WriteAWGSettings(CTXmlWriter& writer) const
{
    writer.StartTag(L"AWG");
    writer.Attribute(L"File", m_strAWGFile.c_str());
    writer.CloseStartTag(1);
}

void CHWConfigurationFile::WriteHardwareConf(CTXmlWriter& writer) const
{
    writer.Tag(L"Hardware");
    WriteHWConnectionUI(writer);
    WriteHWItemsConf(writer);
    writer.EndTag();
}

void CHWConfigurationFile::WriteHWConnectionUI(CTXmlWriter& writer) const
{
    WriteConnections(writer, m_hwConnectionAttributes);
}

void CHWConfigurationFile::WriteHWItemsConf(CTXmlWriter& writer) const
{
    writer.Tag(L"Items");
    writer.StartTag(L"ScanAreaWindow");
    writer.BoolAttribute(L"DefaultToLineByLineOmbrix", m_bDefaultToLineByLineOmbrix);
    writer.CloseStartTag(1);
    writer.EndTag();
}

// Writes the names in list order, which is sorted because ReadProcedure and AddNewProcedureType
// both sort after adding.
void CHWConfigurationFile::WriteProcedureTypes(CTXmlWriter& writer) const
{
    writer.Tag(L"Types");
    for (const std::wstring& type : m_procedureTypes) {
        writer.StartTag(L"Type");
        writer.Attribute(L"Name", type.c_str());
        writer.CloseStartTag(1);
    }
    writer.EndTag();
}

void CHWConfigurationFile::WriteProcedureConnectionUI(CTXmlWriter& writer) const
{
    WriteConnections(writer, m_procedureConnectionAttributes);
}

// Entries come out in ascending type number, the map's order. An empty map still gives a
// "Connections" element, which reads back as no entries.
void CHWConfigurationFile::WriteConnections(CTXmlWriter& writer, const ConnectionMap& map)
{
    writer.Tag(L"Connections");
    for (const auto& [type, attributes] : map) {
        writer.StartTag(L"PinConnectionType");
        writer.INTAttribute(L"Type", type);
        writer.Attribute(L"Name", attributes.strName.c_str());
        writer.Attribute(L"Color", attributes.strColor.c_str());
        writer.INTAttribute(L"LineStyle", attributes.nLineStyle);
        writer.CloseStartTag(1);
    }
    writer.EndTag();
}

// The caller gets a copy, so types added later do not appear in it.
void CHWConfigurationFile::GetProcedureTypeList(std::list<std::wstring>& types) const
{
    if (&types != &m_procedureTypes)
        types = m_procedureTypes;
}

// WriteFile stores the complete object, so values changed earlier through setters reach the disk
// here too. The name stays in the list even when the writing fails.
void CHWConfigurationFile::AddNewProcedureType(const std::wstring& name)
{
    m_procedureTypes.push_back(name);
    m_procedureTypes.sort();
    WriteFile(L"conf.xml");
}

void CHWConfigurationFile::UpdateProcedureType(const std::wstring& name)
{
    // A known name causes no write at all.
    if (!IsProcedureTypeExist(name))
        AddNewProcedureType(name);
}

bool CHWConfigurationFile::IsProcedureTypeExist(const std::wstring& name) const
{
    return CILUtility::IsNameExist(name, m_procedureTypes) != 0;
}

// The braces follow the field order of SConnectionAttributes: line style, name, colour.
// CONNECTION_PROCEDURE_INVALID thus gives style 1, "Invalid" and "Red". A value outside the enum
// gives an empty record with style 0.
CHWConfigurationFile::SConnectionAttributes CHWConfigurationFile::GetDefaultConnectionAttributes(EConnectionType type)
{
    switch (type) {
    case CONNECTION_HW_INTERNAL: return {3, L"Internal", L"Black"};
    case CONNECTION_HW_EXTERNAL: return {1, L"External", L"Black"};
    case CONNECTION_PROCEDURE_VALID: return {3, L"Valid", L"Black"};
    case CONNECTION_PROCEDURE_INVALID: return {1, L"Invalid", L"Red"};
    }
    return {};
}

// Picks the map by type, then takes the held record or creates the default. Since a default is
// stored, a call that looks like a query can change what WriteFile puts out, which is why the
// method is not const.
void CHWConfigurationFile::GetConnectionAttributes(EConnectionType type, SConnectionAttributes& attributes)
{
    ConnectionMap* map = nullptr;
    if (type == CONNECTION_HW_INTERNAL || type == CONNECTION_HW_EXTERNAL)
        map = &m_hwConnectionAttributes;
    else if (type == CONNECTION_PROCEDURE_VALID || type == CONNECTION_PROCEDURE_INVALID)
        map = &m_procedureConnectionAttributes;
    if (map == nullptr)
        return;
    const auto found = map->find(type);
    // A held record is used whole: fields that were missing in the file stay empty or 0 and are
    // not filled from the defaults.
    if (found != map->end()) {
        attributes = found->second;
        return;
    }
    // With no entry for type 2, the caller gets style 1, "External", "Black"; the same record goes
    // into m_hwConnectionAttributes, and later calls find it there.
    attributes = GetDefaultConnectionAttributes(type);
    map->emplace(type, attributes);
}
