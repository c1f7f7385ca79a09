/*
 * Installs one shared event filter on the push buttons under a widget, so that Return or Enter
 * clicks the focused button.
 */
#include "gui/shared/keyboard.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>

namespace tavro::gui {
namespace {

class EnterPresses final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // Other keys and objects that are not buttons pass through. Enter on a disabled button is
        // still consumed, without a click.
        if (button == nullptr || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
        if (button->isEnabled()) button->click();
        return true;
    }
};

}  // namespace

void PressButtonsOnEnter(QWidget* root) {
    // The filter is parented to root, so it lives as long as that widget. Only buttons that exist
    // at the time of this call get it.
    auto* filter = new EnterPresses(root);
    for (QPushButton* button : root->findChildren<QPushButton*>())
        button->installEventFilter(filter);
}

}  // namespace tavro::gui
