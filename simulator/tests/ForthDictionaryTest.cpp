/*
 * Checks which Forth text the simulated controller's dictionary takes, what it refuses and in what
 * words, and what accepted lines print. Most tests are tables: each row gets a fresh
 * ForthDictionary, its lines are fed in order, and the outcome's fault, output or compiling flag
 * is compared. Definitions and stacks last from line to line, so the order within a row matters.
 * The CheckingSim tests send lines to a ControllerSim over UDP to show how an outcome becomes a
 * console reply. The last test walks the vocabulary table itself and derives each input from a
 * word's declared stack effect.
 */
#include "simulator/ForthDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Net.h"
#include "simulator/ControllerSim.h"
#include "simulator/ForthVocabulary.h"

using sim::ForthDictionary;

namespace {

// A row whose lines are all accepted has -1 and an empty fault; the empty text is found in any
// string, so the search for it passes.
struct RuleCase {
    const char* what;
    std::vector<std::string> lines;   // sent in order to one dictionary
    int nRefused;                     // the index of the first refused line, -1 for none
    const char* pszFault;             // a part of the refusal
};

// nRefused counts lines from 0, not words. In the first [ifdef] row x is defined, so "create y"
// runs, "create z" is skipped, and "' z", the eighth line, is refused at index 7. In the nested
// row the inner [else] must not end the outer skipping: c is created and b is not, which shows at
// index 10.
const RuleCase kRules[] = {
    // Definitions and what they define.
    {"a colon definition over several lines", {": Foo ( hook -- )", "drop", ";", "' foo drop"}, -1, ""},
    {"several definitions on one line", {"variable a variable b defer c : d ; create e", "' a ' b ' c ' d ' e"}, -1, ""},
    {"fvariable, marker and CTXT: define names", {"fvariable f marker m CTXT: ctxt_1_2_1", "' f ' m ' ctxt_1_2_1"}, -1,
     ""},
    {"a semicolon without a definition", {"noop ;"}, 0, "; without an open definition"},
    {"a definition inside a definition", {": a", ": b"}, 1, "inside an open definition"},
    {"a colon without a name", {":"}, 0, "without a name"},
    // Control structures.
    {"balanced control words", {": w", "begin 1 FOR IF ELSE THEN NEXT until", ";"}, -1, ""},
    {"IF left open at the semicolon", {": w IF ;"}, 0, "IF not closed"},
    {"THEN without IF", {": w THEN ;"}, 0, "THEN without its IF"},
    {"NEXT without FOR", {": w begin NEXT ;"}, 0, "NEXT without its FOR"},
    {"until without begin", {": w 1 FOR until ;"}, 0, "until without its begin"},
    {"ELSE twice", {": w IF ELSE ELSE THEN ;"}, 0, "ELSE without its IF"},
    {"a control word outside a definition", {"IF"}, 0, "outside a definition"},
    // States.
    {"a state from two anonymous words", {":noname ;", ":noname ( -- )", ";", "st: S_1_2", "' s_1_2"}, -1, ""},
    {"a state from one anonymous word", {":noname ;", "st: S_1_2"}, 1, "takes two :noname words, 1 were"},
    {"a state from three anonymous words", {":noname ; :noname ; :noname ;", "st: S"}, 1, "3 were"},
    {"the count starts again after each state", {":noname ; :noname ; st: A", ":noname ; st: B"}, 1, "1 were"},
    // Ticks and deferred words.
    {"a tick of an undefined word", {"' Watch_7_2 is Global_Watcher"}, 0, "undefined word Watch_7_2"},
    {"a compiled tick of an undefined word", {": w ['] nowhere ;"}, 0, "undefined word nowhere"},
    {"ticks of the controller's own words", {"' drop ['] noop", "' drop is globalstate"}, -1, ""},
    {"is into a PC deferred word", {"defer Global_Watcher : LmqWatch drop ;", "' LmqWatch is Global_Watcher"}, -1, ""},
    {"is into a word that is not deferred", {": a ; : b ;", "' a is b"}, 1, "b is not a deferred word"},
    {"is into a controller word that is not deferred", {"' noop is drop"}, 0, "drop is not a deferred word"},
    {"is into an undefined word", {": a ;", "' a is nothing"}, 1, "undefined word nothing"},
    {"names compared without case", {"DEFER GW : lw ;", "' LW IS gw"}, -1, ""},
    // Text that is no word.
    {"strings and comments hide their text", {"s\" ' nowhere\" ( ' nowhere ; ) drop", ": w ( IF ) ;"}, -1, ""},
    {"a backslash hides the rest of the line", {"noop \\ ' nowhere"}, -1, ""},
    // Conditional text follows the dictionary.
    {"the first branch of [ifdef] a defined name",
     {"variable x", "[ifdef] x", "create y", "[else]", "create z", "[then]", "' y", "' z"}, 7, "undefined word z"},
    {"the second branch of [ifdef] an undefined name",
     {"[ifdef] LmqsInitStorage", "[else]", "create LmqsInitStorage", "4 cells allot", "[then]", "' LmqsInitStorage"}, -1,
     ""},
    {"skipped text is not checked", {"[ifdef] nothing ; ' nowhere IF [else] [then]"}, -1, ""},
    {"nested conditionals in a skipped branch",
     {"[ifdef] nothing", "[ifdef] drop", "create a", "[else]", "create b", "[then]", "[else]", "create c", "[then]",
      "' c", "' b"},
     10, "undefined word b"},
    // Markers.
    {"a marker forgets itself and what followed", {": keep ;", "marker forget-stuff", ": gone ;", "forget-stuff",
                                                   "' keep", "' gone"},
     5, "undefined word gone"},
    {"a marker is defined again after it was forgotten",
     {"[ifdef] forget-stuff", "[else]", "marker forget-stuff", "[then]", "forget-stuff", "' forget-stuff"}, 5,
     "undefined word forget-stuff"},
};

}  // namespace

