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
    for (std::string_view ext : sources::IMAGE_EXT)
        out << "*" + QString::fromLatin1(ext.data(), static_cast<int>(ext.size()));
    return out.join(' ');
}

QString open_filters() {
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
        _services.settings.setValue("last_dir", QFileInfo(f).absolutePath());
        if (!_open_file(f)) return;
    }
}

bool FileImport::_open_file(const QString& file) {
    const sources::TraceFn trace = _traced_here(file);
    std::optional<std::optional<sources::Imported>> imported;
    try {
        imported = _services.background.run<std::optional<sources::Imported>>(
            QString("%1\n%2").arg(READING, QFileInfo(file).fileName()),
            [path = file.toStdString(), trace, reading = _reading] {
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

// The trace dialog is the operator's, so it runs here; what it gave, or the error it raised,
// is handed to the reading, which words its messages and names the object as for any file.
sources::TraceFn FileImport::_traced_here(const QString& file) const {
    if (!sources::is_image(file)) return {};
    std::optional<geometry::Polys> rings;
    std::exception_ptr error;
    try {
        rings = _services.dialogs().trace_image(&_services.window, file);
    } catch (...) {
        error = std::current_exception();
    }
    return [rings = std::move(rings), error](const std::string&) {
        if (error) std::rethrow_exception(error);
        return rings;
    };
}

void FileImport::_add_imported(sources::Imported imported) {
    const geometry::CutSettings area = _cut.cut_settings();
    geometry::place_new(imported.obj, area.area_w, area.area_h);
    _objects.add_object(std::move(imported.obj));
    for (const std::string& line : imported.log_lines) _services.log(QString::fromStdString(line));
}
