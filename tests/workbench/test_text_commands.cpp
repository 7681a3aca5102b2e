// The text, shape and split commands of the window: texts written in the real text dialog,
// edited again by a double click, shapes, and objects split into lines, words, letters and
// pieces where they stood, each change one undo step.
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <functional>
#include <memory>

#include "canvas.h"
#include "edit_ops.h"
#include "insert_editor.h"
#include "json_reader.h"
#include "main_window.h"
#include "preview_answers.h"
#include "remembered_parts.h"
#include "shapes.h"
#include "text_commands.h"
#include "text_dialog.h"
#include "text_tool.h"

using geometry::Box;
using geometry::CutObject;
using geometry::Polys;
using nlohmann::ordered_json;

namespace {

constexpr double TOL = 0.05;  // mm: letters split from a whole sit on its pieces within this

const QString FIXTURES = QStringLiteral(VOLMARIN_FIXTURES "/drawings/");
// The operator's notice that splitting drops the beam. Tests look for it as one complete console
// line, so a change of wording or a line break inside it makes them fail.
const QString BEAM_GOES =
    "Pri delenje postamentot se otstranuva. Za greda pod sekoj del, vkluci ja so 'Uredi tekst' ili "
    "'Poredi + postament'.";

using DialogEdit = std::function<void(sources::TextDialog&)>;

// Answers the text dialog with the real one: opened on the record it is given, edited, then OK
// pressed; nothing when OK is disabled. The dialog's file chooser answers `insert_file`.
class TextAnswers : public Answers {
 public:
    // Runs on the open dialog before OK is pressed; left as it is, the dialog is accepted just as
    // it opened.
    DialogEdit edit = [](sources::TextDialog&) {};
    bool cancel = false;  // Cancel instead of OK
    QString insert_file;
    // Empty stands for a cancelled shape dialog.
    std::optional<ordered_json> shape;
    // One entry per opening, empty where no record was handed over. Its size also shows that a
    // click opened no dialog.
    std::vector<std::optional<ordered_json>> opened_with;

    // The dialog is built but not executed: edit, preview and button press run straight through,
    // so no nested event loop can block the test. The answer is read from the dialog after it has
    // closed itself, while it is still alive on the stack.
    std::optional<TextAnswer> text_dialog(QWidget* parent, const std::optional<ordered_json>& record,
                                          const sources::ReadContoursFn& read) override {
        opened_with.push_back(record);
        sources::TextDialogHooks hooks = sources::default_text_hooks();
        hooks.read = read;
        // Looks at insert_file when the chooser is opened, not now, so a test may set it at any
        // time before that.
        hooks.open_file = [this](QWidget*, const QString&, const QString&, const QString&) { return insert_file; };
        sources::TextDialog dlg(parent, record, hooks);
        edit(dlg);
        // Called by hand because no event loop runs between the edit and the press. OK and the
        // contours handed back must belong to the edited text.
        dlg.update_preview();
        if (cancel) {
            dlg.reject();
            return std::nullopt;
        }
        // A click on a disabled button does nothing, which leaves the result at its initial
        // Rejected; that is how a text without contours comes back as no answer.
        dlg.b_ok->click();
        if (dlg.result() != QDialog::Accepted) return std::nullopt;
        return TextAnswer{dlg.polys(), dlg.params()};
    }
    std::optional<ordered_json> shape_dialog(QWidget*) override { return shape; }
};

// Replaces the whole text and leaves the other settings as the record opened them. The text is
// captured by value because the edit runs long after this call has returned.
DialogEdit write(const QString& text) {
    return [text](sources::TextDialog& d) { d.ed->setPlainText(text); };
}

// Reads the console block by block and skips empty blocks. A message with a line break in it would
// come back as two entries.
QStringList console_lines(const MainWindow& w) {
    QStringList out;
    for (QTextBlock b = w.console->document()->firstBlock(); b.isValid(); b = b.next())
        if (!b.text().isEmpty()) out << b.text();
    return out;
}

// Compares the four edges one by one, so a box of the right size in the wrong place fails too:
// with a tolerance of 0.05, an edge at 10.04 matches one at 10 and an edge at 10.06 does not.
bool near(const Box& a, const Box& b, double tol) {
    return std::abs(a.min_x - b.min_x) <= tol && std::abs(a.min_y - b.min_y) <= tol &&
           std::abs(a.max_x - b.max_x) <= tol && std::abs(a.max_y - b.max_y) <= tol;
}

// The boxes of the rings of the world contours.
std::vector<Box> ring_boxes(const Polys& polys) {
    std::vector<Box> out;
    for (const auto& p : polys) out.push_back(geometry::bbox({p}));
    return out;
}

// Looks in one direction: the box must be among the given ones, but nothing is used up, so two
// rings may match the same box. Tests that need completeness compare names or counts as well.
bool has_box(const std::vector<Box>& boxes, const Box& b, double tol) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return near(o, b, tol); });
}

