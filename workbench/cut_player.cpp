/*
 * Plays the planned cut as an animation driven by a timer and a clock. The playback table is built
 * at the first play or seek and kept until pv_reset(), so a changed plan, feed or dwell shows only
 * after a reset. Ticks and slider moves both just set pv_t, and pv_render() turns that time into
 * the marker, the done path, the slider and the label. The done path grows from frame to frame, so
 * _done and _done_edge must change together.
 */
#include "cut_player.h"

#include <QComboBox>
#include <QGraphicsPathItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "cut_settings.h"
#include "path_preview.h"

namespace {

constexpr int FRAME_MS = 33;
constexpr int SLIDER_MAX = 1000;
constexpr double END_SLACK = 1e-6;  // s short of the end that counts as the end
constexpr double SPEEDS[] = {1, 2, 5, 10, 25, 50, 100};
constexpr int DEFAULT_SPEED = 3;  // 10x
constexpr const char* PLAY_TEXT = "▶ Pregled";
constexpr const char* PLAYING_TEXT = "⏸ Pregled";

// Only differences between two readings matter; a steady clock keeps a change of the system time
// from making the playback jump.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString activity_text(geometry::Activity a) {
    switch (a) {
        case geometry::Activity::heating:
            return "Zagrevanje na start";
        case geometry::Activity::lead:
            return "Vlez / premin";
        case geometry::Activity::cut:
            return "Rez po formata";
        case geometry::Activity::ret:
            return "Vrakjanje na start";
        case geometry::Activity::done:
            return "Gotovo";
    }
    return {};
}

}  // namespace

CutPlayer::CutPlayer(const PathPreview& preview, const CutBox& cut, const Overlays& overlays)
    : clock(steady_seconds), _preview(preview), _cut(cut), _overlays(overlays) {
    _build_controls();
    pv_timer = new QTimer(this);
    pv_timer->setInterval(FRAME_MS);
    connect(pv_timer, &QTimer::timeout, this, &CutPlayer::pv_tick);
}

void CutPlayer::_build_controls() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    b_preview = new QPushButton(PLAY_TEXT);
    b_preview->setToolTip("Animacija na secenjeto so postavenite parametri (bez masina)");
    cb_pv_speed = new QComboBox;
    for (double s : SPEEDS) cb_pv_speed->addItem(QString::number(s) + "x", s);
    cb_pv_speed->setCurrentIndex(DEFAULT_SPEED);
    cb_pv_speed->setToolTip("Brzina na animacijata (1x = vistinsko vreme)");
    row->addWidget(b_preview);
    row->addWidget(cb_pv_speed);
    col->addLayout(row);
    pv_slider = new QSlider(Qt::Horizontal);
    pv_slider->setRange(0, SLIDER_MAX);
    col->addWidget(pv_slider);
    lbl_pv = new QLabel;
    col->addWidget(lbl_pv);
    connect(b_preview, &QPushButton::clicked, this, &CutPlayer::pv_toggle);
    connect(pv_slider, &QSlider::valueChanged, this, &CutPlayer::pv_seek);
}

std::optional<geometry::Playback> CutPlayer::_pv_build() const {
    const geometry::CutSettings s = _cut.cut_settings();
    return geometry::build_playback(_preview.segs, s.feed, s.dwell);
}

// Pausing keeps pv_t and the table, so the next click goes on from the same place; at the end it
// starts over from 0.
void CutPlayer::pv_toggle() {
    if (pv_timer->isActive()) {
        pv_timer->stop();
        b_preview->setText(PLAY_TEXT);
        return;
    }
    if (_preview.segs.empty()) return;
    if (!pv_data) pv_data = _pv_build();
    if (!pv_data) return;
    _overlays.trace_item->setPath(QPainterPath());
    if (pv_t >= pv_data->total - END_SLACK) pv_t = 0.0;
    // Taken afresh at each start, or the first tick would count the whole pause as playing time.
    _pv_last = clock();
    pv_timer->start();
    b_preview->setText(PLAYING_TEXT);
}

void CutPlayer::pv_tick() {
    if (!pv_data) return;
    const double now = clock();
    // Measured time is used, not the timer's interval, so late ticks lose nothing: 0.033 s at 10x
    // moves the playback on by 0.33 s.
    pv_t += (now - _pv_last) * _speed();
    _pv_last = now;
    if (pv_t >= pv_data->total) {
        pv_t = pv_data->total;
        pv_timer->stop();
        b_preview->setText(PLAY_TEXT);
    }
    pv_render();
}

