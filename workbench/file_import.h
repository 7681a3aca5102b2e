// The open command: drawings and images chosen in the file dialog become new objects, one undo
// step each. An image is traced in its dialog first; the reading itself runs off the window's
// thread, and a cancelled reading adds nothing and opens none of the files chosen after it.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "import_file.h"

class CutBox;
class ObjectsBox;
class WindowServices;

class FileImport : public QObject {
    Q_OBJECT
 public:
    FileImport(const WindowServices& services, ObjectsBox& objects, const CutBox& cut);

    // Asks for the files, then opens them in the order chosen.
    void open_files();
    // The file's contours read as open_files reads a file, an image traced here through trace
    // first; empty when the operator cancelled. Throws what the reading throws.
    std::optional<std::optional<geometry::Polys>> read_contours(const std::string& path, const sources::TraceFn& trace);

 private:
    // False when the operator cancelled: the files after it are left alone.
    bool _open_file(const QString& file);
    // The image's trace, made here through trace, as the tracer the reading on the worker asks.
    static sources::TraceFn _traced_here(const QString& file, const sources::TraceFn& trace);
    // The trace dialog of the open command.
    sources::TraceFn _trace_dialog() const;
    void _add_imported(sources::Imported imported);

    const WindowServices& _services;
    ObjectsBox& _objects;
    const CutBox& _cut;
    // The drawing readers keep the count of dropped lines in one variable of theirs: a reading
    // left running after a cancel must not overlap the next one.
    std::shared_ptr<std::mutex> _reading = std::make_shared<std::mutex>();
};
