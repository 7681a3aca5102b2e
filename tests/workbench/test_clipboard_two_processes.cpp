// Objects copied in one running workbench are pasted in another: two processes sharing
// one X display, since the offscreen platform keeps its clipboard inside the process.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

// Limits each single wait, not a whole read: the loops below start a new wait whenever more data
// arrives.
constexpr int WAIT_MS = 30000;

// A virtual X server on a free display, stopped when this goes.
class VirtualDisplay {
 public:
    bool start(const QString& exe) {
        // With -displayfd the server picks a free display and writes its number there.
        server.start(exe, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
        if (!server.waitForStarted()) return false;
        // The number may arrive in pieces, so wait for the full line; a server that exits early
        // makes the wait fail and start() return false.
        while (!server.canReadLine())
            if (!server.waitForReadyRead(WAIT_MS)) return false;
        // A line of "99\n" becomes ":99"; an empty one leaves just ":", which the size check
        // rejects.
        display = ":" + QString::fromLatin1(server.readLine()).trimmed();
        return display.size() > 1;
    }
    ~VirtualDisplay() {
        if (server.state() == QProcess::NotRunning) return;
        server.terminate();
        // A server that ignores the polite request is killed, and the last wait collects it before
        // QProcess is destroyed.
        if (!server.waitForFinished(WAIT_MS)) server.kill();
        server.waitForFinished();
    }

    QProcess server;
    QString display;
};

// Gives null on timeout or early exit and a discarded value on malformed JSON, without throwing;
// callers tell both from a record with is_object().
nlohmann::json read_json_line(QProcess& p) {
    while (!p.canReadLine())
        if (!p.waitForReadyRead(WAIT_MS)) return nullptr;
    return nlohmann::json::parse(p.readLine().toStdString(), nullptr, false);
}

}  // namespace

class TestClipboardTwoProcesses : public QObject {
    Q_OBJECT
 private slots:
    void paste_in_another_workbench_lands_ten_mm_further();
};

void TestClipboardTwoProcesses::paste_in_another_workbench_lands_ten_mm_further() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) QSKIP("Xvfb is not installed (Debian package xvfb); the test needs a real X display");
    // Declared before the two peers so that it is destroyed after them and the display outlasts
    // its clients.
    VirtualDisplay x;
    QVERIFY2(x.start(xvfb), qPrintable(x.server.readAllStandardError()));

    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", config.path());

    QProcess source;
    source.setProcessEnvironment(env);
    source.start(CLIPBOARD_PEER, {"copy"});
    QVERIFY(source.waitForStarted());
    // The line shows that the copy is done. The source must then keep running, because an X
    // selection is served by its owner on request.
    const nlohmann::json copied = read_json_line(source);
    QVERIFY2(copied.is_object(), qPrintable(source.readAllStandardError()));

    QProcess target;
    target.setProcessEnvironment(env);
    target.start(CLIPBOARD_PEER, {"paste"});
    QVERIFY(target.waitForFinished(WAIT_MS));
    // Reading drains the buffer, so the text is kept for both checks that report it.
    const QByteArray target_err = target.readAllStandardError();
    QVERIFY2(target.exitCode() == 0, target_err.constData());
    const nlohmann::json pasted = nlohmann::json::parse(target.readAllStandardOutput().toStdString(), nullptr, false);

    source.closeWriteChannel();  // the source lets go of the clipboard and exits
    QVERIFY(source.waitForFinished(WAIT_MS));
    QCOMPARE(source.exitCode(), 0);

    QVERIFY2(pasted.is_object() && pasted.contains("record"), target_err.constData());
    QCOMPARE(pasted["count"].get<int>(), 1);
    QVERIFY(pasted["selected"].get<bool>());
    QCOMPARE(QString::fromStdString(pasted["text"].get<std::string>()), QString("Ж kvadrat"));
    // Only the position may differ: x of 5.0 must come back as 15.0. Object keys are dumped in
    // sorted order, so insertion order cannot matter.
    nlohmann::json expected = copied;
    expected["x"] = copied["x"].get<double>() + 10.0;
    expected["y"] = copied["y"].get<double>() + 10.0;
    QCOMPARE(QString::fromStdString(pasted["record"].dump()), QString::fromStdString(expected.dump()));
}

// No GUI application is needed here, since only the child processes connect to the display.
QTEST_GUILESS_MAIN(TestClipboardTwoProcesses)
#include "test_clipboard_two_processes.moc"
