// Entry function of the workbench, in the program library.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include "app_support.h"
#include "main_window.h"
#include "program_entry.h"
#include "qtcompat.h"
#include "selftest.h"

namespace {

QString qt_translations_dir() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

}  // namespace

// Called by the launcher once the start-up check has loaded this library.
int volmarin_main(int argc, char* argv[]) {
    workbench::selftest_platform(argc, argv);
    qtcompat::prepare_application();
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    // Qt's own buttons and file dialogs in the system's language, where Qt has a translation.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale::system(), "qtbase", "_", qt_translations_dir()))
        QApplication::installTranslator(&qt_texts);

    const QStringList args = QApplication::arguments().mid(1);
    if (args.contains(workbench::SELFTEST_ARGUMENT)) return workbench::selftest_command(args);

    dark_palette(app);
    MainWindow w;
    w.showMaximized();
    // Reading the icon loads the image plugins, which can wait until the window is up.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(QIcon(resource("ikona.ico"))); });
    // Opened from inside the running loop, as any later open is.
    if (const QString project = project_argument(args); !project.isEmpty())
        QTimer::singleShot(0, &w, [&w, project] { w.project->open_project(project); });
    return QApplication::exec();
}
