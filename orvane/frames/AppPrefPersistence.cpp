#include "orvane/frames/AppPrefPersistence.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/Process.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/DebugOutput.h"
#include "platform/DesktopBus.h"

unsigned int CAppPrefPersistence::m_unCLUTReloadMsg = 0;
int CAppPrefPersistence::ms_nStructInit = -1;
tagSPlotSet CAppPrefPersistence::ms_sPlotSet;
tagSCounter CAppPrefPersistence::ms_sCounter;
tagSFftData CAppPrefPersistence::ms_sFftData;
tagSIndex CAppPrefPersistence::ms_sIndex;
SOutput CAppPrefPersistence::ms_sOutput;
SPower CAppPrefPersistence::ms_sPower;
tagStmFile CAppPrefPersistence::ms_sStmFile;
tagSScope CAppPrefPersistence::ms_sScope;

namespace {
namespace orq_conf {

using fotrix::CDisplayParams;

constexpr const wchar_t* kRoot = L"ORQ";
constexpr const wchar_t* kSettings = L"Settings";
constexpr const wchar_t* kColorTable = L"ColorTable";
constexpr const wchar_t* kColorInfo = L"ColorInfo";
constexpr const wchar_t* kHSVStart = L"HSVStart";
constexpr const wchar_t* kHSVEnd = L"HSVEnd";
constexpr const wchar_t* kDefaultContrast = L"DefaultContrast";
constexpr const wchar_t* kContrastInfo = L"ContrastInfo";
constexpr int kWriterFlags = 63;

// One attribute of "ContrastInfo": an int or a float member of the contrast.
struct SContrastField {
    const wchar_t* name;
    int32_t tagSContrast::*nField;
    float tagSContrast::*fField;
};

constexpr SContrastField Int(const wchar_t* name, int32_t tagSContrast::*field) { return {name, field, nullptr}; }
constexpr SContrastField Float(const wchar_t* name, float tagSContrast::*field) { return {name, nullptr, field}; }

// In the order they are written.
const SContrastField kContrastFields[] = {
    Int(L"ScaleMode", &tagSContrast::ScaleMode),   Int(L"MapMode", &tagSContrast::MapMode),
    Float(L"ZLow", &tagSContrast::ZLow),           Float(L"ZHigh", &tagSContrast::ZHigh),
    Int(L"ZRefMode", &tagSContrast::ZRefMode),     Float(L"HighPass", &tagSContrast::HighPass),
    Float(L"Theta", &tagSContrast::Theta),         Float(L"PI", &tagSContrast::PI),
    Int(L"SmoothFlag", &tagSContrast::SmoothFlag), Int(L"SmoothMode", &tagSContrast::SmoothMode),
    Int(L"ZAuto", &tagSContrast::ZAuto),           Float(L"ZRef", &tagSContrast::ZRef),
    Float(L"ZLimit", &tagSContrast::ZLimit),       Float(L"ZInclude", &tagSContrast::ZInclude),
    Int(L"AngleType", &tagSContrast::AngleType),   Float(L"PlotAngle", &tagSContrast::PlotAngle),
    Int(L"TransForm", &tagSContrast::TransForm),   Int(L"ColorMode", &tagSContrast::ColorMode),
    Int(L"Invert", &tagSContrast::Invert),         Int(L"Wrap", &tagSContrast::Wrap),
    Float(L"XStart", &tagSContrast::XStart),       Float(L"XStop", &tagSContrast::XStop),
    Float(L"YStart", &tagSContrast::YStart),       Float(L"YStop", &tagSContrast::YStop),
    Float(L"Gamma", &tagSContrast::Gamma),         Float(L"Alpha", &tagSContrast::Alpha),
    Float(L"ColorLow", &tagSContrast::ColorLow),   Float(L"ColorHigh", &tagSContrast::ColorHigh),
    Float(L"Center", &tagSContrast::Center),       Int(L"Max", &tagSContrast::Max),
    Int(L"Min", &tagSContrast::Min),               Int(L"MaxDisplay", &tagSContrast::MaxDisplay),
    Int(L"MinDisplay", &tagSContrast::MinDisplay),
};

struct SBuiltInTable {
    const wchar_t* name;
    tagsHSVColor start;
    tagsHSVColor end;
    int32_t direction;
};

const SBuiltInTable kBuiltInTables[] = {
    {L"OceanBlue", {244.0f, 0.96007f, 1.0f}, {180.0f, 0.033333f, 1.0f}, 0},
    {L"YellowGreen", {134.0f, 0.88785f, 0.633f}, {61.0f, 0.58172f, 1.0f}, 0},
    {L"TealDeal", {188.0f, 0.86424f, 0.60556f}, {144.0f, 0.40688f, 1.0f}, 0},
    {L"Flame", {5.0f, 0.99393f, 1.0f}, {59.0f, 0.90137f, 1.0f}, 1},
    {L"KYV", {180.0f, 0.90007f, 0.91667f}, {304.0f, 0.78284f, 0.79444f}, 1},
    {L"Full Spectrum", {1.0f, 1.0f, 1.0f}, {308.0f, 1.0f, 1.0f}, 1},
    {L"Greyscale", {0.0f, 0.0f, 0.0f}, {256.0f, 0.0f, 1.0f}, 1},
};

void ClampDirection(tagsCLUTInfo& info)
{
    info.nDirection = std::clamp(info.nDirection, 0, 1);
}

bool InRange(int index)
{
    return index >= 0 && static_cast<size_t>(index) < CDisplayParams::m_lstCLUTInfo.size();
}

constexpr DWORD Bits(float value)
{
    return std::bit_cast<DWORD>(value);
}

// A value the display can use: what is not a finite number reads 0.
float Finite(double value)
{
    const auto f = static_cast<float>(value);
    return std::isfinite(f) ? f : 0.0f;
}

bool IsElement(CTXmlReader& reader, const wchar_t* name)
{
    if (reader.GetDomNodeType() != CTXmlReader::kElement)
        return false;
    std::wstring current;
    reader.GetNodeName(current);
    return current == name;
}

// Moves the cursor to the first child element of that name; false, with the cursor back on the
// parent, when there is none.
bool FindChild(CTXmlReader& reader, const wchar_t* name)
{
    void* parent = reader.GetCurrentNode();
    if (!reader.SetFirstChild() || reader.GetCurrentNode() == parent)
        return false;
    do {
        if (IsElement(reader, name))
            return true;
    } while (reader.Next());
    reader.SetCurrentNode(parent);
    return false;
}

// Calls read for every child element of that name of the current element; the cursor ends where
// it started.
template <class Read>
void ForEachChild(CTXmlReader& reader, const wchar_t* name, Read read)
{
    void* parent = reader.GetCurrentNode();
    if (!reader.SetFirstChild() || reader.GetCurrentNode() == parent)
        return;
    do {
        if (IsElement(reader, name))
            read();
    } while (reader.Next());
    reader.SetCurrentNode(parent);
}

tagsHSVColor ReadHSV(CTXmlReader& reader)
{
    return {Finite(reader.GetDoubleAttribute(L"Hue", 0.0)), Finite(reader.GetDoubleAttribute(L"Sat", 0.0)),
            Finite(reader.GetDoubleAttribute(L"Value", 0.0))};
}

void WriteHSV(CTXmlWriter& writer, const wchar_t* element, const tagsHSVColor& colour)
{
    writer.StartTag(element);
    CXmlDataNode::WriteDoubleAttribute(writer, L"Hue", colour.fHue);
    CXmlDataNode::WriteDoubleAttribute(writer, L"Sat", colour.fSaturation);
    CXmlDataNode::WriteDoubleAttribute(writer, L"Value", colour.fValue);
    writer.CloseStartTag(1);
}

// A table as the file gives it: every field not stored keeps its default, except a colour the
// file leaves out, which is black (0, 0, 0) like each attribute left out, not the record's ramp.
tagsCLUTInfo ReadColorInfo(CTXmlReader& reader)
{
    tagsCLUTInfo info;
    info.strName = reader.GetAttribute(L"Name", CTXmlReader::EMPTY_STRING);
    info.nDirection = reader.GetINTAttribute(L"Direction", 0);
    ClampDirection(info);
    void* element = reader.GetCurrentNode();
    info.sHSVStart = FindChild(reader, kHSVStart) ? ReadHSV(reader) : tagsHSVColor{0.0f, 0.0f, 0.0f};
    reader.SetCurrentNode(element);
    info.sHSVEnd = FindChild(reader, kHSVEnd) ? ReadHSV(reader) : tagsHSVColor{0.0f, 0.0f, 0.0f};
    reader.SetCurrentNode(element);
    return info;
}

void ReadContrast(CTXmlReader& reader, tagSContrast& contrast)
{
    for (const SContrastField& field : kContrastFields) {
        if (field.nField != nullptr)
            contrast.*field.nField = CXmlDataNode::ReadINTAttribute(reader, field.name, 0);
        else
            contrast.*field.fField = CXmlDataNode::ReadFloatAttribute(reader, field.name, 0.0f);
    }
}

void WriteContrast(CTXmlWriter& writer, const tagSContrast& contrast)
{
    writer.StartTag(kContrastInfo);
    for (const SContrastField& field : kContrastFields) {
        if (field.nField != nullptr)
            CXmlDataNode::WriteINTAttribute(writer, field.name, contrast.*field.nField);
        else
            CXmlDataNode::WriteFloatAttribute(writer, field.name, contrast.*field.fField);
    }
    writer.CloseStartTag(1);
}

void WriteDocument(CTXmlWriter& writer)
{
    writer.WriteXMLStartTag(L"1.0", 1);
    writer.Tag(kRoot);
    writer.Tag(kSettings);
    writer.Tag(kColorTable);
    for (const tagsCLUTInfo& info : CDisplayParams::m_lstCLUTInfo) {
        writer.StartTag(kColorInfo);
        writer.Attribute(L"Name", info.strName.c_str());
        CXmlDataNode::WriteINTAttribute(writer, L"Direction", info.nDirection);
        writer.CloseStartTag(0);
        WriteHSV(writer, kHSVStart, info.sHSVStart);
        WriteHSV(writer, kHSVEnd, info.sHSVEnd);
        writer.EndTag();
    }
    writer.EndTag();
    writer.Tag(kDefaultContrast);
    WriteContrast(writer, CDisplayParams::m_sDefaultContrast);
    writer.EndTag();
    writer.EndTag();
    writer.EndTag();
}

void Refuse(const std::wstring& path, const wchar_t* why)
{
    platform::DebugOutput(L"Display preferences " + path + L" not read: " + why);
}

}  // namespace orq_conf
}  // namespace

