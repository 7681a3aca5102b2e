// volmarin-gcode on raster images: traced as the trace dialog traces them, placed and cut like
// a drawing.
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "cut_job.h"
#include "image_trace.h"

namespace {

// Runs volmarin-gcode as a separate process on small PNG files and compares its G-code byte for
// byte with what expected_gcode builds in the test process from the same image. The remaining
// tests check exit codes and messages: 1 when the image gives nothing to cut, 2 for bad options.
// Qt Test uses one CliImage object for the whole run, so the tests share one temporary folder and
// those that need ring.png write it again themselves.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run run_cli(const QStringList& args) {
    QProcess p;
    p.start(VOLMARIN_GCODE_EXE, args);
    p.waitForFinished(60000);
    // A crashed process has no meaningful exit code, so it is reported as -1, which none of the
    // tests expects.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A black ring (discs of 160 and 60 px) on white, 300 x 200 px.
QImage ring_image() {
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Smoothing leaves grey pixels along both edges, so the threshold has an effect on where the
    // outline runs.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(150, 100), 80, 80);
    // The white disc is painted over the black one and so becomes the hole: the trace has two
    // contours, the count the first test looks for.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(150, 100), 30, 30);
    return img;
}

// What the workbench would cut for the image traced with these settings at this width.
std::string expected_gcode(const QString& path, const std::string& source, double threshold, bool invert, int smooth,
                           double speck, double width) {
    const sources::LoadedImage img = sources::load_image(path);
    const geometry::Polys rings = sources::trace(sources::make_mask(img.arr, source, threshold, invert), smooth, speck);
    // Scaling is given the rings alone, not the picture size, so a width of 200 applies to the
    // traced ring and not to the 300 px image around it.
    geometry::CutObject obj("ring.png", sources::scale_to_width(rings, width));
    // Default settings stand in for a command line without cut options; the comparison holds only
    // while the program starts from the same defaults.
    const geometry::CutSettings cut;
    geometry::place_new(obj, cut.area_w, cut.area_h);
    const geometry::Polys contours = geometry::cut_contours({obj}, cut.kerf, [](const std::string&) {});
    return geometry::gcode_file_text(geometry::cut_gcode(geometry::plan_cut(contours, cut), cut));
}

QByteArray slurp(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so missing output shows up as a failed
    // comparison with the expected G-code.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class CliImage : public QObject {
    Q_OBJECT
 private slots:
    void init() { QVERIFY(dir.isValid()); }

    void traced_with_defaults_like_the_dialog() {
        const QString png = dir.filePath("ring.png");
        QVERIFY(ring_image().save(png));
        const QString out = dir.filePath("ring.nc");
        const Run r = run_cli({png, "-o", out});
        QCOMPARE(r.code, 0);
        // Only the width is compared as a number; the height comes from the trace and is left
        // open.
        QVERIFY2(r.out.contains("Kontura od slika: ring.png  (200.0 x "), qPrintable(r.out));
        QVERIFY2(r.out.contains(" mm, 2 konturi)"), qPrintable(r.out));
        QCOMPARE(slurp(out), QByteArray::fromStdString(expected_gcode(png, "auto", 128, false, 2, 0.1, 200)));
    }

    void trace_options_reach_the_tracer() {
        const QString png = dir.filePath("ring.png");
        QVERIFY(ring_image().save(png));
        const QString out = dir.filePath("ring.nc");
        // Each value differs from the one the defaults test expects (dark for auto, 100 for 128, 0
        // for 2, 0 for 0.1, 50 for 200), so an option that was dropped would change the result.
        const Run r = run_cli({png, "--source", "dark", "--threshold", "100", "--smooth", "0", "--speck", "0",
                               "--width", "50", "-o", out});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("Kontura od slika: ring.png  (50.0 x "), qPrintable(r.out));
        QCOMPARE(slurp(out), QByteArray::fromStdString(expected_gcode(png, "dark", 100, false, 0, 0, 50)));
    }

    void image_that_traces_to_nothing_fails() {
        QImage blank(120, 80, QImage::Format_RGB32);
        blank.fill(Qt::white);
        const QString png = dir.filePath("blank.png");
        QVERIFY(blank.save(png));
        const Run r = run_cli({png, "-o", dir.filePath("blank.nc")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Nema forma - promeni go pragot ili 'Forma se'."), qPrintable(r.err));
        // A failed run must not leave an output file that could be taken for a finished cut.
        QVERIFY(!QFile::exists(dir.filePath("blank.nc")));
    }

    void unreadable_image_names_the_file() {
        const QString fake = dir.filePath("fake.png");
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image");
        // Closing flushes the text to disk before the other process opens the file.
        f.close();
        const Run r = run_cli({fake, "-o", dir.filePath("x.nc")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("Ne mozam da ja otvoram slikata:\n" + fake), qPrintable(r.err));
        QVERIFY(r.err.contains("Slikata ne moze da se procita."));
    }

    void bad_trace_options_are_usage_errors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("threshold above 254") << QStringList{"--threshold", "255"};
        // The range is checked after rounding: 254.5001 becomes 255, one above the limit of 254.
        // In the same way -0.6 becomes -1 in the next row.
        QTest::newRow("threshold rounding to 255") << QStringList{"--threshold", "254.5001"};
        QTest::newRow("smooth rounding below 0") << QStringList{"--smooth", "-0.6"};
        QTest::newRow("smooth 5") << QStringList{"--smooth", "5"};
        QTest::newRow("speck over 20") << QStringList{"--speck", "21"};
        QTest::newRow("width 0") << QStringList{"--width", "0"};
        QTest::newRow("unknown source") << QStringList{"--source", "red"};
    }

    void bad_trace_options_are_usage_errors() {
        QFETCH(QStringList, args);
        // No test creates x.png, yet the code must be 2 and not 1: the options are refused before
        // the image is opened.
        const Run r = run_cli(args + QStringList{"x.png", "-o", "-"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.startsWith("volmarin-gcode: "));
        // The source is picked from a list of names, so its error has no range to quote.
        if (args.front() != "--source")
            QVERIFY2(r.err.contains(args.front() + ": vrednosta mora da bide od "), qPrintable(r.err));
    }

    // Whole-number fields round as their boxes do; the speck keeps two decimals.
    void trace_numbers_are_rounded_as_their_fields() {
        const QString png = dir.filePath("ring.png");
        QVERIFY(ring_image().save(png));
        // 127.5 rounds to 128, 1.6 to 2 and 0.104 to 0.10, so the result must equal that of the
        // defaults.
        const Run given = run_cli({png, "--threshold", "127.5", "--smooth", "1.6", "--speck", "0.104", "-o", "-"});
        QCOMPARE(given.code, 0);
        QCOMPARE(given.out.toStdString(), expected_gcode(png, "auto", 128, false, 2, 0.1, 200));
        // Shows that the comparison above can tell rounding from cutting off decimals: 127 and 1
        // must give other G-code for this ring.
        QVERIFY(given.out.toStdString() != expected_gcode(png, "auto", 127, false, 1, 0.1, 200));
    }

 private:
    QTemporaryDir dir;
};

QTEST_GUILESS_MAIN(CliImage)
#include "test_cli_image.moc"
