/*
 * Saves and loads three kinds of image display settings as XML attributes, driven by one table per
 * kind instead of hand-written code for each field. A table row joins an attribute name, a value
 * kind and a small function that finds the field in a session object. The public methods only pick
 * a table and hand it to the two shared loops, one writing and one reading, so both directions use
 * the same names and conversions. A new attribute therefore needs one new row and no other change
 * here.
 */
#include "orvane/foundation/ImageSessions.h"

#include <span>
#include <string>

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// How an attribute is written and read.
enum class EKind {
    Int,          // int32_t, "%d"
    Signed,       // uint32_t carried as a signed "%d"
    Short,        // uint16_t, "%d"
    Float,        // float, "%g"
    Bool,         // BOOL, "TRUE"/"FALSE"
    IntAsFloat,   // int32_t written "%g", read as a float truncated to an integer
    Text,         // std::wstring as it is
};

// One attribute of a record: its name, its kind and where its field is.
template <class Record>
struct TAttribute {
    const wchar_t* name;
    EKind kind;
    // Returns the address of the field inside the given record. A function is used because a
    // member pointer cannot reach a nested member or an array element such as dwSpare[0]. The
    // address comes back as void*, so the compiler cannot check it against kind: the row must name
    // the kind that matches the field's real type, or the loops will read and write the wrong
    // bytes.
    void* (*field)(Record&);
};

// Writes the attributes in table order, so moving a row changes the order in the file. The record
// is only read here; it is not const because the rows' field functions take a plain reference and
// serve reading too. A new kind needs a case in this switch and in the one of ReadAttributes.
template <class Record>
void WriteAttributes(CTXmlWriter& writer, Record& record, std::span<const TAttribute<Record>> attributes)
{
    for (const TAttribute<Record>& a : attributes) {
        void* field = a.field(record);
        switch (a.kind) {
        case EKind::Int: CXmlDataNode::WriteINTAttribute(writer, a.name, *static_cast<int32_t*>(field)); break;
        case EKind::Signed:
            // The 32 bits are carried unchanged through a signed number: 0xFFFFFFFF is written as
            // -1, and the cast back on reading gives 0xFFFFFFFF again.
            CXmlDataNode::WriteINTAttribute(writer, a.name, static_cast<int32_t>(*static_cast<uint32_t*>(field)));
            break;
        case EKind::Short: CXmlDataNode::WriteINTAttribute(writer, a.name, *static_cast<uint16_t*>(field)); break;
        case EKind::Float: CXmlDataNode::WriteFloatAttribute(writer, a.name, *static_cast<float*>(field)); break;
        case EKind::Bool: CXmlDataNode::WriteBOOLAttribute(writer, a.name, *static_cast<BOOL*>(field)); break;
        case EKind::IntAsFloat:
            // Goes out through the floating-point writer, so the text has the same form as that of
            // a real float attribute; 256 is written as 256.
            CXmlDataNode::WriteDoubleAttribute(writer, a.name, static_cast<double>(*static_cast<int32_t*>(field)));
            break;
        case EKind::Text: writer.Attribute(a.name, static_cast<std::wstring*>(field)->c_str()); break;
        }
    }
}

// Fills the fields the table lists, looking each attribute up by name, so the order in the element
// does not matter. An absent attribute overwrites its field with the default instead of leaving
// the old value, so a reused object keeps nothing stale in these fields. Fields without a row are
// not touched.
template <class Record>
void ReadAttributes(CTXmlReader& reader, Record& record, std::span<const TAttribute<Record>> attributes)
{
    for (const TAttribute<Record>& a : attributes) {
        void* field = a.field(record);
        switch (a.kind) {
        case EKind::Int: *static_cast<int32_t*>(field) = CXmlDataNode::ReadINTAttribute(reader, a.name, 0); break;
        case EKind::Signed:
            *static_cast<uint32_t*>(field) = static_cast<uint32_t>(CXmlDataNode::ReadINTAttribute(reader, a.name, 0));
            break;
        // Only the low 16 bits are kept: 65535 comes back as 65535, while 65537 would become 1.
        case EKind::Short:
            *static_cast<uint16_t*>(field) = static_cast<uint16_t>(CXmlDataNode::ReadINTAttribute(reader, a.name, 0));
            break;
        case EKind::Float: *static_cast<float*>(field) = CXmlDataNode::ReadFloatAttribute(reader, a.name, 0.0f); break;
        case EKind::Bool: *static_cast<BOOL*>(field) = CXmlDataNode::ReadBOOLAttribute(reader, a.name, FALSE); break;
        case EKind::IntAsFloat: {
            // Read as a float because the text may hold a fraction or an exponent; the cast then
            // drops the fraction, so 2.9 gives 2 and -2.9 gives -2. The bounds are powers of two,
            // which a float holds exactly, and both comparisons are false for a NaN.
            const float value = CXmlDataNode::ReadFloatAttribute(reader, a.name, 0.0f);
            // A value outside the integer range (or not a number) gives 0 rather than undefined.
            *static_cast<int32_t*>(field) = value > -2147483648.0f && value < 2147483648.0f ? static_cast<int32_t>(value) : 0;
            break;
        }
        case EKind::Text: *static_cast<std::wstring*>(field) = reader.GetAttribute(a.name, L""); break;
        }
    }
}