// Starts from a copy of the default parameters, so the record is complete. The changes are applied
// last and would win even over the text.
ordered_json text_record(const std::string& text, const ordered_json& changes = ordered_json::object()) {
    ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = text;
    for (const auto& [k, v] : changes.items()) p[k] = v;
    return p;
}

// Contours and record come from the same parameters, as for a text written in the dialog. Storing
// the record is what makes the object count as a text for editing and for splitting into lines,
// words and letters.
CutObject text_object(const ordered_json& p, double x = 50, double y = 60) {
    CutObject o(sources::_text_name(p), sources::make_text_polys(p));
    o.text = p;
    o.x = x;
    o.y = y;
    return o;
}

CutObject rect_object(const std::string& name, double w, double h, double x, double y) {
    CutObject o(name, {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}});
    o.x = x;
    o.y = y;
    return o;
}

// Joins the objects into one with their world contours, remembering them as the weld does.
CutObject joined(const std::string& name, const std::vector<CutObject>& parts) {
    // The parts are flattened with their position, turn and scale already applied, so the joined
    // object itself needs none but a position: the smallest corner of all contours. Rectangles at
    // x = 0 and x = 50 give x = 0.
    Polys world;
    for (const CutObject& c : parts)
        for (const auto& p : c.world()) world.push_back(p);
    CutObject o(name, world);
    const Box b = geometry::bbox(world);
    o.x = b.min_x;
    o.y = b.min_y;
    _remember_parts(o, parts, world);
    return o;
}

// Press, release, double click, release: what a real double click delivers.
void double_click(QWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// Names in list order, which is also what the split tests use to check the order of the parts.
QStringList names(const MainWindow& w) {
    QStringList out;
    for (const ObjItem* i : w.objects->items) out << QString::fromStdString(i->obj.name);
    return out;
}

}  // namespace

// Runs the commands on a real main window whose dialogs are answered by TextAnswers. A new window
// is made for each test and each data row, but the settings are kept in one folder for the whole
// class, so what a test stores there can reach the next one.
class TestTextCommands : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;
    // Not owned: the window holds the answers, so this pointer is valid from init until cleanup.
    TextAnswers* ask = nullptr;

    // Hands back the last item of the list, where a new object lands. The tests also count on the
    // new object being the selected one: they split right after adding, without selecting
    // anything.
    ObjItem* add(CutObject o) {
        w->objects->add_object(std::move(o));
        return w->objects->items.back();
    }
    QAction* split_entry(std::string_view kind) { return w->texts->split_action(kind); }
    // Opens the split menu's state as the operator would see it.
    void open_split_menu() { emit w->objects->b_split->menu()->aboutToShow(); }
    // Goes through the menu as an operator would: the state of the entries is brought up to date
    // first, then the entry must be enabled. A QVERIFY that fails here marks the test as failed
    // but leaves just this helper, so the calling test carries on.
    void split(std::string_view kind) {
        open_split_menu();
        QVERIFY(split_entry(kind)->isEnabled());
        split_entry(kind)->trigger();
    }

 private slots:
    // Comes before the first window is made, since the window opens its settings when it is built.
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        w = std::make_unique<MainWindow>();
        // The stored text outlives the window that wrote it; without this, the text of an earlier
        // test would open in the dialog instead of the defaults.
        w->settings.remove("last_text");
        auto answers = std::make_unique<TextAnswers>();
        // Taken before the move, after which the local pointer is empty.
        ask = answers.get();
        w->dialogs = std::move(answers);
    }
    void cleanup() { w.reset(); }

    void commands_are_reachable_and_follow_the_selection();
    void writing_a_text_adds_one_object_and_remembers_it();
    void unreadable_last_text_opens_the_defaults_data();
    void unreadable_last_text_opens_the_defaults();
    void cancelled_or_empty_dialog_changes_nothing();
    void inserted_drawing_and_symbol_travel_into_the_object();
    void double_click_edits_in_place_keeping_the_mirror();
    void shapes_are_added_centred_without_a_record();
    void split_gives_the_parts_in_order_data();
    void split_gives_the_parts_in_order();
    void split_keeps_turned_and_mirrored_letters_in_place();
    void split_with_a_beam_says_the_beam_goes();
    void nothing_to_split_says_so_and_changes_nothing_data();
    void nothing_to_split_says_so_and_changes_nothing();
    void welded_piece_gives_back_what_it_was_made_of();
    void welded_pieces_apart_are_numbered_pieces();
    void lined_up_text_and_drawing_split_into_letters_and_the_drawing();
};

