/*
 * Runs the self-test stages in order, gathers their lines in a SelftestRun and writes them out as
 * one text file. selftest_command takes the report path from the arguments and hands it to
 * selftest, which calls run_stages, joins the lines and calls write_report. When the file cannot
 * be written, the report goes to standard error and the result is 1, whatever the stages returned.
 * selftest_platform stands apart from this path: it sets an environment variable that Qt reads
 * when the application object is created.
 */
#include "selftest.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "selftest_stages.h"

namespace workbench {

namespace {

constexpr char USAGE[] = "Upotreba: volmarin --selftest IZVESTAJ (pateka na fajlot za izvestajot)";

QByteArray joined(const std::vector<std::string>& lines) {
    QByteArray out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += QByteArray::fromStdString(lines[i]);
    }
    return out;
}

// Text mode writes each line break as this system's text files end their lines.
bool write_report(const QString& path, const QByteArray& text, QString& error) {
    QFile f(path);
    // QFile buffers what it writes, so a full disk may show only at the flush; without that check
    // a lost report could pass as written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) || f.write(text) != text.size() ||
        !f.flush()) {
        error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace

int run_stages(SelftestRun& run, std::span<const SelftestStage> stages) {
    for (const SelftestStage& stage : stages) {
        try {
            stage.run(run);
        } catch (...) {
            // Must stay inside the handler, because current_error_text rethrows the exception
            // being handled.
            run.lines.push_back(current_error_text(stage.name));
            return 1;
        }
    }
    run.lines.push_back("OK");
    return 0;
}

int selftest(const QString& out_path) {
    SelftestRun run;
    const int result = run_stages(run, SELFTEST_STAGES);
    const QByteArray text = joined(run.lines);
    QString error;
    if (write_report(out_path, text, error)) return result;
    std::fprintf(stderr, "Izvestajot ne moze da se zapise vo %s (%s). Izvestajot:\n%s\n", qUtf8Printable(out_path),
                 qUtf8Printable(error), text.constData());
    return 1;
}

int selftest_command(const QStringList& args) {
    const qsizetype at = args.indexOf(SELFTEST_ARGUMENT);
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "%s\n", USAGE);
        return 1;
    }
    return selftest(args.at(at + 1));
}

void selftest_platform(int argc, char** argv) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) asked = asked || std::strcmp(argv[i], SELFTEST_ARGUMENT) == 0;
    if (asked && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

}  // namespace workbench
