/*
 * Opens the chosen drawings and images one after another and adds what they hold as objects. For
 * an image the trace dialog runs first and its outcome is wrapped as a ready-made tracer. The
 * reading then runs as a background task under a mutex, and its result is placed on the work area,
 * added and logged after the task returns. read_contours takes the same path but hands back the
 * contours.
 */
#include "file_import.h"

#include <QFileInfo>
#include <QStringList>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "cut_job.h"
#include "cut_settings.h"
#include "image_trace.h"
#include "objects_panel.h"
#include "window_services.h"

namespace {

constexpr char READING[] = "Se cita fajlot...";

QString image_patterns() {
    QStringList out;
    // Just a star is put in front, so each extension must bring its own dot.
    for (std::string_view ext : sources::IMAGE_EXT)
        out << "*" + QString::fromLatin1(ext.data(), static_cast<int>(ext.size()));
    return out.join(' ');
}

QString reading_text(const QString& file) { return QString("%1\n%2").arg(READING, QFileInfo(file).fileName()); }

QString open_filters() {
    // arg fills both %1 places, so the combined filter and the images filter list the same
    // patterns.
    return QString("Crtezi i sliki (*.svg *.dxf %1);;Crtezi (*.svg *.dxf);;Sliki (%1);;Site fajlovi (*.*)")
        .arg(image_patterns());
}

}  // namespace

FileImport::FileImport(const WindowServices& services, ObjectsBox& objects, const CutBox& cut)
    : _services(services), _objects(objects), _cut(cut) {}

void FileImport::open_files() {
    QWidget* parent = &_services.window;
    const QStringList files = _services.dialogs().open_files(
        parent, "Otvori crtez ili slika", _services.settings.value("last_dir", QString()).toString(), open_filters());
    for (const QString& f : files) {
        // Stored before the file is read, so the folder is remembered even if reading fails or is
        // cancelled.
        _services.settings.setValue("last_dir", QFileInfo(f).absolutePath());
        if (!_open_file(f)) return;
    }
}

bool FileImport::_open_file(const QString& file) {
    const sources::TraceFn trace = _traced_here(file, _trace_dialog());
    // The outer optional is empty after a cancel, which stops the remaining files; the inner one
    // is empty when the reading gave no object, and the next file follows. An ImportError is shown
    // and does not stop the rest either.
    std::optional<std::optional<sources::Imported>> imported;
    try {
        // Everything is captured by value and this is not: a reading still running after a cancel
        // keeps its own path, trace and share of the mutex.
        imported = _services.background.run<std::optional<sources::Imported>>(
            reading_text(file), [path = file.toStdString(), trace, reading = _reading] {
                const std::lock_guard<std::mutex> alone(*reading);
                return sources::import_file(path, trace);
            });
    } catch (const sources::ImportError& ex) {
        _services.dialogs().warning(&_services.window, QString::fromStdString(ex.what()));
        return true;
    }
    if (!imported) return false;
    if (*imported) _add_imported(std::move(**imported));
    return true;
}

std::optional<std::optional<geometry::Polys>> FileImport::read_contours(const std::string& path,
                                                                        const sources::TraceFn& trace) {
    const QString file = QString::fromStdString(path);
    return _services.background.run<std::optional<geometry::Polys>>(
        reading_text(file), [path, traced = _traced_here(file, trace), reading = _reading] {
            const std::lock_guard<std::mutex> alone(*reading);
            return sources::read_contours(path, traced);
        });
}

sources::TraceFn FileImport::_trace_dialog() const {
    return [this](const std::string& path) {
        return _services.dialogs().trace_image(&_services.window, QString::fromStdString(path));
    };
}

// The trace dialog is the operator's, so it runs here; what it gave, or the error it raised,
// is handed to the reading, which words its messages and names the object as for any file.
sources::TraceFn FileImport::_traced_here(const QString& file, const sources::TraceFn& trace) {
    if (!sources::is_image(file)) return {};
    std::optional<geometry::Polys> rings;
    std::exception_ptr error;
    try {
        rings = trace(file.toStdString());
    } catch (...) {
        // Any exception is kept rather than thrown here, so it surfaces inside the reading, when
        // the tracer is called.
        error = std::current_exception();
    }
    // Ignores its path and returns a copy of the stored rings, so it can be called again and opens
    // no dialog.
    return [rings = std::move(rings), error](const std::string&) {
        if (error) std::rethrow_exception(error);
        return rings;
    };
}

void FileImport::_add_imported(sources::Imported imported) {
    // The settings are read after the reading ends, so placement uses the work area as it is now.
    // Placing comes before adding, since the object is then moved away.
    const geometry::CutSettings area = _cut.cut_settings();
    geometry::place_new(imported.obj, area.area_w, area.area_h);
    _objects.add_object(std::move(imported.obj));
    for (const std::string& line : imported.log_lines) _services.log(QString::fromStdString(line));
}
