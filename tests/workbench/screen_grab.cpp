// Saves the whole X screen as a PNG: screen_grab OUT.png (run under the display to capture).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_grab OUT.png\n");
        return 2;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull() || !shot.save(argv[1], "PNG")) {
        std::fprintf(stderr, "screen_grab: cannot grab or write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