CAppPrefPersistence& CAppPrefPersistence::GetInstance()
{
    static CAppPrefPersistence instance;
    return instance;
}

CAppPrefPersistence::CAppPrefPersistence()
{
    m_unCLUTReloadMsg = platform::RegisterDesktopMessage(CLUT_RELOAD_MESSAGE);
}

CXmlDataNode* CAppPrefPersistence::CreateNode(const std::wstring&)
{
    return nullptr;
}

void CAppPrefPersistence::ReadAttributes(CTXmlReader&)
{
}

void CAppPrefPersistence::WriteAttributes(CTXmlWriter&)
{
}

void CAppPrefPersistence::WriteXml(CTXmlWriter& writer)
{
    writer.StartTag(NODE_NAME);
    writer.CloseStartTag(1);
}

bool CAppPrefPersistence::ReadFile()
{
    CTXmlReader reader;
    if (m_strConfFile.empty() || reader.Open(m_strConfFile.c_str()) != 1) {
        orq_conf::Refuse(m_strConfFile, L"the file cannot be opened or is not well-formed XML");
        return false;
    }
    // The root among the document's children, whether a declaration comes first or not.
    if (!orq_conf::FindChild(reader, orq_conf::kRoot)) {
        orq_conf::Refuse(m_strConfFile, L"its root element is not \"ORQ\"");
        return false;
    }
    if (!orq_conf::FindChild(reader, orq_conf::kSettings)) {
        orq_conf::Refuse(m_strConfFile, L"\"ORQ\" has no \"Settings\"");
        return false;
    }

    std::vector<tagsCLUTInfo> tables;
    std::optional<tagSContrast> contrast;
    void* settings = reader.GetCurrentNode();
    if (reader.SetFirstChild() && reader.GetCurrentNode() != settings) {
        do {
            if (orq_conf::IsElement(reader, orq_conf::kColorTable)) {
                orq_conf::ForEachChild(reader, orq_conf::kColorInfo, [&] { tables.push_back(orq_conf::ReadColorInfo(reader)); });
            } else if (orq_conf::IsElement(reader, orq_conf::kDefaultContrast)) {
                orq_conf::ForEachChild(reader, orq_conf::kContrastInfo, [&] {
                    tagSContrast read = contrast.value_or(fotrix::CDisplayParams::m_sDefaultContrast);
                    orq_conf::ReadContrast(reader, read);
                    contrast = read;
                });
            }
        } while (reader.Next());
    }
    reader.Close();

    fotrix::CDisplayParams::m_lstCLUTInfo = std::move(tables);
    if (contrast)
        fotrix::CDisplayParams::m_sDefaultContrast = *contrast;
    ResetInitStruct(INIT_CLUT);
    return true;
}

