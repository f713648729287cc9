#pragma once
// The channels an experiment file offers the viewer: every item of its hardware space (and of the
// models composite items embed) with the pins whose signals the history recorded. The file comes
// from the history folder and is trusted in nothing: an item that cannot be read is left out, and
// a file that is not XML offers no channel.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CTXmlReader;

class CIhlChannelWalk {
public:
    struct SSignal {
        int nPinType = 0;
        std::wstring strName;
    };
    struct SChannel {
        int nItemType = 0;
        std::wstring strName;   // the item's "TypeName"
        std::vector<SSignal> vecSignals;
    };
    // Whether the history holds signals of the pin type of an item of that type.
    using SignalFilter = std::function<bool(int nItemType, int nPinType)>;

    // Models nested deeper than this are not walked into.
    static constexpr int kMaxDepth = 32;

    explicit CIhlChannelWalk(SignalFilter isRecorded);

    // Item types never offered as channels (the hardware composite and the microscope
    // configurator).
    static bool ValidChannel(int nItemType);
    // A whole number, nothing else around it but blanks.
    static bool ParseInteger(std::wstring_view text, int& value);

    // Walks every "/ConfigurationVector" of the file; false when it cannot be read as XML.
    bool ReadFile(const std::wstring& strPath);
    // The same for the bytes of a file.
    bool ReadText(std::string_view bytes);

    // In the order of the file, a composite's inner items after the composite.
    const std::vector<SChannel>& GetChannels() const { return m_channels; }

private:
    void WalkDocument(CTXmlReader& reader);
    // One "ConfigurationVector" node: its items, and the models inside them.
    void LoadItems(CTXmlReader& reader, void* pConfigurationVector, int nDepth);
    // The name and recorded signals of one "Item" node; throws for an item that cannot be read.
    void ReadItem(CTXmlReader& reader, void* pItem, SChannel& channel);

    SignalFilter m_isRecorded;
    std::vector<SChannel> m_channels;
};
