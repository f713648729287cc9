/*
 * Ties each cursor-mode record to its XML attributes through a constant table that pairs attribute
 * names with member pointers. The same table serves reading and writing, so the two directions
 * cannot drift apart. Records without children write themselves as one empty element. The section
 * view and the angle lattice also make child records by element name, put each in a list when it
 * has been read, and write themselves together with that list.
 */
#include "orvane/frames/OrqCursorModeSessions.h"

#include <span>

using namespace orq_session;

namespace {

using SCmPoint = COrqPointCursorModeSession;
// The entries hold member pointers, not addresses, so one table serves every record of the type.
// The strings are the stored names: a member can be renamed freely, but a changed string no longer
// matches attributes written before.
const TAttribute<SCmPoint> kCmPoint[] = {Float(L"X", &SCmPoint::m_fX), Float(L"Y", &SCmPoint::m_fY)};

using SCmLine = COrqLineCursorModeSession;
// The two points are stored as four separate numbers, X before Y for each point.
const TAttribute<SCmLine> kCmLine[] = {Float(L"X1", &SCmLine::m_fX1), Float(L"Y1", &SCmLine::m_fY1),
                                   Float(L"X2", &SCmLine::m_fX2), Float(L"Y2", &SCmLine::m_fY2)};

using SCmPrevLine = COrqSectionViewPrevLineSession;
// Both X values come before both Y values here, unlike in kCmLine. Each entry carries its own name
// and member, so the order does not decide which member a value goes to.
const TAttribute<SCmPrevLine> kCmPrevLine[] = {
    Float(L"X1", &SCmPrevLine::m_fX1), Float(L"X2", &SCmPrevLine::m_fX2), Float(L"Y1", &SCmPrevLine::m_fY1),
    Float(L"Y2", &SCmPrevLine::m_fY2), Text(L"Label", &SCmPrevLine::m_strLabel), Color(L"Color", &SCmPrevLine::m_crColor)};

using SCmSection = COrqSectionViewCursorModeSession;
// m_lstPreviousLines has no entry because its records are child elements, not attributes; they
// pass through CreateNode, OnReadXmlFinish and WriteWithList.
const TAttribute<SCmSection> kCmSection[] = {
    Float(L"X1", &SCmSection::m_fX1), Float(L"Y1", &SCmSection::m_fY1), Float(L"X2", &SCmSection::m_fX2),
    Float(L"Y2", &SCmSection::m_fY2), Int(L"CrossSectionPoints", &SCmSection::m_nCrossSectionPoints),
    Bool(L"DualScan", &SCmSection::m_bDualScan), Bool(L"RelatedPage", &SCmSection::m_bRelatedPage),
    Text(L"SectionLabel", &SCmSection::m_strSectionLabel), Int(L"LineMode", &SCmSection::m_nLineMode),
    Color(L"SectionColor", &SCmSection::m_crSectionColor)};

using SCmPrevGrid = COrqAngleLatticePrevGridSession;
// A single point and its colour; unlike an earlier section line, it carries no label.
const TAttribute<SCmPrevGrid> kCmPrevGrid[] = {Float(L"X", &SCmPrevGrid::m_fX), Float(L"Y", &SCmPrevGrid::m_fY),
                                           Color(L"Color", &SCmPrevGrid::m_crColor)};

using SCmAngle = COrqAngleLatticeCursorModeSession;
// Three points, then the corrections, angle and periods, each stored as its own attribute. The
// values are saved as they stand, with nothing here recomputing the angle or periods from the
// points. The earlier grid points are child elements and so have no entry.
const TAttribute<SCmAngle> kCmAngle[] = {
    Float(L"X1", &SCmAngle::m_fX1), Float(L"Y1", &SCmAngle::m_fY1), Float(L"X2", &SCmAngle::m_fX2),
    Float(L"Y2", &SCmAngle::m_fY2), Float(L"X3", &SCmAngle::m_fX3), Float(L"Y3", &SCmAngle::m_fY3),
    Float(L"CorrectA", &SCmAngle::m_fCorrectA), Float(L"CorrectB", &SCmAngle::m_fCorrectB),
    Float(L"Angle", &SCmAngle::m_fAngle), Float(L"PeriodA", &SCmAngle::m_fPeriodA), Float(L"PeriodB", &SCmAngle::m_fPeriodB),
    Color(L"LatticeColor", &SCmAngle::m_crLatticeColor), Bool(L"LatticePoints", &SCmAngle::m_bLatticePoints)};

using SCmSpectra = COrqSpectraViewCursorModeSession;
// The rectangle's sides run top, left, right, bottom, not the common left, top, right, bottom, so
// go by the names when editing these entries.
const TAttribute<SCmSpectra> kCmSpectra[] = {
    Float(L"X1", &SCmSpectra::m_fX1), Float(L"Y1", &SCmSpectra::m_fY1), Bool(L"ShowGrid", &SCmSpectra::m_bShowGrid),
    Int(L"RectTop", &SCmSpectra::m_nRectTop), Int(L"RectLeft", &SCmSpectra::m_nRectLeft),
    Int(L"RectRight", &SCmSpectra::m_nRectRight), Int(L"RectBottom", &SCmSpectra::m_nRectBottom)};

}  // namespace

void COrqPointCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    // The orq_session:: prefix is needed: inside the class the bare name finds this member
    // function, which hides the template in spite of the using directive. The other ReadAttributes
    // and WriteAttributes bodies qualify their calls for the same reason.
    orq_session::ReadAttributes<COrqPointCursorModeSession>(reader, *this, kCmPoint);
}

void COrqPointCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqPointCursorModeSession>(writer, *this, kCmPoint);
}

void COrqPointCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    // Passes kElement, the same constant GetNodeName returns, so the name written and the name
    // reported cannot differ. No prefix is needed, as the class declares no member called
    // WriteEmptyElement.
    WriteEmptyElement<COrqPointCursorModeSession>(writer, kElement, *this, kCmPoint);
}

void COrqLineCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqLineCursorModeSession>(reader, *this, kCmLine);
}

void COrqLineCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqLineCursorModeSession>(writer, *this, kCmLine);
}

void COrqLineCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    // The attributes are the whole record, so an element without content is enough.
    WriteEmptyElement<COrqLineCursorModeSession>(writer, kElement, *this, kCmLine);
}

void COrqSectionViewPrevLineSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqSectionViewPrevLineSession>(reader, *this, kCmPrevLine);
}

void COrqSectionViewPrevLineSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqSectionViewPrevLineSession>(writer, *this, kCmPrevLine);
}

void COrqSectionViewPrevLineSession::WriteXml(CTXmlWriter& writer)
{
    // Writes one earlier line as an element of its own, with its label and colour as attributes
    // beside the coordinates.
    WriteEmptyElement<COrqSectionViewPrevLineSession>(writer, kElement, *this, kCmPrevLine);
}

void COrqAngleLatticePrevGridSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqAngleLatticePrevGridSession>(reader, *this, kCmPrevGrid);
}

void COrqAngleLatticePrevGridSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqAngleLatticePrevGridSession>(writer, *this, kCmPrevGrid);
}

void COrqAngleLatticePrevGridSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<COrqAngleLatticePrevGridSession>(writer, kElement, *this, kCmPrevGrid);
}

void COrqSpectraViewCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqSpectraViewCursorModeSession>(reader, *this, kCmSpectra);
}

void COrqSpectraViewCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    // The grid switch and the rectangle are saved along with the point, through the table that
    // ReadAttributes uses.
    orq_session::WriteAttributes<COrqSpectraViewCursorModeSession>(writer, *this, kCmSpectra);
}

void COrqSpectraViewCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<COrqSpectraViewCursorModeSession>(writer, kElement, *this, kCmSpectra);
}

CXmlDataNode* COrqSectionViewCursorModeSession::CreateNode(const std::wstring& name)
{
    // The comparison is exact, including case. Only "PreviousLines" gives a record, and any other
    // name gives null, so a new kind of child needs a branch here and a place in OnReadXmlFinish.
    return name == COrqSectionViewPrevLineSession::kElement ? new COrqSectionViewPrevLineSession() : nullptr;
}

int COrqSectionViewCursorModeSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    // The element name is ignored: CreateNode makes only one type of child, so what arrives is
    // meant for this list. A second child type would need telling apart here first.
    return KeepInList(m_lstPreviousLines, child);
}

void COrqSectionViewCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqSectionViewCursorModeSession>(reader, *this, kCmSection);
}

void COrqSectionViewCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqSectionViewCursorModeSession>(writer, *this, kCmSection);
}

void COrqSectionViewCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    // Unlike the records without children, this one passes no table or element name, only itself
    // and its list of earlier lines.
    WriteWithList(writer, *this, m_lstPreviousLines);
}

CXmlDataNode* COrqAngleLatticeCursorModeSession::CreateNode(const std::wstring& name)
{
    // Accepts only "PreviousGrid", the counterpart of the section view's "PreviousLines"; each
    // accepted element gets a new record with zeroed fields before its attributes are read.
    return name == COrqAngleLatticePrevGridSession::kElement ? new COrqAngleLatticePrevGridSession() : nullptr;
}

int COrqAngleLatticeCursorModeSession::OnReadXmlFinish(const std::wstring&, CXmlDataNode* child, CTXmlReader&)
{
    // The name can go unchecked for as long as CreateNode offers a single child type.
    return KeepInList(m_lstPreviousGrid, child);
}

void COrqAngleLatticeCursorModeSession::ReadAttributes(CTXmlReader& reader)
{
    orq_session::ReadAttributes<COrqAngleLatticeCursorModeSession>(reader, *this, kCmAngle);
}

void COrqAngleLatticeCursorModeSession::WriteAttributes(CTXmlWriter& writer)
{
    orq_session::WriteAttributes<COrqAngleLatticeCursorModeSession>(writer, *this, kCmAngle);
}

void COrqAngleLatticeCursorModeSession::WriteXml(CTXmlWriter& writer)
{
    // The earlier grid points go out with the record; writing it with WriteEmptyElement instead
    // would lose them.
    WriteWithList(writer, *this, m_lstPreviousGrid);
}
