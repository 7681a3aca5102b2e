// The text dialog as a real widget tree under the offscreen platform: its controls, the
// symbol menu, inserted drawings, the record it gives back and the debounced preview.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsPathItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "insert_editor.h"
#include "text_dialog.h"
#include "text_symbols.h"
#include "text_tool.h"

using nlohmann::ordered_json;
using sources::TextDialog;

namespace {

// The macro has to expand to a string literal, since it is joined to the next one at compile time.
const QString FIXTURES = QStringLiteral(VOLMARIN_FIXTURES "/drawings/");

// Makes a new object on each call, so it picks up the path set in initTestCase. QSettings cannot
// be copied; returning it like this works because the object is built in place.
QSettings app_settings() { return QSettings(QStringLiteral("Volmarin"), QStringLiteral("Volmarin")); }

// The label of a field's row in the form that holds it.
QString row_label(QWidget* field) {
    // Climbs from the field through its parents and asks each form found below them. A form that
    // does not hold the field gives a null label, so the search goes on; with no match at all the
    // result is an empty string.
    for (QWidget* p = field->parentWidget(); p; p = p->parentWidget())
        for (QFormLayout* form : p->findChildren<QFormLayout*>())
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(field))) return label->text();
    return {};
}

// Goes through UCS-4, so a code point above 16 bits becomes a surrogate pair instead of being cut.
QString u(char32_t ch) { return QString::fromUcs4(&ch, 1); }

// Turns the record's UTF-8 into code points, so each symbol or inserted drawing counts as exactly
// one character in the comparisons.
std::u32string text_of(const TextDialog& dlg) { return sources::to_u32(dlg.params()["text"].get<std::string>()); }

// What "Vmetni od fajl..." is answered and what it showed.
struct Script {
    // Left empty, it stands for a file choice that was cancelled.
    QString file;
    // No value stands for a cancelled trace dialog.
    std::optional<geometry::Polys> traced;
    // When not empty, the trace hook throws it and never looks at the traced contours.
    QString trace_error;
    QStringList warnings;  // "title|text"
    QString asked_caption, asked_dir, asked_filter;
};

// The hooks hold a reference to the script, not a copy. A test can therefore change the answers
// after the dialog is open, and the script must outlive the dialog.
sources::TextDialogHooks hooks_for(Script& s) {
    sources::TextDialogHooks h;
    h.open_file = [&s](QWidget*, const QString& caption, const QString& dir, const QString& filter) {
        s.asked_caption = caption;
        s.asked_dir = dir;
        s.asked_filter = filter;
        return s.file;
    };
    h.trace = [&s](const std::string&) -> std::optional<geometry::Polys> {
        if (!s.trace_error.isEmpty()) throw std::runtime_error(s.trace_error.toStdString());
        return s.traced;
    };
    h.warning = [&s](QWidget*, const QString& title, const QString& text) { s.warnings << title + "|" + text; };
    return h;
}

// The names of the inline images of the editor, in order.
QStringList image_names(const QTextDocument& doc) {
    // Walks blocks, then the fragments in each. Neighbouring characters of the same format share
    // one fragment, so the name is added once per character; text that wrongly took on an image's
    // format would show up as extra names.
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    out << it.fragment().charFormat().toImageFormat().name();
    return out;
}

geometry::Box box_of(const geometry::Polys& p) { return geometry::bbox(p); }

}  // namespace

