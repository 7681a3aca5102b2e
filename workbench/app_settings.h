// The cut, machine and code settings of the window: loaded once at start, written at a close
// that goes through. The cut settings' keys are the rows of the cut settings table.
#pragma once

class Canvas;
class CutBox;
class MachineBox;
class QSettings;

class AppSettings {
 public:
    AppSettings(QSettings& settings, CutBox& cut, MachineBox& machine, Canvas& canvas);

    // Each value goes through its widget, which rounds, clamps and fires its connections as usual.
    void _load_settings();
    void _save_settings();

 private:
    QSettings& _settings;
    CutBox& _cut;
    MachineBox& _machine;
    Canvas& _canvas;
};
