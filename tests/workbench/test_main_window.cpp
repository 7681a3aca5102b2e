// The main window's frame: menus, toolbar, console and log, status bar, palette, icon.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

#include "app_support.h"
#include "canvas.h"
#include "main_window.h"

namespace {

// One line per entry: "text | shortcut | on/off", "-" for a separator, "> title" for a submenu.
QStringList describe(const QList<QAction*>& actions) {
    QStringList out;
    // A separator is an action too, so it is sorted out first, then the entries that open a
    // submenu, which are written without a shortcut. An action with no shortcut leaves the middle
    // field empty, as in "Izbrisi (Delete) |  | on".
    for (QAction* a : actions) {
        if (a->isSeparator())
            out << "-";
        else if (a->menu())
            out << "> " + a->text() + (a->isEnabled() ? " | on" : " | off");
        else
            out << a->text() + " | " + a->shortcut().toString() + (a->isEnabled() ? " | on" : " | off");
    }
    return out;
}

// The title is compared with its mnemonic mark, so it must be given as "&Fajl". Returns null if no
// menu has it, which the caller has to check.
QMenu* menu_titled(QMainWindow& w, const QString& title) {
    for (QAction* a : w.menuBar()->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

// How long the status bar keeps its current message, in ms; 0 until it is replaced.
int message_ms(const MainWindow& w) {
    // The status bar offers no way to ask for the time left, so its own timer is looked up among
    // its children. There may be none before the first timed message, and it is not running for a
    // message shown without a time limit.
    const QTimer* t = w.statusBar()->findChild<QTimer*>();
    return t && t->isActive() ? t->interval() : 0;
}

// The part of the scene now in view, in scene units. mapToScene() of a rectangle gives a polygon,
// hence the bounding rectangle.
QRectF visible_scene(const Canvas& c) { return c.mapToScene(c.viewport()->rect()).boundingRect(); }

}  // namespace

// Each test gets a new window that has not been shown. Tests that look at visibility, layout,
// focus or the mouse show it themselves and wait for it, since isVisible() is false for any child
// of a hidden window. The settings folder and the palette are set once, before the first window is
// made, and hold for the whole run.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;

 private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // Both formats are redirected, so settings opened with the default format and those opened
        // as native both end up in the temporary folder. This has to come before a window reads or
        // writes any.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        // The palette and style belong to the application, not to a window, and
        // shows_maximised_dark_and_fitted() relies on this call.
        dark_palette(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    }
    void init() { w = std::make_unique<MainWindow>(); }
    void cleanup() { w.reset(); }

    void menus_hold_the_entries_data();
    void menus_hold_the_entries();
    void toolbar_shares_the_menu_actions();
    void delete_key_belongs_to_the_canvas();
    void log_keeps_the_last_2000_lines();
    void log_error_prefixes_data();
    void log_error_prefixes();
    void console_entry_shows_the_panel();
    void pointer_position_in_status_bar();
    void shows_maximised_dark_and_fitted();
    void fit_key_fits_at_any_zoom();
    void right_drag_on_canvas_shows_no_menu();
    void quit_closes_the_window();
    void about_box();
    void icon_ships_next_to_the_program();
    void dspin_commits_on_enter_only();
    void project_argument_data();
    void project_argument();
};

// Entries are listed in menu order in the form describe() writes. The delete entry names its key
// in its text but must have no shortcut, because the key belongs to the canvas, as
// delete_key_belongs_to_the_canvas() checks.
void TestMainWindow::menus_hold_the_entries_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("file") << "&Fajl"
                          << QStringList{"Nov proekt | Ctrl+N | on",
                                         "Otvori proekt... | Ctrl+Shift+O | on",
                                         "Zacuvaj proekt | Ctrl+S | on",
                                         "Zacuvaj proekt kako... | Ctrl+Shift+S | on",
                                         "> Posledni proekti | off",
                                         "-",
                                         "Otvori SVG / DXF / slika... | Ctrl+O | on",
                                         "Tekst... | Ctrl+T | on",
                                         "Oblik (pravoagolnik / krug)... | Ctrl+Shift+B | on",
                                         "Izvezi G-kod... | Ctrl+E | on",
                                         "-",
                                         "Izlez | Ctrl+Q | on"};
    QTest::newRow("view") << "&Pogled"
                          << QStringList{"Cela rabotna povrsina | F | on",
                                         "Konzola (poraki od masinata) | Ctrl+K | on"};
    QTest::newRow("edit") << "&Uredi"
                          << QStringList{"Vrati (Ctrl+Z) | Ctrl+Z | on",
                                         "-",
                                         "Iseci | Ctrl+X | on",
                                         "Kopiraj | Ctrl+C | on",
                                         "Zalepi | Ctrl+V | on",
                                         "Dupliraj | Ctrl+D | on",
                                         "Selektiraj se | Ctrl+A | on",
                                         "Izbrisi (Delete) |  | on",
                                         "-",
                                         "Rotiraj 90° desno | Ctrl+R | on",
                                         "Rotiraj 90° levo | Ctrl+Shift+R | on",
                                         "Rotiraj 180° |  | on"};
    QTest::newRow("help") << "&Pomos" << QStringList{"Za programot |  | on"};
}

