// The image trace dialog driven as a real widget tree under the offscreen platform.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "image_trace_dialog.h"
#include "trace_fields.h"

using sources::ImageTraceDialog;

namespace {

// Finds a child of any depth by object name and widget type. A wrong name or a wrong type both
// give null, and qFatal then aborts the run, so callers can use the result without a check.
template <class W>
W* child(const QObject& dlg, const char* name) {
    W* w = dlg.findChild<W*>(QString::fromLatin1(name));
    if (!w) qFatal("no child %s", name);
    return w;
}

// Relies on the dialog holding a button box with an Ok button, since neither lookup is checked for
// null.
QPushButton* ok_button(const QObject& dlg) { return dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok); }

// Builds a new QSettings on each call, so the object picks up the paths set in initTestCase(). An
// object created before those setPath() calls would keep the old location.
QSettings app_settings() { return QSettings(QStringLiteral("Volmarin"), QStringLiteral("Volmarin")); }

}  // namespace

// Each test opens a fresh dialog on a generated picture, sets its controls by object name, then
// checks the settings, the contours and the labels. Retracing is delayed by a timer, so tests that
// change a tracing control wait with QTRY macros or a spy on traced(). The settings store is
// shared by all tests and emptied before each one, so no test depends on values left by another.
class TestImageTraceDialog : public QObject {
    Q_OBJECT

 private:
    // Holds the pictures and the redirected settings. The directory is removed along with the test
    // object, so it outlives every dialog.
    QTemporaryDir tmp;
    QString rect_png;     // 500 x 300, dark grey 400 x 200 rectangle on white
    QString sticker_png;  // transparent background, white and dark squares

    // The file format follows from the extension in the name. A failed write aborts, because the
    // tests would otherwise run on a missing picture.
    QString save(const QImage& img, const QString& name) {
        const QString path = tmp.filePath(name);
        if (!img.save(path)) qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Opened dialogs trace once in the constructor; the tests then drive the controls.
    static std::unique_ptr<ImageTraceDialog> open(const QString& path) {
        // The dialog has no parent, so the unique_ptr is its sole owner and destroys it when the
        // test's scope ends.
        return std::make_unique<ImageTraceDialog>(nullptr, path);
    }

 private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(tmp.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("Volmarin"));
        QCoreApplication::setApplicationName(QStringLiteral("Volmarin"));
        // Must come before the first QSettings object, as setPath() does not affect existing ones.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath(QStringLiteral("settings")));
        // Guards init(), which clears this store before every test. If the redirect had no effect,
        // clear() would wipe the user's own settings. A failure here keeps the test functions from
        // running.
        QVERIFY(app_settings().fileName().startsWith(tmp.path()));

        QImage rect(500, 300, QImage::Format_RGB32);
        rect.fill(Qt::white);
        // The temporary painter is destroyed at the end of this statement, so painting is finished
        // before the image is saved. The rectangle covers x 50 to 450 and y 50 to 250.
        QPainter(&rect).fillRect(50, 50, 400, 200, QColor(60, 60, 60));
        rect_png = save(rect, QStringLiteral("rect.png"));

        QImage sticker(200, 100, QImage::Format_ARGB32);
        sticker.fill(Qt::transparent);
        QPainter p(&sticker);
        p.fillRect(20, 20, 60, 60, Qt::white);
        p.fillRect(120, 20, 60, 60, Qt::black);
        // The named painter would live to the end of the function, so it has to be ended by hand
        // before the image is saved.
        p.end();
        sticker_png = save(sticker, QStringLiteral("sticker.png"));
    }

    // Runs before each test function, so a dialog opens with its defaults unless the test stores
    // values first.
    void init() { app_settings().clear(); }

    void opensWithDefaultsAndTracesOnce() {
        auto dlg = open(rect_png);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Kontura od slika: rect.png"));
        QCOMPARE(dlg->size(), QSize(900, 720));
        QCOMPARE(child<QComboBox>(*dlg, "cb_src")->currentText(), QStringLiteral("Avtomatski"));
        QCOMPARE(child<QComboBox>(*dlg, "cb_src")->count(), 4);
        QCOMPARE(child<QSlider>(*dlg, "sl_thr")->value(), 128);
        QCOMPARE(child<QSlider>(*dlg, "sl_thr")->minimum(), 1);
        QCOMPARE(child<QSlider>(*dlg, "sl_thr")->maximum(), 254);
        QCOMPARE(child<QLabel>(*dlg, "lbl_thr")->text(), QStringLiteral("128"));
        QCOMPARE(child<QSpinBox>(*dlg, "sp_smooth")->value(), 2);
        QCOMPARE(child<QDoubleSpinBox>(*dlg, "sp_speck")->value(), 0.1);
        QCOMPARE(child<QDoubleSpinBox>(*dlg, "sp_width")->value(), 200.0);
        QVERIFY(!child<QCheckBox>(*dlg, "cb_inv")->isChecked());
        // The plain rectangle gives one ring, and it is there without waiting for the event loop.
        QCOMPARE(dlg->px().size(), std::size_t(1));
        QVERIFY(ok_button(*dlg)->isEnabled());
        // An active timer would mean that filling in the controls had scheduled a second trace.
        QVERIFY(!child<QTimer>(*dlg, "retrace_timer")->isActive());
    }

