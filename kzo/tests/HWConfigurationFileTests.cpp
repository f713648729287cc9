/*
 * Exercises the settings holder CHWConfigurationFile through conf.xml files in test folders:
 * defaults, parsing, the layout it writes, failed writes and the choice between the program folder
 * and the per-user folder. A typical test puts raw XML on disk, gets the holder from GetInstance,
 * checks its getters, calls WriteFile and inspects the result as text or through CTXmlReader. The
 * holder is one shared instance that keeps its values in memory, so Destroy has to come between a
 * change on disk and a GetInstance that should see it. The fixture also calls Destroy around each
 * test, so that no values pass from one test to the next.
 */
#include "kzo/model/HWConfigurationFile.h"

#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/tests/ModuleFolderFixture.h"
#include "ovik/TXmlReader.h"
#include "platform/Files.h"

namespace {

using namespace kzo_test;
using Attributes = CHWConfigurationFile::SConnectionAttributes;

// One element of a parsed file: its name, its attributes in order and its child elements.
struct Node {
    std::wstring name;
    // Holds names only, without values, and only those the caller asked about.
    std::vector<std::wstring> attributes;
    std::vector<Node> children;
};

// Walks the tree depth first with a single shared cursor. The recursion relies on the reader
// standing on the parent element again once Next has reported the end of its children, because the
// outer loop then calls Next to reach the parent's sibling.
std::vector<Node> ReadChildren(CTXmlReader& reader, const std::vector<std::wstring>& known)
{
    std::vector<Node> nodes;
    // An element without children gives an empty list. The cursor must not have moved in that
    // case, or the caller's next step would start from the wrong node.
    if (!reader.SetFirstChild())
        return nodes;
    do {
        // In a do-while loop, continue jumps to the condition, so Next still runs and text or
        // comment nodes are passed over without stalling the loop.
        if (reader.GetDomNodeType() != CTXmlReader::kElement)
            continue;
        Node node;
        reader.GetNodeName(node.name);
        // The result follows the order of the known list, not the order in the file. Tests that
        // care about file order use AttributeOrder on the raw text instead.
        for (const std::wstring& attribute : known)
            if (reader.IsAttributePresent(attribute.c_str()))
                node.attributes.push_back(attribute);
        // The children have to be read before Next moves the cursor on to the following sibling.
        node.children = ReadChildren(reader, known);
        nodes.push_back(std::move(node));
    } while (reader.Next());
    return nodes;
}

// Reduces one level of the tree to its names, so that a single comparison checks the order, the
// number and any repeats of the siblings.
std::vector<std::wstring> Names(const std::vector<Node>& nodes)
{
    std::vector<std::wstring> names;
    for (const Node& node : nodes)
        names.push_back(node.name);
    return names;
}

// The attributes in the order the file holds them, read from the raw text.
std::vector<std::string> AttributeOrder(const std::string& xml, const std::string& element)
{
    std::vector<std::string> names;
    // The blank after the name keeps "IP" from matching a longer name that starts with the same
    // letters. It also means that an element without attributes is not found and gives an empty
    // list. Only the first match in the text is examined.
    const size_t start = xml.find("<" + element + " ");
    if (start == std::string::npos)
        return names;
    // The tag is taken to end at the first '>', so the attribute values of the examined element
    // must not contain that character.
    const size_t end = xml.find('>', start);
    // Skips '<' and the element name: for "IP" the scan starts three characters on, at the blank
    // before the first attribute.
    size_t pos = start + element.size() + 1;
    while (pos < end) {
        const size_t eq = xml.find('=', pos);
        // An equals sign beyond the tag belongs to a later element. This is how the loop ends when
        // only "/" or blanks remain before '>'.
        if (eq == std::string::npos || eq > end)
            break;
        std::string name = xml.substr(pos, eq - pos);
        // The cut-out text starts right after the previous closing quote, so it carries the
        // separating blank: in ProbeID="2" DataPort="1" the second piece is " DataPort" and
        // becomes "DataPort".
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
        // Jumps over the quoted value, so an equals sign inside it is not mistaken for the next
        // attribute.
        const size_t open = xml.find('"', eq);
        pos = xml.find('"', open + 1) + 1;
    }
    return names;
}

using Strings = std::vector<std::string>;

class HWConfigurationFile : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        // Comes after the base class has set up the folder, so the first GetInstance of the test
        // builds a new holder against that folder.
        CHWConfigurationFile::Destroy();
    }
    void TearDown() override
    {
        CHWConfigurationFile::Destroy();
        // The write limit is static and would outlast the test. Lifting it here keeps later tests
        // unaffected even if a test leaves early while a limit is set.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        ModuleFolderTest::TearDown();
    }
    fs::path Conf() const { return Module() / "conf.xml"; }
    void WriteConf(std::string_view text) const { WriteBytes(Conf(), text); }
};

