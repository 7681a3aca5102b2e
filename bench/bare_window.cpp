// The yardstick of the start-up benchmark: an empty main window built with the same Qt.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
