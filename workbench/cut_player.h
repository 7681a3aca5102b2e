// The cut player: plays the planned cut back on the canvas without a machine. A wire marker
// runs along the path at the cut feed after the start dwell, the part already cut is drawn in
// green, a slider scrubs through the cut, and a label tells the time, the position and what
// the wire is doing. The job box lays the player's row, slider and label out.
#pragma once

#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

#include "path_tail.h"
#include "playback.h"

class CutBox;
class PathPreview;
class QComboBox;
class QGraphicsPathItem;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

class CutPlayer : public QWidget {
    Q_OBJECT
 public:
    // The overlays the player draws on (done path, wire marker) and the job trace it empties
    // when it starts; the scene owns them.
    struct Overlays {
        QGraphicsPathItem* done_item = nullptr;
        QGraphicsPathItem* wire_item = nullptr;
        QGraphicsPathItem* trace_item = nullptr;
    };

    // The path is the preview's plan; feed and dwell come from the cut settings when the
    // table is built.
    CutPlayer(const PathPreview& preview, const CutBox& cut, const Overlays& overlays);

    // The playback table of the plan with the current feed and dwell, or nothing.
    std::optional<geometry::Playback> _pv_build() const;
    void pv_toggle();
    void pv_tick();
    // value 0 to 1000 of the slider.
    void pv_seek(int value);
    // Draws the state at pv_t.
    void pv_render();
    // Stops and clears the player: every re-plan and every job start.
    void pv_reset();

    // The path point where the marker stands while the player holds still on the path
    // (paused, ended or sought to); nothing while it plays or is cleared.
    std::optional<geometry::PathPoint> paused_point() const;

    QPushButton* b_preview = nullptr;
    QComboBox* cb_pv_speed = nullptr;
    QSlider* pv_slider = nullptr;
    QLabel* lbl_pv = nullptr;
    QTimer* pv_timer = nullptr;  // 33 ms, repeating: pv_tick

    std::optional<geometry::Playback> pv_data;
    double pv_t = 0.0;  // playback time, s
    // A monotonic clock in seconds; tests put their own here.
    std::function<double()> clock;

 private:
    void _build_controls();
    // Brings the done path up to the wire on edge `edge`, extending the last one when the
    // wire went on; only a step back rebuilds it.
    void _draw_done(std::size_t edge, const geometry::Point& pos);
    double _speed() const;

    const PathPreview& _preview;
    const CutBox& _cut;
    Overlays _overlays;
    double _pv_last = 0.0;   // clock at the last start or tick
    bool _updating = false;  // set while the player moves the slider itself
    QPainterPath _done;      // moveTo pts[0], lineTo pts[1..] up to _done_edge, then the wire
    std::size_t _done_edge = 0;
};
