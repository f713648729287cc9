#pragma once
// The context every element of an IHL document is read or written through: the document's XML
// reader or writer and its version, and the application's lookups of other items of the document.

#include <cstdint>
#include <memory>
#include <string>

#include "kzo/model/KzoTypes.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

class CKzoItem;

class CIHLFile {
public:
    CIHLFile();
    virtual ~CIHLFile();
    // The reader and writer are owned: a copy would free them twice.
    CIHLFile(const CIHLFile&) = delete;
    CIHLFile& operator=(const CIHLFile&) = delete;

    // 0 when one exists already; the caller opens it.
    int CreateReader();
    int CreateWriter();
    CTXmlReader* GetReader() const { return m_pXMLReader.get(); }
    CTXmlWriter* GetWriter() const { return m_pXMLWriter.get(); }

    // major x 1000 + minor of a "major.minor" text; "" gives 0, a text without '.' gives 1001.
    static int32_t GetVersionFromVersionString(std::wstring text);
    static int32_t GetIntegerVersion(const std::wstring& text);

    int32_t GetVersion() const { return m_nVersion; }
    void SetVersion(int32_t nVersion) { m_nVersion = nVersion; }
    const std::wstring& GetName() const { return m_strName; }
    void SetName(const std::wstring& strName) { m_strName = strName; }
    int32_t GetFlag() const { return m_nFlag; }
    void SetFlag(int32_t nFlag) { m_nFlag = nFlag; }

    // The document had no version.
    bool IsOldVersion() const { return m_nVersion == 0; }
    bool IsVersionLessthan_1_2() const { return m_nVersion < 1002; }

    // Another item of the document by id (inside the composite of the given id when asked), or null.
    virtual CKzoItem* GetActivatableItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID) = 0;
    virtual CKzoItem* GetHwItemFromId(int nItemID, EKzoItemType eType, bool bInComposite, int nParentCompID) = 0;

private:
    std::unique_ptr<CTXmlReader> m_pXMLReader;
    std::unique_ptr<CTXmlWriter> m_pXMLWriter;
    int32_t m_nVersion;
    std::wstring m_strName;
    int32_t m_nFlag = 0;
};
