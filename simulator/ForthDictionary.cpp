#include "simulator/ForthDictionary.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "platform/Format.h"

namespace sim {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The controller's own words that PC text ticks; the deferred ones may also be "is" targets.
constexpr std::array<std::string_view, 5> kControllerWords = {"drop", "noop", "ogarray", "rec1ogain!", "rec1ogain@"};
constexpr std::array<std::string_view, 1> kControllerDeferredWords = {"globalstate"};

// Words that parse text up to a delimiter of their own: the text is no word.
struct SParsingWord {
    std::string_view word;
    char delimiter;
};
constexpr std::array<SParsingWord, 6> kParsingWords = {{
    {"s\"", '"'}, {".\"", '"'}, {"c\"", '"'}, {"abort\"", '"'}, {"(", ')'}, {".(", ')'},
}};

const char* ControlName(int control)
{
    constexpr std::array<const char*, 5> names = {"IF", "ELSE", "FOR", "begin", "while"};
    return names.at(static_cast<size_t>(control));
}

}  // namespace

class ForthDictionary::Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    // The next blank-delimited word; "" at the end of the line.
    std::string_view Next()
    {
        while (m_nPos < m_text.size() && IsSpace(m_text[m_nPos]))
            ++m_nPos;
        const size_t start = m_nPos;
        while (m_nPos < m_text.size() && !IsSpace(m_text[m_nPos]))
            ++m_nPos;
        return m_text.substr(start, m_nPos - start);
    }
    // Past the delimiter, or to the end of the line without one.
    void SkipPast(char delimiter)
    {
        const size_t found = m_text.find(delimiter, std::min(m_nPos + 1, m_text.size()));
        m_nPos = found == std::string_view::npos ? m_text.size() : found + 1;
    }
    void SkipRest() { m_nPos = m_text.size(); }

private:
    std::string_view m_text;
    size_t m_nPos = 0;
};

ForthDictionary::Outcome ForthDictionary::Line(std::string_view line)
{
    Scanner scanner(line);
    for (std::string_view word = scanner.Next(); !word.empty(); word = scanner.Next()) {
        if (auto fault = Word(word, scanner)) {
            AbortDefinition();
            return {std::move(fault), false};
        }
    }
    return {std::nullopt, m_bCompiling};
}

std::optional<std::string> ForthDictionary::File(std::string_view name, std::string_view text)
{
    int nLine = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++nLine;
        if (auto fault = Line(line).fault)
            return platform::Format("%s:%d: %s", std::string(name).c_str(), nLine, fault->c_str());
    }
    if (m_bCompiling) {
        AbortDefinition();
        return platform::Format("%s:%d: definition still open at the end of the file", std::string(name).c_str(), nLine);
    }
    return std::nullopt;
}