TEST(ForthDictionary, AcceptsAndRefusesTextAsTheControllerDoes)
{
    for (const RuleCase& c : kRules) {
        SCOPED_TRACE(c.what);
        ForthDictionary dictionary;
        int nRefused = -1;
        std::string fault;
        // Stops at the first refusal, as a refusal drops the open definition and later lines would
        // be judged in another state.
        for (size_t i = 0; i < c.lines.size() && nRefused < 0; ++i) {
            if (const auto outcome = dictionary.Line(c.lines[i]); outcome.fault) {
                nRefused = static_cast<int>(i);
                fault = *outcome.fault;
            }
        }
        EXPECT_EQ(nRefused, c.nRefused) << fault;
        EXPECT_NE(fault.find(c.pszFault), std::string::npos) << fault;
    }
}

TEST(ForthDictionary, LinesInsideAnOpenDefinitionAreCompiled)
{
    ForthDictionary dictionary;
    // The flag gives the state after the line: an opened definition counts at once, and the line
    // with the semicolon no longer does.
    EXPECT_TRUE(dictionary.Line(": Watch_1_2 ( hook -- )").bCompiling);
    EXPECT_TRUE(dictionary.Line("dup drop").bCompiling);
    EXPECT_FALSE(dictionary.Line(";").bCompiling);
    EXPECT_FALSE(dictionary.Line("variable v").bCompiling);
    EXPECT_TRUE(dictionary.Line(":noname").bCompiling);
    // The anonymous definition opened above holds no IF, so THEN is refused and the definition is
    // abandoned.
    const auto refused = dictionary.Line("THEN");
    EXPECT_TRUE(refused.fault.has_value());
    EXPECT_FALSE(refused.bCompiling) << "a refusal leaves the definition";
    // Names come in the order of definition and spelt as written; the anonymous word adds none.
    EXPECT_EQ(dictionary.Names(), (std::vector<std::string>{"Watch_1_2", "v"}));
}

