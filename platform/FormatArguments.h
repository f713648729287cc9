/*
 * Turns the argument list of a printf or scanf call into one that carries its types. The templates
 * in Format.h wrap the format in FormatString or ScanString and tag the values or targets with
 * kinds worked out from their static types. For a literal, the wrapper's consteval constructor
 * walks the text and matches each conversion with the next kind, so a mismatch ends the build; for
 * other text it only keeps the pointer. The format and the tagged list then go to the run-time
 * cores declared here. The two walks must take arguments in the same order as those cores.
 */
#pragma once
// What platform::Format and platform::Scan make of their arguments: each value or target tagged
// with its kind, and the check of a literal format against those kinds while the call compiles.
// Only Format.h includes this.

#include "platform/FormatConversion.h"

#include <cstddef>
#include <string>
#include <type_traits>

namespace platform::format_detail {

// None also tags the empty entry that closes each list, which keeps the arrays from having zero
// length when a call passes no arguments. Null is separate because a bare nullptr fits wide text,
// narrow text and %p alike.
enum class ArgumentKind : unsigned char { None, Integer, Floating, WideText, NarrowText, Pointer, Null };

// Depends on T, so a static_assert on it fires only when the branch holding it is instantiated,
// not when the template is parsed.
template <class T>
inline constexpr bool kNotAllowed = false;

// bool and the character types are integral and count as Integer, which is why %c asks for an
// integer. const is stripped from the pointee, so char* and const char* are both narrow text,
// while unsigned char* is a plain Pointer. Function pointers and class objects reach the
// static_assert.
template <class T>
consteval ArgumentKind FormatKindOf()
{
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return ArgumentKind::Null;
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        return ArgumentKind::Integer;
    } else if constexpr (std::is_floating_point_v<T>) {
        return ArgumentKind::Floating;
    } else if constexpr (std::is_pointer_v<T> && std::is_object_v<std::remove_pointer_t<T>>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_same_v<Pointee, wchar_t>)
            return ArgumentKind::WideText;
        else if constexpr (std::is_same_v<Pointee, char>)
            return ArgumentKind::NarrowText;
        else
            return ArgumentKind::Pointer;
    } else if constexpr (std::is_pointer_v<T> && std::is_void_v<std::remove_pointer_t<T>>) {
        return ArgumentKind::Pointer;
    } else {
        static_assert(kNotAllowed<T>,
                      "platform::Format takes numbers, enums, characters and object pointers only; "
                      "pass text as a character pointer: s.c_str() for a std::wstring or std::string");
        return ArgumentKind::None;
    }
}

// One argument of Format, read as the conversion that takes it asks.
struct FormatArgument {
    ArgumentKind kind = ArgumentKind::None;
    // kind tells which member holds the value; the initializer makes a default entry zero.
    union {
        unsigned long long integer = 0;   // every integer, sign-extended
        double floating;
        const wchar_t* wide;
        const char* narrow;
        const void* pointer;
    };

    // Widening drops the original size: an int of -1 is stored as 0xFFFFFFFFFFFFFFFF, an unsigned
    // int of 0xFFFFFFFF as 0x00000000FFFFFFFF. The branches must cover the same types as
    // FormatKindOf.
    template <class T>
    static FormatArgument Of(T value)
    {
        FormatArgument argument;
        argument.kind = FormatKindOf<T>();
        if constexpr (std::is_enum_v<T>)
            argument.integer = static_cast<unsigned long long>(static_cast<std::underlying_type_t<T>>(value));
        else if constexpr (std::is_integral_v<T>)
            argument.integer = static_cast<unsigned long long>(value);
        else if constexpr (std::is_floating_point_v<T>)
            argument.floating = static_cast<double>(value);   // long double is double on Windows
        else if constexpr (std::is_same_v<T, std::nullptr_t>)
            argument.pointer = nullptr;
        else if constexpr (FormatKindOf<T>() == ArgumentKind::WideText)
            argument.wide = value;
        else if constexpr (FormatKindOf<T>() == ArgumentKind::NarrowText)
            argument.narrow = value;
        else if constexpr (FormatKindOf<T>() == ArgumentKind::Pointer)
            argument.pointer = value;
        return argument;
    }
};