void TestMainWindow::menus_hold_the_entries() {
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);

    QStringList titles;
    for (QAction* a : w->menuBar()->actions()) titles << a->text();
    // The comparison is of the whole list, so an added, missing or moved menu fails each row.
    QCOMPARE(titles, (QStringList{"&Fajl", "&Pogled", "&Uredi", "&Pomos"}));

    QMenu* m = menu_titled(*w, menu);
    QVERIFY(m);
    QCOMPARE(describe(m->actions()), entries);
    // Window context lets a shortcut work wherever the focus is in the window. Separators and
    // submenu entries are left out, as they have nothing to trigger by key.
    for (QAction* a : m->actions())
        if (!a->isSeparator() && !a->menu()) QCOMPARE(a->shortcutContext(), Qt::WindowShortcut);
    QVERIFY(w->a_console->isCheckable());
    QVERIFY(!w->a_console->isChecked());
    QVERIFY(w->project->m_recent);
}

void TestMainWindow::toolbar_shares_the_menu_actions() {
    QCOMPARE(w->tb->windowTitle(), QString("Alatki"));
    QVERIFY(!w->tb->isMovable());
    // The null entry stands for the separator. The others are compared as pointers: being the same
    // QAction as in the menu, a button shares its enabled state, text and slot.
    const QList<QAction*> want{w->a_open_project, w->a_save,  nullptr,     w->a_open_files,
                               w->a_text,         w->a_shape, w->a_export, w->a_fit};
    const QList<QAction*> got = w->tb->actions();
    // The dimension bar is a toolbar of its own.
    QCOMPARE(got.size(), want.size());
    // The sizes were compared first, so indexing got by positions in want stays in range.
    for (int i = 0; i < want.size(); ++i) {
        if (want[i])
            QCOMPARE(got[i], want[i]);
        else
            QVERIFY(got[i]->isSeparator());
    }
}

// A widget shortcut works only while its parent has the focus, so both the parent and the context
// matter. With a wider context, Delete pressed in a text field could remove objects on the canvas
// instead of a character.
void TestMainWindow::delete_key_belongs_to_the_canvas() {
    QShortcut* s = w->del_shortcut;
    QVERIFY(s);
    QCOMPARE(s->parent(), w->canvas);
    QCOMPARE(s->context(), Qt::WidgetShortcut);
    QCOMPARE(s->key(), QKeySequence(QKeySequence::Delete));
    QVERIFY(s->isEnabled());
}

void TestMainWindow::log_keeps_the_last_2000_lines() {
    // 2100 lines into a limit of 2000 drop the first 100, so "red 100" to "red 2099" remain. The
    // text has none of the error prefixes, so the panel stays closed and the status bar empty.
    for (int i = 0; i < 2100; ++i) w->log(QString("red %1").arg(i));
    const QTextDocument* doc = w->console->document();
    QCOMPARE(doc->blockCount(), 2000);
    QCOMPARE(doc->firstBlock().text(), QString("red 100"));
    QCOMPARE(doc->lastBlock().text(), QString("red 2099"));
    QVERIFY(!w->a_console->isChecked());
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
}

