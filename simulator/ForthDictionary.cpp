// The text side of the dictionary: lines and files split into words, the parsing and defining
// words, and the compiler that turns a definition into code, its control words balanced.

#include "simulator/ForthDictionary.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/Format.h"
#include "simulator/ForthDictionaryInternals.h"
#include "simulator/ForthVocabulary.h"

namespace sim {

using namespace forth;

namespace {

// The cast is needed because std::isspace is undefined for negative values, which bytes above 127
// become where char is signed.
bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The PTG period and the drift sweep's period the controller starts with, in seconds.
constexpr double kPTGTime = 1e-4;
constexpr double kPTGDriftTime = 1e-2;
constexpr size_t kMaxStack = 100'000;   // a console that pushes more refuses the line

// Words that only a definition may hold.
constexpr std::array<std::string_view, 20> kCompileOnly = {
    "if", "else", "then", "for", "next", "begin", "until", "again", "while", "repeat",
    "case", "of", "endof", "endcase", "leave", "unloop", "exit", "i", "j", "k",
};

// Takes an optional minus, then an optional $ for hexadecimal: -$1F is -31. The whole word must be
// used up, otherwise it is no number and the caller tries its other readings. A lone minus is no
// number either, so it can be a word.
std::optional<int64_t> ParseInteger(std::string_view text)
{
    bool bNegative = false;
    if (text.size() > 1 && text.front() == '-') {
        bNegative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 1 && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    // One sign has been taken by now, so a second one is refused: --5 is no number.
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    uint64_t value = 0;
    // Read as unsigned so that the upper half of the range is accepted as well: $FFFFFFFFFFFFFFFF
    // becomes -1. A number of more than 64 bits is an error and gives nothing.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // A cell wraps as the controller's does.
    const auto n = static_cast<int64_t>(value);
    return bNegative ? static_cast<int64_t>(0 - static_cast<uint64_t>(n)) : n;
}

// A float literal holds an exponent mark: "1.5e0", "5.e-001", "0.e", "-1.0e".
std::optional<double> ParseFloat(std::string_view text)
{
    if (text.find_first_of("eE") == std::string_view::npos)
        return std::nullopt;
    std::string number(text);
    // std::from_chars accepts no leading plus, so it is taken off first.
    if (number.front() == '+')
        number.erase(0, 1);
    // A bare mark means the exponent 0: "-1.0e" is read as "-1.0e0", because std::from_chars would
    // leave a mark without digits unread.
    if (number.back() == 'e' || number.back() == 'E')
        number += '0';
    // Keeps names that merely contain an e, such as execute, from being tried as numbers.
    if (number.empty() || !(std::isdigit(static_cast<unsigned char>(number.front())) != 0 || number.front() == '-' ||
                            number.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The kind serves as an index, so this list must keep the order of Control::Kind; at() throws for
// a kind beyond the list.
const char* ControlWordName(int kind)
{
    constexpr std::array<const char*, 7> names = {"IF", "ELSE", "FOR", "begin", "while", "case", "of"};
    return names.at(static_cast<size_t>(kind));
}

}  // namespace

// The words of one line, with the text of parsing words taken whole.
class ForthDictionary::Scanner {
public:
    // Keeps a view and no copy, so the line must outlive the scanner and the words taken from it.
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
    // The text after the blank that ends the word, up to the delimiter (to the end of the line
    // without one); the scan goes on past it.
    std::string_view Until(char delimiter)
    {
        // One blank separates the word from its text and further blanks belong to the text. After
        // s" in the line s" ab" the scan stands on the blank, the text is ab, and the next word is
        // looked for behind the closing quote. The min covers a word that ends the line.
        const size_t start = std::min(m_nPos + 1, m_text.size());
        const size_t found = m_text.find(delimiter, start);
        const size_t end = found == std::string_view::npos ? m_text.size() : found;
        m_nPos = found == std::string_view::npos ? m_text.size() : found + 1;
        return m_text.substr(start, end - start);
    }
    void SkipRest() { m_nPos = m_text.size(); }

private:
    std::string_view m_text;
    size_t m_nPos = 0;
};

ForthDictionary::ForthDictionary() : ForthDictionary(nullptr) {}

// Builds a word for each entry of ControllerData, then the two point arrays. The start values are
// written by looking words up by name, so that has to follow the loop. None of these words goes
// into m_entries, so Names does not list them and Forget leaves them alone.
ForthDictionary::ForthDictionary(IControllerHost* pHost) : m_pHost(pHost)
{
    for (const SControllerData& data : ControllerData()) {
        auto pWord = std::make_shared<Word>();
        pWord->name = std::string(data.name);
        pWord->key = Lower(data.name);
        switch (data.kind) {
        case EControllerDataKind::Variable:
        case EControllerDataKind::Array:
            pWord->kind = kVariable;
            break;
        case EControllerDataKind::FVariable:
            pWord->kind = kFVariable;
            break;
        case EControllerDataKind::Value:
            pWord->kind = kValue;
            break;
        case EControllerDataKind::Deferred:
            pWord->kind = kDeferred;
            break;
        }
        // A deferred word keeps its token in nDeferred and needs no cell.
        if (pWord->kind != kDeferred)
            pWord->nAddress = Allocate(static_cast<size_t>(data.nCells));
        // A token is the word's index in m_xts plus a base, so it has to be computed just before
        // the push.
        pWord->nXt = kXtBase + static_cast<int64_t>(m_xts.size());
        m_xts.push_back(pWord);
        m_controllerData.push_back(std::move(pWord));
    }
    if (const auto time = FindWord("PTGTime"))
        m_data[static_cast<size_t>((time->nAddress - kDataBase) / kCellSize)].f = kPTGTime;
    if (const auto time = FindWord("PTGDriftTime"))
        m_data[static_cast<size_t>((time->nAddress - kDataBase) / kCellSize)].f = kPTGDriftTime;
    // The point arrays share the data space with the variables, so the ordinary fetch and store
    // words reach them and Store can recognise their addresses.
    m_nXCoordinates = Allocate(kPointArrayCells);
    m_nYCoordinates = Allocate(kPointArrayCells);
    // Written straight into the cell, so the host is not told of this start value; a later "to" at
    // the console does call SetTftpPort.
    if (const auto port = FindWord("tftpd-port"))
        m_data[static_cast<size_t>((port->nAddress - kDataBase) / kCellSize)].n = 2100;
}

// Holds the source's lock so that no line changes it during the copy. The host, the console's
// stacks, the hook contexts and the PTG bits are not taken over.
ForthDictionary::ForthDictionary(const ForthDictionary& other)
{
    std::lock_guard lock(other.m_mutex);
    const auto copy = [](const std::vector<WordPtr>& words) {
        std::vector<WordPtr> copies;
        copies.reserve(words.size());
        for (const WordPtr& pWord : words)
            copies.push_back(std::make_shared<Word>(*pWord));
        return copies;
    };
    m_entries = copy(other.m_entries);
    m_controllerData = copy(other.m_controllerData);
    m_declaredControls = copy(other.m_declaredControls);
    m_xts = other.m_xts;
    m_conditionals = other.m_conditionals;
    m_pDefining = other.m_pDefining ? std::make_shared<Word>(*other.m_pDefining) : nullptr;
    m_data = other.m_data;
    m_strings = other.m_strings;
    m_controlValues = other.m_controlValues;
    m_nXCoordinates = other.m_nXCoordinates;
    m_nYCoordinates = other.m_nYCoordinates;
    m_nStatusBits = other.m_nStatusBits;
}

ForthDictionary::~ForthDictionary() = default;

// Runs one line under the lock. The console's stacks are moved into the context and back, so a
// number pushed by one line is there for the next. Faults, throws and stops are turned into the
// outcome's fault text and do not leave the method as exceptions.
ForthDictionary::Outcome ForthDictionary::Line(std::string_view line, const platform::Ipv4Endpoint& from)
{
    std::unique_lock lock(m_mutex);
    Context ctx;
    ctx.from = from;
    ctx.pLock = &lock;
    ctx.ints = std::move(m_consoleInts);
    ctx.floats = std::move(m_consoleFloats);
    Outcome outcome;
    try {
        Interpret(line, ctx);
    } catch (const Fault& fault) {
        outcome.fault = fault.text;
    } catch (const ThrowSignal& thrown) {
        outcome.fault = platform::Format("throw %lld outside a state", static_cast<long long>(thrown.nLevels));
    } catch (const StopSignal&) {
        outcome.fault = std::string("stopped");
    }
    if (outcome.fault) {
        // The controller forgets the definition and the stacks of a refused line.
        AbortDefinition();
        ctx.ints.clear();
        ctx.floats.clear();
    }
    m_consoleInts = std::move(ctx.ints);
    m_consoleFloats = std::move(ctx.floats);
    // True while a definition still waits for its ";" on a later line.
    outcome.bCompiling = m_pDefining != nullptr;
    outcome.output = std::move(ctx.output);
    // The line only reports these two requests; acting on them is up to the caller.
    outcome.globalState = ctx.globalState;
    outcome.bAbortStates = ctx.bAbortStates;
    return outcome;
}

// Feeds the text to Line and stops at the first fault, which it returns with the name and line
// number, as in "boot:12: undefined word foo". What earlier lines defined stays. The lock is taken
// anew for each line, so other callers can get in between, and what the lines print is dropped.
std::optional<std::string> ForthDictionary::File(std::string_view name, std::string_view text,
                                                 const platform::Ipv4Endpoint& from)
{
    int nLine = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may have no newline; then end + 1 lies past the text and the min keeps
        // remove_prefix within it.
        text.remove_prefix(std::min(end + 1, text.size()));
        // A CR before the newline would otherwise join a text that runs to the end of the line.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++nLine;
        if (auto fault = Line(line, from).fault)
            return platform::Format("%s:%d: %s", std::string(name).c_str(), nLine, fault->c_str());
    }
    std::lock_guard lock(m_mutex);
    // At the console a definition may be finished by a later line, so Line accepts an open one. A
    // file has no later line, so here it is a fault.
    if (m_pDefining) {
        AbortDefinition();
        return platform::Format("%s:%d: definition still open at the end of the file", std::string(name).c_str(), nLine);
    }
    return std::nullopt;
}

// One scanner serves the whole line: a word that takes a name or a text moves it on, and the loop
// resumes behind that.
void ForthDictionary::Interpret(std::string_view line, Context& ctx)
{
    Scanner scanner(line);
    for (std::string_view word = scanner.Next(); !word.empty(); word = scanner.Next())
        InterpretWord(word, scanner, ctx);
}

// The order of the tests matters. Conditionals come first even while skipping, or the closing
// "[then]" would be missed. Comments and strings work inside and outside a definition, so they
// come before the test for an open one, which sends every other word to the compiler.
void ForthDictionary::InterpretWord(std::string_view word, Scanner& scanner, Context& ctx)
{
    const std::string lower = Lower(word);
    if (ConditionalWord(lower, scanner) || IsSkipping())
        return;
    if (ParsingWord(lower, scanner, ctx))
        return;
    if (m_pDefining) {
        if (lower == ";")
            EndDefinition(ctx);
        else
            CompileWord(word, lower, scanner);
        return;
    }
    if (DefiningWord(lower, word, scanner, ctx))
        return;
    if (lower == ";")
        throw Fault{"; without an open definition"};
    if (std::ranges::find(kCompileOnly, lower) != kCompileOnly.end())
        throw Fault{platform::Format("%s outside a definition", std::string(word).c_str())};

    // Numbers are tried before the dictionary, so a word named 10 could be defined but not called
    // by its name.
    if (const auto value = ParseInteger(word)) {
        if (ctx.ints.size() >= kMaxStack)
            throw Fault{"stack overflow"};
        ctx.ints.push_back(*value);
        return;
    }
    if (const auto value = ParseFloat(word)) {
        if (ctx.floats.size() >= kMaxStack)
            throw Fault{"stack overflow"};
        ctx.floats.push_back(*value);
        return;
    }
    // The dictionary comes before the vocabulary, so a program can redefine one of the
    // controller's words.
    if (const WordPtr pWord = FindWord(word)) {
        ExecuteWord(pWord, ctx);
    } else if (const auto index = FindController(word)) {
        ExecuteController(*index, ctx);
    } else {
        throw Fault{platform::Format("undefined word %s", std::string(word).c_str())};
    }
}

// "[ifdef] X" takes its first branch when X is defined; skipped text is not looked at.
bool ForthDictionary::ConditionalWord(const std::string& lower, Scanner& scanner)
{
    // The name is taken off the line even while skipping, so it is not read as a word of its own.
    if (lower == "[ifdef]" || lower == "[ifundef]") {
        const std::string_view name = scanner.Next();
        const bool bOuter = IsSkipping();
        const bool bDefined = !name.empty() && (FindWord(name) != nullptr || FindController(name).has_value());
        // A block inside a skipped one is skipped in both branches, and bOuter remembers that for
        // "[else]". Outside such a block, "[ifdef]" on an undefined name starts with skipping and
        // "[else]" ends it. The entries outlive the line, so a block may span many.
        m_conditionals.push_back({bOuter || (lower == "[ifdef]" ? !bDefined : bDefined), bOuter});
        return true;
    }
    if (lower == "[else]") {
        if (!m_conditionals.empty() && !m_conditionals.back().bOuterSkipping)
            m_conditionals.back().bSkipping = !m_conditionals.back().bSkipping;
        return true;
    }
    if (lower == "[then]") {
        if (!m_conditionals.empty())
            m_conditionals.pop_back();
        return true;
    }
    return false;
}

// Comments and strings: their text is no word.
bool ForthDictionary::ParsingWord(const std::string& lower, Scanner& scanner, Context& ctx)
{
    if (lower == "\\") {
        scanner.SkipRest();
        return true;
    }
    if (lower == "(") {
        scanner.Until(')');
        return true;
    }
    if (lower == ".(") {
        // Printed at once even inside a definition, whereas ." is compiled there.
        ctx.output += scanner.Until(')');
        return true;
    }
    // Four words share the scan up to the quote. s" leaves address and length, c" the address
    // alone, ." prints, and the text of abort" is read past and dropped.
    if (lower == "s\"" || lower == "c\"" || lower == ".\"" || lower == "abort\"") {
        std::string text(scanner.Until('"'));
        if (m_pDefining) {
            const auto emit = [this](Op op, int64_t n, std::string printed = {}) {
                Instruction instruction;
                instruction.op = op;
                instruction.n = n;
                instruction.text = std::move(printed);
                m_pDefining->code.push_back(std::move(instruction));
            };
            if (lower == ".\"") {
                emit(Op::PrintString, 0, std::move(text));
            } else if (lower != "abort\"") {
                // The text lies in the dictionary once; the word pushes where.
                const int64_t nLength = static_cast<int64_t>(text.size());
                emit(Op::Literal, StoreString(std::move(text)));
                if (lower == "s\"")
                    emit(Op::Literal, nLength);
            }
        } else if (lower == ".\"") {
            ctx.output += text;
        } else if (lower != "abort\"") {
            // Measured before StoreString, because the text is moved away there.
            const int64_t nLength = static_cast<int64_t>(text.size());
            ctx.ints.push_back(StoreString(std::move(text)));
            if (lower == "s\"")
                ctx.ints.push_back(nLength);
        }
        return true;
    }
    return false;
}

// Handles the words that create an entry or change one; InterpretWord comes here only when no
// definition is open. False means the word is none of these and the other readings follow.
bool ForthDictionary::DefiningWord(const std::string& lower, std::string_view word, Scanner& scanner, Context& ctx)
{
    const auto name = [&]() {
        const std::string_view next = scanner.Next();
        if (next.empty())
            throw Fault{platform::Format("%s without a name", std::string(word).c_str())};
        return next;
    };
    if (lower == ":" || lower == ":noname") {
        m_bAnonymous = lower == ":noname";
        auto pWord = std::make_shared<Word>();
        if (!m_bAnonymous) {
            pWord->name = std::string(name());
            pWord->key = Lower(pWord->name);
        }
        pWord->kind = kColon;
        pWord->bHidden = true;   // found only once its ";" came
        // Until EndDefinition the word is held here and not in m_entries, so its own name inside
        // the body finds an older definition or none.
        m_pDefining = std::move(pWord);
        m_controls.clear();
        return true;
    }
    if (lower == "variable" || lower == "fvariable") {
        // The right side of the assignment runs first, so with a full dictionary Allocate faults
        // before the name is defined.
        Define(name(), lower == "variable" ? kVariable : kFVariable)->nAddress = Allocate(1);
        return true;
    }
    if (lower == "create") {
        // The word gets no cell of its own. Its address is the end of the data, so the cells of an
        // allot that follows directly belong to it; a variable defined in between would take that
        // place.
        Define(name(), kCreated)->nAddress = Allocate(0);
        return true;
    }
    if (lower == "defer" || lower == "ctxt:") {
        Define(name(), lower == "defer" ? kDeferred : kContext);
        return true;
    }
    if (lower == "marker") {
        // Counted before the marker's own entry is added, so Forget with this number removes the
        // marker too.
        const size_t nBefore = m_entries.size();
        Define(name(), kMarker)->nEntriesBefore = nBefore;
        return true;
    }
    if (lower == "st:") {
        const std::string_view state = scanner.Next();
        // A state is made from the two anonymous words defined just before it.
        const int nAnonymous = std::exchange(m_nAnonymousSinceState, 0);
        if (nAnonymous != 2)
            throw Fault{platform::Format("st: %s takes two :noname words, %d were defined", std::string(state).c_str(),
                                         nAnonymous)};
        if (state.empty())
            throw Fault{"st: without a name"};
        // The second ":noname" word lies on top, so the completion comes off first and then the
        // action.
        const int64_t nCompletion = Pop(ctx, word);
        const int64_t nAction = Pop(ctx, word);
        const WordPtr pState = Define(state, kState);
        pState->nAction = nAction;
        pState->nCompletion = nCompletion;
        return true;
    }
    if (lower == "lmqst:" || lower == "attenctrl:" || lower == "newctrl:") {
        const std::string_view defined = name();
        // "attenctrl:" takes two values and the other two words take one; the values are dropped.
        for (int n = lower == "attenctrl:" ? 2 : 1; n > 0; --n)
            Pop(ctx, word);
        Define(defined, lower == "lmqst:" ? kMachine : kControlWord);
        return true;
    }
    if (lower == "'" || lower == "[']") {
        ctx.ints.push_back(TickOf(scanner.Next(), word));
        return true;
    }
    if (lower == "is" || lower == "to") {
        // The target is resolved before the stack is touched, so a wrong name is reported first.
        WordPtr pTarget = TargetOf(word, lower, scanner);
        const int kind = pTarget->kind;
        if (kind == kDeferred) {
            pTarget->nDeferred = Pop(ctx, word);
        } else {
            const int64_t nValue = Pop(ctx, word);
            // The port is checked before the host is told and the cell is written, so a refused
            // one leaves the old value in place.
            if (pTarget->key == "tftpd-port") {
                if (nValue < 0 || nValue > 0xFFFF)
                    throw Fault{"bad port"};
                if (m_pHost)
                    m_pHost->SetTftpPort(static_cast<uint16_t>(nValue));
            }
            Cell(pTarget->nAddress, word) = nValue;
        }
        return true;
    }
    return false;
}

// The word after "is" or "to": a deferred word or a value respectively.
ForthDictionary::WordPtr ForthDictionary::TargetOf(std::string_view word, const std::string& lower,
                                                   Scanner& scanner) const
{
    const std::string_view target = scanner.Next();
    if (target.empty())
        throw Fault{platform::Format("%s without a name", std::string(word).c_str())};
    WordPtr pTarget = FindWord(target);
    // A vocabulary word that is no dictionary word passes this test and fails the next, so the
    // message says that it has the wrong kind and not that it is undefined.
    if (!pTarget && !FindController(target))
        throw Fault{platform::Format("undefined word %s", std::string(target).c_str())};
    const int kind = lower == "is" ? kDeferred : kValue;
    if (!pTarget || pTarget->kind != kind)
        throw Fault{platform::Format(kind == kDeferred ? "%s is not a deferred word" : "%s is not a value",
                                     std::string(target).c_str())};
    return pTarget;
}

// Follows the order of InterpretWord: numbers, then the dictionary, then the vocabulary. Names are
// resolved now, so a later redefinition does not change what is already compiled.
void ForthDictionary::CompileWord(std::string_view word, const std::string& lower, Scanner& scanner)
{
    std::vector<Instruction>& code = m_pDefining->code;
    // The returned reference holds only until the next emit, which may move the code.
    const auto emit = [&code](Op op, int64_t n = 0) -> Instruction& {
        Instruction instruction;
        instruction.op = op;
        instruction.n = n;
        code.push_back(std::move(instruction));
        return code.back();
    };
    if (lower == ":" || lower == ":noname")
        throw Fault{platform::Format("%s inside an open definition", std::string(word).c_str())};
    if (CompileControlWord(lower, word))
        return;
    if (lower == "'" || lower == "[']") {
        emit(Op::Literal, TickOf(scanner.Next(), word));
        return;
    }
    if (lower == "is" || lower == "to") {
        WordPtr pTarget = TargetOf(word, lower, scanner);
        const int kind = pTarget->kind;
        emit(kind == kDeferred ? Op::SetDeferred : Op::SetValue).pWord = std::move(pTarget);
        return;
    }
    if (const auto value = ParseInteger(word)) {
        emit(Op::Literal, *value);
        return;
    }
    if (const auto value = ParseFloat(word)) {
        emit(Op::FLiteral).f = *value;
        return;
    }
    if (WordPtr pWord = FindWord(word)) {
        // The instruction shares ownership of the word, so the word lives on even after Forget has
        // removed its entry.
        emit(Op::Call).pWord = std::move(pWord);
        return;
    }
    if (const auto index = FindController(word)) {
        emit(Op::Controller, *index);
        return;
    }
    throw Fault{platform::Format("undefined word %s", std::string(word).c_str())};
}

// IF ELSE THEN, FOR NEXT with leave, begin until/again/while repeat, case of endof endcase, and the
// loop and exit words.
bool ForthDictionary::CompileControlWord(const std::string& lower, std::string_view word)
{
    using K = Control::Kind;
    // Forward jumps are emitted without a target and patched by the closing word. An empty body
    // with "if 1 else 2 then" becomes 0 Branch0, 1 Literal, 2 Branch, 3 Literal; "else" sets the
    // target of 0 to 3 and "then" sets that of 2 to 4.
    std::vector<Instruction>& code = m_pDefining->code;
    const auto emit = [&code](Op op, int64_t n = 0) {
        Instruction instruction;
        instruction.op = op;
        instruction.n = n;
        code.push_back(std::move(instruction));
        return code.size() - 1;
    };
    const auto here = [&code] { return static_cast<int64_t>(code.size()); };
    // Takes the innermost open structure off m_controls if it is of a given kind. Otherwise words
    // are missing or crossed, and the message names the first kind: a lone "then" is reported
    // without its IF.
    const auto close = [&](std::initializer_list<K> kinds) -> Control {
        if (m_controls.empty() || std::ranges::find(kinds, m_controls.back().kind) == kinds.end())
            throw Fault{platform::Format("%s without its %s", std::string(word).c_str(),
                                         ControlWordName(static_cast<int>(*kinds.begin())))};
        Control control = std::move(m_controls.back());
        m_controls.pop_back();
        return control;
    };

    if (lower == "if") {
        m_controls.push_back({K::If, emit(Op::Branch0), {}});
    } else if (lower == "else") {
        const Control open = close({K::If});
        const size_t nBranch = emit(Op::Branch);
        code[open.nAt].n = here();
        m_controls.push_back({K::Else, nBranch, {}});
    } else if (lower == "then") {
        const Control open = close({K::If, K::Else});
        code[open.nAt].n = here();
    } else if (lower == "for") {
        m_controls.push_back({K::For, emit(Op::For), {}});
    } else if (lower == "next") {
        const Control open = close({K::For});
        // Goes back to the instruction behind For, so For itself is not repeated. For and each
        // leave get the address behind Next.
        emit(Op::Next, static_cast<int64_t>(open.nAt) + 1);
        code[open.nAt].n = here();
        for (const size_t nExit : open.exits)
            code[nExit].n = here();
    } else if (lower == "leave") {
        // Searches outwards, because with an "if" around the leave the FOR is not the innermost
        // open structure.
        const auto loop = std::find_if(m_controls.rbegin(), m_controls.rend(),
                                       [](const Control& c) { return c.kind == K::For; });
        if (loop == m_controls.rend())
            throw Fault{"leave without its FOR"};
        loop->exits.push_back(emit(Op::Leave));
    } else if (lower == "begin") {
        // Emits nothing and only remembers where the loop starts.
        m_controls.push_back({K::Begin, code.size(), {}});
    } else if (lower == "until" || lower == "again") {
        const Control open = close({K::Begin});
        emit(lower == "until" ? Op::Branch0 : Op::Branch, static_cast<int64_t>(open.nAt));
    } else if (lower == "while") {
        if (m_controls.empty() || m_controls.back().kind != K::Begin)
            throw Fault{"while without its begin"};
        // The Begin entry stays below this one, so "repeat" has two entries to close and an
        // "until" in its place is refused.
        m_controls.push_back({K::While, emit(Op::Branch0), {}});
    } else if (lower == "repeat") {
        const Control condition = close({K::While});
        const Control loop = close({K::Begin});
        // The jump back must be emitted before the "while" is patched, so that its exit lies
        // behind the loop.
        emit(Op::Branch, static_cast<int64_t>(loop.nAt));
        code[condition.nAt].n = here();
    } else if (lower == "case") {
        m_controls.push_back({K::Case, 0, {}});
    } else if (lower == "of") {
        if (m_controls.empty() || m_controls.back().kind != K::Case)
            throw Fault{"of without its case"};
        m_controls.push_back({K::Of, emit(Op::Of), {}});
    } else if (lower == "endof") {
        const Control open = close({K::Of});
        const size_t nBranch = emit(Op::Branch);
        code[open.nAt].n = here();
        // The Case is on top again, since "of" is accepted only directly inside one. For "case 1
        // of 2 endof endcase" the code is 0 Literal, 1 Of, 2 Literal, 3 Branch, 4 Drop; Of gets
        // the target 4 and the Branch gets 5.
        m_controls.back().exits.push_back(nBranch);
    } else if (lower == "endcase") {
        const Control open = close({K::Case});
        // The selector is dropped when no "of" took it; a taken one's endof jumps past.
        emit(Op::Drop);
        for (const size_t nExit : open.exits)
            code[nExit].n = here();
    } else if (lower == "unloop") {
        emit(Op::Unloop);
    } else if (lower == "exit") {
        emit(Op::Exit);
    } else if (lower == "i" || lower == "j" || lower == "k") {
        emit(Op::Index, lower == "i" ? 0 : lower == "j" ? 1 : 2);
    } else {
        return false;
    }
    return true;
}

void ForthDictionary::EndDefinition(Context& ctx)
{
    // The innermost open structure is named. The definition is still open when this fault leaves;
    // Line then drops it.
    if (!m_controls.empty())
        throw Fault{platform::Format("%s not closed in the definition",
                                     ControlWordName(static_cast<int>(m_controls.back().kind)))};
    // The move leaves m_pDefining empty, which ends compiling.
    WordPtr pWord = std::move(m_pDefining);
    pWord->bHidden = false;
    pWord->nXt = kXtBase + static_cast<int64_t>(m_xts.size());
    m_xts.push_back(pWord);
    // An anonymous word gets no entry and is reached through the token pushed here. The count lets
    // "st:" see that two of them were defined since the last state.
    if (m_bAnonymous) {
        ++m_nAnonymousSinceState;
        ctx.ints.push_back(pWord->nXt);
    } else {
        m_entries.push_back(std::move(pWord));
    }
    m_bAnonymous = false;
}

void ForthDictionary::AbortDefinition()
{
    m_pDefining.reset();
    m_bAnonymous = false;
    m_controls.clear();
}

// A name already in use gets a second word. The older one stays in m_entries and is found again
// once Forget has removed the newer.
ForthDictionary::WordPtr ForthDictionary::Define(std::string_view name, int kind)
{
    auto pWord = std::make_shared<Word>();
    pWord->name = std::string(name);
    pWord->key = Lower(name);
    pWord->kind = kind;
    pWord->nXt = kXtBase + static_cast<int64_t>(m_xts.size());
    m_xts.push_back(pWord);
    m_entries.push_back(pWord);
    return pWord;
}

// Searches the program's words, then the declared controls, then the controller's data, so a
// program's definition hides the others. It takes no lock itself.
ForthDictionary::WordPtr ForthDictionary::FindWord(std::string_view name) const
{
    const std::string key = Lower(name);
    // The newest definition of a name is the one the controller finds.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if ((*it)->key == key)
            return *it;
    }
    for (const WordPtr& pWord : m_declaredControls) {
        if (pWord->key == key)
            return pWord;
    }
    for (const WordPtr& pWord : m_controllerData) {
        if (pWord->key == key)
            return pWord;
    }
    return nullptr;
}

std::optional<int> ForthDictionary::FindController(std::string_view name) const
{
    return FindControllerWord(name);
}

// Tokens come from two ranges: dictionary words count from kXtBase by their place in m_xts,
// vocabulary words from kControllerXtBase by their index.
int64_t ForthDictionary::TickOf(std::string_view name, std::string_view tick) const
{
    if (name.empty())
        throw Fault{platform::Format("%s without a name", std::string(tick).c_str())};
    if (const WordPtr pWord = FindWord(name))
        return pWord->nXt;
    if (const auto index = FindController(name))
        return kControllerXtBase + *index;
    throw Fault{platform::Format("undefined word %s", std::string(name).c_str())};
}

// Cells are handed out in a row and not given back. Growing m_data may move it, so no reference to
// a cell may be kept across this call. A request for 0 cells returns the address of the end.
int64_t ForthDictionary::Allocate(size_t nCells)
{
    if (m_data.size() + nCells > kMaxDataCells)
        throw Fault{"dictionary full"};
    const int64_t nAddress = kDataBase + static_cast<int64_t>(m_data.size()) * kCellSize;
    m_data.resize(m_data.size() + nCells);
    return nAddress;
}

// Removes the names alone. The words stay in m_xts, because tokens are positions in it and a
// removal would shift the later ones; their cells stay as well.
void ForthDictionary::Forget(size_t nEntries)
{
    if (nEntries < m_entries.size())
        m_entries.resize(nEntries);
}

bool ForthDictionary::IsDefined(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    return !name.empty() && (FindWord(name) != nullptr || FindController(name).has_value());
}

bool ForthDictionary::IsDeferred(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    const WordPtr pWord = FindWord(name);
    return pWord != nullptr && pWord->kind == kDeferred;
}

// Oldest first; a name defined twice is listed twice.
std::vector<std::string> ForthDictionary::Names() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const WordPtr& pWord : m_entries)
        names.push_back(pWord->name);
    return names;
}

bool ForthDictionary::IsCompiling() const
{
    std::lock_guard lock(m_mutex);
    return m_pDefining != nullptr;
}

std::optional<int64_t> ForthDictionary::Fetch(std::string_view variable) const
{
    std::lock_guard lock(m_mutex);
    const WordPtr pWord = FindWord(variable);
    if (!pWord || (pWord->kind != kVariable && pWord->kind != kValue && pWord->kind != kCreated))
        return std::nullopt;
    const auto nCell = static_cast<size_t>((pWord->nAddress - kDataBase) / kCellSize);
    // After "create" with nothing allotted, the address is the end of the data, where there may be
    // no cell to read.
    return nCell < m_data.size() ? std::optional<int64_t>(m_data[nCell].n) : std::nullopt;
}

std::optional<double> ForthDictionary::FFetch(std::string_view variable) const
{
    std::lock_guard lock(m_mutex);
    const WordPtr pWord = FindWord(variable);
    // An integer word is refused, since its value is kept in n and not in f.
    if (!pWord || pWord->kind != kFVariable)
        return std::nullopt;
    const auto nCell = static_cast<size_t>((pWord->nAddress - kDataBase) / kCellSize);
    return nCell < m_data.size() ? std::optional<double>(m_data[nCell].f) : std::nullopt;
}

// Kept apart from m_entries, so Names does not list the control and a marker does not remove it. A
// program's definition of the same name is found first, and of two declarations the earlier one.
void ForthDictionary::DeclareControlWord(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    auto pWord = std::make_shared<Word>();
    pWord->name = std::string(name);
    pWord->key = Lower(name);
    pWord->kind = kControlWord;
    pWord->nXt = kXtBase + static_cast<int64_t>(m_xts.size());
    m_xts.push_back(pWord);
    m_declaredControls.push_back(std::move(pWord));
}

// Asks the controller's tables alone, not what a program has defined, so it needs no lock.
// Deferred entries are left out here; IsControllerDeferredWord answers for them.
bool ForthDictionary::IsControllerWord(std::string_view name)
{
    if (FindControllerWord(name))
        return true;
    const std::string key = Lower(name);
    return std::ranges::any_of(ControllerData(), [&](const SControllerData& data) {
        return data.kind != EControllerDataKind::Deferred && Lower(data.name) == key;
    });
}

bool ForthDictionary::IsControllerDeferredWord(std::string_view name)
{
    const std::string key = Lower(name);
    return std::ranges::any_of(ControllerData(), [&](const SControllerData& data) {
        return data.kind == EControllerDataKind::Deferred && Lower(data.name) == key;
    });
}

}  // namespace sim
