#pragma once

// A watched market's alert, set or cleared: which figure, dearer or cheaper than which price.
// It shows the chosen market's alert, or stands empty; never another market's number.

#include <QWidget>
#include <optional>

#ifndef Q_MOC_RUN
#include "history/alerts.h"
#endif

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace tavro::gui {

class AlertEditor : public QWidget {
    Q_OBJECT
  public:
    explicit AlertEditor(QWidget* parent = nullptr);

    // The chosen market's alert, or an empty box.
    void Show(const std::optional<history::Alert>& alert);
    // The line beside the buttons: the alert in the market's terms, or what happened.
    void Say(const QString& text);

    QDoubleSpinBox* threshold() const { return threshold_; }
    QComboBox* direction() const { return direction_; }

  signals:
    void setAlert(history::Alert alert);
    void clearAlert();

  private:
    QComboBox* figure_ = nullptr;
    QComboBox* direction_ = nullptr;
    QDoubleSpinBox* threshold_ = nullptr;
    QPushButton* set_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* line_ = nullptr;
};

}  // namespace tavro::gui
