/*
 * Converts between the scraped GBK bytes and Qt text, and formats numbers and file-name parts for
 * display.
 */
#include "gui/shared/display.h"

#include <algorithm>

#include "scrape/gbk.h"

namespace tavro::gui {

QString Display(std::string_view text) {
    return QString::fromStdString(scrape::DecodeGbk(text));
}

scrape::Text FromDisplay(const QString& text) {
    return scrape::EncodeGbk(text.toStdString());
}

QString Utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString GroupThousands(const QString& number) {
    const qsizetype point = number.indexOf('.');
    QString whole = point < 0 ? number : number.left(point);
    const qsizetype firstDigit = whole.startsWith('-') ? 1 : 0;
    // Commas go in from the right every three digits, stopping before a sign. For "-1234567.5",
    // the whole part "-1234567" takes commas at 5 and then 2, giving "-1,234,567", and ".5" is
    // added back.
    for (qsizetype at = whole.size() - 3; at > firstDigit; at -= 3)
        whole.insert(at, ',');
    return point < 0 ? whole : whole + number.mid(point);
}

QString GroupedIfDigits(const QString& text) {
    // An empty text counts as not digits and comes back unchanged, as does any text with a sign or
    // a decimal point.
    const bool digits = !text.isEmpty() &&
                        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
    return digits ? GroupThousands(text) : text;
}

QString FileNamePart(QString text) {
    static const QString kUnsafe = "/\\:*?\"<>|";
    for (QChar& c : text) {
        // Control characters below 0x20 become "_" as well as the listed ones.
        if (kUnsafe.contains(c) || c.unicode() < 0x20) c = '_';
    }
    text = text.trimmed();
    // A name of dots alone would stand for a folder.
    if (text.isEmpty() || text.count('.') == text.size()) return QString("-");
    return text;
}

}  // namespace tavro::gui