// States the full set of defaults once. It serves both the case of a missing file and that of
// files which are rejected as a whole.
void ExpectDefaults(CHWConfigurationFile& conf)
{
    SLumoHardwarePortSettings ports;
    // Seeds a value that is not the default, so the check for 12511 shows that the getter really
    // filled in the field.
    ports.nDataPort = -1;
    conf.GetLumoHWPortSettings(ports);
    EXPECT_EQ(ports.nProbeID, 0);
    EXPECT_EQ(ports.nDataPort, 12511);
    EXPECT_EQ(ports.nNotificationPort, 12513);
    EXPECT_EQ(ports.nTFTPServerPort, 2100);
    EXPECT_EQ(ports.nMemScopeDataPort, 12514);
    EXPECT_EQ(ports.nConsolePort, 11);
    EXPECT_EQ(ports.nBootpPort, 67);
    EXPECT_EQ(conf.GetProbeID(), 0);
    EXPECT_EQ(conf.GetSharcIP(), L"");
    EXPECT_FLOAT_EQ(conf.GetMaxSamplingFrequency(), 10000.0f);
    EXPECT_EQ(conf.IsSetSamplingFrequencyEnabled(), 1);
    EXPECT_EQ(conf.IsDivideFreqByChannelCount(), 0);
    EXPECT_FALSE(conf.DefaultToSAWLineByLineOmbrix());
    // The stale entry shows that GetProcedureTypeList replaces the contents of the caller's list
    // instead of appending to it.
    std::list<std::wstring> types{L"stale"};
    conf.GetProcedureTypeList(types);
    EXPECT_TRUE(types.empty());
}

TEST_F(HWConfigurationFile, WithoutFileEverythingHasItsDefault)
{
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    ASSERT_NE(conf, nullptr);
    // A second call must give the same object, otherwise values set through one pointer would be
    // lost to callers that fetch the holder again.
    EXPECT_EQ(CHWConfigurationFile::GetInstance(), conf);
    ExpectDefaults(*conf);
}