void TestTextCommands::commands_are_reachable_and_follow_the_selection() {
    for (QAction* a : {w->a_text, w->a_shape}) QVERIFY(a->isEnabled());
    QCOMPARE(w->a_text->shortcut(), QKeySequence("Ctrl+T"));
    QCOMPARE(w->a_shape->shortcut(), QKeySequence("Ctrl+Shift+B"));
    QVERIFY(w->objects->b_add_text->isEnabled());
    QVERIFY(!w->objects->b_edit_text->isEnabled());
    QVERIFY(!w->objects->b_split->isEnabled());
    QCOMPARE(w->objects->b_edit_text->toolTip(), QString("Ili dvoen klik na tekstot"));
    QStringList entries;
    for (QAction* a : w->objects->b_split->menu()->actions()) entries << a->text();
    QCOMPARE(entries, (QStringList{"Na redovi", "Na zborovi", "Na bukvi", "Na delovi (posebni parcinja)"}));
    // With nothing selected the entry for pieces stays enabled; it is the disabled button, checked
    // above, that keeps the menu out of reach.
    open_split_menu();
    for (std::string_view kind : {"lines", "words", "letters"}) QVERIFY(!split_entry(kind)->isEnabled());
    QVERIFY(split_entry("pieces")->isEnabled());

    add(rect_object("Pravoagolnik 10 x 10", 10, 10, 0, 0));
    QVERIFY(!w->objects->b_edit_text->isEnabled());
    QVERIFY(w->objects->b_split->isEnabled());
    // The entries are not expected to follow the selection by themselves, so the menu is opened
    // again after each change of it.
    open_split_menu();
    QVERIFY(!split_entry("words")->isEnabled());
    add(text_object(text_record("AB")));
    QVERIFY(w->objects->b_edit_text->isEnabled());
    open_split_menu();
    for (const SplitEntry& e : SPLIT_ENTRIES) QVERIFY(split_entry(e.kind)->isEnabled());
    w->objects->clear_selection();
    QVERIFY(!w->objects->b_edit_text->isEnabled());
    QVERIFY(!w->objects->b_split->isEnabled());
}

