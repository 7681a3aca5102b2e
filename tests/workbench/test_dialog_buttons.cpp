// The program's own dialogs name their buttons in its language: "OK" stays, "Cancel" reads
// "Otkazi", and it still closes the dialog unaccepted.
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "compose_dialog.h"
#include "gcode_dialog.h"
#include "image_trace_dialog.h"
#include "shape_dialog.h"
#include "text_dialog.h"

// Builds five of the program's dialogs through factories held in data rows, then finds each one's
// button box, compares the button texts and clicks Cancel. initTestCase has to run first: it
// redirects the settings before a dialog is constructed and creates the compose_settings that the
// compose factory dereferences. The temporary directory holds both the settings and the image
// traced by the last row.
class TestDialogButtons : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first: QSettings writes pending changes in its
    // destructor, and the directory must still exist then.
    std::unique_ptr<QSettings> compose_settings;

    // A 40 x 30 image with a dark block in it, written as a real PNG.
    QString image_file() const {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::white);
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 30; ++x) img.setPixel(x, y, qRgb(0, 0, 0));
        const QString path = dir.filePath("block.png");
        // A failed save comes back as an empty path, which the data function checks before it adds
        // rows.
        return img.save(path) ? path : QString();
    }

 private slots:
    // The dialogs remember their fields in settings of the test's own, never the user's.
    void initTestCase() {
        QVERIFY(dir.isValid());
        QStandardPaths::setTestModeEnabled(true);
        // setPath affects only QSettings objects constructed later, so both formats are redirected
        // before compose_settings is made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        compose_settings = std::make_unique<QSettings>(dir.filePath("compose.ini"), QSettings::IniFormat);
    }
    void cancel_reads_otkazi_and_rejects_data();
    void cancel_reads_otkazi_and_rejects();
};

using MakeDialog = std::function<std::unique_ptr<QDialog>()>;
// Lets QTest carry the factory in a data column; it must stand before the first addColumn or
// QFETCH of the type.
Q_DECLARE_METATYPE(MakeDialog)

void TestDialogButtons::cancel_reads_otkazi_and_rejects_data() {
    const QString image = image_file();
    QVERIFY(!image.isEmpty());
    QTest::addColumn<MakeDialog>("make");
    QTest::newRow("start and end G-code")
        << MakeDialog([] { return std::make_unique<GcodeDialog>(nullptr, "M3", "M5"); });
    QTest::newRow("compose") << MakeDialog(
        [this] { return std::make_unique<ComposeDialog>(nullptr, *compose_settings); });
    QTest::newRow("shape") << MakeDialog([] { return std::make_unique<sources::ShapeDialog>(nullptr); });
    QTest::newRow("text") << MakeDialog([] { return std::make_unique<sources::TextDialog>(nullptr, std::nullopt); });
    // The path is captured by value because the factory runs in the test function, after this
    // local is gone.
    QTest::newRow("image trace") << MakeDialog(
        [image] { return std::make_unique<sources::ImageTraceDialog>(nullptr, image); });
}

void TestDialogButtons::cancel_reads_otkazi_and_rejects() {
    QFETCH(MakeDialog, make);
    const std::unique_ptr<QDialog> dlg = make();
    const auto boxes = dlg->findChildren<QDialogButtonBox*>();
    QCOMPARE(boxes.size(), qsizetype(1));
    QPushButton* cancel = boxes.front()->button(QDialogButtonBox::Cancel);
    QPushButton* ok = boxes.front()->button(QDialogButtonBox::Ok);
    // button() returns null when the box lacks that standard button.
    QVERIFY(cancel && ok);
    QCOMPARE(cancel->text(), QString("Otkazi"));
    // A style may put a mnemonic "&" into "OK", so it is removed before comparing.
    QCOMPARE(ok->text().remove(u'&'), QString("OK"));

    QSignalSpy accepted(dlg.get(), &QDialog::accepted);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    cancel->click();
    QVERIFY(!dlg->isVisible());
    // Rejected is also the result of a dialog nobody has answered, so the visibility check above
    // is what proves that the click closed it.
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(accepted.count(), 0);
}

QTEST_MAIN(TestDialogButtons)
#include "test_dialog_buttons.moc"