    // Ranges, decimals, steps, suffixes and defaults are the trace table's, so the dialog and
    // the command line accept the same values.
    void fieldsFollowTheTraceTable() {
        auto dlg = open(rect_png);
        auto* thr = child<QSlider>(*dlg, "sl_thr");
        // The casts give both sides the same type, which QCOMPARE needs.
        QCOMPARE(thr->minimum(), int(sources::TRACE_THRESHOLD.min));
        QCOMPARE(thr->maximum(), int(sources::TRACE_THRESHOLD.max));
        QCOMPARE(thr->value(), int(sources::TRACE_THRESHOLD.def));
        auto* smooth = child<QSpinBox>(*dlg, "sp_smooth");
        QCOMPARE(smooth->minimum(), int(sources::TRACE_SMOOTH.min));
        QCOMPARE(smooth->maximum(), int(sources::TRACE_SMOOTH.max));
        QCOMPARE(smooth->value(), int(sources::TRACE_SMOOTH.def));
        const std::pair<const char*, const geometry::NumberField*> boxes[] = {{"sp_speck", &sources::TRACE_SPECK},
                                                                              {"sp_width", &sources::TRACE_WIDTH}};
        for (const auto& [name, f] : boxes) {
            auto* box = child<QDoubleSpinBox>(*dlg, name);
            QCOMPARE(box->minimum(), f->min);
            QCOMPARE(box->maximum(), f->max);
            QCOMPARE(box->decimals(), f->decimals);
            QCOMPARE(box->singleStep(), f->step);
            // The length is passed along with the pointer, so the suffix needs no terminating
            // zero.
            QCOMPARE(box->suffix(), QString::fromUtf8(f->suffix.data(), qsizetype(f->suffix.size())));
            QCOMPARE(box->value(), f->def);
        }
        // With an empty store, the dialog must give the same settings as a default-constructed
        // TraceSettings. Changing a default in one place alone fails here.
        const sources::TraceSettings defaults;
        const sources::TraceSettings now = dlg->settings();
        QCOMPARE(now.source, defaults.source);
        QCOMPARE(now.threshold, defaults.threshold);
        QCOMPARE(now.invert, defaults.invert);
        QCOMPARE(now.smooth, defaults.smooth);
        QCOMPARE(now.speck, defaults.speck);
        QCOMPARE(now.width, defaults.width);
    }

    // Stored values pass through their fields: rounded to the field's decimals, kept in its range.
    void storedValuesAreTakenAsTheFieldsTakeThem() {
        app_settings().setValue("img_src", "light");
        // Each value breaks its field in another way: 300 is cut to 254, -2 is raised to 0, 0.456
        // is rounded to 0.46, and the text "abc" ends as 1.0 rather than the default 200.
        app_settings().setValue("img_thr", 300);
        app_settings().setValue("img_smooth", -2);
        app_settings().setValue("img_speck", 0.456);
        app_settings().setValue("img_width", "abc");
        auto dlg = open(rect_png);
        const sources::TraceSettings t = dlg->settings();
        QCOMPARE(t.source, std::string("light"));
        QCOMPARE(t.threshold, 254);
        QCOMPARE(t.smooth, 0);
        QCOMPARE(t.speck, 0.46);
        QCOMPARE(t.width, 1.0);
        QVERIFY(!t.invert);
        child<QCheckBox>(*dlg, "cb_inv")->setChecked(true);
        child<QDoubleSpinBox>(*dlg, "sp_width")->setValue(123.4);
        QVERIFY(dlg->settings().invert);
        QCOMPARE(dlg->settings().width, 123.4);
    }