bool CAppPrefPersistence::WriteFile()
{
    bool written = false;
    try {
        CTXmlWriter writer(orq_conf::kWriterFlags, false);
        if (!m_strConfFile.empty() && writer.Open(m_strConfFile.c_str()) == 1) {
            orq_conf::WriteDocument(writer);
            written = writer.Close() != 0 && !writer.IsFailed();
        }
        // A writer that was not closed drops its temporary file and leaves the old one.
    } catch (...) {
        written = false;
    }
    if (written)
        SendReloadMSGToLumoAndOrq();
    return written;
}

void CAppPrefPersistence::InitCLUT()
{
    if (IsInitStruct(INIT_CLUT) == 0)
        return;
    for (const orq_conf::SBuiltInTable& table : orq_conf::kBuiltInTables) {
        tagsCLUTInfo info;
        info.strName = table.name;
        info.sHSVStart = table.start;
        info.sHSVEnd = table.end;
        info.nDirection = table.direction;
        fotrix::CDisplayParams::m_lstCLUTInfo.push_back(info);
    }
    ResetInitStruct(INIT_CLUT);
}

void CAppPrefPersistence::SendReloadMSGToLumoAndOrq()
{
    if (m_pBus != nullptr && m_pBus->IsOpen())
        m_pBus->Broadcast(CLUT_RELOAD_MESSAGE, 0, 0);
}

