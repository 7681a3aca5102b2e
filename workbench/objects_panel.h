// The "Objekti" box: the document (one scene item per object, in document order), the list that
// shows it, and the property fields that show and edit the current object, the first selected
// one. The buttons of commands that other classes own are public, for the window to connect.
#pragma once

#include <QGroupBox>
#include <QModelIndex>
#include <QObject>
#include <string>
#include <vector>

#include "copy_names.h"
#include "cut_object.h"
#include "scene_items.h"
#include "undo_history.h"

class QCheckBox;
class QDoubleSpinBox;
class QGraphicsScene;
class QListWidget;
class QPushButton;
class QVBoxLayout;

class ObjectsBox : public QGroupBox {
    Q_OBJECT
 public:
    // The items live in the scene; each step that changes the document is recorded in history.
    ObjectsBox(QGraphicsScene& scene, UndoHistory& history);

    // Records an undo step holding the document as it is now.
    void push_undo();
    // Deep copies of every object in document order.
    UndoHistory::Snapshot _snapshot() const;
    // An addition that is one user step: push_undo, then _add_object.
    void add_object(geometry::CutObject obj);
    // Puts the object into the document and selects it alone; records no undo step.
    void _add_object(geometry::CutObject obj);
    // Puts the objects into the document in order with none selected, as one change; records
    // no undo step.
    void _add_objects(std::vector<geometry::CutObject> objects);
    // Takes the item out of the document and the scene; records no undo step.
    void _remove_item(ObjItem* item);
    // Empties the document at once; records no undo step.
    void _remove_all();
    ObjItem* selected_item() const;
    // Every selected item, in document order.
    std::vector<ObjItem*> selected_items() const;
    // Names copies as CopyNames does, counting every object's name as taken.
    CopyNames copy_names() const;
    // The name for one copy of an object named name.
    std::string copy_name(const std::string& name) const;
    // Deletes every selected object as one undo step; with nothing selected, does nothing.
    void delete_selected();
    void clear_selection();
    // Adds the items to the selection as one change of it.
    void select_items(const std::vector<ObjItem*>& chosen);

    void on_item_moved(ObjItem* item);
    void on_scene_selection();
    void on_list_selection(int row);
    // Brings the property fields and the box's buttons up to date.
    void sync_props();
    void on_prop_changed();
    void _update_undo_button();
    // From now on the widget is enabled exactly while there is a current object.
    void enable_with_current(QWidget* widget);
    // From now on the widget is enabled exactly while two or more objects are selected.
    void enable_with_several(QWidget* widget);

    std::vector<ObjItem*> items;  // document order; the scene owns the items
    // Called with an item that was double clicked: the text command edits a text.
    ObjItem::Callback on_double_click;
    bool _updating = false;  // set while the box writes the list's row or the fields itself

    QListWidget* obj_list = nullptr;
    QDoubleSpinBox* sp_x = nullptr;
    QDoubleSpinBox* sp_y = nullptr;
    QDoubleSpinBox* sp_w = nullptr;
    QDoubleSpinBox* sp_h = nullptr;
    QDoubleSpinBox* sp_rot = nullptr;
    QCheckBox* cb_lock = nullptr;
    QPushButton* b_open = nullptr;
    QPushButton* b_delete = nullptr;
    // Buttons of commands owned elsewhere: created disabled, connected by the window (the
    // rotations and mirrors to the selection frame, "Dupliraj" and "Vrati" to undo and the
    // clipboard, the rest to the text, split, weld and line-up commands).
    QPushButton* b_rot_left = nullptr;
    QPushButton* b_rot_right = nullptr;
    QPushButton* b_rot_180 = nullptr;
    QPushButton* b_mirror_h = nullptr;
    QPushButton* b_mirror_v = nullptr;
    QPushButton* b_duplicate = nullptr;
    QPushButton* b_add_text = nullptr;
    QPushButton* b_edit_text = nullptr;
    QPushButton* b_split = nullptr;
    QPushButton* b_weld = nullptr;
    QPushButton* b_compose = nullptr;
    QPushButton* b_undo = nullptr;
    std::vector<QWidget*> prop_widgets;   // enabled only while there is a current object
    std::vector<QWidget*> multi_widgets;  // enabled only while several objects are selected

 signals:
    // The objects changed: the path is due for a re-plan.
    void changed();
    // The fields were brought up to date: the selection frame is due once this event is over.
    void props_synced();
    // An item other than the current one was dragged: the selection frame follows it now.
    void other_item_moved();

 private:
    void _build_fields(QVBoxLayout* col);
    void _build_rotate_row(QVBoxLayout* col);
    void _build_file_row(QVBoxLayout* col);
    void _build_text_row(QVBoxLayout* col);
    void _build_last_row(QVBoxLayout* col);
    // The list highlights every selected object; its current row is the current object's.
    void _show_selection_in_list(const ObjItem* cur);
    QModelIndex row_index(std::size_t row) const;
    void _blank_fields();
    // The object's item in the scene and its row in the list, at the end of the document.
    ObjItem* _put_item(geometry::CutObject obj);

    QGraphicsScene& _scene;
    UndoHistory& _history;
    bool _selecting = false;  // set while select_items selects one item after another
    // Context of the list's connections: it goes before the list does, so a list emptied while
    // the box is destroyed calls nothing here.
    QObject _links;
};