    void previewShowsThePictureAndTheOutlines() {
        auto dlg = open(rect_png);
        const QList<QGraphicsItem*> items = child<QGraphicsView>(*dlg, "view")->scene()->items();
        QGraphicsPixmapItem* picture = nullptr;
        QGraphicsPathItem* outline = nullptr;
        for (QGraphicsItem* it : items) {
            // The cast gives null for items of another type, so each pointer stays null unless
            // such an item is in the scene. With several of one type, the last one would win.
            if (auto* p = qgraphicsitem_cast<QGraphicsPixmapItem*>(it)) picture = p;
            if (auto* p = qgraphicsitem_cast<QGraphicsPathItem*>(it)) outline = p;
        }
        QVERIFY(picture && outline);
        QCOMPARE(picture->opacity(), 0.35);
        QCOMPARE(outline->pen().color(), QColor(QStringLiteral("#00e5ff")));
        // A cosmetic pen keeps its width on screen at any zoom, so the outline stays visible on
        // large pictures.
        QVERIFY(outline->pen().isCosmetic());
        // Drawn over the picture: y mirrored so that the rectangle sits where it is in the image.
        const QRectF box = outline->path().boundingRect();
        // The path is in image pixels, so the 400 x 200 rectangle drawn at 50, 50 should end at
        // 450, 250. The traced edge may be off by less than one pixel.
        QVERIFY(qAbs(box.top() - 50) < 1 && qAbs(box.bottom() - 250) < 1);
        QVERIFY(qAbs(box.left() - 50) < 1 && qAbs(box.right() - 450) < 1);
    }

    void widthScalesTheContoursWithoutRetracing() {
        auto dlg = open(rect_png);
        // Created after the dialog, so the trace done in the constructor is not counted.
        QSignalSpy traced(dlg.get(), &ImageTraceDialog::traced);
        const std::size_t rings = dlg->px().size();
        child<QDoubleSpinBox>(*dlg, "sp_width")->setValue(100.0);
        // Rescaled at once, no retrace pending.
        QVERIFY(!child<QTimer>(*dlg, "retrace_timer")->isActive());
        QCOMPARE(traced.count(), 0);
        QCOMPARE(dlg->px().size(), rings);
        const geometry::Box b = geometry::bbox(dlg->polys());
        QCOMPARE(b.min_x, 0.0);
        QCOMPARE(b.min_y, 0.0);
        // The width is what the user sets, so it must match almost exactly. The height follows
        // from the traced proportions: 100 mm over 400 pixels is 0.25 mm per pixel, and 200 pixels
        // give 50 mm, with some room for the traced edge.
        QVERIFY(qAbs(b.max_x - 100.0) < 1e-9);
        QVERIFY(qAbs(b.max_y - 50.0) < 0.2);
        QCOMPARE(child<QLabel>(*dlg, "lbl_size")->text(), QStringLiteral("Golemina: 100.0 x 50.0 mm, 1 konturi"));
    }

    void settingsChangesRetraceAfterThePause() {
        auto dlg = open(rect_png);
        QSignalSpy traced(dlg.get(), &ImageTraceDialog::traced);
        // Two changes in a row must lead to one trace. The timer cannot fire between them, because
        // the event loop does not run until QTRY_COMPARE.
        child<QCheckBox>(*dlg, "cb_inv")->setChecked(true);
        child<QSpinBox>(*dlg, "sp_smooth")->setValue(0);
        QVERIFY(child<QTimer>(*dlg, "retrace_timer")->isActive());
        QCOMPARE(child<QTimer>(*dlg, "retrace_timer")->interval(), 150);
        QTRY_COMPARE(traced.count(), 1);
        // Inverted: the white frame with the rectangle as its hole.
        QCOMPARE(dlg->px().size(), std::size_t(2));
        // The shape is now the full 500 x 300 picture, so 200 mm of width gives 0.4 mm per pixel
        // and a height of 120 mm.
        QCOMPARE(child<QLabel>(*dlg, "lbl_size")->text(), QStringLiteral("Golemina: 200.0 x 120.0 mm, 2 konturi"));
    }

    void sliderFollowsTheShapeRule() {
        auto dlg = open(sticker_png);
        auto* src = child<QComboBox>(*dlg, "cb_src");
        auto* slider = child<QSlider>(*dlg, "sl_thr");
        QVERIFY2(slider->isEnabled(), "auto resolving to opacity");
        // Both squares are found, the white one too, because opacity and not brightness separates
        // them from the background.
        QCOMPARE(dlg->px().size(), std::size_t(2));
        // Picking the opacity rule by hand disables the slider, while the automatic choice leaves
        // it enabled on the same picture. The state changes after the pause, hence the QTRY
        // checks.
        src->setCurrentIndex(src->findText(QStringLiteral("Neprovidnite delovi (PNG)")));
        QTRY_VERIFY(!slider->isEnabled());
        src->setCurrentIndex(src->findText(QStringLiteral("Avtomatski")));
        QTRY_VERIFY(slider->isEnabled());
    }