// Writes a complete element without content. The order is fixed: attributes can only be added
// while the start tag is open, so they come between StartTag and CloseStartTag, and the closing
// call also ends the element. The element name is a parameter so that one record type can be
// stored under several names.
template <class Record>
void WriteEmptyElement(CTXmlWriter& writer, const wchar_t* element, Record& record,
                       std::span<const TAttribute<Record>> attributes)
{
    writer.StartTag(element);
    WriteAttributes(writer, record, attributes);
    writer.CloseStartTag(1);
}

// The contrast record's field behind an attribute of a session that holds it as m_sContrast.
#define ORVANE_CONTRAST(Session, field) [](Session& s) -> void* { return &s.m_sContrast.field; }

using S2D = CImage2DSettingsSession;
// Rows of the 2-D settings. The names are the stored format exactly as spelled here; changing one
// makes files written earlier read as the default for that field. Some names differ from the
// fields behind them: Phi is kept in PI, ColorSteps in nSpare5, the two colour values in dwSpare
// and the display scale and offset in fSpare2. PlotAngle and InteractiveLightShading live in the
// session itself, so their rows use their own lambdas instead of the macro.
const TAttribute<S2D> kPlotSettings[] = {
    {L"MapMode", EKind::Int, ORVANE_CONTRAST(S2D, MapMode)},
    {L"ScaleMode", EKind::Int, ORVANE_CONTRAST(S2D, ScaleMode)},
    {L"ZRefernceMode", EKind::Int, ORVANE_CONTRAST(S2D, ZRefMode)},
    {L"SmoothEnabled", EKind::Int, ORVANE_CONTRAST(S2D, SmoothFlag)},
    {L"SmoothMode", EKind::Int, ORVANE_CONTRAST(S2D, SmoothMode)},
    {L"AngleType", EKind::Int, ORVANE_CONTRAST(S2D, AngleType)},
    {L"ZAuto", EKind::Int, ORVANE_CONTRAST(S2D, ZAuto)},
    {L"ZExclude", EKind::Float, ORVANE_CONTRAST(S2D, ZLimit)},
    {L"ZInclude", EKind::Float, ORVANE_CONTRAST(S2D, ZInclude)},
    {L"ZLo", EKind::Float, ORVANE_CONTRAST(S2D, ZLow)},
    {L"ZHi", EKind::Float, ORVANE_CONTRAST(S2D, ZHigh)},
    {L"ZHighPass", EKind::Float, ORVANE_CONTRAST(S2D, HighPass)},
    {L"ZReference", EKind::Float, ORVANE_CONTRAST(S2D, ZRef)},
    {L"Theta", EKind::Float, ORVANE_CONTRAST(S2D, Theta)},
    {L"Phi", EKind::Float, ORVANE_CONTRAST(S2D, PI)},
    {L"PlotAngle", EKind::Float, [](S2D& s) -> void* { return &s.m_fPlotAngle; }},
    {L"InteractiveLightShading", EKind::Bool, [](S2D& s) -> void* { return &s.m_bInteractiveLightShading; }},
    {L"Transform", EKind::Int, ORVANE_CONTRAST(S2D, TransForm)},
    {L"ColorMode", EKind::Int, ORVANE_CONTRAST(S2D, ColorMode)},
    {L"WrapCount", EKind::Int, ORVANE_CONTRAST(S2D, Wrap)},
    {L"Invert", EKind::Int, ORVANE_CONTRAST(S2D, Invert)},
    {L"ColorLo", EKind::Float, ORVANE_CONTRAST(S2D, ColorLow)},
    {L"ColorHi", EKind::Float, ORVANE_CONTRAST(S2D, ColorHigh)},
    {L"Gamma", EKind::Float, ORVANE_CONTRAST(S2D, Gamma)},
    {L"Alpha", EKind::Float, ORVANE_CONTRAST(S2D, Alpha)},
    {L"ColorSteps", EKind::Int, ORVANE_CONTRAST(S2D, nSpare5)},
    {L"XStart", EKind::Float, ORVANE_CONTRAST(S2D, XStart)},
    {L"XStop", EKind::Float, ORVANE_CONTRAST(S2D, XStop)},
    {L"YStart", EKind::Float, ORVANE_CONTRAST(S2D, YStart)},
    {L"YStop", EKind::Float, ORVANE_CONTRAST(S2D, YStop)},
    {L"Center", EKind::Float, ORVANE_CONTRAST(S2D, Center)},
    {L"Max", EKind::Int, ORVANE_CONTRAST(S2D, Max)},
    {L"Min", EKind::Int, ORVANE_CONTRAST(S2D, Min)},
    {L"MaxDisplay", EKind::Int, ORVANE_CONTRAST(S2D, MaxDisplay)},
    {L"MinDisplay", EKind::Int, ORVANE_CONTRAST(S2D, MinDisplay)},
    {L"ColorLoValue", EKind::Signed, ORVANE_CONTRAST(S2D, dwSpare[0])},
    {L"ColorHiValue", EKind::Signed, ORVANE_CONTRAST(S2D, dwSpare[1])},
    {L"DisplayZScale", EKind::Float, ORVANE_CONTRAST(S2D, fSpare2[0])},
    {L"DisplayZOffset", EKind::Float, ORVANE_CONTRAST(S2D, fSpare2[1])},
};

