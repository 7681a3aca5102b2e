// Prints where resource() finds the file its argument names. Copied into an installed bin/
// folder, it answers as the installed program would.
#include <QCoreApplication>
#include <QTextStream>

#include "app_support.h"

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    QTextStream(stdout) << resource(QCoreApplication::arguments().value(1)) << "\n";
    return 0;
}
