// Undo of the last steps, the clipboard (also between two running programs), duplicate and
// select all.
#pragma once

#include <QObject>

#include "undo_history.h"

class ObjectsBox;
class PathPreview;
class WindowServices;

class EditOps : public QObject {
    Q_OBJECT
 public:
    EditOps(const WindowServices& services, ObjectsBox& objects, UndoHistory& history, PathPreview& preview);

    // Puts the newest undo step back in place of the document.
    void undo();
    void select_all();
    // False when nothing is selected.
    bool copy_selected();
    void cut_selected();
    // Each paste of the same clipboard lands one step further up and to the right.
    void paste();
    // Adds the objects moved by offset in both axes as one undo step, and selects them.
    void _paste_objects(UndoHistory::Snapshot objects, double offset);
    void duplicate_selected();

    int paste_count = 0;  // pastes of the clipboard's objects since the last copy

 private:
    const WindowServices& _services;
    ObjectsBox& _objects;
    UndoHistory& _history;
    PathPreview& _preview;
};
