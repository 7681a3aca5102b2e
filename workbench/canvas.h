// The work-area view: millimetres, Y up, grid, zoom by wheel and pan by the right or middle button.
#pragma once

#include <QGraphicsView>
#include <QLineF>
#include <QSizeF>
#include <optional>
#include <vector>

struct GridLine {
    QLineF line;
    bool bold = false;  // every 50 mm
};

// The 10 mm grid over a w x h work area: vertical lines first, then horizontal ones.
std::vector<GridLine> grid_lines(double w, double h);

// The work area with a margin of 5 % of its larger side: what fit_area shows.
QRectF fit_rect(double w, double h);

// Length of the two axis marks at the origin: 8 % of the smaller side.
double axis_len(double w, double h);

class Canvas : public QGraphicsView {
    Q_OBJECT
 public:
    static constexpr double ZOOM_STEP = 1.15;

    explicit Canvas(QWidget* parent = nullptr);

    void fit_area();
    // Sets the work-area size and repaints.
    void set_area(double w, double h);

    QSizeF area{600.0, 400.0};

 signals:
    void mouse_moved(double x, double y);

 protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A quick second press arrives as a double click; with a pan button it pans all the same.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

 private:
    std::optional<QPoint> _pan;  // last pointer position of a pan in progress, view pixels
    // The view shows the fitted area and the operator has not zoomed or panned since. A window
    // manager may settle the maximised size after the first fit; the view then fits again.
    bool _fitted = false;
};