// There is no Null here: std::nullptr_t is not a pointer type, so ScanKindOf refuses a bare
// nullptr.
enum class TargetKind : unsigned char { None, Integer, Floating, WideText, NarrowText, Pointer };

// signed char* and unsigned char* are one-byte Integer targets, not text. Pointers to bool and to
// enums are refused, and %p needs a void**.
template <class T>
consteval TargetKind ScanKindOf()
{
    if constexpr (!std::is_pointer_v<T>) {
        static_assert(kNotAllowed<T>, "platform::Scan takes pointers to where the values go: pass &value");
        return TargetKind::None;
    } else {
        using Pointee = std::remove_pointer_t<T>;
        static_assert(!std::is_const_v<Pointee>, "platform::Scan cannot store through a pointer to const");
        if constexpr (std::is_same_v<Pointee, wchar_t>) {
            return TargetKind::WideText;
        } else if constexpr (std::is_same_v<Pointee, char>) {
            return TargetKind::NarrowText;
        } else if constexpr (std::is_integral_v<Pointee> && !std::is_same_v<Pointee, bool>) {
            return TargetKind::Integer;
        } else if constexpr (std::is_floating_point_v<Pointee>) {
            return TargetKind::Floating;
        } else if constexpr (std::is_same_v<Pointee, void*>) {
            return TargetKind::Pointer;
        } else {
            static_assert(kNotAllowed<T>,
                          "platform::Scan stores integers, floating-point numbers, text (wchar_t* or char* "
                          "buffers) and void* only");
            return TargetKind::None;
        }
    }
}

// One target of Scan: where a value goes and how large that place is.
struct ScanTarget {
    TargetKind kind = TargetKind::None;
    // Size in bytes of what the pointer points to, 4 for an int*. For text this is one character,
    // not the buffer, so the caller has to bound the input with a width in the format.
    unsigned char size = 0;
    void* address = nullptr;

    template <class T>
    static ScanTarget Of(T target)
    {
        constexpr TargetKind kind = ScanKindOf<T>();
        // Keeps sizeof(*target) from being compiled for a type that ScanKindOf has already
        // refused.
        if constexpr (kind == TargetKind::None)
            return {};
        else
            return {kind, static_cast<unsigned char>(sizeof(*target)), static_cast<void*>(target)};
    }
};

// The cores behind the templates in Format.h; count arguments or targets, in order.
std::wstring FormatArguments(const wchar_t* format, const FormatArgument* arguments, size_t count);
std::string FormatArguments(const char* format, const FormatArgument* arguments, size_t count);
int ScanArguments(const wchar_t* text, const wchar_t* format, const ScanTarget* targets, size_t count);
int ScanArguments(const char* text, const char* format, const ScanTarget* targets, size_t count);

// A literal format that does not fit its arguments stops the compiler at one of these; the name
// says what is wrong, the note under it which conversion.
void FormatHasMoreConversionsThanArguments();
// Like its neighbours this is not constexpr, so reaching a call to it during constant evaluation
// is an error, and the compiler names the function in its message. Making one constexpr would
// defeat the check.
void FormatHasMoreArgumentsThanConversions();
void ConversionNeedsAnIntegerArgument();
void ConversionNeedsAFloatingPointArgument();
void ConversionNeedsAWideTextPointer_ConstWcharT();
void ConversionNeedsANarrowTextPointer_ConstChar();
void ConversionNeedsAPointerArgument();
void ScanConversionNeedsAPointerToAnInteger();
void ScanConversionNeedsAPointerToAFloatingPointNumber();
void ScanConversionNeedsAWideBuffer_WcharT();
void ScanConversionNeedsANarrowBuffer_Char();
void ScanConversionNeedsAPointerToAVoidPointer();

enum class Wants { Integer, Floating, WideText, NarrowText, Pointer };

