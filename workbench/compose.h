// Line-up with base and weld: several selected objects become one. The line-up stands the
// objects on one common line from left to right (texts on their baselines) and joins them to a
// beam; weld unites them where they are. Both remember what they consumed, so that splitting
// the result gives the objects back.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "cut_object.h"
#include "polyline.h"

class ObjItem;
class ObjectsBox;
class PathPreview;
class WindowServices;
struct ComposeSettings;

// The line an object stands on, work-area mm: the baseline of the last line of letters for an
// upright, unmirrored text without a beam of its own, else the bottom of its box.
double _baseline(const geometry::CutObject& o);

class ComposeOps : public QObject {
    Q_OBJECT
 public:
    ComposeOps(const WindowServices& services, ObjectsBox& objects, PathPreview& preview);

    void compose_selected();
    void weld_selected();

 private:
    // Lines the items up from left to right; gives them sorted by their object's x.
    std::vector<ObjItem*> _line_up(std::vector<ObjItem*> sel, double gap);
    void _join_with_beam(const std::vector<ObjItem*>& sorted, const ComposeSettings& cs, geometry::Point corner);
    // Replaces the items by one object of the given contours at `corner`, remembering the items.
    void _replace_by_joined(const std::vector<ObjItem*>& items, const QString& name, const geometry::Polys& polys,
                            geometry::Point corner);

    const WindowServices& _services;
    ObjectsBox& _objects;
    PathPreview& _preview;
};
