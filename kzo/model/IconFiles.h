#pragma once
// Icon files of the item kinds: looked for beside the program, then in the per-user data folder,
// and only ever inside the image folder they are named in.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/Bitmap.h"

namespace kzo_icons {

// Held by the descriptors; several descriptors may share one decoded image.
using IconImage = std::shared_ptr<platform::Bitmap>;

// The existing file of that name inside the folder ("Images", "CompositeImages"), or empty.
std::filesystem::path FindIconFile(const wchar_t* pszFolder, const std::wstring& fileName);
// A 32-bit ARGB copy of the PNG file, or an empty bitmap when it is missing, does not decode or
// is too large. Within a load scope every file is decoded once and the image is shared.
IconImage LoadIconFile(const std::filesystem::path& path);
// The holder's own image, copied first when other holders share it, so that a change made
// through the result stays with this holder.
platform::Bitmap* OwnIconImage(IconImage& image);

// An icon file's path that the many kinds naming one icon hold once: copies share the text.
class CSharedIconPath {
public:
    CSharedIconPath() = default;
    CSharedIconPath(std::wstring text) { *this = std::move(text); }
    CSharedIconPath& operator=(std::wstring text)
    {
        m_pText = text.empty() ? nullptr : std::make_shared<const std::wstring>(std::move(text));
        return *this;
    }

    const std::wstring& str() const { return m_pText ? *m_pText : Empty(); }
    operator std::filesystem::path() const { return str(); }
    bool empty() const { return !m_pText; }
    void clear() { m_pText.reset(); }
    friend bool operator==(const CSharedIconPath& a, const CSharedIconPath& b) { return a.str() == b.str(); }

private:
    static const std::wstring& Empty()
    {
        static const std::wstring empty;
        return empty;
    }

    std::shared_ptr<const std::wstring> m_pText;
};

// What every kind of one icon name in one image folder shows: the small image's file (loaded
// when first asked for) and the large image.
struct SKindIcons {
    CSharedIconPath strSmallImagePath;
    IconImage pLargeImage;
};
using KindIconsResolver = SKindIcons (*)(const wchar_t* pszFolder, const std::wstring& iconName);
// The resolver's answer; within a load scope it is asked once per folder and icon name.
std::shared_ptr<const SKindIcons> KindIcons(const wchar_t* pszFolder, const std::wstring& iconName,
                                            KindIconsResolver resolve);

// While one is open on a thread, the icon lookups of that thread answer from one listing of each
// image folder made on first use, and decode each file once: a palette of many kinds using few
// icons costs a few system calls and a few images instead of hundreds of calls and one image per
// kind. Files added during the scope are not seen. Scopes do not nest; an inner one is inert.
class CIconLoadScope {
public:
    CIconLoadScope();
    ~CIconLoadScope();
    CIconLoadScope(const CIconLoadScope&) = delete;
    CIconLoadScope& operator=(const CIconLoadScope&) = delete;

    std::filesystem::path Find(const wchar_t* pszFolder, const std::wstring& fileName);
    IconImage Load(const std::filesystem::path& path);
    std::shared_ptr<const SKindIcons> Kind(const wchar_t* pszFolder, const std::wstring& iconName,
                                           KindIconsResolver resolve);

private:
    // The regular files directly inside one root, by their name on disk.
    using FolderListing = std::map<std::string, std::filesystem::path, std::less<>>;
    const FolderListing& Listing(const std::filesystem::path& root);
    std::filesystem::path FindInListings(const wchar_t* pszFolder, const std::wstring& fileName);

    bool m_bActive = false;       // false for an inner scope
    bool m_bRootsKnown = false;   // the two folders below are resolved on first use
    std::filesystem::path m_moduleFolder;
    std::filesystem::path m_userDataFolder;
    std::map<std::filesystem::path, FolderListing> m_listings;
    std::map<std::wstring, std::filesystem::path, std::less<>> m_found;   // folder, '/', name -> file or empty
    std::map<std::filesystem::path, IconImage> m_images;
    // Image folder -> icon name -> what the kinds of that name show.
    std::map<std::wstring, std::map<std::wstring, std::shared_ptr<const SKindIcons>, std::less<>>, std::less<>>
        m_kinds;
};

}  // namespace kzo_icons