void TestTextCommands::writing_a_text_adds_one_object_and_remembers_it() {
    ask->edit = write("Srekna\nNova   Godina 2027");
    w->objects->b_add_text->click();
    QCOMPARE(w->objects->items.size(), std::size_t(1));
    QCOMPARE(ask->opened_with.size(), std::size_t(1));
    QVERIFY(!ask->opened_with.front());  // nothing remembered yet: the defaults
    const CutObject& o = w->objects->items.front()->obj;
    // For the name, the line break and the run of spaces each become one space, giving 23
    // characters; the first 20, up to the 2 of the year, are kept and three dots follow.
    QCOMPARE(o.name, std::string("Tekst: Srekna Nova Godina 2..."));
    QCOMPARE(w->objects->obj_list->item(0)->text(), QString::fromStdString(o.name));
    QVERIFY((*o.text)["text"] == "Srekna\nNova   Godina 2027");
    // The record alone must give the same contours again, because a later edit starts from it.
    // Both sides pass through the CutObject constructor, so they are compared in the same form.
    QCOMPARE(o.base, CutObject("", sources::make_text_polys(*o.text)).base);
    const geometry::Point s = o.size();  // centred on the 600 x 400 work area
    QVERIFY(std::abs(o.x + s.x / 2 - 300) < 1e-6 && std::abs(o.y + s.y / 2 - 200) < 1e-6);
    QCOMPARE(w->history.undo_stack.size(), std::size_t(1));
    const QString stored = w->settings.value("last_text").toString();
    QVERIFY(workbench::parse_json_bounded(stored.toStdString()) == *o.text);

    // The next text starts from it, and the menu entry does the same as the button.
    ask->edit = [](sources::TextDialog& d) { d.sp_height->setValue(40); };
    // Only the height is changed, so the second text shows both that the remembered record was
    // opened and that the newly accepted one replaces it.
    w->a_text->trigger();
    QCOMPARE(ask->opened_with.size(), std::size_t(2));
    QVERIFY(*ask->opened_with.back() == *o.text);
    QCOMPARE(w->objects->items.size(), std::size_t(2));
    QVERIFY((*w->objects->items.back()->obj.text)["height"] == 40.0);
    QVERIFY(workbench::parse_json_bounded(w->settings.value("last_text").toString().toStdString())["height"] == 40.0);
}

void TestTextCommands::unreadable_last_text_opens_the_defaults_data() {
    QTest::addColumn<QString>("stored");
    // The three rows fail at different points: the first lacks its closing brace, the second is
    // valid JSON but an array, and the third is a well-formed object with 300 arrays inside one
    // another.
    QTest::newRow("not json") << "{\"text\": \"AB\"";
    QTest::newRow("not a record") << "[1, 2]";
    QTest::newRow("nested too deep") << "{\"text\": " + QString(300, '[') + QString(300, ']') + "}";
}

void TestTextCommands::unreadable_last_text_opens_the_defaults() {
    QFETCH(QString, stored);
    w->settings.setValue("last_text", stored);
    ask->edit = [](sources::TextDialog& d) { QVERIFY(d.params() == sources::DEFAULT_PARAMS); };
    w->texts->add_text();
    QCOMPARE(ask->opened_with.size(), std::size_t(1));
    // The dialog gets no record at all, rather than a damaged or half-filled one.
    QVERIFY(!ask->opened_with.front());
    QCOMPARE(w->objects->items.front()->obj.name, std::string("Tekst: ТЕКСТ"));
}

void TestTextCommands::cancelled_or_empty_dialog_changes_nothing() {
    // A known record is stored first, so that a cancelled dialog overwriting it would show up at
    // the end.
    w->settings.setValue("last_text", QString::fromStdString(text_record("STARO").dump()));
    ask->edit = write(" \n  ");  // no contours: OK stays disabled
    w->texts->add_text();
    // This text has contours and could be accepted, which leaves Cancel as the sole reason that
    // nothing is added.
    ask->edit = write("NOVO");
    ask->cancel = true;
    w->texts->add_text();
    QVERIFY(w->objects->items.empty());
    QVERIFY(w->history.empty());
    QVERIFY(workbench::parse_json_bounded(w->settings.value("last_text").toString().toStdString())["text"] == "STARO");
    ask->shape.reset();
    w->a_shape->trigger();
    QVERIFY(w->objects->items.empty());
}

