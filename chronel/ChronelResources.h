#pragma once
// Pictures and texts of the viewer's tool bar: icons of the desktop's icon theme with pictures of
// our own as fallback ("Images" beside the program), tool tips from the resource catalogue.

#include <QIcon>
#include <QString>

namespace Chronel {

// The theme's icon of that freedesktop name, else the picture of that file in "Images" beside the
// program.
QIcon ThemeIcon(const char* themeName, const char* fileName);
// The catalogue's text of the id, or the text given when the catalogue does not hold it.
QString CatalogueText(unsigned int id, const wchar_t* fallback);

}  // namespace Chronel