// A prefix counts only at the very start and in the exact case: "Greska" and "GRESKA" are errors,
// "greska" is not. An alarm inside a status report is not one either, since that line starts with
// "<".
void TestMainWindow::log_error_prefixes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("error");
    QTest::newRow("GRESKA") << "GRESKA: error:20" << true;
    QTest::newRow("ALARM") << "ALARM:1" << true;
    QTest::newRow("lost link") << "Vrskata e izgubena: /dev/ttyUSB0" << true;
    QTest::newRow("Greska") << "Greska pri zapisuvanje" << true;
    QTest::newRow("ok") << "ok" << false;
    QTest::newRow("lower case") << "greska" << false;
    QTest::newRow("prefix not at start") << " ALARM:1" << false;
    QTest::newRow("status report") << "<Alarm|MPos:0.000,0.000,0.000>" << false;
}

void TestMainWindow::log_error_prefixes() {
    QFETCH(QString, text);
    QFETCH(bool, error);
    // The panel's isVisible() can only become true inside a window that is itself shown.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->log(text);
    // A GRBL code comes with its meaning after it.
    const QString shown = w->console->document()->lastBlock().text();
    // Only the start is compared, because an explanation may follow, as for "GRESKA: error:20".
    // The status bar is then held to the full text as the console shows it.
    QVERIFY(shown.startsWith(text));
    QCOMPARE(w->a_console->isChecked(), error);
    QCOMPARE(w->cons_w->isVisible(), error);
    QCOMPARE(w->statusBar()->currentMessage(), error ? shown : QString());
    // An error stays in the status bar for ten seconds; a plain line puts nothing there, so no
    // timer runs.
    QCOMPARE(message_ms(*w), error ? 10000 : 0);
}

// The entry is triggered twice, to open the panel and to close it again, with the layout measured
// in between while it is open.
void TestMainWindow::console_entry_shows_the_panel() {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(!w->cons_w->isVisible());
    w->a_console->trigger();
    QVERIFY(w->cons_w->isVisible());
    // Below the canvas in the splitter, at the share of its initial 650 : 160 pixels.
    auto* split = qobject_cast<QSplitter*>(w->cons_w->parentWidget());
    QVERIFY(split);
    QCOMPARE(split->orientation(), Qt::Vertical);
    QCOMPARE(split->widget(0), w->canvas);
    // The splitter gives the panel its height only when the layout is next worked out, so the size
    // is waited for.
    QTRY_VERIFY(split->sizes().value(1) > 0);
    const QList<int> sizes = split->sizes();
    const int total = sizes[0] + sizes[1];
    // The share is 160 of 810 parts: for a total of 800 pixels, 800 * 160 / 810 gives 158. The two
    // pixels allowed take up rounding and the splitter's own distribution.
    QVERIFY2(std::abs(sizes[1] - total * 160 / 810) <= 2, qPrintable(QString::number(sizes[1])));
    w->a_console->trigger();
    QVERIFY(!w->cons_w->isVisible());

    QVERIFY(w->console->isReadOnly());
    QCOMPARE(w->console->maximumBlockCount(), 2000);
    auto* label = w->cons_w->findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Poraki od masinata (GRBL) i racni komandi:"));
    QCOMPARE(w->cons_w->layout()->contentsMargins(), QMargins());
    QCOMPARE(w->machine->cmd->placeholderText(), QString("Racna komanda za GRBL (pr. $$, $X, G0 X10) + Enter"));
    QVERIFY(w->cons_w->isAncestorOf(w->console));
    // The command line is reached through the machine box but placed in this panel, under the same
    // entry as the console.
    QVERIFY(w->cons_w->isAncestorOf(w->machine->cmd));
}

void TestMainWindow::pointer_position_in_status_bar() {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The first re-plan holds the operator's input back while it runs: the move comes after it.
    QTRY_VERIFY(!w->preview->preview_timer->isActive());
    // A graphics view gets its mouse events on the viewport, so both the move and the coordinates
    // refer to that widget and not to the canvas.
    QWidget* vp = w->canvas->viewport();
    const QPoint at(vp->width() / 3, vp->height() / 3);
    QTest::mouseMove(vp, at);
    // The expected position is worked out from the same pixel, so the test does not depend on the
    // window's size or zoom.
    const QPointF s = w->canvas->mapToScene(at);
    QCOMPARE(w->statusBar()->currentMessage(), QString("X: %1  Y: %2 mm").arg(s.x(), 0, 'f', 1).arg(s.y(), 0, 'f', 1));
    // Emitting the signal by hand gives known numbers for the rounding: 12.345 becomes 12.3 and
    // -3.21 becomes -3.2.
    emit w->canvas->mouse_moved(12.345, -3.21);
    QCOMPARE(w->statusBar()->currentMessage(), QString("X: 12.3  Y: -3.2 mm"));
    QCOMPARE(message_ms(*w), 0);  // stays until the next move
}

