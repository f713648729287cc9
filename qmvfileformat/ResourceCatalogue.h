#pragma once
// The system's user-interface texts by numeric id, read from a data file beside the programs.
//
// File format: UTF-8 text, one entry a line, "id<TAB>text". The id is decimal. In the text,
// \t, \n, \r and \\ stand for a tab, a line feed, a carriage return and a backslash. Empty lines
// and lines starting with '#' are skipped; lines may end with CR LF.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

class CResourceCatalogue {
public:
    // Name of the catalogue beside the programs.
    static constexpr const wchar_t* kFileName = L"Presko.txt";

    // The catalogue loaded from beside the program on first use. When the file is missing a message
    // goes to stderr once and the catalogue stays empty.
    static const CResourceCatalogue& GetInstance();

    // Adds the entries of a catalogue file. False, with a message on stderr, when it cannot be read.
    bool LoadFile(const std::filesystem::path& file);
    // Adds the entries of catalogue text; a later entry replaces an earlier one of the same id.
    // Malformed lines are skipped and told on stderr, naming the source. Returns the entries added.
    int LoadText(std::string_view utf8, std::wstring_view source = L"");

    // The text with that id, or null.
    const std::wstring* Find(uint32_t id) const;
    std::size_t GetCount() const { return m_texts.size(); }

private:
    std::unordered_map<uint32_t, std::wstring> m_texts;
};