int CAppPrefPersistence::GetCLUTInfoCount() const
{
    return static_cast<int>(fotrix::CDisplayParams::m_lstCLUTInfo.size());
}

void CAppPrefPersistence::GetCLUTInfo(tagsCLUTInfo& info, int index) const
{
    if (orq_conf::InRange(index))
        info = fotrix::CDisplayParams::m_lstCLUTInfo[static_cast<size_t>(index)];
}

void CAppPrefPersistence::SetCLUTInfo(tagsCLUTInfo& info, int index)
{
    if (!orq_conf::InRange(index))
        return;
    orq_conf::ClampDirection(info);
    fotrix::CDisplayParams::m_lstCLUTInfo[static_cast<size_t>(index)] = info;
}

void CAppPrefPersistence::AddCLUTInfo(tagsCLUTInfo& info)
{
    orq_conf::ClampDirection(info);
    fotrix::CDisplayParams::m_lstCLUTInfo.push_back(info);
}

void CAppPrefPersistence::InsertCLUTInfoAt(tagsCLUTInfo& info, int index)
{
    if (index < 0)
        return;
    orq_conf::ClampDirection(info);
    auto& list = fotrix::CDisplayParams::m_lstCLUTInfo;
    const size_t at = std::min(static_cast<size_t>(index), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), info);
}

void CAppPrefPersistence::RemoveCLUTInfo(int index)
{
    if (orq_conf::InRange(index))
        fotrix::CDisplayParams::m_lstCLUTInfo.erase(fotrix::CDisplayParams::m_lstCLUTInfo.begin() + index);
}

void CAppPrefPersistence::SetDefaultCLUT(tagsCLUTInfo& info)
{
    orq_conf::ClampDirection(info);
    info.fLowerBound = 0.0f;
    info.fUpperBound = 1.0f;
    fotrix::CDisplayParams::m_sDefaultCLUT = info;
    if (fotrix::CDisplayParams::m_sDefaultCLUT.strName.empty())
        fotrix::CDisplayParams::m_sDefaultCLUT.strName = L"Default";
}

tagsCLUTInfo& CAppPrefPersistence::GetDefaultCLUT()
{
    return fotrix::CDisplayParams::m_sDefaultCLUT;
}

tagSContrast& CAppPrefPersistence::GetDefaultContrast()
{
    return fotrix::CDisplayParams::m_sDefaultContrast;
}