// Takes exactly one kind and moves next past it, so the calls must come in the order in which the
// conversions use their arguments.
consteval void CheckArgument(Wants wants, const ArgumentKind* kinds, size_t count, size_t& next)
{
    if (next >= count)
        FormatHasMoreConversionsThanArguments();
    const ArgumentKind kind = kinds[next++];
    // %p prints an address, so text pointers and nullptr serve as well as other object pointers.
    const bool pointer = kind == ArgumentKind::Pointer || kind == ArgumentKind::WideText
        || kind == ArgumentKind::NarrowText || kind == ArgumentKind::Null;
    switch (wants) {
    case Wants::Integer:
        if (kind != ArgumentKind::Integer)
            ConversionNeedsAnIntegerArgument();
        break;
    case Wants::Floating:
        if (kind != ArgumentKind::Floating)
            ConversionNeedsAFloatingPointArgument();
        break;
    case Wants::WideText:
        if (kind != ArgumentKind::WideText && kind != ArgumentKind::Null)
            ConversionNeedsAWideTextPointer_ConstWcharT();
        break;
    case Wants::NarrowText:
        if (kind != ArgumentKind::NarrowText && kind != ArgumentKind::Null)
            ConversionNeedsANarrowTextPointer_ConstChar();
        break;
    case Wants::Pointer:
        if (!pointer)
            ConversionNeedsAPointerArgument();
        break;
    }
}

// Walks the format as the formatter does and matches every argument it would take.
template <class CharT>
consteval void CheckFormat(const CharT* p, const ArgumentKind* kinds, size_t count)
{
    constexpr bool wideFormat = sizeof(CharT) > 1;
    size_t next = 0;
    while (*p) {
        if (*p++ != '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        // A star takes its own integer before the value: "%*d" with (5, 42) uses kinds[0] for the
        // width and kinds[1] for the number.
        if (*p == '*') {
            ++p;
            CheckArgument(Wants::Integer, kinds, count, next);
        } else {
            ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                CheckArgument(Wants::Integer, kinds, count, next);
            } else {
                ReadNumber(p);
            }
        }
        // The length matters here only for %s and %S. For numbers it is just stepped over, since
        // %d and %lld both ask for Integer.
        const Length length = ReadLength(p);
        const CharT c = *p;
        // The format ended inside a conversion, which takes no argument; the count check below
        // still runs.
        if (!c)
            break;
        ++p;
        switch (c) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c': case 'C':
            CheckArgument(Wants::Integer, kinds, count, next);
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            CheckArgument(Wants::Floating, kinds, count, next);
            break;
        case 's': case 'S':
            // In L"%S" there is no length, the letter is upper-case and the format is wide, so the
            // result is narrow text; L"%ls" gives wide text.
            CheckArgument(IsWideArgument(length, c == 'S', wideFormat) ? Wants::WideText : Wants::NarrowText, kinds,
                          count, next);
            break;
        case 'p': case 'n': CheckArgument(Wants::Pointer, kinds, count, next); break;
        default: break;   // "%%" and unknown conversions take no argument
        }
    }
    // Leftover arguments are an error too, although C's printf would ignore them.
    if (next < count)
        FormatHasMoreArgumentsThanConversions();
}

// Stricter than CheckArgument: each request accepts a single kind, so a text buffer does not pass
// for %p.
consteval void CheckTarget(Wants wants, const TargetKind* kinds, size_t count, size_t& next)
{
    if (next >= count)
        FormatHasMoreConversionsThanArguments();
    const TargetKind kind = kinds[next++];
    switch (wants) {
    case Wants::Integer:
        if (kind != TargetKind::Integer)
            ScanConversionNeedsAPointerToAnInteger();
        break;
    case Wants::Floating:
        if (kind != TargetKind::Floating)
            ScanConversionNeedsAPointerToAFloatingPointNumber();
        break;
    case Wants::WideText:
        if (kind != TargetKind::WideText)
            ScanConversionNeedsAWideBuffer_WcharT();
        break;
    case Wants::NarrowText:
        if (kind != TargetKind::NarrowText)
            ScanConversionNeedsANarrowBuffer_Char();
        break;
    case Wants::Pointer:
        if (kind != TargetKind::Pointer)
            ScanConversionNeedsAPointerToAVoidPointer();
        break;
    }
}

