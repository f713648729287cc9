/*
 * Looks up icons and texts in a shared source first and falls back to what the program or caller
 * supplies.
 */
#include "chronel/ChronelResources.h"

#include <string>

#include "platform/Files.h"
#include "qmvfileformat/LoadString.h"

namespace Chronel {

QIcon ThemeIcon(const char* themeName, const char* fileName)
{
    const std::filesystem::path file = platform::ProgramFolder() / "Images" / fileName;
    const QIcon bundled(QString::fromStdString(file.string()));
    return QIcon::fromTheme(QString::fromLatin1(themeName), bundled);
}

QString CatalogueText(unsigned int id, const wchar_t* fallback)
{
    const std::wstring text = CLoadString(id).GetResourceString();
    // An empty text counts as missing; the fallback must not be null, as a string is built from
    // it.
    return QString::fromStdWString(text.empty() ? std::wstring(fallback) : text);
}

}  // namespace Chronel
