#pragma once
// The rule every configuration line of a hardware item keeps to: read a copy of the parameter;
// when it carries the modified flag make its lines; then clear the flag and store the copy back
// as the controller's change. Used only inside the generators' sources.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "hix/forth/ForthCommandGenerator.h"
#include "kzo/model/KzoItem.h"

namespace forth_config {

// Names an item parameter where a pin type is expected.
inline constexpr EKzoPinType kItemParam = -1;

// How a row turns a parameter into the text its format takes.
enum class EValueText {
    Value,     // "%s": FormatValue of the value as a double
    Integer,   // "%d": the value as a 32-bit integer
    Flag,      // "%d": the truth value as 0 or 1
};

// One line made from one parameter (of the item, or of its pin of that type).
struct SValueRow {
    EKzoPinType ePin;
    int32_t nID;
    EValueText eText;
    const wchar_t* pszFormat;
};

class CPropertyRule {
public:
    CPropertyRule(CForthCommandGenerator& generator, CKzoItem& item, CommandList& list)
        : m_generator(generator), m_item(item), m_list(list)
    {
    }

    // A copy of the parameter; nothing when the item or the pin has none.
    std::optional<CKzoParam> Read(EKzoPinType ePin, int32_t nID) const;
    std::optional<CKzoParam> Read(int32_t nID) const { return Read(kItemParam, nID); }
    // A copy only when it carries the modified flag 1.
    std::optional<CKzoParam> Modified(EKzoPinType ePin, int32_t nID) const;
    std::optional<CKzoParam> Modified(int32_t nID) const { return Modified(kItemParam, nID); }
    // Clears the copy's flag and stores it back into the item or the pin.
    void Sent(EKzoPinType ePin, CKzoParam& param);
    void Sent(CKzoParam& param) { Sent(kItemParam, param); }
    // Reads the parameter and, whatever its flag, clears it and stores it back.
    void Clear(EKzoPinType ePin, int32_t nID);
    void Clear(int32_t nID) { Clear(kItemParam, nID); }

    // The one-parameter rule around make: make runs only for a modified parameter, which is
    // cleared and stored back afterwards. True when it ran.
    template <class F>
    bool Apply(EKzoPinType ePin, int32_t nID, F make)
    {
        std::optional<CKzoParam> param = Modified(ePin, nID);
        if (!param)
            return false;
        make(*param);
        Sent(ePin, *param);
        return true;
    }
    template <class F>
    bool Apply(int32_t nID, F make)
    {
        return Apply(kItemParam, nID, make);
    }

    // The rows in order, each under the one-parameter rule.
    void Rows(std::span<const SValueRow> rows);
    // A line from one modified item parameter with the value's text.
    void Row(int32_t nID, EValueText eText, const wchar_t* pszFormat)
    {
        const SValueRow row{kItemParam, nID, eText, pszFormat};
        Rows({&row, 1});
    }
    // The limit pair of a controller: one line from both values when either is modified, the
    // relative form when the third parameter is not 0; both are cleared, the third is not.
    void LimitPair(int32_t nFirstID, int32_t nSecondID, int32_t nRelativeID, const wchar_t* pszController);
    // A controller's action 0 to 3 (freeze, retract, reset, unlimit) after the word; other
    // values give no line.
    void Action(int32_t nID, const wchar_t* pszWord);

    // The texts of a value.
    std::wstring Text(const CKzoParam& param, EValueText eText) const;
    std::wstring Value(const CKzoParam& param) const;

    void Add(std::wstring strLine) { m_list.push_back(std::move(strLine)); }
    CKzoItem& Item() const { return m_item; }
    CForthCommandGenerator& Generator() const { return m_generator; }
    CommandList& List() const { return m_list; }

private:
    CForthCommandGenerator& m_generator;
    CKzoItem& m_item;
    CommandList& m_list;
};

double ParamDouble(const CKzoParam& param);
int32_t ParamInt(const CKzoParam& param);
bool ParamFlag(const CKzoParam& param);

// The value scaled and cut toward zero into the 32-bit range, saturating at its ends (NaN: 0).
int32_t SaturatedInt32(double dValue);

}  // namespace forth_config
