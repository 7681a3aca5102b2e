// The self-test: checks the whole pipeline of an installed copy without a window and without a
// machine, and writes one report line per stage.
#pragma once

#include <QString>
#include <QStringList>

namespace workbench {

inline constexpr char SELFTEST_ARGUMENT[] = "--selftest";

// Runs every stage and writes the report to out_path (UTF-8, overwritten, lines ended as text
// files are on this system, none after the last). Returns 0 when every stage passed, else 1;
// also 1 when the report cannot be written, after printing it to standard error.
int selftest(const QString& out_path);

// The self-test of the command line: its report path is the argument after the first
// "--selftest". Without one, prints how to call it to standard error and returns 1.
int selftest_command(const QStringList& args);

// Called before the application object exists: when the command line asks for the self-test
// and neither a display nor a platform is named, the self-test runs on the offscreen platform.
void selftest_platform(int argc, char** argv);

}  // namespace workbench