void TestTextCommands::inserted_drawing_and_symbol_travel_into_the_object() {
    ask->insert_file = FIXTURES + "square_with_hole.dxf";
    ask->edit = [](sources::TextDialog& d) {
        d.ed->setPlainText("I");
        // After setPlainText the cursor stands at the start, so the drawing would land before the
        // I. textCursor returns a copy, hence the moved cursor has to be set back.
        QTextCursor c = d.ed->textCursor();
        c.movePosition(QTextCursor::End);
        d.ed->setTextCursor(c);
        d.insert_file();
        for (QAction* a : d.b_sym->menu()->actions())
            if (a->text().endsWith("Srce")) a->trigger();
    };
    w->texts->add_text();
    QCOMPARE(w->objects->items.size(), std::size_t(1));
    const CutObject& o = w->objects->items.front()->obj;
    // The drawing takes up one character of the text, U+E000. The name shows a visible sign in its
    // place, while the record keeps the character itself along with one entry in inserts.
    QCOMPARE(o.name, std::string("Tekst: I▣♥"));
    QVERIFY((*o.text)["text"] == sources::to_utf8(U"I\uE000\u2665"));
    QCOMPARE((*o.text)["inserts"].size(), std::size_t(1));
    // I, the square with its hole, the heart: the drawing stands as tall as the capital.
    QCOMPARE(o.base.size(), std::size_t(4));
    const std::vector<Box> boxes = ring_boxes(o.base);
    QVERIFY(std::count_if(boxes.begin(), boxes.end(), [](const Box& b) {
                return std::abs(b.max_x - b.min_x - 100) < TOL && std::abs(b.max_y - b.min_y - 100) < TOL;
            }) == 1);
}

void TestTextCommands::double_click_edits_in_place_keeping_the_mirror() {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    ObjItem* item = add(text_object(text_record("MIR"), 120, 80));
    // Mirrored left to right and enlarged one and a half times, so the test can tell apart what an
    // edit keeps and what it resets.
    item->obj.sx = -1.5;
    item->obj.sy = 1.5;
    item->obj.rot = 30;
    // The fields were changed directly on the object, so the item has to be rebuilt before the
    // canvas shows, and can be clicked at, the new place.
    item->rebuild();
    add(rect_object("Pravoagolnik 60 x 40", 60, 40, 450, 300));
    // A recognisable value: editing an existing text must leave the remembered one alone, which is
    // checked below.
    w->settings.setValue("last_text", "{}");
    // The view must have its final scale before a scene point is turned into a pixel; otherwise
    // the click could miss the outline.
    w->canvas->fit_area();
    QApplication::processEvents();
    const geometry::Polyline ring = item->obj.world().front();
    // The middle of the first edge lies exactly on the outline, whatever the turn and scale; the
    // middle of the object's box could fall between letters.
    const QPointF on_outline((ring[0].x + ring[1].x) / 2, (ring[0].y + ring[1].y) / 2);
    const QPoint at = w->canvas->mapFromScene(on_outline);
    const std::size_t steps = w->history.undo_stack.size();

    ask->edit = write("MIRNO");
    double_click(w->canvas->viewport(), at);
    QCOMPARE(ask->opened_with.size(), std::size_t(1));
    QVERIFY(*ask->opened_with.front() == text_record("MIR"));
    const CutObject& o = item->obj;
    QCOMPARE(o.name, std::string("Tekst: MIRNO"));
    QCOMPARE(w->objects->obj_list->item(0)->text(), QString("Tekst: MIRNO"));
    // The edit keeps the sign of the scale but not its size: -1.5 becomes -1 and 1.5 becomes 1, so
    // the text takes the height its record gives and stays mirrored. Turn and position are kept
    // exactly.
    QCOMPARE(o.sx, -1.0);
    QCOMPARE(o.sy, 1.0);
    QCOMPARE(o.rot, 30.0);
    QCOMPARE(o.x, 120.0);
    QCOMPARE(o.y, 80.0);
    QCOMPARE(o.base, CutObject("", sources::make_text_polys(text_record("MIRNO"))).base);
    QCOMPARE(w->history.undo_stack.size(), steps + 1);
    QCOMPARE(w->settings.value("last_text").toString(), QString("{}"));
    // An edit also has to set the preview going again, since the contours have changed.
    QVERIFY(w->preview->preview_timer->isActive());

    // The button does the same; a double click on a drawing opens nothing.
    w->objects->clear_selection();
    item->setSelected(true);
    ask->edit = write("MIR");
    w->objects->b_edit_text->click();
    QCOMPARE(item->obj.name, std::string("Tekst: MIR"));
    const geometry::Polyline box = w->objects->items.back()->obj.world().front();
    // A quarter along an edge, away from the handles of the selection frame.
    const QPointF quarter((3 * box[0].x + box[1].x) / 4, (3 * box[0].y + box[1].y) / 4);
    // For an edge from (450, 300) to (510, 300) the point is (465, 300). The click selects the
    // drawing, and the count of openings stays at two: the first double click and the button.
    double_click(w->canvas->viewport(), w->canvas->mapFromScene(quarter));
    QVERIFY(w->objects->items.back()->isSelected());
    QCOMPARE(ask->opened_with.size(), std::size_t(2));

    QCOMPARE(w->history.undo_stack.size(), steps + 2);
    // One undo step each: two undos give back the mirrored, scaled text.
    w->edits->undo();
    w->edits->undo();
    // The object is fetched from the list again; the test does not count on the earlier item
    // pointer after an undo.
    const CutObject& back = w->objects->items.front()->obj;
    QCOMPARE(back.name, std::string("Tekst: MIR"));
    QCOMPARE(back.sx, -1.5);
    QCOMPARE(back.sy, 1.5);
}

