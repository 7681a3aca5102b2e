#include "feed_override_bar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "grbl.h"
#include "link_texts.h"

namespace {

struct OverrideButton {
    const char* text;
    machine::FeedOverride step;
    const char* tip;
};

constexpr OverrideButton OVERRIDE_BUTTONS[] = {
    {"−10 %", machine::FeedOverride::minus_10, "Namali ja brzinata za 10 % (Ctrl+− na platnoto)"},
    {"−1 %", machine::FeedOverride::minus_1, "Namali ja brzinata za 1 % (− na platnoto)"},
    {"100 %", machine::FeedOverride::reset, "Vrati ja programiranata brzina"},
    {"+1 %", machine::FeedOverride::plus_1, "Zgolemi ja brzinata za 1 % (+ na platnoto)"},
    {"+10 %", machine::FeedOverride::plus_10, "Zgolemi ja brzinata za 10 % (Ctrl++ na platnoto)"},
};

// A button as wide as its text and the style's margins need, without the style's usual
// minimum width for dialog buttons: five of them share a row of the narrow side panel with the
// label.
class CompactButton : public QPushButton {
 public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override {
        const int margins = 2 * (style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this) +
                                 style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this));
        return {fontMetrics().horizontalAdvance(text()) + margins, QPushButton::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

constexpr const char* OFF_FEED_SHEET = "color:#ffa726; font-weight:bold;";

}  // namespace

FeedOverrideBar::FeedOverrideBar(machine::Grbl& grbl) : _grbl(grbl) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    lbl_feed = new QLabel(machine::feed_override_text(machine::FEED_OVERRIDE_DEFAULT));
    lbl_feed->setToolTip("Brzinata na secenjeto sto ja javuva kontrolerot, vo odnos na programiranata");
    // Room for "Brzina: 200 %", so the buttons do not shift as the value changes.
    lbl_feed->setMinimumWidth(
        lbl_feed->fontMetrics().horizontalAdvance(machine::feed_override_text(machine::FEED_OVERRIDE_MAX)));
    row->addWidget(lbl_feed);
    for (const OverrideButton& b : OVERRIDE_BUTTONS) {
        auto* button = new CompactButton(b.text);
        button->setToolTip(b.tip);
        button->setEnabled(false);
        row->addWidget(button, 1);
        connect(button, &QPushButton::clicked, this, [this, s = b.step] { step(s); });
        buttons.push_back(button);
    }
}

void FeedOverrideBar::step(machine::FeedOverride s) {
    if (_grbl.connected()) _grbl.feed_override(s);
}

void FeedOverrideBar::update_controls() {
    const bool con = _grbl.connected();
    for (QPushButton* b : buttons) b->setEnabled(con);
    if (!con) _show(machine::FEED_OVERRIDE_DEFAULT);
}

// A report still on its way when the port closed is no longer the controller's word.
void FeedOverrideBar::show_reported(int percent) {
    if (_grbl.connected()) _show(percent);
}

void FeedOverrideBar::_show(int percent) {
    if (percent == _percent) return;
    _percent = percent;
    lbl_feed->setText(machine::feed_override_text(percent));
    // A feed other than the programmed one stands out: the next job would run at it too.
    lbl_feed->setStyleSheet(percent == machine::FEED_OVERRIDE_DEFAULT ? QString() : OFF_FEED_SHEET);
    emit percent_changed(percent);
}
