#pragma once

#include <QString>

#include "scrape/text.h"

namespace tavro::gui {

// Texts stay GBK bytes everywhere; only a widget that shows one turns it into Unicode.
QString Display(std::string_view text);

// The program's own UTF-8 (a caption, a column's name) as Qt text.
QString Utf8(std::string_view text);

// A number text of ours with the digits of its whole part grouped by thousands (2,558,610.50).
QString GroupThousands(const QString& number);
// The site's count as people read it: grouped when it is plain digits, as it stands otherwise.
QString GroupedIfDigits(const QString& text);

// A part of a file name made of site text: the characters no system takes in a name (a path
// separator among them) become "_", and ".." cannot climb out of the chosen folder.
QString FileNamePart(QString text);
// What the user typed, as the GBK bytes the scraping works with.
scrape::Text FromDisplay(const QString& text);

}  // namespace tavro::gui
