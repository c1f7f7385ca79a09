/*
 * Turns GBK texts into QStrings for widgets, and typed QStrings back into GBK.
 */
#include "app/window/display.h"

#include "scrape/gbk.h"

namespace tavro::gui {

QString Display(std::string_view text) {
    return QString::fromStdString(scrape::DecodeGbk(text));
}

scrape::Text FromDisplay(const QString& text) {
    return scrape::EncodeGbk(text.toStdString());
}

}  // namespace tavro::gui