void TestTextCommands::shapes_are_added_centred_without_a_record() {
    ask->shape = sources::shape_params("ellipse", 100, 100);
    w->a_shape->trigger();
    QCOMPARE(w->objects->items.size(), std::size_t(1));
    const CutObject& o = w->objects->items.front()->obj;
    QCOMPARE(o.name, std::string("Krug Ø100"));
    QVERIFY(!o.text);
    QCOMPARE(o.base.front().size(), std::size_t(629));
    // The smallest corner of a 100 x 100 shape centred at (300, 200): 300 - 50 = 250 and 200 - 50
    // = 150.
    QVERIFY(std::abs(o.x - 250) < 1e-6 && std::abs(o.y - 150) < 1e-6);
    QCOMPARE(w->history.undo_stack.size(), std::size_t(1));
    QVERIFY(!w->objects->b_edit_text->isEnabled());
}

void TestTextCommands::split_gives_the_parts_in_order_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    const QString n = "Tekst: AB CD EF";
    // The text has an empty line between its two lines of letters; it yields no part, so two are
    // expected and not three.
    QTest::newRow("lines") << "lines" << QStringList{"Tekst: AB CD", "Tekst: EF"};
    QTest::newRow("words") << "words" << QStringList{"Tekst: AB", "Tekst: CD", "Tekst: EF"};
    QTest::newRow("letters") << "letters"
                             << QStringList{"Tekst: A", "Tekst: B", "Tekst: C", "Tekst: D", "Tekst: E", "Tekst: F"};
    // Pieces are numbered after the whole, as they carry no text of their own. The holes of A, B
    // and D stay with their letters, so six letters give six pieces.
    QTest::newRow("pieces") << "pieces"
                            << QStringList{n + " (1)", n + " (2)", n + " (3)", n + " (4)", n + " (5)", n + " (6)"};
}

void TestTextCommands::split_gives_the_parts_in_order() {
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    // An object that is not selected stands first in the list. It must stay in place, unselected
    // and untouched, which is why the names are compared from the second one on.
    add(rect_object("Pravoagolnik 5 x 5", 5, 5, 500, 300));
    // A copy, because the split takes the object itself out of the list.
    const CutObject whole = add(text_object(text_record("AB CD\n\nEF")))->obj;
    split(kind.toStdString());
    QCOMPARE(names(*w).mid(1), expected);
    QCOMPARE(console_lines(*w).back(), QString("Tekst: AB CD EF e podelen na %1 delovi.").arg(expected.size()));
    QVERIFY(!console_lines(*w).contains(BEAM_GOES));
    const std::vector<Box> whole_rings = ring_boxes(whole.world());
    for (std::size_t i = 1; i < w->objects->items.size(); ++i) {
        const ObjItem* part = w->objects->items[i];
        QVERIFY(part->isSelected());
        QCOMPARE(bool(part->obj.text), kind != "pieces");
        QVERIFY(!part->obj.has_parts());
        // Letters and pieces must lie within 0.05 mm of the rings of the whole; lines and words
        // are allowed 0.3 mm.
        for (const Box& b : ring_boxes(part->obj.world()))  // every ring where it stood
            QVERIFY2(has_box(whole_rings, b, kind == "letters" || kind == "pieces" ? TOL : 0.3),
                     qPrintable(QString::fromStdString(part->obj.name)));
    }
    QVERIFY(!w->objects->items.front()->isSelected());
    // One undo must remove all the parts and bring back the whole with its record, so the split is
    // a single step however many parts it gives.
    w->edits->undo();
    QCOMPARE(names(*w), (QStringList{"Pravoagolnik 5 x 5", "Tekst: AB CD EF"}));
    QVERIFY(w->objects->items.back()->obj.text == whole.text);
}

