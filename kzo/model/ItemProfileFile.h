#pragma once
// The context the palette and item-profile files are read and written through: the profile being
// filled, the XML reader or writer, and the palette entry whose descriptor is being read.

#include <memory>

#include "kzo/model/KzoParamInfo.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

class CItemProfile;
class CPaletteItem;

class CItemProfileFile {
public:
    explicit CItemProfileFile(CItemProfile* pProfile = nullptr) : m_pProfile(pProfile) {}
    // Wraps a reader or writer that the caller owns (descriptors read or written on their own).
    CItemProfileFile(CTXmlReader* pReader, CTXmlWriter* pWriter) : m_pBorrowedReader(pReader), m_pBorrowedWriter(pWriter) {}
    ~CItemProfileFile() = default;
    // The reader and writer are owned: a copy would free them twice.
    CItemProfileFile(const CItemProfileFile&) = delete;
    CItemProfileFile& operator=(const CItemProfileFile&) = delete;

    // 0 when one exists already; the caller opens it.
    int CreateReader();
    int CreateWriter();

    CTXmlReader* GetReader() const { return m_pBorrowedReader ? m_pBorrowedReader : m_pXMLReader.get(); }
    CTXmlWriter* GetWriter() const { return m_pBorrowedWriter ? m_pBorrowedWriter : m_pXMLWriter.get(); }

    CItemProfile* m_pProfile = nullptr;        // not owned
    CPaletteItem* m_pCurPaletteItem = nullptr; // while its descriptor is read
    // Descriptors that are the same for every kind, shared by the kinds read through this context.
    CKzoParamInfoMap m_mapSharedParamInfo;

private:
    std::unique_ptr<CTXmlWriter> m_pXMLWriter;
    std::unique_ptr<CTXmlReader> m_pXMLReader;
    CTXmlReader* m_pBorrowedReader = nullptr;
    CTXmlWriter* m_pBorrowedWriter = nullptr;
};