// Qt Test runs the private slots in the order they stand, initTestCase first, and runs a slot once
// per row of the _data slot with its name. Each test opens its own dialog, while the temporary
// folder, the script and the application settings are shared by all of them.
class TestTextDialog : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // A member, so that it outlives the dialogs, which are locals of the slots and keep references
    // to it through their hooks.
    Script script;

    // Clears the script before building the dialog, so answers must be set after this call;
    // anything set earlier is lost. Without a record the dialog starts from its defaults.
    std::unique_ptr<TextDialog> open(const std::optional<ordered_json>& record = std::nullopt) {
        script = Script{};
        return std::make_unique<TextDialog>(nullptr, record, hooks_for(script));
    }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = tmp.filePath(name);
        QFile f(path);
        // Stops the whole run with qFatal, because QVERIFY expands to a plain return and cannot be
        // used in a function that returns a value. The file is flushed and closed when f goes out
        // of scope.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

 private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(tmp.isValid());
        // Must come before the first QSettings object, as a new path does not affect objects that
        // already exist. app_settings() uses the native format; the INI format is redirected as
        // well.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath("settings"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("settings"));
        // Guards the user's own settings: if the redirection did not take, initTestCase fails and
        // Qt Test runs none of the tests.
        QVERIFY(app_settings().fileName().startsWith(tmp.path()));
    }

    void layout_texts_and_tool_tips() {
        const auto dlg = open();
        QCOMPARE(dlg->windowTitle(), QString("Tekst"));
        QCOMPARE(dlg->size(), QSize(560, 740));
        QCOMPARE(dlg->ed->maximumHeight(), 90);
        // Pasted text comes in without formatting; the pictures of inserted drawings are put in by
        // the dialog itself.
        QVERIFY(!dlg->ed->acceptRichText());
        QCOMPARE(dlg->b_sym->text(), QString("Simboli"));
        QCOMPARE(dlg->b_sym->toolTip(), QString("Vmetni znak (srce, zvezda, snegulka...) kade e kursorot.\n"
                                                "So postament, znakot ostanuva na istata greda."));
        QCOMPARE(dlg->b_file->text(), QString("Vmetni od fajl..."));
        QCOMPARE(dlg->b_file->toolTip(),
                 QString("Vmetni znak od SVG ili DXF fajl (srce, logo...) kade e kursorot.\n"
                         "Znakot e visok kolku golema bukva (se menuva so 'Golemina na simbolite')\n"
                         "i so postament ostanuva na istata greda."));
        QVERIFY(dlg->findChild<QLabel*>() != nullptr);
        auto* hint = dlg->findChild<QLabel*>("lbl_hint");
        QCOMPARE(hint->text(),
                 QString("Sovet: so negativno rastojanie bukvite se dopiraat i se secat kako edno parce."));
        QVERIFY(hint->wordWrap());
        QCOMPARE(hint->styleSheet(), QString("color:#9e9e9e;"));
        QCOMPARE(row_label(dlg->cb_font), QString("Font:"));
        QCOMPARE(row_label(dlg->cb_align), QString("Poramnuvanje:"));
        QCOMPARE(dlg->cb_bold->text(), QString("Zadebeleno"));
        QCOMPARE(dlg->cb_italic->text(), QString("Zakoseno"));
        QCOMPARE(dlg->cb_base->text(), QString("Postament: zaednicka greda pod bukvite"));
        QStringList aligns;
        for (int i = 0; i < dlg->cb_align->count(); ++i) aligns << dlg->cb_align->itemText(i);
        QCOMPARE(aligns, (QStringList{"Levo", "Centar", "Desno"}));
        // The preview: Y up, no scroll bars, at least 220 pixels, a cyan cosmetic pen 1.5 wide.
        QVERIFY(dlg->view->transform().m22() < 0);
        QCOMPARE(dlg->view->minimumHeight(), 220);
        QCOMPARE(dlg->view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(dlg->view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(dlg->view->renderHints().testFlag(QPainter::Antialiasing));
        // items() lists the topmost item first, and the cast gives null for another kind of item.
        // A cosmetic pen keeps its width in pixels at whatever scale the preview is fitted.
        auto* item = qgraphicsitem_cast<QGraphicsPathItem*>(dlg->view->scene()->items().front());
        QVERIFY(item->pen().isCosmetic());
        QCOMPARE(item->pen().widthF(), 1.5);
        QCOMPARE(item->pen().color(), QColor(Qt::cyan));
    }

    void number_fields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("tip");
        // The name column is also the object name that number_fields looks the box up by, and its
        // "base" prefix marks the fields that belong to the beam.
        QTest::newRow("height") << "height"
                                << "Visina na golema bukva:" << 1.0 << 5000.0 << 1 << " mm" << 100.0 << "";
        QTest::newRow("spacing") << "spacing"
                                 << "Rastojanie megju bukvi:" << -500.0 << 1000.0 << 1 << " mm" << 0.0
                                 << "Negativna vrednost gi preklopuva bukvite, pa se secat kako edno parce.";
        QTest::newRow("line") << "line"
                              << "Prored:" << 50.0 << 400.0 << 0 << " %" << 120.0 << "";
        QTest::newRow("sym_scale") << "sym_scale"
                                   << "Golemina na simbolite:" << 20.0 << 400.0 << 0 << " %" << 100.0
                                   << "Golemina na simbolite (srce, zvezda, snegulka...) vo odnos na bukvite.";
        QTest::newRow("base_h") << "base_h"
                                << "Visina na gredata:" << 1.0 << 2000.0 << 1 << " mm" << 20.0 << "";
        QTest::newRow("base_overlap") << "base_overlap"
                                      << "Preklop so bukvite:" << 0.0 << 500.0 << 1 << " mm" << 3.0
                                      << "Kolku gredata vleguva vo dolniot del na bukvite, za da se spojat.";
        QTest::newRow("base_margin") << "base_margin"
                                     << "Dodatok levo/desno:" << -500.0 << 2000.0 << 1 << " mm" << 10.0 << "";
    }
    void number_fields() {
        QFETCH(QString, name);
        const auto dlg = open();
        // Searched by object name, so renaming a box in the dialog breaks its row here even when
        // the screen looks the same.
        auto* box = dlg->findChild<QDoubleSpinBox*>(name);
        QVERIFY(box);
        QTEST(row_label(box), "label");
        QTEST(box->minimum(), "min");
        QTEST(box->maximum(), "max");
        QTEST(box->decimals(), "decimals");
        QTEST(box->suffix(), "suffix");
        QTEST(box->value(), "value");
        QTEST(box->toolTip(), "tip");
        QCOMPARE(box->singleStep(), 1.0);
        // The beam's fields follow the beam box from the start.
        QCOMPARE(box->isEnabled(), !name.startsWith("base"));
    }

    void defaults_give_a_record_in_stored_order_and_contours() {
        const auto dlg = open();
        const ordered_json p = dlg->params();
        // Both lists are gathered by walking the records, which keep insertion order, so a key
        // that moved fails here and not only one that is missing.
        std::vector<std::string> keys, default_keys;
        for (const auto& [k, v] : p.items()) keys.push_back(k);
        for (const auto& [k, v] : sources::DEFAULT_PARAMS.items()) default_keys.push_back(k);
        QCOMPARE(keys, default_keys);
        QCOMPARE(p, sources::DEFAULT_PARAMS);
        // No event loop has run since the dialog was opened, so the contours, the size label and
        // the OK button must be ready once the constructor returns, without waiting for the
        // preview timer.
        QCOMPARE(dlg->polys(), sources::make_text_polys(sources::DEFAULT_PARAMS));
        QVERIFY(dlg->b_ok->isEnabled());
        const geometry::Box b = box_of(dlg->polys());
        QCOMPARE(dlg->lbl_size->text(),
                 QString("Golemina: %1 x %2 mm").arg(b.max_x - b.min_x, 0, 'f', 1).arg(b.max_y - b.min_y, 0, 'f', 1));
        // The editor takes family, bold and italic from the record but keeps a fixed size of 16
        // points; the letter height of 100 mm does not reach it.
        QCOMPARE(dlg->ed->font().pointSize(), 16);
        QVERIFY(dlg->ed->font().bold());
        QCOMPARE(dlg->ed->font().family(), QString("Arial"));
    }

    void stored_record_overlays_the_defaults() {
        // No sym_scale, no inserts, a wrong-typed height, a centred beam record in another font.
        const ordered_json stored = {{"text", "AB\nC"},  {"family", "DejaVu Serif"},
                                     {"bold", false},    {"italic", true},
                                     {"height", "tall"}, {"line", 100.0},
                                     {"align", 1},       {"base", true},
                                     {"base_h", 35.5}};
        const auto dlg = open(stored);
        // The key is absent from the record, so the default stays.
        QCOMPARE(dlg->sp_sym->value(), 100.0);
        // The stored "tall" is not a number; it is passed over and the default of 100 stays,
        // without spoiling the fields around it.
        QCOMPARE(dlg->sp_height->value(), 100.0);
        QCOMPARE(dlg->cb_align->currentIndex(), 1);
        // The record switches the beam on while the dialog is being built, so the fields must
        // follow without a click on the box.
        for (QDoubleSpinBox* b : {dlg->sp_bh, dlg->sp_bo, dlg->sp_bm}) QVERIFY(b->isEnabled());
        QVERIFY(dlg->ed->font().italic());
        QVERIFY(!dlg->ed->font().bold());
        const ordered_json p = dlg->params();
        QCOMPARE(p["text"], "AB\nC");
        QCOMPARE(p["family"], "DejaVu Serif");
        QCOMPARE(p["base_h"], 35.5);
        QCOMPARE(p["line"], 100.0);
        // The record had no inserts at all, yet the key is present in what comes back, and empty.
        QVERIFY(p["inserts"].empty());
        dlg->cb_base->setChecked(false);
        for (QDoubleSpinBox* b : {dlg->sp_bh, dlg->sp_bo, dlg->sp_bm}) QVERIFY(!b->isEnabled());
    }

    void unknown_alignment_is_left() {
        const auto dlg = open(ordered_json{{"align", 7}});
        // The list has entries 0 to 2, so 7 is out of range and the first one, Levo, stays chosen.
        QCOMPARE(dlg->cb_align->currentIndex(), 0);
    }

    void symbol_menu_in_seven_groups() {
        const auto dlg = open();
        QMenu* menu = dlg->b_sym->menu();
        QVERIFY(menu);
        QStringList entries;
        int separators = 0;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                ++separators;
            else
                entries << a->text();
        }
        // Every group is closed by a separator, the last one too, so 29 entries and 7 separators
        // make 36 actions.
        QCOMPARE(separators, 7);
        QVERIFY(menu->actions().back()->isSeparator());
        QCOMPARE(entries.size(), 29);
        QCOMPARE(entries.front(), u(U'\u2665') + "   Srce");
        // In a menu text a single & marks the shortcut letter; it has to be doubled to be shown as
        // itself. The symbol in front is the full-width ampersand, another character, and needs no
        // doubling.
        QVERIFY(entries.contains(u(U'\uFF06') + "   && (i)"));
        QVERIFY(entries.contains(u(U'\u2708') + "   Avion"));
        // Groups end where the table's groups end: after the third heart comes a separator.
        QVERIFY(menu->actions().at(3)->isSeparator());
    }

    void chosen_symbol_lands_at_the_cursor() {
        const auto dlg = open(ordered_json{{"text", "AB"}});
        QTextCursor c = dlg->ed->textCursor();
        c.setPosition(1);
        // textCursor() gives a copy, so moving it does nothing to the editor until it is set back.
        // Position 1 lies between A and B.
        dlg->ed->setTextCursor(c);
        QAction* amp = nullptr;
        for (QAction* a : dlg->b_sym->menu()->actions())
            if (a->text().endsWith("&& (i)")) amp = a;
        QVERIFY(amp);
        // Goes through the action's own connection, whereas the heart further down is inserted by
        // a direct call.
        amp->trigger();
        QCOMPARE(text_of(*dlg), std::u32string(U"A\uFF06B"));
        // The first symbol moved the cursor past itself, so the heart lands after it and before B.
        dlg->insert_symbol(U'\u2665');
        QCOMPARE(text_of(*dlg), std::u32string(U"A\uFF06\u2665B"));
    }

    void enter_and_shift_enter_both_break_the_line() {
        const auto dlg = open(ordered_json{{"text", ""}});
        dlg->ed->setFocus();
        QTest::keyClicks(dlg->ed, "ab");
        QTest::keyClick(dlg->ed, Qt::Key_Return);
        QTest::keyClicks(dlg->ed, "c");
        // For Shift+Enter QTextEdit puts a line separator (U+2028) in the text instead of a new
        // paragraph. The record must hold \n for both.
        QTest::keyClick(dlg->ed, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(dlg->ed, "d");
        QCOMPARE(dlg->params()["text"], "ab\nc\nd");
    }

    void inserted_drawing_shows_inline_and_joins_the_contours() {
        const auto dlg = open(ordered_json{{"text", ""}});
        // Set after open(), which clears the script.
        script.file = FIXTURES + "square_with_hole.dxf";
        dlg->insert_file();
        QVERIFY(script.warnings.isEmpty());
        QCOMPARE(script.asked_caption, QString("Vmetni znak od fajl"));
        QCOMPARE(script.asked_filter,
                 QString("Crtezi i sliki (*.svg *.dxf *.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.webp)"));
        // The folder is remembered, not the file, and it is read through a new settings object.
        QCOMPARE(app_settings().value("last_dir").toString(), QFileInfo(script.file).absolutePath());
        // The picture's name is "ins" followed by the character's code in hex, here e000. The same
        // name is the address of the image resource in the document.
        QCOMPARE(image_names(*dlg->ed->document()), QStringList{"inse000"});
        const QImage pic = dlg->ed->document()->resource(QTextDocument::ImageResource, QUrl("inse000")).value<QImage>();
        QCOMPARE(pic.size(), QSize(26 + 4, 30));  // a square drawn 26 pixels high
        // Inserting only starts the timer. Calling update_preview() next builds the preview at
        // once, so the test need not wait out the delay.
        QVERIFY(dlg->preview_timer->isActive());

        dlg->update_preview();
        const ordered_json p = dlg->params();
        QCOMPARE(text_of(*dlg), std::u32string(U"\uE000"));
        // The drawings are keyed by their character in UTF-8, the same character that marks the
        // place in the text.
        const ordered_json& rec = p["inserts"][sources::to_utf8(U"\uE000")];
        QCOMPARE(rec["name"], "square_with_hole.dxf");
        // Two contours: the square and its hole.
        QCOMPARE(rec["polys"].size(), std::size_t(2));
        // The drawing alone stands at the letters' height (100 mm), its hole kept.
        QCOMPARE(dlg->polys().size(), std::size_t(2));
        const geometry::Box b = box_of(dlg->polys());
        QVERIFY(std::abs(b.max_y - b.min_y - 100.0) < 0.01);
        QVERIFY(std::abs(b.max_x - b.min_x - 100.0) < 0.01);
        QCOMPARE(dlg->lbl_size->text(), QString("Golemina: 100.0 x 100.0 mm"));
        QVERIFY(dlg->b_ok->isEnabled());
    }

    void drawing_is_moved_to_the_origin_and_rounded() {
        const auto dlg = open(ordered_json{{"text", "A"}});
        script.file = FIXTURES + "circle.dxf";  // a circle from 55 to 85 mm
        dlg->insert_file();
        const auto& rec = dlg->inserts.at(sources::INSERT_FIRST);
        const geometry::Box b = box_of(rec.polys);
        // Compared exactly: the smallest coordinate is subtracted from itself, so nothing but 0
        // may be left.
        QCOMPARE(b.min_x, 0.0);
        QCOMPARE(b.min_y, 0.0);
        // 85 - 55 = 30 mm. The tolerance is there because the circle is stored as a polyline,
        // whose points need not hit the extremes.
        QVERIFY(std::abs(b.max_x - 30.0) < 0.05);
        // Rounding to three decimals again must change nothing, which shows that the stored values
        // already lie on a 0.001 mm grid.
        for (const auto& line : rec.polys)
            for (const auto& q : line) QCOMPARE(std::round(q.x * 1000.0) / 1000.0, q.x);
    }

    void same_file_twice_gives_two_characters_and_deleting_one_drops_it() {
        const auto dlg = open(ordered_json{{"text", "X"}});
        script.file = FIXTURES + "square_with_hole.dxf";
        dlg->insert_file();
        dlg->insert_file();
        // Each insertion takes the next free code, even for the same file, so the two copies are
        // separate entries in the record.
        QCOMPARE(text_of(*dlg), std::u32string(U"X\uE000\uE001"));
        QCOMPARE(dlg->params()["inserts"].size(), std::size_t(2));
        QTextCursor c = dlg->ed->textCursor();
        // A picture is one character in the document, so a single deletion removes it whole.
        c.movePosition(QTextCursor::End);
        c.deletePreviousChar();  // the second picture
        dlg->ed->setTextCursor(c);
        QCOMPARE(text_of(*dlg), std::u32string(U"X\uE000"));
        // params() gives back only the drawings whose character still stands in the text, so the
        // record shrinks from two entries to one.
        const ordered_json ins = dlg->params()["inserts"];
        QCOMPARE(ins.size(), std::size_t(1));
        QVERIFY(ins.contains(sources::to_utf8(U"\uE000")));
        // The map keeps it: the next drawing takes a new character.
        dlg->insert_file();
        QCOMPARE(text_of(*dlg), std::u32string(U"X\uE000\uE002"));
    }

    void traced_image_is_inserted_and_a_cancelled_trace_is_not() {
        const auto dlg = open(ordered_json{{"text", "A"}});
        // The file is never created; the trace hook answers from the script whatever path it is
        // given.
        script.file = tmp.filePath("srce.png");
        dlg->insert_file();  // the trace dialog was cancelled
        QCOMPARE(text_of(*dlg), std::u32string(U"A"));
        QVERIFY(script.warnings.isEmpty());
        // The box starts at (10, 10), so every point moves by -10 both ways: (30, 50) becomes (20,
        // 40).
        script.traced = geometry::Polys{{{10, 10}, {30, 10}, {30, 50}, {10, 10}}};
        dlg->insert_file();
        QCOMPARE(text_of(*dlg), std::u32string(U"A\uE000"));
        QCOMPARE(dlg->inserts.at(U'\uE000').polys, (geometry::Polys{{{0, 0}, {20, 0}, {20, 40}, {0, 0}}}));
        // Only the file name is kept, without its folder.
        QCOMPARE(dlg->inserts.at(U'\uE000').name, std::string("srce.png"));
    }

    void unreadable_or_empty_files_warn_and_change_nothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("trace_error");
        QTest::addColumn<QString>("warning");
        // The expected text stops at the line break, because the reader's own message follows and
        // its wording is not fixed here.
        QTest::newRow("not svg") << write("krsh.svg", "<svg this is not xml") << ""
                                 << "Tekst|Ne mozam da go otvoram fajlot:\n";
        // Valid SVG with nothing drawn in it: reading succeeds, so the warning is the one about
        // missing lines.
        QTest::newRow("empty svg") << write("prazno.svg",
                                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")
                                   << ""
                                   << "Tekst|Vo fajlot nema linii.";
        // Here the message comes from the trace hook, so the full text is known and can be given.
        QTest::newRow("image") << tmp.filePath("nema.png") << "cannot read the image"
                               << "Tekst|Ne mozam da go otvoram fajlot:\ncannot read the image";
        // An extension that is neither a drawing nor an image must end in a warning too, with
        // nothing sent to the text.
        QTest::newRow("other") << write("crtez.txt", "x") << ""
                               << "Tekst|Ne mozam da go otvoram fajlot:\n";
    }
    void unreadable_or_empty_files_warn_and_change_nothing() {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        const auto dlg = open(ordered_json{{"text", "AB"}});
        script.file = file;
        QFETCH(QString, trace_error);
        // Must follow open(), which would wipe it.
        script.trace_error = trace_error;
        dlg->insert_file();
        QCOMPARE(script.warnings.size(), 1);
        QVERIFY2(script.warnings.front().startsWith(warning), qPrintable(script.warnings.front()));
        // Rows that end in a line break promise a reason after it, so the warning has to be longer
        // than the prefix.
        if (warning.endsWith("\n")) QVERIFY(script.warnings.front().size() > warning.size());
        // A failed insertion may leave neither a stray character in the text nor an entry in the
        // map.
        QCOMPARE(text_of(*dlg), std::u32string(U"AB"));
        QVERIFY(dlg->inserts.empty());
    }

    void cancelled_file_choice_stores_nothing() {
        QSettings s = app_settings();
        // Objects for the same settings within one process share their values, so the dialog sees
        // this at once, without a sync.
        s.setValue("last_dir", "/nowhere/chosen/before");
        const auto dlg = open();
        // The script's file is still empty after open(), which the dialog takes as a cancelled
        // choice.
        dlg->insert_file();
        // The stored folder is offered as it is, although it does not exist.
        QCOMPARE(script.asked_dir, QString("/nowhere/chosen/before"));
        QCOMPARE(app_settings().value("last_dir").toString(), QString("/nowhere/chosen/before"));
    }

    void insert_without_record_is_dropped_and_a_record_is_shown() {
        // One ring of five points, the last repeating the first, already at the origin and on
        // whole numbers so it can come back unchanged.
        const ordered_json drawing = {{"name", "k.svg"}, {"polys", {{{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}}}}};
        const std::string e1 = sources::to_utf8(U"\uE001");
        const auto dlg =
            open(ordered_json{{"text", sources::to_utf8(U"A\uE000B\uE001")}, {"inserts", {{e1, drawing}}}});
        // U+E000 has no drawing in the record and is removed from the text; U+E001 has one and
        // stays, keeping its code.
        QCOMPARE(text_of(*dlg), std::u32string(U"AB\uE001"));
        QCOMPARE(image_names(*dlg->ed->document()), QStringList{"inse001"});
        QCOMPARE(dlg->params()["inserts"][e1], drawing);
        // Typing after the picture goes on as plain text.
        QTextCursor c = dlg->ed->textCursor();
        c.movePosition(QTextCursor::End);
        dlg->ed->setTextCursor(c);
        dlg->ed->setFocus();
        QTest::keyClicks(dlg->ed, "C");
        QCOMPARE(text_of(*dlg), std::u32string(U"AB\uE001C"));
        // Typed text usually takes the format of the character before it. If C had taken the
        // picture's format, image_names would list the name twice.
        QCOMPARE(image_names(*dlg->ed->document()), QStringList{"inse001"});
    }

    void blank_text_gives_no_preview_and_no_ok() {
        const auto dlg = open(ordered_json{{"text", "  \n \n"}});
        QVERIFY(dlg->polys().empty());
        QVERIFY(!dlg->b_ok->isEnabled());
        QVERIFY(dlg->lbl_size->text().isEmpty());
        // Called directly, since the disabled button could not be clicked. The result must stay
        // Rejected, the value a new dialog starts with.
        dlg->accept();  // Enter must not slip past the disabled OK
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QVERIFY(!dlg->isVisible());
        dlg->ed->setPlainText("I");
        // Shows that the blocked state is not final: once there are contours, OK and the size
        // label come back.
        dlg->update_preview();
        QVERIFY(dlg->b_ok->isEnabled());
        QVERIFY(!dlg->lbl_size->text().isEmpty());
    }

    void every_control_restarts_the_preview_data() {
        QTest::addColumn<int>("which");
        // The order must match the case numbers in the test below, as each row passes on only its
        // index.
        const char* names[] = {"font", "bold", "italic", "height",       "spacing",     "line", "align",
                               "sym",  "base", "base_h", "base_overlap", "base_margin", "text"};
        for (int i = 0; i < 13; ++i) QTest::newRow(names[i]) << i;
    }
    void every_control_restarts_the_preview() {
        QFETCH(int, which);
        const auto dlg = open();
        // Opening the dialog must leave the timer idle, or the last check would pass without the
        // control doing anything.
        QVERIFY(!dlg->preview_timer->isActive());
        QCOMPARE(dlg->preview_timer->interval(), 150);
        QVERIFY(dlg->preview_timer->isSingleShot());
        // Cases 3 to 5 index the first array with which - 3, cases 9 to 11 the second with which -
        // 9. Case 10, for example, takes later[1], the overlap.
        QDoubleSpinBox* boxes[] = {dlg->sp_height, dlg->sp_spacing, dlg->sp_line};
        QDoubleSpinBox* later[] = {dlg->sp_bh, dlg->sp_bo, dlg->sp_bm};
        switch (which) {
            case 0:
                dlg->cb_font->setCurrentFont(QFont("DejaVu Serif"));
                break;
            case 1:
                dlg->cb_bold->toggle();
                break;
            case 2:
                dlg->cb_italic->toggle();
                break;
            case 3:
            case 4:
            case 5:
                // The value has to differ, because a spin box sends no signal when it is set to
                // what it already holds. Adding 2 stays within the range of all these fields.
                boxes[which - 3]->setValue(boxes[which - 3]->value() + 2);
                break;
            case 6:
                dlg->cb_align->setCurrentIndex(2);
                break;
            case 7:
                dlg->sp_sym->setValue(150);
                break;
            case 8:
                dlg->cb_base->toggle();
                break;
            case 9:
            case 10:
            case 11:
                later[which - 9]->setValue(later[which - 9]->value() + 2);
                break;
            default:
                // The last row, 12, changes the text by way of a symbol.
                dlg->insert_symbol(U'\u2605');
                break;
        }
        QVERIFY(dlg->preview_timer->isActive());
    }

    void chosen_font_goes_into_the_record_and_the_editor() {
        const auto dlg = open();
        dlg->cb_font->setCurrentFont(QFont("DejaVu Serif"));
        // Compared with the font the box reports, not with the name asked for, so the test does
        // not depend on which family the box settles on.
        QCOMPARE(dlg->params()["family"], dlg->cb_font->currentFont().family().toStdString());
        QCOMPARE(dlg->ed->font().family(), dlg->cb_font->currentFont().family());
    }

    // Keystrokes 20 ms apart keep restarting the timer; the preview is built once, 150 ms
    // after the last of them.
    void burst_of_keystrokes_renders_once() {
        const auto dlg = open(ordered_json{{"text", ""}});
        // Counts how often the preview is built, which the contours alone would not show.
        QSignalSpy renders(dlg.get(), &TextDialog::previewed);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // Runs the event loop until the count is right or the time is up. Clearing the spy
        // afterwards leaves only the renders caused by typing.
        QTRY_COMPARE(renders.count(), 1);  // the fit once the dialog has its size
        renders.clear();
        dlg->ed->setFocus();
        // The last argument is the wait in milliseconds for each key. Events are handled during
        // it, so a timer that ran out would fire and be counted.
        QTest::keyClicks(dlg->ed, "SREKNA", Qt::NoModifier, 20);
        QCOMPARE(renders.count(), 0);
        QVERIFY(dlg->preview_timer->isActive());
        QTRY_COMPARE(renders.count(), 1);
        QVERIFY(!dlg->preview_timer->isActive());  // nothing more is due
        QCOMPARE(dlg->params()["text"], "SREKNA");
        QVERIFY(!dlg->polys().empty());
        QVERIFY(dlg->b_ok->isEnabled());
    }

    void shown_preview_fits_the_contours() {
        const auto dlg = open(ordered_json{{"text", "AB"}});
        QSignalSpy renders(dlg.get(), &TextDialog::previewed);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // The view has its real size only after this first render, so measuring earlier would test
        // a fit to the wrong size.
        QTRY_COMPARE(renders.count(), 1);
        const geometry::Box b = box_of(dlg->polys());
        // Takes the visible part of the view back into millimetres. mapToScene gives a polygon,
        // hence the bounding rectangle.
        const QRectF shown = dlg->view->mapToScene(dlg->view->viewport()->rect()).boundingRect();
        // Margin of 5 % of the longer side plus 1 mm: contours of 200 x 100 mm would get 11 mm all
        // round. The check allows half a millimetre less on each side.
        const double m = std::max(b.max_x - b.min_x, b.max_y - b.min_y) * 0.05 + 1.0;
        QVERIFY(shown.contains(QRectF(b.min_x - m + 0.5, b.min_y - m + 0.5, b.max_x - b.min_x + 2 * m - 1,
                                      b.max_y - b.min_y + 2 * m - 1)));
        // Fitted, not floating in empty space: one side is filled within a pixel's worth.
        const double fill =
            std::max((b.max_x - b.min_x + 2 * m) / shown.width(), (b.max_y - b.min_y + 2 * m) / shown.height());
        // The view and the contours seldom have the same proportions, so only the tighter
        // direction can be filled; the larger of the two ratios is that one.
        QVERIFY2(fill > 0.97, qPrintable(QString::number(fill)));
    }
};

// Creates the application object that widgets need and runs the slots. The generated file included
// after it is required because a class with Q_OBJECT is defined in this source and not in a
// header.
QTEST_MAIN(TestTextDialog)
#include "test_text_dialog.moc"