void TestTextCommands::split_keeps_turned_and_mirrored_letters_in_place() {
    ObjItem* item = add(text_object(text_record("KVA"), 200, 100));
    // Unequal scales together with a turn make the order of the steps matter: a letter's offset
    // within the text has to be scaled and mirrored first and turned afterwards, or the letter
    // lands beside its place.
    item->obj.sx = -0.8;
    item->obj.sy = 1.2;
    item->obj.rot = 30;
    item->rebuild();
    const CutObject whole = item->obj;
    split("letters");
    QCOMPARE(w->objects->items.size(), std::size_t(3));
    const std::vector<Box> whole_rings = ring_boxes(whole.world());
    for (const ObjItem* part : w->objects->items) {
        QCOMPARE(part->obj.sx, -0.8);
        QCOMPARE(part->obj.sy, 1.2);
        QCOMPARE(part->obj.rot, 30.0);
        for (const Box& b : ring_boxes(part->obj.world())) QVERIFY(has_box(whole_rings, b, TOL));
    }
}

void TestTextCommands::split_with_a_beam_says_the_beam_goes() {
    const ordered_json p = text_record("NA GREDA", {{"base", true}});
    const CutObject whole = add(text_object(p))->obj;
    split("words");
    QCOMPARE(names(*w), (QStringList{"Tekst: NA", "Tekst: GREDA"}));
    QVERIFY(console_lines(*w).contains(BEAM_GOES));
    for (const ObjItem* part : w->objects->items) {
        QVERIFY((*part->obj.text)["base"] == false);
        // The beam was the lowest part of the whole, so the letters must stand more than 10 mm
        // above the old bottom edge. This also fails if the letters drop into the place of the
        // beam.
        QVERIFY(geometry::bbox(part->obj.world()).min_y > geometry::bbox(whole.world()).min_y + 10);
    }
}

void TestTextCommands::nothing_to_split_says_so_and_changes_nothing_data() {
    QTest::addColumn<bool>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("info");
    const QString one = "Objektot ima samo eden del, nema sto da se podeli.";
    const QString no_text =
        "Ovoj objekt ne e tekst, pa nema redovi / zborovi / bukvi.\nProbaj 'Podeli -> Na delovi (posebni parcinja)'.";
    QTest::newRow("one letter") << true << "letters" << one;
    QTest::newRow("one line") << true << "lines" << one;
    QTest::newRow("drawing in words") << false << "words" << no_text;
    QTest::newRow("one piece") << false << "pieces" << one;
}

void TestTextCommands::nothing_to_split_says_so_and_changes_nothing() {
    QFETCH(bool, text);
    QFETCH(QString, kind);
    QFETCH(QString, info);
    add(text ? text_object(text_record("A")) : rect_object("Pravoagolnik 10 x 10", 10, 10, 0, 0));
    const std::size_t steps = w->history.undo_stack.size();
    // Calls the command directly, because for a drawing the menu entry for words is disabled and
    // the split helper would stop there. The command has to give its own answer in that case.
    w->texts->split_selected(kind.toStdString());
    QCOMPARE(ask->infos, QStringList{info});
    QCOMPARE(w->objects->items.size(), std::size_t(1));
    QCOMPARE(w->history.undo_stack.size(), steps);
}

