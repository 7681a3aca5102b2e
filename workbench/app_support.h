// Application constants and the small helpers every window unit shares.
#pragma once

#include <QString>
#include <QStringList>

#include "app_info.h"
#include "number_field.h"

class QApplication;
class QDoubleSpinBox;

// The number field of the side panel: keyboard tracking off, so valueChanged fires when an
// edit is finished or on an arrow, wheel or Page step, not on every keystroke. The wheel steps
// it only while it has keyboard focus; otherwise it scrolls the panel under it.
QDoubleSpinBox* dspin(double min, double max, double value, int decimals = 2, const QString& suffix = {},
                      double step = 1.0);
// The same field for a table row: its range, default, decimals, step and suffix.
QDoubleSpinBox* dspin(const geometry::NumberField& f);

// Path of a file shipped with the program: in the program's own folder, as built, or in
// share/volmarin/ beside the program's bin/ folder, as installed; the first when neither holds it.
QString resource(const QString& name);

// The project the command line names: the first argument ending in ".vmp" (any letter case)
// that is an existing file; empty when there is none.
QString project_argument(const QStringList& args);

// Fusion style with the workbench's dark colours.
void dark_palette(QApplication& app);