void CAppPrefPersistence::SetDefaultContrast(const tagSContrast& contrast)
{
    fotrix::CDisplayParams::m_sDefaultContrast = contrast;
}

void CAppPrefPersistence::GetProcessData(tagSProcessData& data) const
{
    fotrix::CImageProcessPreference::GetProcessData(data);
}

void CAppPrefPersistence::SetProcessData(const tagSProcessData& data)
{
    fotrix::CImageProcessPreference::SetProcessData(data);
}

// ---- default records ----

tagSPlotSet* CAppPrefPersistence::GetPlotSet()
{
    InitPlotSet();
    return &ms_sPlotSet;
}

void CAppPrefPersistence::SetPlotSet(const tagSPlotSet& record)
{
    InitPlotSet();
    ms_sPlotSet = record;
}

tagSCounter* CAppPrefPersistence::GetCounter()
{
    InitCounter();
    return &ms_sCounter;
}

void CAppPrefPersistence::SetCounter(const tagSCounter& record)
{
    InitCounter();
    ms_sCounter = record;
}

void CAppPrefPersistence::GetFftData(tagSFftData& record)
{
    InitSFftData();
    record = ms_sFftData;
}

void CAppPrefPersistence::SetFftData(const tagSFftData& record)
{
    InitSFftData();
    ms_sFftData = record;
}

void CAppPrefPersistence::GetIndex(tagSIndex& record)
{
    InitSIndex();
    record = ms_sIndex;
}

void CAppPrefPersistence::SetIndex(const tagSIndex& record)
{
    InitSIndex();
    ms_sIndex = record;
}

void CAppPrefPersistence::GetOutput(SOutput& record)
{
    InitSOutput();
    record = ms_sOutput;
}

void CAppPrefPersistence::SetOutput(const SOutput& record)
{
    InitSOutput();
    ms_sOutput = record;
}

void CAppPrefPersistence::GetPower(SPower& record)
{
    InitSPower();
    record = ms_sPower;
}

void CAppPrefPersistence::SetPower(const SPower& record)
{
    InitSPower();
    ms_sPower = record;
}

void CAppPrefPersistence::GetStmFile(tagStmFile& record)
{
    InitSStmFile();
    record = ms_sStmFile;
}

void CAppPrefPersistence::SetStmFile(const tagStmFile& record)
{
    InitSStmFile();
    ms_sStmFile = record;
}

void CAppPrefPersistence::GetScope(tagSScope& record)
{
    InitSScope();
    record = ms_sScope;
}

void CAppPrefPersistence::SetScope(const tagSScope& record)
{
    InitSScope();
    ms_sScope = record;
}

void CAppPrefPersistence::InitPlotSet()
{
    if (IsInitStruct(INIT_PLOT_SET) == 0)
        return;
    constexpr auto F = orq_conf::Bits;
    ms_sPlotSet = {};
    const DWORD fields[] = {2, 2, 1, F(1.0f), 3, 3, 1, F(45.0f), F(8.5361f), F(0.55368f), 8, 0, 0, 15,
                            1, 2, 3, 4, 0, 0, 0, 8, F(15.0f), 0, 8, 1, 0};
    static_assert(std::size(fields) == std::size(tagSPlotSet{}.dwFields));
    std::copy(std::begin(fields), std::end(fields), ms_sPlotSet.dwFields);
    ResetInitStruct(INIT_PLOT_SET);
}

void CAppPrefPersistence::InitCounter()
{
    if (IsInitStruct(INIT_COUNTER) == 0)
        return;
    const auto channel = [](const wchar_t* first, const wchar_t* second) {
        tagSCounter::Channel c;
        c.nField1 = 0;
        c.nField2 = 1;
        c.fField3 = 1.0f;
        c.fField4 = 1.0f;
        c.fField5 = 0.01f;
        c.strFields6[0] = first;
        c.strFields6[1] = L"Hz";
        c.strFields6[2] = second;
        c.strFields6[3] = L"Hz";
        c.fField10 = 0.001f;
        c.fField11 = 0.001f;
        return c;
    };
    ms_sCounter.sChannels[0] = channel(L"A1 rate", L"A2 rate");
    ms_sCounter.sChannels[1] = channel(L"USB C/T1", L"USB C/T2");
    ResetInitStruct(INIT_COUNTER);
}