TEST(ForthDictionary, AFileIsRefusedAtItsFirstFaultWithTheLineNumber)
{
    ForthDictionary dictionary;
    // Lines count from 1 here, and a carriage return before the line end is no part of a word.
    // What was defined before the fault stays, so a is found afterwards, in either case.
    EXPECT_EQ(dictionary.File("Scripts\\P_3.fs", ": a\r\n;\r\n' b\r\n' c\r\n"), "Scripts\\P_3.fs:3: undefined word b");
    EXPECT_TRUE(dictionary.IsDefined("A"));
    EXPECT_FALSE(dictionary.File("ok.fs", "variable b\n' b\n").has_value());
    EXPECT_EQ(dictionary.File("open.fs", "variable c\n: d\ndrop\n"), "open.fs:3: definition still open at the end of the file");
    EXPECT_FALSE(dictionary.IsDefined("d"));
    EXPECT_FALSE(dictionary.IsCompiling()) << "the console after the file interprets again";
    EXPECT_TRUE(dictionary.IsDefined("c"));
}

namespace {

constexpr auto kCheckingWaitUs = 10'000'000;
constexpr uint32_t kCheckingSimAddress = 0x7F000038;   // 127.0.0.56
constexpr uint32_t kCheckingPcAddress = 0x7F000039;    // 127.0.0.57

// A controller and one PC socket over loopback. The word check is left as Start leaves it, so a
// test that needs it must switch it on.
class CheckingSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_sim.Start({kCheckingSimAddress, 0}), 0);
        ASSERT_EQ(m_pc.Open(), 0);
        ASSERT_EQ(m_pc.Bind({kCheckingPcAddress, 0}), 0);
    }
    // One line out, one datagram back. Failures come back as text in angle brackets, which no
    // expected reply equals, so the comparison in the test reports them.
    std::string Exchange(const std::string& line)
    {
        if (m_pc.SendTo(line + "\n", m_sim.Console().GetEndpoint()) < 0)
            return "<send failed>";
        if (platform::Poll::WaitReadable(m_pc.Descriptor(), kCheckingWaitUs) != 1)
            return "<none>";
        std::vector<std::byte> buffer(2000);
        const long n = m_pc.ReceiveFrom(buffer, nullptr);
        return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    }

    sim::ControllerSim m_sim;
    platform::UdpSocket m_pc;
};

}  // namespace

TEST_F(CheckingSim, IsOffByDefault)
{
    // With the check off an opened definition is answered ok, not compiled, and nothing reaches
    // the dictionary.
    EXPECT_EQ(Exchange(": w"), ": w\n ok\n");
    EXPECT_EQ(Exchange("' nowhere"), "' nowhere\n ok\n");
    EXPECT_TRUE(m_sim.Dictionary().Names().empty());
}

TEST_F(CheckingSim, AnswersCompiledInsideADefinitionAndRefusesWithTheMarker)
{
    m_sim.CheckWords(true);
    EXPECT_EQ(Exchange(": LmqWatch ( hook -- )"), ": LmqWatch ( hook -- )\n compiled\n");
    EXPECT_EQ(Exchange("drop"), "drop\n compiled\n");
    EXPECT_EQ(Exchange(";"), ";\n ok\n");
    EXPECT_EQ(Exchange("' LmqWatch is Global_Watcher"),
              "' LmqWatch is Global_Watcher\n *the terminal*:1: undefined word Global_Watcher ^");
    EXPECT_EQ(Exchange("board"), "board\nlmqf ok\n") << "the controller's answers stay";
    EXPECT_TRUE(m_sim.Dictionary().IsDefined("lmqwatch"));
    // Switching on again while already on still clears the dictionary, so this also serves as a
    // reset between scripts.
    m_sim.CheckWords(true);
    EXPECT_FALSE(m_sim.Dictionary().IsDefined("LmqWatch")) << "switching on starts afresh";
}

