// Entry function of the workbench, in the program library.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "app_support.h"
#include "main_window.h"
#include "program_entry.h"

namespace {

constexpr char NO_SELFTEST[] = "Samotestot ne e dostapen vo ovaa verzija.";

// The self-test is not part of this build: say so in the report and fail.
int run_selftest(const QStringList& args)
{
    std::fprintf(stderr, "%s\n", NO_SELFTEST);
    const qsizetype at = args.indexOf("--selftest");
    if (at + 1 < args.size()) {
        QFile report(args.at(at + 1));
        if (report.open(QIODevice::WriteOnly | QIODevice::Truncate))
            report.write(QByteArray(NO_SELFTEST) + "\n");
    }
    return 1;
}

}  // namespace

// Called by the launcher once the start-up check has loaded this library.
int volmarin_main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setWindowIcon(QIcon(resource("ikona.ico")));

    const QStringList args = QApplication::arguments().mid(1);
    if (args.contains("--selftest"))
        return run_selftest(args);

    dark_palette(app);
    MainWindow w;
    w.showMaximized();
    // Opened from inside the running loop, as any later open is.
    if (const QString project = project_argument(args); !project.isEmpty())
        QTimer::singleShot(0, &w, [&w, project] { w.project->open_project(project); });
    return QApplication::exec();
}
