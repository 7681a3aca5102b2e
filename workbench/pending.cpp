// Scaffolding while the window's areas are written side by side: each area deletes its entry
// here when it defines the operation in its own unit. This file goes when it is empty.
#include "main_window.h"

void MainWindow::schedule_preview() {}
void MainWindow::sync_props() {}
void MainWindow::_add_object(geometry::CutObject) {}
void MainWindow::_remove_item(ObjItem*) {}
ObjItem* MainWindow::selected_item() const { return nullptr; }
void MainWindow::push_undo() {}
void MainWindow::update_ui() {}
void MainWindow::_update_title() {}