namespace {

struct RefusalCase {
    const char* what;
    std::vector<std::string> lines;   // sent in order; the last is refused
    // The whole text of the fault, compared for equality, unlike the part given in a RuleCase.
    const char* pszFault;
};

// A controller refuses a word it does not know and a stack that runs empty, wherever they stand.
const RefusalCase kRefusals[] = {
    {"an unknown word on a console line", {"Set Point ctrl-set"}, "undefined word Set"},
    {"an unknown word inside a definition", {": w", "1 swp-rum"}, "undefined word swp-rum"},
    {"a word of the definition being made", {": Watch_1_2 ( hook -- )", "['] Watch_1_2 drop"}, "undefined word Watch_1_2"},
    {"a misspelt controller word", {"0 0 5 send-notifcation"}, "undefined word send-notifcation"},
    {"the delivered control names", {"variable ptghook", "0 abs-swp Lower Bound ptghook sc-add-ctrl"}, "undefined word Lower"},
    {"a stack underflow", {"drop"}, "stack underflow at drop"},
    {"an underflow of a controller word", {"5 daq-activate"}, "stack underflow at daq-activate"},
    {"an underflow of the float stack", {"z-src phys/fs@ fe. fe."}, "float stack underflow at fe."},
    {"an underflow of the words an earlier line left", {"1 2", "send-notification"}, "stack underflow at send-notification"},
    {"a store to no address", {"5 7 !"}, "invalid address 7 at !"},
    {"a deferred word not set", {"defer d", "d"}, "d is not set"},
    {"a sample clock of nothing", {"0.e samplefreq!"}, "bad frequency"},
};

}  // namespace

TEST(ForthDictionary, RefusesUnknownWordsAndStackUnderflowsWhereverTheyStand)
{
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.what);
        ForthDictionary dictionary;
        // The lines before the last one only prepare the state and must be taken. For example "1
        // 2" leaves two numbers, and send-notification then runs short because it needs three.
        // Writing i + 1 avoids size() - 1, which would wrap round for an empty list.
        for (size_t i = 0; i + 1 < c.lines.size(); ++i)
            ASSERT_FALSE(dictionary.Line(c.lines[i]).fault.has_value()) << c.lines[i];
        const ForthDictionary::Outcome refused = dictionary.Line(c.lines.back());
        ASSERT_TRUE(refused.fault.has_value());
        EXPECT_EQ(*refused.fault, c.pszFault);
        EXPECT_FALSE(refused.bCompiling) << "a refusal drops the open definition";
        // Matters for the row that opens ": w" and is refused on its second line; w must not
        // remain half made.
        EXPECT_FALSE(dictionary.IsDefined("w"));
    }
}

TEST(ForthDictionary, ARefusedFileNamesItsLineAndAControlWordDeclaredIsTaken)
{
    ForthDictionary dictionary;
    // The fault stands on the third line, inside w, so w is dropped. The variable of the first
    // line is already defined and stays, which is why the second text below can leave it out.
    EXPECT_EQ(dictionary.File("Scripts\\S_1.fs", "variable ptghook\r\n: w\r\n0 abs-swp Set_Point ptghook sc-add-ctrl\r\n;\r\n"),
              "Scripts\\S_1.fs:3: undefined word Set_Point");
    EXPECT_FALSE(dictionary.IsDefined("w"));
    // Makes a name known that no script defines. The same line of the file is then accepted, and
    // the lookup ignores case as for other words.
    dictionary.DeclareControlWord("Set_Point");
    EXPECT_FALSE(dictionary.File("Scripts\\S_1.fs", ": w\r\n0 abs-swp Set_Point ptghook sc-add-ctrl\r\n;\r\n").has_value());
    EXPECT_TRUE(dictionary.IsDefined("w"));
    EXPECT_TRUE(dictionary.IsDefined("set_point"));
}

