// One side of the two-process clipboard test: a real workbench window on a real X display.
//   clipboard_peer copy   adds one object, copies it, prints its record and keeps the
//                         clipboard until its standard input closes;
//   clipboard_peer paste  pastes and prints what arrived, then exits.
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QSocketNotifier>
#include <cstdio>

#include "main_window.h"
#include "object_record.h"

namespace {

void print_line(const nlohmann::ordered_json& doc) {
    std::printf("%s\n", doc.dump().c_str());
    std::fflush(stdout);
}

geometry::CutObject sample() {
    geometry::CutObject o("Ж kvadrat", {{{0, 0}, {40, 0}, {40, 25}, {0, 25}, {0, 0}}});
    o.x = 100;
    o.y = 50;
    o.rot = 30;
    o.sy = -1;
    return o;
}

int copy_side(QApplication& app, MainWindow& w) {
    w.objects->_add_object(sample());
    if (!w.edits->copy_selected()) return 1;
    print_line(workbench::obj_to_dict(w.objects->items.back()->obj));
    // The clipboard lives as long as its owner: stay until the test lets go.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) app.quit();
    });
    return QApplication::exec();
}

int paste_side(MainWindow& w) {
    w.edits->paste();
    nlohmann::ordered_json out{{"count", w.objects->items.size()},
                               {"text", QApplication::clipboard()->text().toStdString()},
                               {"selected", w.objects->selected_item() != nullptr}};
    if (!w.objects->items.empty()) out["record"] = workbench::obj_to_dict(w.objects->items.back()->obj);
    print_line(out);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString(argv[1]) : QString();
    MainWindow w;
    if (mode == "copy") return copy_side(app, w);
    if (mode == "paste") return paste_side(w);
    std::fprintf(stderr, "usage: clipboard_peer copy|paste\n");
    return 2;
}