void TestTextCommands::welded_piece_gives_back_what_it_was_made_of() {
    const CutObject text = text_object(text_record("TL"), 100, 100);
    const Box tb = geometry::bbox(text.world());
    // A plate around the letters: they are its holes, and the whole is one piece.
    const CutObject bar =
        rect_object("Greda", tb.max_x - tb.min_x + 10, tb.max_y - tb.min_y + 10, tb.min_x - 5, tb.min_y - 5);
    ObjItem* item = add(joined("Spoeno", {text, bar}));
    // Moved after joining, so the remembered places are out of date by 40 mm. The parts must come
    // back with the move added: the text from x = 100 at 140.
    item->obj.x += 40;  // the joined object moved since
    item->rebuild();
    split("pieces");
    // The joined contours form one piece, which would leave nothing to split, so the remembered
    // parts are given back instead, with their names and the text record.
    QCOMPARE(names(*w), (QStringList{"Tekst: TL", "Greda"}));
    const CutObject& t = w->objects->items[0]->obj;
    QVERIFY(t.text == text.text);
    QVERIFY(std::abs(t.x - (text.x + 40)) < 1e-6 && std::abs(t.y - text.y) < 1e-6);
    QVERIFY(!w->objects->items[1]->obj.text);
    QVERIFY(std::abs(w->objects->items[1]->obj.x - (bar.x + 40)) < 1e-6);
}

void TestTextCommands::welded_pieces_apart_are_numbered_pieces() {
    const CutObject a = rect_object("A", 10, 10, 0, 0);
    const CutObject b = rect_object("B", 10, 10, 50, 0);
    add(joined("Spoeno", {a, b}));
    open_split_menu();
    QVERIFY(split_entry("words")->isEnabled());  // remembered parts offer the text kinds
    split("pieces");
    // Here the contours lie apart, 40 mm from each other, so they are split by their shape: the
    // pieces are numbered after the whole, and the names A and B do not return.
    QCOMPARE(names(*w), (QStringList{"Spoeno (1)", "Spoeno (2)"}));
    for (const ObjItem* part : w->objects->items) {
        QVERIFY(!part->obj.text);
        QVERIFY(!part->obj.has_parts());
    }
    QCOMPARE(w->objects->items[1]->obj.x, 50.0);
}

void TestTextCommands::lined_up_text_and_drawing_split_into_letters_and_the_drawing() {
    const CutObject text = text_object(text_record("HI"), 20, 40);
    const CutObject heart = rect_object("srce.svg", 30, 30, 200, 40);
    // A joined object inside a joined one is split through as well.
    const CutObject inner = joined("Vnatre", {text_object(text_record("YO"), 300, 40)});
    const CutObject beam = rect_object("Greda", 400, 20, 10, 25);
    ObjItem* item = add(joined("Poredeno", {text, heart, inner}));
    // The line-up's beam is in the joined contours but is no remembered part.
    Polys with_beam = item->obj.world();
    for (const auto& p : beam.world()) with_beam.push_back(p);
    item->obj.base = CutObject("", with_beam).base;
    // The beam begins at (10, 25), left of and below the parts, so the smallest corner of the
    // whole moves there. Origin and position must change together: a difference between them
    // counts as a move of the object and would shift the parts.
    item->obj.parts_origin = geometry::Point{geometry::bbox(with_beam).min_x, geometry::bbox(with_beam).min_y};
    item->obj.x = item->obj.parts_origin->x;
    item->obj.y = item->obj.parts_origin->y;
    item->rebuild();
    split("letters");
    // The letters of the text come first, then the drawing unsplit, then the letters from the
    // inner joined object: the order in which the parts were joined. The beam is in the contours
    // but gives no object.
    QCOMPARE(names(*w), (QStringList{"Tekst: H", "Tekst: I", "srce.svg", "Tekst: Y", "Tekst: O"}));
    QVERIFY(console_lines(*w).contains(BEAM_GOES));
    const std::vector<Box> rings = ring_boxes(text.world());
    // H is a single ring, so the box of the whole part can be looked up among the rings of the
    // text.
    QVERIFY(has_box(rings, geometry::bbox(w->objects->items[0]->obj.world()), TOL));
    QVERIFY(near(geometry::bbox(w->objects->items[2]->obj.world()), geometry::bbox(heart.world()), 1e-6));
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTextCommands)
#include "test_text_commands.moc"