    void thresholdWithoutShapeDisablesOk() {
        auto dlg = open(rect_png);
        QSignalSpy traced(dlg.get(), &ImageTraceDialog::traced);
        // The picture's tones are 60 and 255. A threshold of 1 lies below both, so no shape is
        // left; the 100 set further down lies between them and brings the rectangle back.
        child<QSlider>(*dlg, "sl_thr")->setValue(1);
        QTRY_COMPARE(traced.count(), 1);
        QVERIFY(!ok_button(*dlg)->isEnabled());
        QVERIFY(dlg->polys().empty());
        QCOMPARE(child<QLabel>(*dlg, "lbl_size")->text(),
                 QStringLiteral("Nema forma - promeni go pragot ili 'Forma se'."));
        child<QSlider>(*dlg, "sl_thr")->setValue(100);
        QTRY_VERIFY(ok_button(*dlg)->isEnabled());
    }

    void acceptedSettingsAreRememberedInversionIsNot() {
        {
            auto dlg = open(rect_png);
            auto* src = child<QComboBox>(*dlg, "cb_src");
            src->setCurrentIndex(src->findText(QStringLiteral("Temnite delovi")));
            child<QSlider>(*dlg, "sl_thr")->setValue(90);
            child<QCheckBox>(*dlg, "cb_inv")->setChecked(true);
            child<QSpinBox>(*dlg, "sp_smooth")->setValue(3);
            child<QDoubleSpinBox>(*dlg, "sp_speck")->setValue(0.5);
            child<QDoubleSpinBox>(*dlg, "sp_width")->setValue(150.0);
            // The spy may come after the changes, since their pending retrace can only run once
            // the event loop does. All of them together give one signal.
            QSignalSpy traced(dlg.get(), &ImageTraceDialog::traced);
            QTRY_COMPARE(traced.count(), 1);
            dlg->show();
            // The mouse click goes to a real window, so the dialog has to be on screen first.
            QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
            QTest::mouseClick(ok_button(*dlg), Qt::LeftButton);
            QCOMPARE(dlg->result(), int(QDialog::Accepted));
        }
        // The store holds the rule's key, not the text shown in the combo box.
        QCOMPARE(app_settings().value("img_src").toString(), QStringLiteral("dark"));
        QVERIFY(!app_settings().contains("img_inv"));
        {
            // A different picture opens with the same values, so they are remembered for the
            // application and not per image.
            auto dlg = open(sticker_png);
            QCOMPARE(child<QComboBox>(*dlg, "cb_src")->currentText(), QStringLiteral("Temnite delovi"));
            QCOMPARE(child<QSlider>(*dlg, "sl_thr")->value(), 90);
            QVERIFY(!child<QCheckBox>(*dlg, "cb_inv")->isChecked());
            QCOMPARE(child<QSpinBox>(*dlg, "sp_smooth")->value(), 3);
            QCOMPARE(child<QDoubleSpinBox>(*dlg, "sp_speck")->value(), 0.5);
            QCOMPARE(child<QDoubleSpinBox>(*dlg, "sp_width")->value(), 150.0);
            // Cancel stores nothing.
            child<QSpinBox>(*dlg, "sp_smooth")->setValue(1);
            child<QDoubleSpinBox>(*dlg, "sp_width")->setValue(80.0);
            dlg->reject();
        }
        // The rejected dialog had 1 and 80.0 in these fields, so the old values show that only
        // accepting writes.
        QCOMPARE(app_settings().value("img_smooth").toInt(), 3);
        QCOMPARE(app_settings().value("img_width").toDouble(), 150.0);
    }

    void unknownStoredRuleFallsBackToTheFirst() {
        app_settings().setValue("img_src", "sepia");
        auto dlg = open(rect_png);
        QCOMPARE(child<QComboBox>(*dlg, "cb_src")->currentIndex(), 0);
    }

    void unreadableImageFailsBeforeTheDialogExists() {
        QFile f(tmp.filePath(QStringLiteral("broken.jpg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("JFIF? no.");
        // Closing flushes the bytes to disk before the dialog reads the file.
        f.close();
        try {
            // The exception leaves the constructor, so no dialog object ever exists. Only
            // ImageError is caught here.
            ImageTraceDialog dlg(nullptr, f.fileName());
            QFAIL("the dialog opened an unreadable image");
        } catch (const sources::ImageError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Slikata ne moze da se procita."));
        }
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestImageTraceDialog)
#include "test_image_trace_dialog.moc"