// Walks the format as the scanner does; a conversion the scanner does not know ends the scan there.
template <class CharT>
consteval void CheckScan(const CharT* p, const TargetKind* kinds, size_t count)
{
    constexpr bool wideFormat = sizeof(CharT) > 1;
    size_t next = 0;
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        // Taken out before the conversion is parsed, as it stores nothing. Reading p[1] is within
        // the text because *p is not the terminator.
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        ++p;
        // Here a star means the opposite of its meaning in Format: "%*d" reads a number but uses
        // no target. The rest of the conversion must still be parsed to find where it ends.
        const bool suppress = *p == '*';
        if (suppress)
            ++p;
        ReadNumber(p);
        const Length length = ReadLength(p);
        const CharT c = *p;
        if (!c)
            break;
        if (c == '[') {
            ++p;
            if (*p == '^')
                ++p;
            // A ']' directly after '[' or '[^' belongs to the set. In "%[]a]" first points at that
            // ']', which is skipped along with 'a', and the next ']' closes the set.
            const CharT* first = p;
            while (*p && (*p != ']' || p == first))
                ++p;
            if (!*p)
                return;
        }
        ++p;
        if (suppress)
            continue;
        switch (c) {
        // %n stores a count, so it needs an integer target, whereas CheckFormat asks for a
        // pointer.
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'n':
            CheckTarget(Wants::Integer, kinds, count, next);
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            CheckTarget(Wants::Floating, kinds, count, next);
            break;
        case 's': case 'S': case 'c': case 'C': case '[':
            CheckTarget(IsWideArgument(length, c == 'S' || c == 'C', wideFormat) ? Wants::WideText : Wants::NarrowText,
                        kinds, count, next);
            break;
        case 'p': CheckTarget(Wants::Pointer, kinds, count, next); break;
        // Returns without the leftover check, since targets after this point cannot be matched to
        // conversions.
        default: return;
        }
    }
    if (next < count)
        FormatHasMoreArgumentsThanConversions();
}

// Forwards a non-const array or pointer to the run-time check; a literal goes to the compile-time one.
template <class P, class CharT>
concept RuntimeFormat = std::is_convertible_v<P, const CharT*>
    && !(std::is_array_v<std::remove_reference_t<P>>
         && std::is_const_v<std::remove_extent_t<std::remove_reference_t<P>>>);

// The format of a Format call: a literal is checked against the argument types as the call
// compiles; a format only known at run time is checked as it is used.
template <class CharT, class... Args>
class FormatString {
public:
    // Format.h wraps Args in type_identity_t, so they are deduced from the values alone and never
    // from the format. Const arrays come here, which means their contents must be known at compile
    // time.
    template <size_t N>
    consteval FormatString(const CharT (&text)[N]) : m_text(text)
    {
        constexpr ArgumentKind kinds[] = {FormatKindOf<Args>()..., ArgumentKind::None};
        CheckFormat(text, kinds, sizeof...(Args));
    }

    // Takes pointers and writable arrays, unchecked at this point. RuntimeFormat shuts out const
    // arrays so that a literal cannot slip past the consteval constructor.
    template <class P>
        requires RuntimeFormat<P, CharT>
    FormatString(P&& text) : m_text(text) {}

    const CharT* Get() const { return m_text; }

private:
    // Borrowed, not copied: the text must outlive this object.
    const CharT* m_text;
};

// The counterpart of FormatString for Scan, matching conversions against target kinds instead of
// value kinds.
template <class CharT, class... Args>
class ScanString {
public:
    template <size_t N>
    consteval ScanString(const CharT (&text)[N]) : m_text(text)
    {
        constexpr TargetKind kinds[] = {ScanKindOf<Args>()..., TargetKind::None};
        CheckScan(text, kinds, sizeof...(Args));
    }

    template <class P>
        requires RuntimeFormat<P, CharT>
    ScanString(P&& text) : m_text(text) {}

    const CharT* Get() const { return m_text; }

private:
    const CharT* m_text;
};

}  // namespace platform::format_detail
