// What the window does until it is shown: it reads no image, so the image-format plugins are
// not loaded before the window is mapped (painting it loads them afterwards).
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include "app_support.h"
#include "main_window.h"

namespace {

// Whether an image-format plugin is mapped into this process.
bool image_plugins_loaded() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("/imageformats/");
}

}  // namespace

class TestWindowStart : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;

 private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
    }

    void shown_window_loads_no_image_plugin() {
        if (!QFile::exists("/proc/self/maps")) QSKIP("no /proc/self/maps to read the loaded libraries from");
        dark_palette(*qobject_cast<QApplication*>(QCoreApplication::instance()));
        {
            MainWindow w;
            w.showMaximized();
            QVERIFY(!image_plugins_loaded());
        }
        // The extension buttons' icons are drawn, at both sizes.
        for (const auto icon :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon drawn = QApplication::style()->standardIcon(icon);
            QCOMPARE(drawn.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
            QVERIFY(!drawn.pixmap(16).toImage().isNull());
        }
        QVERIFY(!image_plugins_loaded());
        // The check sees a plugin once one is loaded: reading the window icon loads them.
        QVERIFY(!QImage(resource("ikona.ico")).isNull());
        QVERIFY(image_plugins_loaded());
    }
};

QTEST_MAIN(TestWindowStart)
#include "test_window_start.moc"
