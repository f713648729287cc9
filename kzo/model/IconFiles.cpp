/*
 * Finds, decodes and shares the PNG icons of item kinds. Lookup, loading and kind resolution each
 * ask the thread's open load scope first and, without one, do the work afresh. The scope fills its
 * caches of listings, found paths, decoded images and resolver answers on first use and drops them
 * when it ends. A miss travels as an empty path and ends as an empty bitmap, not as an error.
 * Because cached images are shared, a holder must go through OwnIconImage before changing one.
 */
#include "kzo/model/IconFiles.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "kzo/model/ILUtility.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace kzo_icons {

namespace fs = std::filesystem;

namespace {

// Bounds the area, not the sides: 32768 by 8192 just passes. At four bytes a pixel the limit is 1
// GiB.
constexpr uint64_t kMaxIconPixels = 16384ull * 16384ull;

// Set and cleared by the thread's outermost scope; null means every call goes to disk.
thread_local CIconLoadScope* t_pScope = nullptr;

fs::path FindIconFileOnDisk(const fs::path& moduleFolder, const fs::path& userDataFolder, const wchar_t* pszFolder,
                            const std::wstring& fileName)
{
    // The per-user copy first once the program folder is read-only: it is the one written back.
    const bool bUserFirst = platform::IsProgramFolderReadOnly();
    const fs::path first = (bUserFirst ? userDataFolder : moduleFolder) / pszFolder;
    const fs::path second = (bUserFirst ? moduleFolder : userDataFolder) / pszFolder;
    for (const fs::path& root : {first, second}) {
        const auto contained = platform::ContainedPath(root, fileName);
        std::error_code ec;
        if (contained && fs::is_regular_file(*contained, ec))
            return *contained;
    }
    return {};
}

// A name that stands for one file directly inside a folder: no separators, nothing the
// contained-path check would refuse.
bool IsPlainFileName(std::wstring_view name)
{
    // The two dot names hold no separator, so the search below would let them through.
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // The explicit length 4 keeps the zero character in the set; without it the view would end
    // before that character.
    return name.find_first_of(std::wstring_view(L"\\/:\0", 4)) == std::wstring_view::npos;
}

IconImage DecodeIconFile(const fs::path& path)
{
    auto empty = std::make_shared<platform::Bitmap>();
    if (path.empty())
        return empty;
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader needs a zeroed structure with the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return empty;
    if (image.width == 0 || image.height == 0 ||
        static_cast<uint64_t>(image.width) * image.height > kMaxIconPixels) {
        // A successful begin leaves libpng state attached to the image, so leaving before the
        // finish must release it.
        png_image_free(&image);
        return empty;
    }
    // Blue, green, red, alpha in memory: the bitmap's own layout.
    image.format = PNG_FORMAT_BGRA;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    // Cannot overflow: the widest image let through is 2^28 by 1, giving a stride of 2^30.
    const int stride = width * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
        png_image_free(&image);
        return empty;
    }
    return std::make_shared<platform::Bitmap>(std::move(pixels), width, height, stride);
}

}  // namespace

fs::path FindIconFile(const wchar_t* pszFolder, const std::wstring& fileName)
{
    if (t_pScope != nullptr)
        return t_pScope->Find(pszFolder, fileName);
    return FindIconFileOnDisk(CILUtility::GetModuleFolder(), platform::UserDataFolder(), pszFolder, fileName);
}

IconImage LoadIconFile(const fs::path& path)
{
    if (t_pScope != nullptr)
        return t_pScope->Load(path);
    return DecodeIconFile(path);
}

std::shared_ptr<const SKindIcons> KindIcons(const wchar_t* pszFolder, const std::wstring& iconName,
                                            KindIconsResolver resolve)
{
    if (t_pScope != nullptr)
        return t_pScope->Kind(pszFolder, iconName, resolve);
    return std::make_shared<const SKindIcons>(resolve(pszFolder, iconName));
}

platform::Bitmap* OwnIconImage(IconImage& image)
{
    // An open scope's cache counts as a holder, so an image just loaded through it is copied here
    // too. A null image stays null.
    if (image && image.use_count() > 1)
        image = std::make_shared<platform::Bitmap>(*image);
    return image.get();
}