std::optional<std::string> ForthDictionary::Word(std::string_view word, Scanner& scanner)
{
    const std::string lower = Lower(word);

    // Conditional text: "[ifdef] X" takes its first branch when X is defined.
    if (lower == "[ifdef]" || lower == "[ifundef]") {
        const std::string_view name = scanner.Next();
        const bool bOuter = IsSkipping();
        const bool bDefined = IsDefined(name) || IsControllerWord(name) || IsControllerDeferredWord(name);
        m_conditionals.push_back({bOuter || (lower == "[ifdef]" ? !bDefined : bDefined), bOuter});
        return std::nullopt;
    }
    if (lower == "[else]") {
        if (!m_conditionals.empty() && !m_conditionals.back().bOuterSkipping)
            m_conditionals.back().bSkipping = !m_conditionals.back().bSkipping;
        return std::nullopt;
    }
    if (lower == "[then]") {
        if (!m_conditionals.empty())
            m_conditionals.pop_back();
        return std::nullopt;
    }
    if (IsSkipping())
        return std::nullopt;

    for (const SParsingWord& parsing : kParsingWords) {
        if (lower == parsing.word) {
            scanner.SkipPast(parsing.delimiter);
            return std::nullopt;
        }
    }
    if (lower == "\\") {
        scanner.SkipRest();
        return std::nullopt;
    }

    // Definitions.
    if (lower == ":" || lower == ":noname") {
        if (m_bCompiling)
            return platform::Format("%s inside an open definition", std::string(word).c_str());
        m_bAnonymous = lower == ":noname";
        m_strDefining = m_bAnonymous ? std::string() : std::string(scanner.Next());
        if (!m_bAnonymous && m_strDefining.empty())
            return std::string(": without a name");
        m_bCompiling = true;
        m_controls.clear();
        return std::nullopt;
    }
    if (lower == ";") {
        if (!m_bCompiling)
            return std::string("; without an open definition");
        return EndDefinition();
    }

    // Control structures, compiled only.
    struct SControlWord {
        std::string_view word;
        std::array<std::optional<Control>, 2> closes;   // what it needs on top; none: it opens
        std::optional<Control> opens;
    };
    const std::array<SControlWord, 10> controlWords = {{
        {"if", {}, Control::If},
        {"else", {Control::If}, Control::Else},
        {"then", {Control::If, Control::Else}, std::nullopt},
        {"for", {}, Control::For},
        {"next", {Control::For}, std::nullopt},
        {"begin", {}, Control::Begin},
        {"until", {Control::Begin}, std::nullopt},
        {"again", {Control::Begin}, std::nullopt},
        {"while", {Control::Begin}, Control::While},
        {"repeat", {Control::While}, std::nullopt},
    }};
    for (const SControlWord& control : controlWords) {
        if (lower != control.word)
            continue;
        if (!m_bCompiling)
            return platform::Format("%s outside a definition", std::string(word).c_str());
        if (control.closes[0]) {
            if (auto fault = CloseControl(word, control.closes))
                return fault;
        }
        if (control.opens)
            m_controls.push_back(*control.opens);
        return std::nullopt;
    }

    // Ticked names and deferred targets must exist.
    if (lower == "'" || lower == "[']") {
        const std::string_view name = scanner.Next();
        if (name.empty())
            return platform::Format("%s without a name", std::string(word).c_str());
        if (!IsDefined(name) && !IsControllerWord(name) && !IsControllerDeferredWord(name))
            return platform::Format("undefined word %s", std::string(name).c_str());
        return std::nullopt;
    }
    if (lower == "is") {
        const std::string_view name = scanner.Next();
        if (name.empty())
            return std::string("is without a name");
        if (IsDeferred(name) || (Find(name) == nullptr && IsControllerDeferredWord(name)))
            return std::nullopt;
        if (IsDefined(name) || IsControllerWord(name))
            return platform::Format("%s is not a deferred word", std::string(name).c_str());
        return platform::Format("undefined word %s", std::string(name).c_str());
    }

    if (m_bCompiling)
        return std::nullopt;

    // Defining words, interpreted.
    struct SDefiningWord {
        std::string_view word;
        Kind kind;
    };
    constexpr std::array<SDefiningWord, 7> definingWords = {{
        {"variable", Kind::Variable},
        {"fvariable", Kind::Variable},
        {"defer", Kind::Deferred},
        {"create", Kind::Created},
        {"marker", Kind::Marker},
        {"ctxt:", Kind::Context},
        {"st:", Kind::State},
    }};
    for (const SDefiningWord& defining : definingWords) {
        if (lower != defining.word)
            continue;
        const std::string_view name = scanner.Next();
        if (defining.kind == Kind::State) {
            // A state is made from the two anonymous words defined just before it.
            const int nAnonymous = std::exchange(m_nAnonymousSinceState, 0);
            if (nAnonymous != 2)
                return platform::Format("st: %s takes two :noname words, %d were defined", std::string(name).c_str(),
                                        nAnonymous);
        }
        if (name.empty())
            return platform::Format("%s without a name", std::string(word).c_str());
        return Define(name, defining.kind);
    }

    // A marker forgets itself and everything defined after it.
    const auto marker = std::ranges::find_if(m_entries, [&](const Entry& entry) {
        return entry.kind == Kind::Marker && entry.key == lower;
    });
    if (marker != m_entries.end())
        m_entries.erase(marker, m_entries.end());
    return std::nullopt;
}

std::optional<std::string> ForthDictionary::Define(std::string_view name, Kind kind)
{
    m_entries.push_back({std::string(name), Lower(name), kind});
    return std::nullopt;
}

std::optional<std::string> ForthDictionary::CloseControl(std::string_view word,
                                                         const std::array<std::optional<Control>, 2>& opens)
{
    if (m_controls.empty() || std::ranges::find(opens, m_controls.back()) == opens.end())
        return platform::Format("%s without its %s", std::string(word).c_str(), ControlName(static_cast<int>(*opens[0])));
    m_controls.pop_back();
    return std::nullopt;
}

std::optional<std::string> ForthDictionary::EndDefinition()
{
    if (!m_controls.empty()) {
        return platform::Format("%s not closed in the definition", ControlName(static_cast<int>(m_controls.back())));
    }
    if (m_bAnonymous)
        ++m_nAnonymousSinceState;
    else
        Define(m_strDefining, Kind::Colon);
    m_bCompiling = false;
    m_strDefining.clear();
    return std::nullopt;
}

void ForthDictionary::AbortDefinition()
{
    m_bCompiling = false;
    m_bAnonymous = false;
    m_strDefining.clear();
    m_controls.clear();
}

const ForthDictionary::Entry* ForthDictionary::Find(std::string_view name) const
{
    const std::string key = Lower(name);
    // The newest definition of a name is the one the controller finds.
    const auto found = std::find_if(m_entries.rbegin(), m_entries.rend(), [&](const Entry& entry) { return entry.key == key; });
    return found != m_entries.rend() ? &*found : nullptr;
}

bool ForthDictionary::IsDefined(std::string_view name) const
{
    return !name.empty() && Find(name) != nullptr;
}

bool ForthDictionary::IsDeferred(std::string_view name) const
{
    const Entry* pEntry = Find(name);
    return pEntry != nullptr && pEntry->kind == Kind::Deferred;
}

std::vector<std::string> ForthDictionary::Names() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        names.push_back(entry.name);
    return names;
}

bool ForthDictionary::IsControllerWord(std::string_view name)
{
    return std::ranges::find(kControllerWords, Lower(name)) != kControllerWords.end();
}

bool ForthDictionary::IsControllerDeferredWord(std::string_view name)
{
    return std::ranges::find(kControllerDeferredWords, Lower(name)) != kControllerDeferredWords.end();
}

}  // namespace sim