// Asking for a connection type that has no entry does more than return a default: the entry is
// kept in the holder and appears in the next written file.
TEST_F(HWConfigurationFile, ConnectionAttributesDefaultAndAreKeptForTheNextWrite)
{
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    struct Case {
        CHWConfigurationFile::EConnectionType type;
        int lineStyle;
        const wchar_t* name;
        const wchar_t* color;
    };
    const Case cases[] = {
        {CHWConfigurationFile::CONNECTION_HW_INTERNAL, 3, L"Internal", L"Black"},
        {CHWConfigurationFile::CONNECTION_HW_EXTERNAL, 1, L"External", L"Black"},
        {CHWConfigurationFile::CONNECTION_PROCEDURE_VALID, 3, L"Valid", L"Black"},
        {CHWConfigurationFile::CONNECTION_PROCEDURE_INVALID, 1, L"Invalid", L"Red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes;
        conf->GetConnectionAttributes(c.type, attributes);
        EXPECT_EQ(attributes.nLineStyle, c.lineStyle);
        EXPECT_EQ(attributes.strName, c.name);
        EXPECT_EQ(attributes.strColor, c.color);
    }

    // The value 7 lies outside the four known types. The getter must leave the caller's structure
    // alone and store nothing, which the search for Type="7" in the written text confirms below.
    Attributes untouched{42, L"Mine", L"Blue"};
    conf->GetConnectionAttributes(static_cast<CHWConfigurationFile::EConnectionType>(7), untouched);
    EXPECT_EQ(untouched.nLineStyle, 42);
    EXPECT_EQ(untouched.strName, L"Mine");
    EXPECT_EQ(untouched.strColor, L"Blue");

    ASSERT_TRUE(conf->WriteFile(L"conf.xml"));
    const std::string xml = ReadBytes(Conf());
    // CONNECTION_PROCEDURE_INVALID is written as type 4. Searching for the whole element fixes the
    // attribute order as well as the values.
    EXPECT_NE(xml.find("<PinConnectionType Type=\"4\" Name=\"Invalid\" Color=\"Red\" LineStyle=\"1\"/>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("Type=\"7\""), std::string::npos);
}

// Counterpart to the previous test: with only one type requested, the written file has one
// connection entry under the procedure and none under the hardware, so defaults are not filled in
// for the other types.
TEST_F(HWConfigurationFile, OnlyTheRequestedDefaultIsWritten)
{
    Attributes attributes;
    CHWConfigurationFile::GetInstance()->GetConnectionAttributes(CHWConfigurationFile::CONNECTION_PROCEDURE_INVALID,
                                                                 attributes);
    ASSERT_TRUE(CHWConfigurationFile::GetInstance()->WriteFile(L"conf.xml"));
    CTXmlReader reader;
    ASSERT_EQ(reader.Open(Wide(Conf()).c_str()), 1);
    const std::vector<Node> top = ReadChildren(reader, {L"Type"});
    ASSERT_EQ(top.size(), 1u);
    // The at calls throw when a level is missing, so a wrong tree ends in a test failure instead
    // of an access beyond a vector.
    const Node& settings = top[0].children.at(0);
    EXPECT_TRUE(settings.children.at(3).children.at(0).children.empty());        // Hardware/Connections
    ASSERT_EQ(settings.children.at(4).children.at(1).children.size(), 1u);       // Procedure/Connections
}

TEST_F(HWConfigurationFile, WrittenFileHasTheTreeAndAttributeOrder)
{
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    // Adding a type writes conf.xml by itself, which is why the file can be opened below without
    // any call to WriteFile.
    conf->AddNewProcedureType(L"Zeta");
    conf->AddNewProcedureType(L"alpha");

    CTXmlReader reader;
    ASSERT_EQ(reader.Open(Wide(Conf()).c_str()), 1);
    const std::vector<Node> top = ReadChildren(reader, {L"Name"});
    ASSERT_EQ(Names(top), std::vector<std::wstring>{L"Lumo"});
    ASSERT_EQ(Names(top[0].children), std::vector<std::wstring>{L"Settings"});
    const Node& settings = top[0].children[0];
    EXPECT_EQ(Names(settings.children),
              (std::vector<std::wstring>{L"IP", L"SamplingFrequency", L"AWG", L"Hardware", L"Procedure"}));
    const Node& hardware = settings.children[3];
    EXPECT_EQ(Names(hardware.children), (std::vector<std::wstring>{L"Connections", L"Items"}));
    // The Connections element is written even when it has no entries, so the position of Items
    // after it stays the same.
    EXPECT_TRUE(hardware.children[0].children.empty());
    EXPECT_EQ(Names(hardware.children[1].children), std::vector<std::wstring>{L"ScanAreaWindow"});
    const Node& procedure = settings.children[4];
    EXPECT_EQ(Names(procedure.children), (std::vector<std::wstring>{L"Types", L"Connections"}));
    EXPECT_EQ(Names(procedure.children[0].children), (std::vector<std::wstring>{L"Type", L"Type"}));

    const std::string xml = ReadBytes(Conf());
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test that the text starts with the declaration.
    EXPECT_EQ(xml.rfind("<?xml version = \"1.0\"?>", 0), 0u) << xml;
    EXPECT_LT(xml.find("Name=\"Zeta\""), xml.find("Name=\"alpha\""));
    // The console port, the BOOTP port and the external link address are missing here because they
    // are written only when they differ from their defaults.
    EXPECT_EQ(AttributeOrder(xml, "IP"),
              (Strings{"ProbeID", "DataPort", "NotificationPort", "TFTPServerPort", "MemScopeDataPort"}));
    EXPECT_EQ(AttributeOrder(xml, "SamplingFrequency"), (Strings{"MaxValue", "Enabled", "DivideByChannelCount"}));
    // Pins the text form of the values: the frequency appears as plain 10000, without decimals or
    // an exponent, and flags appear as TRUE or FALSE in capitals.
    EXPECT_NE(xml.find("MaxValue=\"10000\" Enabled=\"TRUE\" DivideByChannelCount=\"FALSE\""), std::string::npos);
    EXPECT_EQ(AttributeOrder(xml, "AWG"), Strings{"File"});
    EXPECT_NE(xml.find("DefaultToLineByLineOmbrix=\"FALSE\""), std::string::npos);
}

TEST_F(HWConfigurationFile, ProcedureTypesSortOrdinallyAndUpdateIgnoresCase)
{
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    conf->AddNewProcedureType(L"Zeta");
    conf->AddNewProcedureType(L"alpha");
    // "ZETA" matches the existing "Zeta" when case is ignored, so the list neither grows nor takes
    // over the new spelling.
    conf->UpdateProcedureType(L"ZETA");
    std::list<std::wstring> types;
    conf->GetProcedureTypeList(types);
    EXPECT_EQ(types, (std::list<std::wstring>{L"Zeta", L"alpha"}));
    // "Beta" has no match and is therefore added. AddNewProcedureType makes no such comparison, so
    // the next line yields a second "Zeta".
    conf->UpdateProcedureType(L"Beta");
    conf->AddNewProcedureType(L"Zeta");
    conf->GetProcedureTypeList(types);
    // Order goes by character code, so capitals come before small letters: B is 66, Z is 90 and a
    // is 97, which puts "alpha" last.
    EXPECT_EQ(types, (std::list<std::wstring>{L"Beta", L"Zeta", L"Zeta", L"alpha"}));

    // Every addition was written; a new holder reads them back sorted.
    CHWConfigurationFile::Destroy();
    CHWConfigurationFile::GetInstance()->GetProcedureTypeList(types);
    EXPECT_EQ(types, (std::list<std::wstring>{L"Beta", L"Zeta", L"Zeta", L"alpha"}));
}

// An element with no children must not throw the reader off its level, or the Items and Procedure
// elements that follow Connections would be missed.
TEST_F(HWConfigurationFile, EmptyHardwareConnectionsStillReadItemsAndProcedure)
{
    WriteConf("<?xml version=\"1.0\"?>\n<Lumo><Settings><Hardware><Connections/><Items>"
              "<ScanAreaWindow DefaultToLineByLineOmbrix=\"TRUE\"/></Items></Hardware>"
              "<Procedure><Types><Type Name=\"b\"/><Type Name=\"A\"/></Types><Connections>"
              "<PinConnectionType Type=\"3\" Name=\"Ok\" Color=\"Green\" LineStyle=\"2\"/></Connections>"
              "</Procedure></Settings></Lumo>");
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    EXPECT_TRUE(conf->DefaultToSAWLineByLineOmbrix());
    std::list<std::wstring> types;
    conf->GetProcedureTypeList(types);
    // The file lists "b" before "A", so the expected order shows that sorting also applies to
    // types that were read rather than added.
    EXPECT_EQ(types, (std::list<std::wstring>{L"A", L"b"}));
    Attributes valid;
    conf->GetConnectionAttributes(CHWConfigurationFile::CONNECTION_PROCEDURE_VALID, valid);
    EXPECT_EQ(valid.strName, L"Ok");
    EXPECT_EQ(valid.strColor, L"Green");
    EXPECT_EQ(valid.nLineStyle, 2);

    // Written back with the hardware map empty, and read again.
    ASSERT_TRUE(conf->WriteFile(L"conf.xml"));
    // The writer ends lines with CR LF, although the text read above used a bare LF after its
    // declaration.
    EXPECT_NE(ReadBytes(Conf()).find("<Connections>\r\n"), std::string::npos);
    CHWConfigurationFile::Destroy();
    conf = CHWConfigurationFile::GetInstance();
    EXPECT_TRUE(conf->DefaultToSAWLineByLineOmbrix());
    conf->GetProcedureTypeList(types);
    EXPECT_EQ(types, (std::list<std::wstring>{L"A", L"b"}));
    conf->GetConnectionAttributes(CHWConfigurationFile::CONNECTION_PROCEDURE_VALID, valid);
    EXPECT_EQ(valid.strName, L"Ok");
}

// Destroy between writing and checking forces the getters to answer from the file rather than from
// values still held in memory.
TEST_F(HWConfigurationFile, ControllerAddressSurvivesWriteAndReread)
{
    CHWConfigurationFile::GetInstance()->SetSharcIP(L"10.0.0.5");
    CHWConfigurationFile::GetInstance()->SetAWGFile(L"C:\\awg\\wave.txt");
    CHWConfigurationFile::GetInstance()->SetMaxSamplingFrequency(2.5e6f);
    ASSERT_TRUE(CHWConfigurationFile::GetInstance()->WriteFile(L"conf.xml"));
    CHWConfigurationFile::Destroy();
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    EXPECT_EQ(conf->GetSharcIP(), L"10.0.0.5");
    EXPECT_EQ(conf->GetAWGFile(), L"C:\\awg\\wave.txt");
    EXPECT_FLOAT_EQ(conf->GetMaxSamplingFrequency(), 2.5e6f);
    EXPECT_EQ(conf->IsSetSamplingFrequencyEnabled(), 1);
}

TEST_F(HWConfigurationFile, ReadsEveryValueOfAFullFile)
{
    // Packs the less usual input into one file: a frequency with a three-digit exponent (2e+004 is
    // 20000), "yes" and "1" as true flags, an unknown element to be passed over, and two entries
    // for the same connection type.
    WriteConf("<?xml version=\"1.0\"?>\n<Lumo><Settings>"
              "<IP ProbeID=\"2\" DataPort=\"1\" NotificationPort=\"3\" TFTPServerPort=\"69\" "
              "MemScopeDataPort=\"5\">192.168.0.9</IP>"
              "<SamplingFrequency MaxValue=\"2e+004\" Enabled=\"yes\" DivideByChannelCount=\"1\"/>"
              "<AWG File=\"w.dat\"/><Unknown A=\"1\"/>"
              "<Hardware><Connections><PinConnectionType Type=\"1\" Name=\"In\" Color=\"Grey\" LineStyle=\"4\"/>"
              "<PinConnectionType Type=\"1\" Name=\"Later\" Color=\"Blue\" LineStyle=\"5\"/></Connections></Hardware>"
              "</Settings></Lumo>");
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    SLumoHardwarePortSettings ports;
    conf->GetLumoHWPortSettings(ports);
    EXPECT_EQ(ports.nProbeID, 2);
    EXPECT_EQ(ports.nDataPort, 1);
    EXPECT_EQ(ports.nNotificationPort, 3);
    EXPECT_EQ(ports.nTFTPServerPort, 69);
    EXPECT_EQ(ports.nMemScopeDataPort, 5);
    // The controller address is the text inside the IP element, whereas the ports are its
    // attributes.
    EXPECT_EQ(conf->GetSharcIP(), L"192.168.0.9");
    EXPECT_FLOAT_EQ(conf->GetMaxSamplingFrequency(), 20000.0f);
    EXPECT_EQ(conf->IsSetSamplingFrequencyEnabled(), 1);
    EXPECT_EQ(conf->IsDivideFreqByChannelCount(), 1);
    EXPECT_EQ(conf->GetAWGFile(), L"w.dat");
    Attributes internal;
    conf->GetConnectionAttributes(CHWConfigurationFile::CONNECTION_HW_INTERNAL, internal);
    // Both entries have type 1, and the later one replaces the earlier, so the name is "Later"
    // with line style 5 instead of "In" with 4.
    EXPECT_EQ(internal.strName, L"Later");
    EXPECT_EQ(internal.nLineStyle, 5);
}

TEST_F(HWConfigurationFile, ControllerPortsOutsideTheValidRangeTakeTheirDefaults)
{
    struct Case {
        const char* attributes;
        int32_t nConsolePort;
        int32_t nBootpPort;
    };
    // The accepted range is 1 to 65535 with both ends included. Anything outside it, such as 0,
    // -11, 65536 or 70000, gives the default of that port alone: 11 for the console and 67 for
    // BOOTP.
    const Case cases[] = {
        {"ConsolePort=\"12011\"", 12011, 67},
        {"ConsolePort=\"0\"", 11, 67},
        {"ConsolePort=\"70000\"", 11, 67},
        {"ConsolePort=\"-11\"", 11, 67},
        {"ConsolePort=\"65535\" BootpPort=\"1\"", 65535, 1},
        {"BootpPort=\"12067\"", 11, 12067},
        {"BootpPort=\"65536\"", 11, 67},
        {"", 11, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        CHWConfigurationFile::Destroy();
        WriteConf(std::string("<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"1\" ") + c.attributes +
                  ">127.0.0.5</IP></Settings></Lumo>");
        SLumoHardwarePortSettings ports;
        CHWConfigurationFile::GetInstance()->GetLumoHWPortSettings(ports);
        // The probe number has to survive each case, showing that a rejected port does not discard
        // the rest of the element.
        EXPECT_EQ(ports.nProbeID, 1);
        EXPECT_EQ(ports.nConsolePort, c.nConsolePort);
        EXPECT_EQ(ports.nBootpPort, c.nBootpPort);
    }
}

TEST_F(HWConfigurationFile, ControllerPortsAreWrittenOnlyWhenMoved)
{
    // A file that never named them is rewritten with the "IP" element as it was.
    WriteConf("<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"2\" DataPort=\"1\">10.0.0.7</IP>"
              "</Settings></Lumo>");
    // GetInstance loads the file before WriteFile replaces it, so this one line is a complete read
    // and rewrite.
    ASSERT_TRUE(CHWConfigurationFile::GetInstance()->WriteFile(L"conf.xml"));
    std::string xml = ReadBytes(Conf());
    // The closing '>' belongs to the searched text: it proves that no further attribute follows
    // MemScopeDataPort. Ports the input left out are written with their default values.
    EXPECT_NE(xml.find("<IP ProbeID=\"2\" DataPort=\"1\" NotificationPort=\"12513\" TFTPServerPort=\"2100\" "
                       "MemScopeDataPort=\"12514\">"),
              std::string::npos)
        << xml;

    // A moved console port survives the rewrite; the BOOTP port at its default stays unwritten.
    CHWConfigurationFile::Destroy();
    WriteConf("<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ConsolePort=\"12011\">127.0.0.5</IP>"
              "</Settings></Lumo>");
    ASSERT_TRUE(CHWConfigurationFile::GetInstance()->WriteFile(L"conf.xml"));
    xml = ReadBytes(Conf());
    // The additional port goes behind the five that are written regardless, so their order does
    // not change.
    EXPECT_EQ(AttributeOrder(xml, "IP"), (Strings{"ProbeID", "DataPort", "NotificationPort", "TFTPServerPort",
                                                  "MemScopeDataPort", "ConsolePort"}));
    CHWConfigurationFile::Destroy();
    SLumoHardwarePortSettings ports;
    CHWConfigurationFile::GetInstance()->GetLumoHWPortSettings(ports);
    EXPECT_EQ(ports.nConsolePort, 12011);
    EXPECT_EQ(ports.nBootpPort, 67);
}

TEST_F(HWConfigurationFile, TheExternalLinkAddressIsReadCheckedAndWrittenOnlyWhenMoved)
{
    struct {
        const char* pszAttribute;
        const wchar_t* pszAddress;
    } const cases[] = {
        {"", L"127.0.0.1"},
        {" ExternalLinkAddress=\"0.0.0.0\"", L"0.0.0.0"},
        {" ExternalLinkAddress=\"127.0.0.42\"", L"127.0.0.42"},
        {" ExternalLinkAddress=\"every address\"", L"127.0.0.1"},
        {" ExternalLinkAddress=\"300.1.2.3\"", L"127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszAttribute);
        CHWConfigurationFile::Destroy();
        WriteConf(std::string("<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"2\"") + c.pszAttribute +
                  ">10.0.0.7</IP></Settings></Lumo>");
        CHWConfigurationFile* pConf = CHWConfigurationFile::GetInstance();
        EXPECT_EQ(pConf->GetExternalLinkAddress(), c.pszAddress);
        ASSERT_TRUE(pConf->WriteFile(L"conf.xml"));
        const std::string xml = ReadBytes(Conf());
        // The attribute is expected exactly when the effective address differs from the default.
        // Rejected text therefore vanishes from the file on the next write.
        const bool bMoved = std::wstring(c.pszAddress) != L"127.0.0.1";
        EXPECT_EQ(xml.find("ExternalLinkAddress") != std::string::npos, bMoved) << xml;
        CHWConfigurationFile::Destroy();
        EXPECT_EQ(CHWConfigurationFile::GetInstance()->GetExternalLinkAddress(), c.pszAddress);
    }
    // A holder built directly, apart from the shared instance, to check the setter: rejected text
    // returns false and leaves the previous address in place, and a host name counts as rejected.
    CHWConfigurationFile conf;
    EXPECT_FALSE(conf.SetExternalLinkAddress(L"localhost"));
    EXPECT_EQ(conf.GetExternalLinkAddress(), L"127.0.0.1");
    EXPECT_TRUE(conf.SetExternalLinkAddress(L"127.0.0.9"));
    EXPECT_EQ(conf.GetExternalLinkAddress(), L"127.0.0.9");
}

TEST_F(HWConfigurationFile, AFileThatNeverNamedTheExternalLinkAddressIsRewrittenByteForByte)
{
    WriteConf("<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"2\">10.0.0.7</IP></Settings></Lumo>");
    ASSERT_TRUE(CHWConfigurationFile::GetInstance()->WriteFile(L"conf.xml"));
    // The first rewrite may differ from the handwritten input in line ends and added defaults. The
    // byte comparison is between this output and that of a second round.
    const std::string first = ReadBytes(Conf());
    CHWConfigurationFile::Destroy();
    ASSERT_TRUE(CHWConfigurationFile::GetInstance()->WriteFile(L"conf.xml"));
    EXPECT_EQ(ReadBytes(Conf()), first);
    EXPECT_EQ(first.find("ExternalLinkAddress"), std::string::npos);
}

// A missing element and a missing attribute are different cases: without the SamplingFrequency
// element the flag defaults to 1, but an element without Enabled means 0.
TEST_F(HWConfigurationFile, SamplingFrequencyWithoutEnabledDisablesSetting)
{
    WriteConf("<?xml version=\"1.0\"?>\n<Lumo><Settings><SamplingFrequency MaxValue=\"5000\"/></Settings></Lumo>");
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    EXPECT_FLOAT_EQ(conf->GetMaxSamplingFrequency(), 5000.0f);
    EXPECT_EQ(conf->IsSetSamplingFrequencyEnabled(), 0);
    SLumoHardwarePortSettings ports;
    conf->GetLumoHWPortSettings(ports);
    EXPECT_EQ(ports.nDataPort, 12511);
    EXPECT_EQ(ports.nMemScopeDataPort, 12514);
}

TEST_F(HWConfigurationFile, FilesThatAreNotAConfigurationLeaveEveryDefault)
{
    // In turn: no XML declaration, a wrong root, Settings not the first child of Lumo, a cut-off
    // end tag, an empty file and binary data. The values inside, such as probe 3, must not show
    // through, so a file is taken completely or not at all.
    const char* files[] = {
        "<Lumo><Settings><SamplingFrequency MaxValue=\"5000\"/><IP ProbeID=\"3\"/></Settings></Lumo>",
        "<?xml version=\"1.0\"?>\n<Other><Settings><IP ProbeID=\"3\"/></Settings></Other>",
        "<?xml version=\"1.0\"?>\n<Lumo><Other/><Settings><IP ProbeID=\"3\"/></Settings></Lumo>",
        "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"3\"/></Settings",
        "",
        "\x89PNG\r\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        CHWConfigurationFile::Destroy();
        WriteConf(text);
        ExpectDefaults(*CHWConfigurationFile::GetInstance());
    }
}

TEST_F(HWConfigurationFile, ConfigurationBesideTheProgramWinsOverThePerUserOne)
{
    // The folder has to exist before the per-user file can be placed in it.
    fs::create_directories(UserData());
    WriteBytes(UserData() / "conf.xml",
               "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"8\"/></Settings></Lumo>");
    EXPECT_EQ(CHWConfigurationFile::GetInstance()->GetProbeID(), 8);
    CHWConfigurationFile::Destroy();
    WriteConf("<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"4\"/></Settings></Lumo>");
    // The per-user file with probe 8 is still there, so reading 4 shows precedence and not merely
    // the absence of an alternative.
    EXPECT_EQ(CHWConfigurationFile::GetInstance()->GetProbeID(), 4);
}

TEST_F(HWConfigurationFile, ReadOnlyProgramFolderWritesThePerUserFile)
{
    if (!MakeReadOnly(Module()))
        GTEST_SKIP() << "cannot make a folder read-only here";
    CHWConfigurationFile::GetInstance()->SetSharcIP(L"10.1.1.1");
    ASSERT_TRUE(CHWConfigurationFile::GetInstance()->WriteFile(L"conf.xml"));
    // WriteFile reports success although nothing was written beside the program. The new holder
    // then finds the address in the per-user file.
    EXPECT_FALSE(fs::exists(Conf()));
    CHWConfigurationFile::Destroy();
    EXPECT_EQ(CHWConfigurationFile::GetInstance()->GetSharcIP(), L"10.1.1.1");
}

TEST_F(HWConfigurationFile, FailedWriteKeepsTheOldFileByteForByte)
{
    const std::string old = "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"6\">10.0.0.1</IP>"
                            "</Settings></Lumo>\n";
    WriteConf(old);
    CHWConfigurationFile* conf = CHWConfigurationFile::GetInstance();
    ASSERT_EQ(conf->GetProbeID(), 6);
    conf->SetSharcIP(L"10.9.9.9");

    // The limits stop the write before the first byte, near the start and further into the text.
    // Each is smaller than the full output, so WriteFile has to report failure and leave the
    // existing file as it was.
    for (uint64_t limit : {0u, 10u, 200u}) {
        SCOPED_TRACE(limit);
        platform::AtomicFile::SetWriteLimitForTesting(limit);
        EXPECT_FALSE(conf->WriteFile(L"conf.xml"));
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        EXPECT_EQ(ReadBytes(Conf()), old);
    }

    // Neither folder writable.
    fs::create_directories(UserData());
    if (!MakeReadOnly(Module()) || !MakeReadOnly(UserData()))
        GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_FALSE(conf->WriteFile(L"conf.xml"));
    EXPECT_EQ(ReadBytes(Conf()), old);
    CHWConfigurationFile::Destroy();
    EXPECT_EQ(CHWConfigurationFile::GetInstance()->GetSharcIP(), L"10.0.0.1");
}

TEST_F(HWConfigurationFile, CopyHoldsEveryMember)
{
    CHWConfigurationFile original;
    original.SetSharcIP(L"1.2.3.4");
    Attributes attributes;
    // Requesting the external type stores an entry, so the original holds both a changed string
    // and a connection entry when it is copied.
    original.GetConnectionAttributes(CHWConfigurationFile::CONNECTION_HW_EXTERNAL, attributes);
    CHWConfigurationFile copy(original);
    EXPECT_EQ(copy.GetSharcIP(), L"1.2.3.4");
    Attributes copied;
    copy.GetConnectionAttributes(CHWConfigurationFile::CONNECTION_HW_EXTERNAL, copied);
    EXPECT_EQ(copied.strName, L"External");
}

}  // namespace
