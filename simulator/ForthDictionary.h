#pragma once
// The names the PC defines on the controller, kept as the controller's dictionary keeps them, and
// the structure of the text that defines them checked as the controller checks it: definitions
// opened and closed, control words balanced inside them, states made from two anonymous words,
// ticked names and deferred targets that exist. Nothing is interpreted: a number, a stack effect
// or a controller word that is not ticked passes unseen.
//
// Threads: none; the owner serialises the calls.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class ForthDictionary {
public:
    // What the controller makes of one line.
    struct Outcome {
        std::optional<std::string> fault;   // the refusal, naming what is wrong
        bool bCompiling = false;            // a definition stays open after the line: " compiled"
    };

    // One console line. A fault leaves the definition it broke discarded, as the controller does.
    Outcome Line(std::string_view line);
    // The lines of an included file, in order, up to the first fault, which is reported with the
    // file's name and the line's number; a definition still open at the end is a fault too.
    std::optional<std::string> File(std::string_view name, std::string_view text);

    // Compared without case, as the controller finds words.
    bool IsDefined(std::string_view name) const;
    bool IsDeferred(std::string_view name) const;
    // The defined names, oldest first; a name defined twice is listed twice.
    std::vector<std::string> Names() const;
    bool IsCompiling() const { return m_bCompiling; }

    // The controller's own words that the PC ticks or makes the target of "is".
    static bool IsControllerWord(std::string_view name);
    static bool IsControllerDeferredWord(std::string_view name);

private:
    enum class Kind { Colon, Variable, Deferred, Created, Marker, State, Context };
    struct Entry {
        std::string name;   // as written
        std::string key;    // lower case
        Kind kind;
    };
    // An open control structure inside a definition.
    enum class Control { If, Else, For, Begin, While };
    // An open [ifdef] ... [then]: whether its lines are skipped, and whether the one it sits in is.
    struct Conditional {
        bool bSkipping;
        bool bOuterSkipping;
    };

    class Scanner;   // the words of one line, with the parsing words' text skipped
    std::optional<std::string> Word(std::string_view word, Scanner& scanner);
    std::optional<std::string> Define(std::string_view name, Kind kind);
    std::optional<std::string> CloseControl(std::string_view word, const std::array<std::optional<Control>, 2>& opens);
    std::optional<std::string> EndDefinition();
    void AbortDefinition();
    const Entry* Find(std::string_view name) const;
    bool IsSkipping() const { return !m_conditionals.empty() && m_conditionals.back().bSkipping; }

    std::vector<Entry> m_entries;
    std::vector<Conditional> m_conditionals;
    bool m_bCompiling = false;
    std::string m_strDefining;        // the name of the open ":" definition; "" for ":noname"
    bool m_bAnonymous = false;
    std::vector<Control> m_controls;  // of the open definition
    int m_nAnonymousSinceState = 0;   // closed ":noname" definitions since the last "st:"
};

}  // namespace sim
