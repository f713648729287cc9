#pragma once
// The process-wide holder of "conf.xml": what the PC side must know of the controller before any
// model exists (address, probe id, ports, sampling limits, procedure types, connection colours).

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "ovik/TXmlReader.h"

class CTXmlWriter;

// The PC-side ports of one probe, in the order the communication layer takes them, then the
// controller-side ports that a simulator on loopback moves off the privileged numbers.
struct SLumoHardwarePortSettings {
    int32_t nProbeID = 0;
    int32_t nDataPort = 12511;
    int32_t nNotificationPort = 12513;
    int32_t nTFTPServerPort = 2100;
    int32_t nMemScopeDataPort = 12514;
    int32_t nConsolePort = 11;   // the controller's console: claim, commands, Forth console
    int32_t nBootpPort = 67;     // where the BOOTP server listens when a board is re-addressed
};

class CHWConfigurationFile {
public:
    // The kinds of connection line the model editor draws.
    enum EConnectionType : int32_t {
        CONNECTION_HW_INTERNAL = 1,
        CONNECTION_HW_EXTERNAL = 2,
        CONNECTION_PROCEDURE_VALID = 3,
        CONNECTION_PROCEDURE_INVALID = 4,
    };

    // How a connection line is drawn; the editor gives the numbers and names their meaning.
    struct SConnectionAttributes {
        int32_t nLineStyle = 0;
        std::wstring strName;
        std::wstring strColor;   // a colour name such as "Black"
    };

    // Created and read from "conf.xml" on the first call.
    static CHWConfigurationFile* GetInstance();
    static void Destroy();

    CHWConfigurationFile() = default;
    virtual ~CHWConfigurationFile() = default;
    CHWConfigurationFile(const CHWConfigurationFile&) = default;
    CHWConfigurationFile& operator=(const CHWConfigurationFile&) = default;

    // Adds what the file beside the program (else in the per-user data folder) holds; false, with
    // nothing changed, when there is no such file or it is not a configuration.
    static constexpr const wchar_t* kDefaultExternalLinkAddress = L"127.0.0.1";

    bool ReadFile(const std::wstring& fileName);
    // Rewrites the file whole: beside the program when that folder is writable, else in the
    // per-user data folder. False, with the old file left as it was, when writing failed.
    bool WriteFile(const std::wstring& fileName);

    std::wstring GetSharcIP() const { return m_strSharcIP; }
    void SetSharcIP(const std::wstring& address) { m_strSharcIP = address; }
    // The address the servers for other programs bind to ("IP" element's "ExternalLinkAddress",
    // dotted IPv4): 127.0.0.1 when the file names none or one that does not parse.
    std::wstring GetExternalLinkAddress() const { return m_strExternalLinkAddress; }
    // A text that is not dotted IPv4 leaves the address as it was: false.
    bool SetExternalLinkAddress(const std::wstring& address);
    int GetProbeID() const { return m_portSettings.nProbeID; }
    void GetLumoHWPortSettings(SLumoHardwarePortSettings& settings) const { settings = m_portSettings; }
    float GetMaxSamplingFrequency() const { return m_fMaxSamplingFrequency; }
    void SetMaxSamplingFrequency(float frequency) { m_fMaxSamplingFrequency = frequency; }
    int IsSetSamplingFrequencyEnabled() const { return m_bSetSamplingFrequencyEnabled; }
    int IsDivideFreqByChannelCount() const { return m_bDivideFreqByChannelCount; }
    bool DefaultToSAWLineByLineOmbrix() const { return m_bDefaultToLineByLineOmbrix; }
    std::wstring GetAWGFile() const { return m_strAWGFile; }
    void SetAWGFile(const std::wstring& file) { m_strAWGFile = file; }

    void GetProcedureTypeList(std::list<std::wstring>& types) const;
    // Appends, sorts and writes "conf.xml"; duplicates are not looked for.
    void AddNewProcedureType(const std::wstring& name);
    // Adds the name unless a type of that name, ignoring case, is there already.
    void UpdateProcedureType(const std::wstring& name);
    // The held attributes of types 1 to 4; a missing one gets its default, which is also kept so
    // that the next write holds it. Other types leave the record alone.
    void GetConnectionAttributes(EConnectionType type, SConnectionAttributes& attributes);

private:
    using ConnectionMap = std::map<int32_t, SConnectionAttributes>;

    bool IsProcedureTypeExist(const std::wstring& name) const;
    static SConnectionAttributes GetDefaultConnectionAttributes(EConnectionType type);

    bool ReadDocument();
    void ReadSharcIP();
    void ReadSamplingFrequency();
    void ReadAWGSettings();
    void ReadHardwareConf();
    void ReadHWConnectionUI();
    void ReadHWItemsConf();
    void ReadProcedure();
    void ReadProcedureTypes();
    void ReadProcedureConnectionUI();
    void ReadConnections(ConnectionMap& map);

    void WriteSharcIP(CTXmlWriter& writer) const;
    void WritePortSettings(CTXmlWriter& writer) const;
    void WriteSamplingFrequency(CTXmlWriter& writer) const;
    void WriteAWGSettings(CTXmlWriter& writer) const;
    void WriteHardwareConf(CTXmlWriter& writer) const;
    void WriteHWConnectionUI(CTXmlWriter& writer) const;
    void WriteHWItemsConf(CTXmlWriter& writer) const;
    void WriteProcedureTypes(CTXmlWriter& writer) const;
    void WriteProcedureConnectionUI(CTXmlWriter& writer) const;
    static void WriteConnections(CTXmlWriter& writer, const ConnectionMap& map);

    CTXmlReader m_XMLReader;   // cursor while reading
    std::wstring m_strSharcIP;
    std::wstring m_strExternalLinkAddress = kDefaultExternalLinkAddress;
    float m_fMaxSamplingFrequency = 10000.0f;
    int32_t m_bSetSamplingFrequencyEnabled = 1;
    int32_t m_bDivideFreqByChannelCount = 0;
    std::list<std::wstring> m_procedureTypes;   // ascending, ordinal
    SLumoHardwarePortSettings m_portSettings;
    bool m_bDefaultToLineByLineOmbrix = false;
    std::wstring m_strAWGFile;
    ConnectionMap m_hwConnectionAttributes;          // types 1 and 2
    ConnectionMap m_procedureConnectionAttributes;   // types 3 and 4

    static std::unique_ptr<CHWConfigurationFile> s_pInstance;
};