void TestMainWindow::shows_maximised_dark_and_fitted() {
    w->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The window system may apply the maximised state some time after the window is first exposed.
    QTRY_VERIFY(w->isMaximized());
    QCOMPARE(w->windowTitle(), QString("Volmarin"));
    // Fusion, under the window's own few drawn icons.
    const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
    QVERIFY(style);
    QCOMPARE(style->baseStyle()->name().toLower(), QString("fusion"));

    const QPalette p = w->palette();
    // Spot checks across the colour groups. The inactive and disabled rows show that the dark
    // colours are not limited to the active window: Window stays 37, 37, 40 when disabled, while
    // the three text roles turn to grey 120.
    const struct {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor colour;
    } rows[] = {
        {QPalette::Active, QPalette::Window, {37, 37, 40}},
        {QPalette::Inactive, QPalette::WindowText, {225, 225, 225}},
        {QPalette::Active, QPalette::Base, {28, 28, 30}},
        {QPalette::Active, QPalette::AlternateBase, {45, 45, 48}},
        {QPalette::Active, QPalette::Text, {225, 225, 225}},
        {QPalette::Active, QPalette::Button, {55, 55, 60}},
        {QPalette::Active, QPalette::ButtonText, {225, 225, 225}},
        {QPalette::Active, QPalette::Highlight, {33, 150, 243}},
        {QPalette::Active, QPalette::HighlightedText, {255, 255, 255}},
        {QPalette::Active, QPalette::ToolTipBase, {50, 50, 55}},
        {QPalette::Active, QPalette::ToolTipText, {225, 225, 225}},
        {QPalette::Disabled, QPalette::Text, {120, 120, 120}},
        {QPalette::Disabled, QPalette::ButtonText, {120, 120, 120}},
        {QPalette::Disabled, QPalette::WindowText, {120, 120, 120}},
        {QPalette::Disabled, QPalette::Window, {37, 37, 40}},
    };
    for (const auto& r : rows) QCOMPARE(p.color(r.group, r.role), r.colour);

    // The side panel scrolls vertically only, within its width limits, boxes held at the top.
    auto* side = w->findChild<QScrollArea*>();
    QVERIFY(side);
    QCOMPARE(side->minimumWidth(), 380);
    QCOMPARE(side->maximumWidth(), 440);
    QCOMPARE(side->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(side->widgetResizable());
    QCOMPARE(w->centralWidget()->layout()->contentsMargins(), QMargins(4, 4, 4, 4));
    // The job's controls stay in view under it, outside what scrolls.
    QCOMPARE(side->parentWidget()->parentWidget(), w->centralWidget());
    // The strip and the scroll area have the same parent, which is what keeps the strip still
    // while the boxes scroll.
    QCOMPARE(w->job->strip->parentWidget(), side->parentWidget());
    QLayout* col = side->widget()->layout();
    QVERIFY(col->itemAt(col->count() - 1)->spacerItem());

    // Waited for, because the canvas can be fitted properly only once the layout has given it its
    // final size.
    QTRY_VERIFY(visible_scene(*w->canvas).contains(fit_rect(600, 400)));
}

void TestMainWindow::fit_key_fits_at_any_zoom() {
    w->show();
    // Keyboard shortcuts need an active window, not just an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QWidget* vp = w->canvas->viewport();
    // Six wheel steps of 120, one notch each, zoom in around a point off the centre, so the view
    // is both enlarged and shifted.
    for (int i = 0; i < 6; ++i) {
        const QPointF at(vp->width() / 4.0, vp->height() / 4.0);
        QWheelEvent ev(at, vp->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &ev);
    }
    // Makes sure the zoom really pushed the area out of view; otherwise the check after the key
    // would hold without any fitting.
    QVERIFY(!visible_scene(*w->canvas).contains(fit_rect(600, 400)));
    // The key goes to the window, and the focus is put on the canvas so that no text or number
    // field can take the F as input.
    w->canvas->setFocus();
    QTest::keyClick(w.get(), Qt::Key_F);
    const QRectF seen = visible_scene(*w->canvas);
    QVERIFY(seen.contains(fit_rect(600, 400)));
    // Containing the area would also be true of a view zoomed far out, so this sets the upper
    // limit. One direction is enough: fitting at equal scale leaves spare room in the other when
    // the proportions differ.
    QVERIFY(seen.width() < 2 * fit_rect(600, 400).width() || seen.height() < 2 * 460);
}

void TestMainWindow::right_drag_on_canvas_shows_no_menu() {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget* vp = w->canvas->viewport();
    // The press is at the centre, and the scene point under it is kept to measure the pan by.
    const QPoint at(vp->width() / 2, vp->height() / 2);
    const QPointF before = w->canvas->mapToScene(at);
    // The platform follows a right press with a context menu request, as here.
    QTest::mousePress(vp, Qt::RightButton, {}, at);
    // A menu that runs its own loop is found and closed from inside that loop.
    bool popped = false;
    // A timer of 0 ms fires whenever the event loop is idle, including the loop a menu opened with
    // exec() would run. Without it such a menu would hold the test here for good instead of making
    // it fail.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popped = true;
            popup->close();
        }
    });
    closer.start(0);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
    QCoreApplication::sendEvent(vp, &menu);
    // Gives the timer a turn also for a menu that opens without a loop of its own, before the
    // timer is stopped.
    QCoreApplication::processEvents();
    closer.stop();
    QTest::mouseMove(vp, at + QPoint(30, 0));
    QTest::mouseRelease(vp, Qt::RightButton, {}, at + QPoint(30, 0));
    QVERIFY(!popped);
    // The point that was under the cursor at the press is now 30 pixels further right, again under
    // the cursor.
    QCOMPARE(w->canvas->mapToScene(at + QPoint(30, 0)), before);  // it panned
}