void CutPlayer::pv_seek(int value) {
    if (_updating || _preview.segs.empty()) return;
    if (!pv_data) pv_data = _pv_build();
    if (!pv_data) return;
    // Slider value 250 on an 80 s cut gives 20 s. The timer is left alone, so a running playback
    // goes on from there.
    pv_t = value / double(SLIDER_MAX) * pv_data->total;
    pv_render();
}

void CutPlayer::pv_render() {
    if (!pv_data) return;
    const geometry::WireState w = geometry::wire_at(*pv_data, pv_t);
    _draw_done(w.edge, w.pos);
    _overlays.wire_item->setPos(w.pos.x, w.pos.y);
    _overlays.wire_item->show();
    // setValue() calls pv_seek() at once, which would round pv_t to a slider step. On a 600 s cut
    // a step is 0.6 s, so at 1x each 0.033 s tick would be rounded back and the playback would
    // stand still.
    _updating = true;
    pv_slider->setValue(pv_data->total > 0.0 ? int(std::lround(pv_t / pv_data->total * SLIDER_MAX)) : 0);
    _updating = false;
    lbl_pv->setText(QString("%1 / %2   X %3  Y %4   %5")
                        .arg(fmt_time(pv_t / 60.0), fmt_time(pv_data->total / 60.0))
                        .arg(w.pos.x, 0, 'f', 1)
                        .arg(w.pos.y, 0, 'f', 1)
                        .arg(activity_text(w.activity)));
}

void CutPlayer::_draw_done(std::size_t edge, const geometry::Point& pos) {
    const geometry::Polyline& pts = pv_data->pts;
    // The item gives its copy back, so the path below is extended in place, not copied.
    _overlays.done_item->setPath(QPainterPath());
    if (_done.elementCount() == 0 || edge < _done_edge) {
        _done.clear();
        // Room for pts[0] to pts[edge], which is edge + 1 elements, and one for the wire.
        _done.reserve(int(edge) + 2);
        _done.moveTo(pts[0].x, pts[0].y);
        _done_edge = 0;
    }
    // The path runs through pts[_done_edge]; an element after that is the wire's (a line to
    // where the last one ends is not added, so there may be none).
    std::size_t next = _done_edge + 1;
    const int last = _done.elementCount() - 1;
    if (last == int(_done_edge) + 1) {
        if (edge == _done_edge) {
            _done.setElementPositionAt(last, pos.x, pos.y);
            _overlays.done_item->setPath(_done);
            return;
        }
        // The wire has left its edge, so its element becomes that edge's end point. Going from
        // edge 2 to 4, element 3 moves to pts[3], then pts[4] and the new wire position are added.
        _done.setElementPositionAt(last, pts[next].x, pts[next].y);
        ++next;
    }
    for (; next <= edge; ++next) _done.lineTo(pts[next].x, pts[next].y);
    _done.lineTo(pos.x, pos.y);
    _done_edge = edge;
    _overlays.done_item->setPath(_done);
}

void CutPlayer::pv_reset() {
    pv_timer->stop();
    b_preview->setText(PLAY_TEXT);
    pv_data.reset();
    pv_t = 0.0;
    _done.clear();
    _done_edge = 0;
    _overlays.done_item->setPath(QPainterPath());
    _overlays.wire_item->hide();
    // Without the flag, moving the slider to 0 would run pv_seek(), which would build a new table
    // and show the marker again.
    _updating = true;
    pv_slider->setValue(0);
    _updating = false;
    lbl_pv->clear();
}

std::optional<geometry::PathPoint> CutPlayer::paused_point() const {
    // The marker is hidden until the first render, so a table alone, as after a start paused
    // before its first tick, gives no point.
    if (!pv_data || pv_timer->isActive() || !_overlays.wire_item->isVisible()) return std::nullopt;
    const geometry::WireState w = geometry::wire_at(*pv_data, pv_t);
    // The fourth value is the share of the path covered: 250 mm of 1000 mm gives 0.25, and a path
    // without length gives 0.
    return geometry::PathPoint{w.pos, w.edge, w.d, pv_data->length() > 0.0 ? w.d / pv_data->length() : 0.0, 0.0};
}

double CutPlayer::_speed() const { return cb_pv_speed->currentData().toDouble(); }