using S3D = COrq3DContrastSession;
// Rows of the 3-D contrast. They look like the 2-D rows but cannot share them: XML names are
// case-sensitive and this format has Colorsteps and Wrap where the other has ColorSteps and
// WrapCount. PlotAngle is here a field of the contrast record, while the 2-D session keeps its
// own. Units is the one text attribute and uses strSpare; ColorScaleCount is an integer in nSpare
// that is stored in floating-point form.
const TAttribute<S3D> kThreeDContrast[] = {
    {L"MapMode", EKind::Int, ORVANE_CONTRAST(S3D, MapMode)},
    {L"ScaleMode", EKind::Int, ORVANE_CONTRAST(S3D, ScaleMode)},
    {L"ZRefernceMode", EKind::Int, ORVANE_CONTRAST(S3D, ZRefMode)},
    {L"SmoothEnabled", EKind::Int, ORVANE_CONTRAST(S3D, SmoothFlag)},
    {L"SmoothMode", EKind::Int, ORVANE_CONTRAST(S3D, SmoothMode)},
    {L"AngleType", EKind::Int, ORVANE_CONTRAST(S3D, AngleType)},
    {L"ZAuto", EKind::Int, ORVANE_CONTRAST(S3D, ZAuto)},
    {L"ZExclude", EKind::Float, ORVANE_CONTRAST(S3D, ZLimit)},
    {L"ZInclude", EKind::Float, ORVANE_CONTRAST(S3D, ZInclude)},
    {L"ZLo", EKind::Float, ORVANE_CONTRAST(S3D, ZLow)},
    {L"ZHi", EKind::Float, ORVANE_CONTRAST(S3D, ZHigh)},
    {L"ZHighPass", EKind::Float, ORVANE_CONTRAST(S3D, HighPass)},
    {L"ZReference", EKind::Float, ORVANE_CONTRAST(S3D, ZRef)},
    {L"Theta", EKind::Float, ORVANE_CONTRAST(S3D, Theta)},
    {L"Phi", EKind::Float, ORVANE_CONTRAST(S3D, PI)},
    {L"Transform", EKind::Int, ORVANE_CONTRAST(S3D, TransForm)},
    {L"Colorsteps", EKind::Int, ORVANE_CONTRAST(S3D, nSpare5)},
    {L"ColorMode", EKind::Int, ORVANE_CONTRAST(S3D, ColorMode)},
    {L"Invert", EKind::Int, ORVANE_CONTRAST(S3D, Invert)},
    {L"Wrap", EKind::Int, ORVANE_CONTRAST(S3D, Wrap)},
    {L"XStart", EKind::Float, ORVANE_CONTRAST(S3D, XStart)},
    {L"XStop", EKind::Float, ORVANE_CONTRAST(S3D, XStop)},
    {L"YStart", EKind::Float, ORVANE_CONTRAST(S3D, YStart)},
    {L"YStop", EKind::Float, ORVANE_CONTRAST(S3D, YStop)},
    {L"Gamma", EKind::Float, ORVANE_CONTRAST(S3D, Gamma)},
    {L"Alpha", EKind::Float, ORVANE_CONTRAST(S3D, Alpha)},
    {L"ColorLo", EKind::Float, ORVANE_CONTRAST(S3D, ColorLow)},
    {L"ColorHi", EKind::Float, ORVANE_CONTRAST(S3D, ColorHigh)},
    {L"Center", EKind::Float, ORVANE_CONTRAST(S3D, Center)},
    {L"Units", EKind::Text, ORVANE_CONTRAST(S3D, strSpare)},
    {L"Max", EKind::Int, ORVANE_CONTRAST(S3D, Max)},
    {L"Min", EKind::Int, ORVANE_CONTRAST(S3D, Min)},
    {L"MaxDisplay", EKind::Int, ORVANE_CONTRAST(S3D, MaxDisplay)},
    {L"MinDisplay", EKind::Int, ORVANE_CONTRAST(S3D, MinDisplay)},
    {L"ColorLoValue", EKind::Signed, ORVANE_CONTRAST(S3D, dwSpare[0])},
    {L"ColorHiValue", EKind::Signed, ORVANE_CONTRAST(S3D, dwSpare[1])},
    {L"ColorScaleCount", EKind::IntAsFloat, ORVANE_CONTRAST(S3D, nSpare)},
    {L"DisplayZScale", EKind::Float, ORVANE_CONTRAST(S3D, fSpare2[0])},
    {L"DisplayZOffset", EKind::Float, ORVANE_CONTRAST(S3D, fSpare2[1])},
    {L"PlotAngle", EKind::Float, ORVANE_CONTRAST(S3D, PlotAngle)},
};

