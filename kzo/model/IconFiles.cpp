#include "kzo/model/IconFiles.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "kzo/model/ILUtility.h"
#include "platform/Files.h"

namespace kzo_icons {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxIconPixels = 16384ull * 16384ull;

}  // namespace

fs::path FindIconFile(const wchar_t* pszFolder, const std::wstring& fileName)
{
    const fs::path roots[] = {fs::path(CILUtility::GetModuleFolder()) / pszFolder, platform::UserDataFolder() / pszFolder};
    for (const fs::path& root : roots) {
        const auto contained = platform::ContainedPath(root, fileName);
        std::error_code ec;
        if (contained && fs::is_regular_file(*contained, ec))
            return *contained;
    }
    return {};
}

std::unique_ptr<platform::Bitmap> LoadIconFile(const fs::path& path)
{
    auto empty = std::make_unique<platform::Bitmap>();
    if (path.empty())
        return empty;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return empty;
    if (image.width == 0 || image.height == 0 ||
        static_cast<uint64_t>(image.width) * image.height > kMaxIconPixels) {
        png_image_free(&image);
        return empty;
    }
    // Blue, green, red, alpha in memory: the bitmap's own layout.
    image.format = PNG_FORMAT_BGRA;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    const int stride = width * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr)) {
        png_image_free(&image);
        return empty;
    }
    return std::make_unique<platform::Bitmap>(std::move(pixels), width, height, stride);
}

}  // namespace kzo_icons