CIconLoadScope::CIconLoadScope()
{
    if (t_pScope == nullptr) {
        t_pScope = this;
        m_bActive = true;
    }
}

CIconLoadScope::~CIconLoadScope()
{
    // An inner scope must leave the pointer alone, or its end would cut off the outer one.
    if (m_bActive)
        t_pScope = nullptr;
}

fs::path CIconLoadScope::Find(const wchar_t* pszFolder, const std::wstring& fileName)
{
    // Both roots are fixed from here on; a module folder changed later is not noticed by this
    // scope.
    if (!m_bRootsKnown) {
        m_moduleFolder = CILUtility::GetModuleFolder();
        m_userDataFolder = platform::UserDataFolder();
        m_bRootsKnown = true;
    }
    std::wstring key = pszFolder;
    key += L'/';
    key += fileName;
    // The new entry starts as an empty path, so a miss is remembered as well and not searched
    // again.
    auto [found, inserted] = m_found.try_emplace(std::move(key));
    if (inserted)
        found->second = FindInListings(pszFolder, fileName);
    return found->second;
}

fs::path CIconLoadScope::FindInListings(const wchar_t* pszFolder, const std::wstring& fileName)
{
    // Names reaching into sub-folders are rare; they take the full check.
    if (!IsPlainFileName(fileName))
        return FindIconFileOnDisk(m_moduleFolder, m_userDataFolder, pszFolder, fileName);
    const std::string name = fs::path(platform::ToUtf8(fileName)).native();
    const bool bUserFirst = platform::IsProgramFolderReadOnly();
    const fs::path first = (bUserFirst ? m_userDataFolder : m_moduleFolder) / pszFolder;
    const fs::path second = (bUserFirst ? m_moduleFolder : m_userDataFolder) / pszFolder;
    // Same root order as FindIconFileOnDisk, so an open scope does not change which copy wins.
    for (const fs::path& root : {first, second}) {
        const FolderListing& files = Listing(root);
        if (const auto it = files.find(name); it != files.end())
            return it->second;
    }
    return {};
}

std::shared_ptr<const SKindIcons> CIconLoadScope::Kind(const wchar_t* pszFolder, const std::wstring& iconName,
                                                       KindIconsResolver resolve)
{
    auto folder = m_kinds.find(std::wstring_view(pszFolder));
    if (folder == m_kinds.end())
        folder = m_kinds.try_emplace(pszFolder).first;
    auto& kinds = folder->second;
    if (const auto it = kinds.find(iconName); it != kinds.end())
        return it->second;
    // The resolver is not part of the key: a later call with another resolver gets this first
    // answer. Its own icon lookups land in this scope again.
    auto icons = std::make_shared<const SKindIcons>(resolve(pszFolder, iconName));
    kinds.emplace(iconName, icons);
    return icons;
}

IconImage CIconLoadScope::Load(const fs::path& path)
{
    // Failed decodes are kept too, as one shared empty bitmap per path.
    auto [it, inserted] = m_images.try_emplace(path);
    if (inserted)
        it->second = DecodeIconFile(path);
    return it->second;
}

const CIconLoadScope::FolderListing& CIconLoadScope::Listing(const fs::path& root)
{
    // Map nodes do not move, so the returned reference outlives later insertions.
    auto [it, inserted] = m_listings.try_emplace(root);
    if (!inserted)
        return it->second;
    std::error_code ec;
    // A folder that cannot be opened skips the loop and is remembered as an empty listing.
    for (fs::directory_iterator entries(root, ec), end; !ec && entries != end; entries.increment(ec)) {
        const fs::directory_entry& entry = *entries;
        const std::string name = entry.path().filename().native();
        // A link may lead out of the folder: it gets the same check as a single lookup.
        if (entry.is_symlink(ec)) {
            const auto contained = platform::ContainedPath(root, platform::FromUtf8(name));
            std::error_code statError;
            if (contained && fs::is_regular_file(*contained, statError))
                it->second.emplace(name, *contained);
        } else if (entry.is_regular_file(ec)) {
            it->second.emplace(name, root / name);
        }
        // An error from one entry must not reach the loop condition, which would end the listing
        // early.
        ec.clear();
    }
    return it->second;
}

}  // namespace kzo_icons
