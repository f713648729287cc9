/*
 * Parses lines of id, tab and text into a map that lookups then read. The shared instance is
 * filled once, on first use, by reading the whole file into memory and handing its bytes to the
 * text parser. A bad line never stops the load: its number is collected, and one message at the
 * end names them together.
 */
#include "qmvfileformat/ResourceCatalogue.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace {

void Report(const std::wstring& message)
{
    const std::string text = platform::ToUtf8(message);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// False for an unknown escape or a backslash at the end.
bool Unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Stepping onto the escaped character uses it up, so two backslashes followed by a t give
        // one backslash and a plain t, not a tab.
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

const CResourceCatalogue& CResourceCatalogue::GetInstance()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // result of the load is not kept, so a failed read is not tried again.
    static const CResourceCatalogue catalogue = [] {
        CResourceCatalogue loaded;
        loaded.LoadFile(platform::FindBesideProgram(kFileName));
        return loaded;
    }();
    return catalogue;
}

bool CResourceCatalogue::LoadFile(const std::filesystem::path& file)
{
    const auto bytes = platform::ReadFileBytes(file);
    if (!bytes) {
        Report(platform::Format(L"Resource catalogue \"%s\" could not be read; texts of the user interface stay empty.\n",
                                file.wstring().c_str()));
        return false;
    }
    LoadText(*bytes, file.wstring());
    return true;
}

int CResourceCatalogue::LoadText(std::string_view utf8, std::wstring_view source)
{
    // A byte order mark left in place would become part of the first line's id and make that line
    // malformed.
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    int added = 0;
    std::vector<int> malformed;
    int lineNumber = 0;
    std::string text;
    while (!utf8.empty()) {
        ++lineNumber;
        const std::size_t end = utf8.find('\n');
        std::string_view line = utf8.substr(0, end);
        // A last line without a line feed takes all that remains, which ends the loop.
        utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t tab = line.find('\t');
        uint32_t id = 0;
        const std::string_view digits = line.substr(0, tab);
        // The whole field has to be digits: "12x" stops before its end and "4294967296" is out of
        // range, so both lines are skipped.
        const auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
        if (tab == std::string_view::npos || digits.empty() || error != std::errc{} ||
            last != digits.data() + digits.size() || !Unescape(line.substr(tab + 1), text)) {
            malformed.push_back(lineNumber);
            continue;
        }
        // A repeated id overwrites its text but still raises the count returned, which can
        // therefore exceed GetCount.
        m_texts[id] = platform::FromUtf8(text);
        ++added;
    }
    if (!malformed.empty()) {
        std::wstring lines;
        for (const int number : malformed)
            lines += platform::Format(lines.empty() ? L"%d" : L", %d", number);
        const std::wstring name(source.empty() ? std::wstring_view(L"resource catalogue") : source);
        Report(platform::Format(L"%s: lines skipped, not \"id<TAB>text\": %s\n", name.c_str(), lines.c_str()));
    }
    return added;
}

const std::wstring* CResourceCatalogue::Find(uint32_t id) const
{
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? nullptr : &it->second;
}