void TestMainWindow::quit_closes_the_window() {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The window has to be shown first, or the check that it is no longer visible would pass
    // without the action doing anything.
    w->a_quit->trigger();
    QVERIFY(!w->isVisible());
}

void TestMainWindow::about_box() {
    QString title, text;
    // The box is modal, so trigger() does not return while it is open. The timer runs inside the
    // box's own loop, reads the title and text, then accepts it. If no box appears, both strings
    // stay empty and the comparisons fail.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    poll.start(10);
    w->show();
    w->a_about->trigger();  // returns once the box is closed
    poll.stop();

    QCOMPARE(title, QString("Volmarin 3.0.1"));
    QVERIFY(text.startsWith("<h3>Volmarin 3.0.1</h3>"));
    const QStringList parts{"Verzija za Windows 10 / 11. Proektite (.vmp) se isti za dvete verzii.",
                            "Program za secenje stiropor so zeska zica (X/Y oski, GRBL kontroler).",
                            "Vnesuvanje SVG / DXF, tekst so fontovi od Windows, postament, delenje na redovi / "
                            "zborovi / bukvi, kompenzacija na rezot (kerf) i upravuvanje so masinata.",
                            "<hr>", "&nbsp;<a href=\"mailto:"};
    // Each search starts where the previous part was found, so the parts must be present in this
    // order, while the text between them is left free.
    qsizetype at = 0;
    for (const QString& part : parts) {
        const qsizetype found = text.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable("missing or out of order: " + part));
        at = found;
    }
    // Last, after the rule: the maker, a non-breaking space and a link showing the address.
    static const QRegularExpression last(
        R"re(<hr>\s*<p>([^<&]+)&nbsp;<a href="mailto:([^"@]+@[^"]+)">([^<]+)</a></p>\s*$)re");
    const QRegularExpressionMatch m = last.match(text);
    QVERIFY2(m.hasMatch(), qPrintable(text));
    // The address shown must be the one the link opens. Both are taken from the text itself, so
    // none is written here.
    QCOMPARE(m.captured(3), m.captured(2));
}