TEST(ForthDictionary, RunsTheLinesItTakesAndKeepsTheStacksBetweenThem)
{
    struct Case {
        std::vector<std::string> lines;
        const char* pszOutput;   // of the last line
    };
    // Printing a number adds a blank after it, printing a string does not. FOR counts from its
    // argument down to 0, so 2 gives three rounds: 2 1 0. A dollar sign marks hex: $10 is 16. In
    // the cells row, 3 cells + reaches the last of the four cells allotted. The s" row swaps away
    // the address and prints the length, 13.
    const Case cases[] = {
        {{"variable v", "5 v !", "v @ ."}, "5 "},
        {{"1.5e0 fdup f* fe."}, "2.250000e+000 "},
        {{"TRUE . FALSE ."}, "-1 0 "},
        {{"$10 . -$10 ."}, "16 -16 "},
        {{"create s 4 cells allot", "7 s 3 cells + !", "s 3 cells + @ dec."}, "7 "},
        {{"3 4", "+ ."}, "7 "},
        {{": w 2 FOR i . NEXT ;", "w"}, "2 1 0 "},
        {{"s\" KyvTechnology\" swap drop ."}, "13 "},
        {{".\" text\""}, "text"},
        {{"[ifdef] nothing 1 [else] 2 [then] ."}, "2 "},
        {{"samplefreq@ fe."}, "2.000000e+004 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        ForthDictionary dictionary;
        ForthDictionary::Outcome outcome;
        for (const std::string& line : c.lines) {
            // Each line overwrites the outcome, so what remains for the comparison is the output
            // of the last one. The fault is dereferenced only when the assertion fails, and then
            // it has a value.
            outcome = dictionary.Line(line);
            ASSERT_FALSE(outcome.fault.has_value()) << *outcome.fault;
        }
        EXPECT_EQ(outcome.output, c.pszOutput);
    }
    ForthDictionary dictionary;
    EXPECT_FALSE(dictionary.Line("1 2").fault.has_value());
    EXPECT_TRUE(dictionary.Line("nowhere").fault.has_value());
    // Two numbers were left by the first line. drop would have succeeded had the refusal in
    // between not cleared them.
    EXPECT_EQ(*dictionary.Line("drop").fault, "stack underflow at drop") << "a refusal empties the stacks";
}

// Every configuration word of the table takes its arguments and leaves its results, so that the
// table's effects are all readable.
TEST(ForthDictionary, EveryConfigurationWordTakesWhatItsEffectNames)
{
    for (const sim::SControllerWord& word : sim::ControllerWords()) {
        // Words with another action do something of their own in the simulator; this check is for
        // those that only move the stacks.
        if (word.action != sim::EWordAction::Consume)
            continue;
        SCOPED_TRACE(std::string(word.name));
        const sim::SStackEffect effect = sim::ParseStackEffect(word.effect);
        std::string line;
        // Builds one argument per letter before the dash of the effect: r gives a float, another
        // letter an integer. An effect taking one integer and then one float yields "1 1.e0 ".
        for (const char c : word.effect.substr(0, word.effect.find('-')))
            line += c == 'r' ? "1.e0 " : "1 ";
        ForthDictionary dictionary;
        // depth-probe is left undefined on purpose. Words run from left to right up to the first
        // fault, so a refusal that names depth-probe proves that the word before it found its
        // arguments; an underflow would have been reported first.
        const ForthDictionary::Outcome outcome = dictionary.Line(line + std::string(word.name) + " depth-probe");
        ASSERT_TRUE(outcome.fault.has_value());
        EXPECT_EQ(*outcome.fault, "undefined word depth-probe") << "the word itself ran";
        // Without its arguments it is refused, unless it takes none.
        const bool bTakes = effect.nIntIn + effect.nFloatIn + effect.nEitherIn > 0;
        // A new dictionary starts with empty stacks, so a word that takes anything must underflow
        // there, and a word that takes nothing must be accepted.
        EXPECT_EQ(ForthDictionary().Line(std::string(word.name)).fault.has_value(), bTakes);
    }
}