void CAppPrefPersistence::InitSFftData()
{
    if (IsInitStruct(INIT_FFT_DATA) == 0)
        return;
    constexpr auto F = orq_conf::Bits;
    ms_sFftData = {};
    const DWORD fields[] = {F(1e-10f), F(1e-08f), F(0.5f), F(2.0f), 0, 1, 0, 0, 1, 1, F(1e+09f),
                            F(1e+09f), 0, 2, 1, F(1e-10f), 5, 0, F(0.0f), F(1e-10f), 0, 3, 4, 3};
    std::copy(std::begin(fields), std::end(fields), ms_sFftData.dwFields);
    ResetInitStruct(INIT_FFT_DATA);
}

void CAppPrefPersistence::InitSIndex()
{
    if (IsInitStruct(INIT_INDEX) == 0)
        return;
    const DWORD fields[] = {1, 1, 2, 1, 4, 48, 2304, 1, 4, 4, 50, 1, 3, 3, 0};
    static_assert(std::size(fields) == std::size(tagSIndex{}.dwValues));
    std::copy(std::begin(fields), std::end(fields), ms_sIndex.dwValues);
    ResetInitStruct(INIT_INDEX);
}

void CAppPrefPersistence::InitSOutput()
{
    if (IsInitStruct(INIT_OUTPUT) == 0)
        return;
    SOutput output;
    output.nField1 = 1;
    output.nField2 = 1;
    output.strFields3[0] = L"C:";
    output.strFields3[1] = L"\\";
    output.strFields3[2] = L"CLASS";
    output.strFields3[3] = L"16";
    output.SetSeparatorIndex(0);   // tab
    output.SetHeaderSuppression(0);
    output.dwFields7[3] = 1;
    output.SetColumnHeading(1);
    output.SetOverlayColor(0);
    output.dwFields7[9] = 15;
    output.strField20 = L"m";
    output.SetExportSizeMode(0);   // a size the user gives
    output.SetExportWidth(500);
    output.SetExportHeight(500);
    output.SetOverlay(1);
    ms_sOutput = output;
    ResetInitStruct(INIT_OUTPUT);
}

void CAppPrefPersistence::InitSPower()
{
    if (IsInitStruct(INIT_POWER) == 0)
        return;
    ms_sPower = {};
    const DWORD fields[] = {1, 12, 8, 0, 4, 3, 1};
    std::copy(std::begin(fields), std::end(fields), ms_sPower.dwFields);
    ms_sPower.dwFields[16] = orq_conf::Bits(0.0f);
    ms_sPower.dwFields[17] = 1;
    ms_sPower.dwFields[18] = 2;
    ResetInitStruct(INIT_POWER);
}

void CAppPrefPersistence::InitSStmFile()
{
    if (IsInitStruct(INIT_STM_FILE) == 0)
        return;
    tagStmFile file;
    file.strField1 = L"C:";
    file.strField2 = L"\\spmdata";
    file.nField3 = 1;
    file.nField4 = 1;
    file.strField5 = L"TEST";
    file.strField6 = L"01";
    file.strField7 = L"WZ4";
    file.strFields11[0] = L"data";
    file.strFields11[1] = L"1";
    file.strFields11[2] = L"WZ4";
    file.strField22 = L"C:\\spmdata";
    file.strField23 = L"C:\\spmdata";
    ms_sStmFile = file;
    ResetInitStruct(INIT_STM_FILE);
}

void CAppPrefPersistence::InitSScope()
{
    if (IsInitStruct(INIT_SCOPE) == 0)
        return;
    ms_sScope = {};
    ms_sScope.fField77 = 1e+05f;
    ms_sScope.fField79 = 0.1f;
    ResetInitStruct(INIT_SCOPE);
}

int CAppPrefPersistence::GetDefaultSize(int kind) const
{
    if (kind == DEFAULT_SIZE_ORQ)
        return m_nOrqDefViewSize;
    if (kind == DEFAULT_SIZE_QUON)
        return m_nQuonDefViewSize;
    return -1;
}

void CAppPrefPersistence::SetDefaultSize(int kind, int size)
{
    if (kind == DEFAULT_SIZE_ORQ)
        m_nOrqDefViewSize = size;
    else if (kind == DEFAULT_SIZE_QUON)
        m_nQuonDefViewSize = size;
}
