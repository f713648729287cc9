#pragma once
// Icon files of the item kinds: looked for beside the program, then in the per-user data folder,
// and only ever inside the image folder they are named in.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Bitmap.h"

namespace kzo_icons {

// The existing file of that name inside the folder ("Images", "CompositeImages"), or empty.
std::filesystem::path FindIconFile(const wchar_t* pszFolder, const std::wstring& fileName);
// A 32-bit ARGB copy of the PNG file, or an empty bitmap when it is missing, does not decode or
// is too large.
std::unique_ptr<platform::Bitmap> LoadIconFile(const std::filesystem::path& path);

}  // namespace kzo_icons
