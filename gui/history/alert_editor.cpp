/*
 * Edits one market's alert in a single row of widgets: a figure, a direction and a threshold.
 * Setting builds a history::Alert by casting the two combo indices straight to their enums, so the
 * item order in each combo must follow the enum's order. Clearing forwards directly to the
 * clearAlert signal, and Show fills the widgets from an alert or empties the threshold. Say writes
 * the status line beside the buttons.
 */
#include "gui/history/alert_editor.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavro::gui {
namespace {

// Thresholds run from 0 to a billion, with four decimals for prices of small fractions.
constexpr double kLargestThreshold = 1e9;
constexpr int kThresholdDecimals = 4;

}  // namespace

AlertEditor::AlertEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    figure_ = new QComboBox(this);
    figure_->setObjectName("提醒指标");
    // In the order of history::AlertFigure and history::AlertDirection: the price as the
    // trader pays it.
    figure_->addItems({"中位单价", "最便宜成交"});
    direction_ = new QComboBox(this);
    direction_->setObjectName("提醒方向");
    direction_->addItems({"便宜于", "贵于"});
    threshold_ = new QDoubleSpinBox(this);
    threshold_->setObjectName("提醒阈值");
    threshold_->setRange(0, kLargestThreshold);
    threshold_->setDecimals(kThresholdDecimals);
    // Its lowest value is no threshold: the box stands empty until one is typed.
    threshold_->setSpecialValueText(" ");
    set_ = new QPushButton("设置提醒", this);
    set_->setObjectName("设置提醒");
    clear_ = new QPushButton("清除提醒", this);
    clear_->setObjectName("清除提醒");
    line_ = new QLabel(this);
    line_->setObjectName("提醒说明");
    line_->setTextFormat(Qt::PlainText);
    layout->addWidget(new QLabel("提醒：", this));
    for (QWidget* w : std::initializer_list<QWidget*>{figure_, direction_, threshold_, set_, clear_})
        layout->addWidget(w);
    layout->addWidget(line_, 1);

    connect(set_, &QPushButton::clicked, this, [this] {
        // The minimum stands for "no threshold", so a threshold of exactly 0 can never be set.
        if (threshold_->value() <= threshold_->minimum()) {
            Say("先填写提醒的价格。");
            return;
        }
        emit setAlert(history::Alert{static_cast<history::AlertFigure>(figure_->currentIndex()),
                                     static_cast<history::AlertDirection>(direction_->currentIndex()),
                                     threshold_->value()});
    });
    // Connected signal to signal: a click simply emits clearAlert.
    connect(clear_, &QPushButton::clicked, this, &AlertEditor::clearAlert);
}

void AlertEditor::Show(const std::optional<history::Alert>& alert) {
    if (alert) {
        figure_->setCurrentIndex(static_cast<int>(alert->figure));
        direction_->setCurrentIndex(static_cast<int>(alert->direction));
        threshold_->setValue(alert->threshold);
    } else {
        // With no alert only the threshold is emptied; the two combo boxes keep their last
        // choices.
        threshold_->setValue(threshold_->minimum());
    }
}

void AlertEditor::Say(const QString& text) {
    line_->setText(text);
}

}  // namespace tavro::gui