#undef ORVANE_CONTRAST

// The colour record's field behind a "ColorInfo" attribute.
#define ORVANE_COLOR(field) [](CImageColorInfoSession& s) -> void* { return &s.m_sColorInfo.field; }

// Rows of the colour table settings. Hue, saturation and value each have a start and an end, taken
// from the two HSV records. The rows from Gamma on fill the numbered members of sTransform, so
// this table is where their meaning in the file is fixed. StructSize is written as nSize holds it
// and read back as found; it is not computed from the structure.
const TAttribute<CImageColorInfoSession> kColorInfo[] = {
    {L"StructSize", EKind::Short, ORVANE_COLOR(nSize)},
    {L"HueStart", EKind::Float, ORVANE_COLOR(sHSVStart.fHue)},
    {L"HueEnd", EKind::Float, ORVANE_COLOR(sHSVEnd.fHue)},
    {L"SatStart", EKind::Float, ORVANE_COLOR(sHSVStart.fSaturation)},
    {L"SatEnd", EKind::Float, ORVANE_COLOR(sHSVEnd.fSaturation)},
    {L"ValStart", EKind::Float, ORVANE_COLOR(sHSVStart.fValue)},
    {L"ValEnd", EKind::Float, ORVANE_COLOR(sHSVEnd.fValue)},
    {L"ColorDir", EKind::IntAsFloat, ORVANE_COLOR(nDirection)},
    {L"NumEntries", EKind::IntAsFloat, ORVANE_COLOR(nColors)},
    {L"StartSlidePos", EKind::Float, ORVANE_COLOR(fLowerBound)},
    {L"EndSlidePos", EKind::Float, ORVANE_COLOR(fUpperBound)},
    {L"Gamma", EKind::Float, ORVANE_COLOR(sTransform.f0)},
    {L"Alpha", EKind::Float, ORVANE_COLOR(sTransform.f1)},
    {L"XStart", EKind::Float, ORVANE_COLOR(sTransform.f2)},
    {L"XStop", EKind::Float, ORVANE_COLOR(sTransform.f3)},
    {L"YStart", EKind::Float, ORVANE_COLOR(sTransform.f4)},
    {L"YStop", EKind::Float, ORVANE_COLOR(sTransform.f5)},
    {L"MapMode", EKind::Int, ORVANE_COLOR(sTransform.i6)},
    {L"Invert", EKind::Bool, ORVANE_COLOR(sTransform.i7)},
};

#undef ORVANE_COLOR

}  // namespace

// The leading :: is needed because inside the class the plain name finds this method and hides the
// template of the same name. The record type is given explicitly because it cannot be deduced from
// an array passed where a span is expected; once it is known, the table converts by itself.
void CImage2DSettingsSession::ReadAttributes(CTXmlReader& reader)
{
    ::ReadAttributes<S2D>(reader, *this, kPlotSettings);
}

void CImage2DSettingsSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<S2D>(writer, kElement, *this, kPlotSettings);
}

void CImageColorInfoSession::ReadAttributes(CTXmlReader& reader)
{
    ::ReadAttributes<CImageColorInfoSession>(reader, *this, kColorInfo);
}

void CImageColorInfoSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<CImageColorInfoSession>(writer, kElement, *this, kColorInfo);
}

void COrq3DContrastSession::ReadAttributes(CTXmlReader& reader)
{
    ::ReadAttributes<S3D>(reader, *this, kThreeDContrast);
}

void COrq3DContrastSession::WriteXml(CTXmlWriter& writer)
{
    WriteEmptyElement<S3D>(writer, kElement, *this, kThreeDContrast);
}

// Writes the same attributes as WriteXml under the caller's element name. GetNodeName still gives
// kElement, so whoever reads such an element must match its name to the right object;
// ReadAttributes does not look at the name.
void COrq3DContrastSession::WriteXmlAs(CTXmlWriter& writer, const wchar_t* element)
{
    WriteEmptyElement<S3D>(writer, element, *this, kThreeDContrast);
}
