/*
 * Creates the XML reader or writer on demand, refusing with 0 when an owned or borrowed one
 * exists.
 */
#include "kzo/model/ItemProfileFile.h"

int CItemProfileFile::CreateReader()
{
    if (GetReader())
        return 0;
    m_pXMLReader = std::make_unique<CTXmlReader>();
    return 1;
}

int CItemProfileFile::CreateWriter()
{
    if (GetWriter())
        return 0;
    m_pXMLWriter = std::make_unique<CTXmlWriter>(63, false);
    m_pXMLWriter->SetLineSize(-1);
    return 1;
}