void TestMainWindow::icon_ships_next_to_the_program() {
    const QString path = resource("ikona.ico");
    // The icon must be found beside the test program itself, so the build has to copy it there.
    QCOMPARE(QFileInfo(path).dir(), QDir(QCoreApplication::applicationDirPath()));
    QImageReader reader(path);
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QList<int> sizes;
    // An .ico file holds several images, and each is loaded and checked, not just the one a reader
    // would pick by default.
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage img = reader.read();
        QVERIFY(!img.isNull());
        QCOMPARE(img.width(), img.height());
        sizes << img.width();
        // Transparent corners, an opaque foam block in the lower middle.
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        // The probe point scales with the image: (8, 12) at 16 pixels and (128, 204) at 256.
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() * 4 / 5).alpha(), 255);
    }
    // The order inside the file does not matter, but the set does: a missing or an extra size
    // fails.
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int>{16, 32, 48, 256}));
}

void TestMainWindow::dspin_commits_on_enter_only() {
    // The box is made without a parent, so the test owns and deletes it. The start value 12.345 is
    // rounded to the two decimals asked for and reads back as 12.35.
    std::unique_ptr<QDoubleSpinBox> box(dspin(0, 1000, 12.345, 2, " mm", 0.5));
    QCOMPARE(box->value(), 12.35);
    QCOMPARE(box->suffix(), QString(" mm"));
    QCOMPARE(box->singleStep(), 0.5);
    QCOMPARE(box->maximum(), 1000.0);

    // Called with the range and value only, to fix the defaults: two decimals, no suffix and a
    // step of 1.
    std::unique_ptr<QDoubleSpinBox> plain(dspin(-5, 5, 1));
    QCOMPARE(plain->decimals(), 2);
    QCOMPARE(plain->suffix(), QString());
    QCOMPARE(plain->singleStep(), 1.0);

    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The spy is made after the box, so setting the start value is not counted.
    QSignalSpy changed(box.get(), &QDoubleSpinBox::valueChanged);
    // Selecting first makes the typed digits replace the old number instead of being added to it.
    box->selectAll();
    QTest::keyClicks(box.get(), "250");
    // With keyboard tracking on, typing would have reported 2, 25 and 250 one after the other.
    // Here nothing is reported until Enter, and then just once.
    QCOMPARE(changed.count(), 0);
    QTest::keyClick(box.get(), Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(box->value(), 250.0);
    // An arrow key steps and reports at once, with no Enter: 250 plus the step of 0.5 is 250.5.
    QTest::keyClick(box.get(), Qt::Key_Up);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(box->value(), 250.5);
}

// An argument counts if it ends in .vmp in either case and is an existing file. The first that
// qualifies wins, so a missing file is passed over for the next one, while a folder or a longer
// extension such as .vmp.bak gives no result.
void TestMainWindow::project_argument_data() {
    QTest::addColumn<QStringList>("args");  // "@/" stands for a folder holding the files below
    QTest::addColumn<QString>("opened");
    const QString a = "@/a.vmp", b = "@/b.vmp", caps = "@/C.VMP", missing = "@/nema.vmp";
    QTest::newRow("capitals") << QStringList{caps} << caps;
    QTest::newRow("missing one is passed over") << QStringList{missing, b} << b;
    QTest::newRow("only the first of two") << QStringList{a, b} << a;
    QTest::newRow("among other arguments") << QStringList{"-v", "@/c.txt", b, "x"} << b;
    QTest::newRow("a folder named .vmp") << QStringList{"@/folder.vmp"} << QString();
    QTest::newRow("other extension") << QStringList{"@/a.vmp.bak", "@/c.txt"} << QString();
    QTest::newRow("nothing") << QStringList{} << QString();
}

void TestMainWindow::project_argument() {
    QFETCH(QStringList, args);
    QFETCH(QString, opened);
    QTemporaryDir dir;
    // The files are left empty, since here a path only has to exist to be chosen. "nema.vmp" is
    // deliberately not made.
    for (const char* name : {"a.vmp", "b.vmp", "C.VMP", "a.vmp.bak", "c.txt"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir("folder.vmp"));
    // Puts the real folder in place of "@" in each argument, so "@/b.vmp" becomes a full path
    // while "-v" stays as it is. The expected path is treated the same way and can be compared
    // directly.
    args.replaceInStrings("@", dir.path());
    opened.replace("@", dir.path());
    // The leading :: is needed: inside the class the plain name means this test function, which
    // hides the free function being tested.
    QCOMPARE(::project_argument(args), opened);
}

// Creates the QApplication before initTestCase() runs, which is why the palette can be applied to
// the instance there.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
