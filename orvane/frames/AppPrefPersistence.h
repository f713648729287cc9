#pragma once
// The display preferences both programs share: the colour tables and the default contrast of the
// image library, kept in the preference file "OrqConf.xml" (root "ORQ"), the default records of
// the data-file library, and the default view sizes. After the file is written the other programs
// are told on the desktop bus to reload the colour tables. User-interface thread only.

#include <string>

#include "orvane/foundation/XmlDataNode.h"
#include "orvane/frames/FramePrefPersistence.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/DisplayRecords.h"
#include "qmvfileformat/PageInfoRecords.h"

namespace platform {
class DesktopBus;
}

class CAppPrefPersistence : public CKyvPersistence {
public:
    static constexpr const wchar_t* NODE_NAME = L"Application";
    static constexpr const wchar_t* CONF_FILE_NAME = L"OrqConf.xml";

    // The desktop messages of the display library: the colour tables were written (this class),
    // the main program asks the offline program to close, the offline program has closed.
    static constexpr const wchar_t* CLUT_RELOAD_MESSAGE = L"KyvCLUTReloadMessage_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
    static constexpr const wchar_t* LUMO_CLOSE_ORQ_MESSAGE = L"KyvLumoCloseOrq_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
    static constexpr const wchar_t* ORQ_CLOSED_MESSAGE = L"KyvOrqClosed_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";

    // Bits of ms_nStructInit: set while the record is not initialised.
    static constexpr int INIT_PLOT_SET = 2;
    static constexpr int INIT_COUNTER = 32;
    static constexpr int INIT_FFT_DATA = 64;
    static constexpr int INIT_INDEX = 256;
    static constexpr int INIT_OUTPUT = 512;
    static constexpr int INIT_POWER = 1024;
    static constexpr int INIT_STM_FILE = 2048;
    static constexpr int INIT_SCOPE = 4096;
    static constexpr int INIT_CLUT = 8192;

    // The view sizes of GetDefaultSize.
    static constexpr int DEFAULT_SIZE_ORQ = 0;
    static constexpr int DEFAULT_SIZE_QUON = 1;

    static CAppPrefPersistence& GetInstance();

    CAppPrefPersistence(const CAppPrefPersistence&) = delete;
    CAppPrefPersistence& operator=(const CAppPrefPersistence&) = delete;

    // The record's element in a persistence document is empty: the preferences live in their file.
    using CKyvPersistence::CreateNode;
    CXmlDataNode* CreateNode(const std::wstring& name) override;
    void ReadAttributes(CTXmlReader& reader) override;
    void WriteAttributes(CTXmlWriter& writer) override;
    void WriteXml(CTXmlWriter& writer) override;

    // The frame preference records of the offline program and of the real-time windows.
    COrqFramePrefPersistence& GetOrqFramePref() { return m_OrqFramePref; }
    CQuonFramePrefPersistence& GetQuonFramePref() { return m_QuonFramePref; }

    void SetConfFile(const std::wstring& path) { m_strConfFile = path; }
    const std::wstring& GetConfFile() const { return m_strConfFile; }
    // Where the reload message goes (not owned); null, the default, broadcasts nothing.
    void SetDesktopBus(platform::DesktopBus* bus) { m_pBus = bus; }

    // Reads the colour tables and the default contrast. False, with a debug line saying why, when
    // the file cannot be read or is not a preference file ("ORQ" with "Settings"): the tables,
    // the contrast and the colour-table bit are then as they were.
    bool ReadFile();
    // Writes the colour tables and the default contrast, replacing the file only when the whole
    // file was written; then broadcasts the reload message. False, nothing broadcast, otherwise.
    bool WriteFile();
    // Appends the built-in colour tables once, while the colour-table bit is set.
    void InitCLUT();
    void SendReloadMSGToLumoAndOrq();

    // The colour tables. An index at or beyond the count is ignored; the direction of a table
    // given is clamped to 0..1 in the caller's record.
    int GetCLUTInfoCount() const;
    void GetCLUTInfo(tagsCLUTInfo& info, int index) const;
    void SetCLUTInfo(tagsCLUTInfo& info, int index);
    void AddCLUTInfo(tagsCLUTInfo& info);
    // Before the index; an index at or above the count appends.
    void InsertCLUTInfoAt(tagsCLUTInfo& info, int index);
    void RemoveCLUTInfo(int index);
    // Also sets the slide positions 0 and 1 and names an unnamed table "Default".
    void SetDefaultCLUT(tagsCLUTInfo& info);
    tagsCLUTInfo& GetDefaultCLUT();
    tagSContrast& GetDefaultContrast();
    void SetDefaultContrast(const tagSContrast& contrast);

    void GetProcessData(tagSProcessData& data) const;
    void SetProcessData(const tagSProcessData& data);

    // The default records, each initialised on first use.
    tagSPlotSet* GetPlotSet();
    void SetPlotSet(const tagSPlotSet& record);
    tagSCounter* GetCounter();
    void SetCounter(const tagSCounter& record);
    void GetFftData(tagSFftData& record);
    void SetFftData(const tagSFftData& record);
    void GetIndex(tagSIndex& record);
    void SetIndex(const tagSIndex& record);
    void GetOutput(SOutput& record);
    void SetOutput(const SOutput& record);
    void GetPower(SPower& record);
    void SetPower(const SPower& record);
    void GetStmFile(tagStmFile& record);
    void SetStmFile(const tagStmFile& record);
    void GetScope(tagSScope& record);
    void SetScope(const tagSScope& record);

    // Each fills its record when its bit is set and clears the bit; else nothing.
    void InitPlotSet();
    void InitCounter();
    void InitSFftData();
    void InitSIndex();
    void InitSOutput();
    void InitSPower();
    void InitSStmFile();
    void InitSScope();

    // The set bits among bits: nonzero while any of those records is not initialised.
    int IsInitStruct(int bits) const { return ms_nStructInit & bits; }
    void ResetInitStruct(int bits) { ms_nStructInit &= ~bits; }

    // Kind DEFAULT_SIZE_ORQ or DEFAULT_SIZE_QUON; -1 for another kind, which SetDefaultSize ignores.
    int GetDefaultSize(int kind) const;
    void SetDefaultSize(int kind, int size);

    static unsigned int m_unCLUTReloadMsg;   // desktop message id of CLUT_RELOAD_MESSAGE
    static int ms_nStructInit;
    static tagSPlotSet ms_sPlotSet;
    static tagSCounter ms_sCounter;
    static tagSFftData ms_sFftData;
    static tagSIndex ms_sIndex;
    static SOutput ms_sOutput;
    static SPower ms_sPower;
    static tagStmFile ms_sStmFile;
    static tagSScope ms_sScope;

    int m_nFlag = 1;   // set at construction; nothing here reads it

private:
    CAppPrefPersistence();
    ~CAppPrefPersistence() override = default;

    COrqFramePrefPersistence m_OrqFramePref;
    CQuonFramePrefPersistence m_QuonFramePref;
    std::wstring m_strConfFile;   // empty until SetConfFile
    int m_nOrqDefViewSize = 256;
    int m_nQuonDefViewSize = 256;
    platform::DesktopBus* m_pBus = nullptr;
};
