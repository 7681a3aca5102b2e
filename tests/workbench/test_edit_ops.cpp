// Undo, the clipboard, duplicate and select all in a real window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "canvas.h"
#include "object_record.h"
#include "project_test_window.h"

namespace {

// The format the tests read copied records from and plant payloads under. It has to equal the one
// the window uses, or the copy test finds no data and the refusal rows no longer reach the parser.
constexpr char CLIP_MIME[] = "application/x-volmarin";

// The part of an object's state that the tests compare before and after an edit. The coordinates
// are compared exactly, so the expected positions are whole numbers.
struct Placement {
    std::string name;
    double x;
    double y;
    bool selected;
    bool operator==(const Placement&) const = default;
};

// Keeps the order of the items, so a comparison also fails when the objects are right but their
// order has changed.
std::vector<Placement> placements(const MainWindow& w) {
    std::vector<Placement> out;
    for (const ObjItem* i : w.objects->items) out.push_back({i->obj.name, i->obj.x, i->obj.y, i->isSelected()});
    return out;
}

// Writes a list as "a (100, 50)*; b (200, 60)", the star marking a selected object. The text is
// allocated with qstrdup because QTest releases what toString returns with delete[].
char* describe(const std::vector<Placement>& ps) {
    QStringList out;
    for (const Placement& p : ps)
        out << QString("%1 (%2, %3)%4")
                   .arg(QString::fromStdString(p.name))
                   .arg(p.x)
                   .arg(p.y)
                   .arg(p.selected ? "*" : "");
    return qstrdup(qPrintable(out.join("; ")));
}

// How long the status bar keeps its current message, in ms; 0 until it is replaced.
int message_ms(const MainWindow& w) {
    // QStatusBar keeps a child timer for a message with a timeout. The interval is read rather
    // than the remaining time, so the result does not depend on how long the test has been
    // running.
    const QTimer* t = w.statusBar()->findChild<QTimer*>();
    return t && t->isActive() ? t->interval() : 0;
}

void put_on_clipboard(const QByteArray& payload, const QString& text = {}) {
    auto* data = new QMimeData;
    // A null payload leaves the format out altogether, as when another program has copied plain
    // text; an empty but non-null one would still be offered.
    if (!payload.isNull()) data->setData(CLIP_MIME, payload);
    data->setText(text);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// Presses the left button at a work-area point, moves by (dx, dy) pixels with it held, and
// lets go: an object dragged on the canvas as the operator drags it.
void drag_on_canvas(Canvas* canvas, QPointF at, QPoint by) {
    // The start is given in scene units and the movement in viewport pixels, so only the start
    // goes through mapFromScene.
    QWidget* vp = canvas->viewport();
    const QPoint from = canvas->mapFromScene(at);
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    for (const QPoint to : {from + by / 2, from + by}) {
        // The move events are built by hand to report the left button as held, which graphics
        // items check before they follow the mouse. sendEvent delivers each one before returning,
        // so both arrive ahead of the release.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(vp->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &move);
    }
    QTest::mouseRelease(vp, Qt::LeftButton, {}, from + by);
}

}  // namespace

namespace QTest {
// Lets a failed QCOMPARE print both lists. The specialisation has to precede the first comparison
// of this type, so it stands above the tests.
template <>
char* toString(const std::vector<Placement>& ps) {
    return describe(ps);
}
}  // namespace QTest

// Each test opens its own TestWindow, which is destroyed when the test function returns and so
// before cleanup drops the isolated settings. The operations are started through menu actions,
// buttons or direct calls, and then checked in three places: the object list, the undo stack and
// the clipboard.
class TestEditOps : public QObject {
    Q_OBJECT

    std::unique_ptr<IsolatedSettings> store;

 private slots:
    void init() {
        store = std::make_unique<IsolatedSettings>();
        // The clipboard belongs to the application and outlives a window, so a copy from one test
        // would otherwise be pasted in the next.
        QApplication::clipboard()->clear();
    }
    void cleanup() { store.reset(); }

    void undo_keeps_thirty_steps();
    void undo_restores_deep_copies_and_selects_nothing();
    void undo_never_touches_cut_settings();
    void copy_puts_records_and_names_on_the_clipboard();
    void copy_with_nothing_selected_changes_nothing();
    void pastes_step_ten_millimetres_each();
    void many_copies_are_named_as_one_at_a_time();
    void duplicate_leaves_the_clipboard_alone();
    void cut_then_undo_brings_the_objects_back();
    void paste_refuses_foreign_payloads_data();
    void paste_refuses_foreign_payloads();
    void select_all_selects_every_object();
    void which_operations_record_a_step_data();
    void which_operations_record_a_step();
};

void TestEditOps::undo_keeps_thirty_steps() {
    TestWindow w;
    QVERIFY(!w->objects->b_undo->isEnabled());
    for (int i = 0; i < 31; ++i) w->objects->add_object(square("o" + std::to_string(i), 5, i, 0));
    // Each of the 31 additions records the state before it, and only 30 are kept. The oldest, the
    // empty document, drops out, so thirty undos end with "o0" still there.
    QCOMPARE(w->history.undo_stack.size(), 30u);
    QVERIFY(w->objects->b_undo->isEnabled());

    for (int i = 0; i < 30; ++i) w->a_undo->trigger();
    QCOMPARE(w.status(), QString("Vrateno."));
    QCOMPARE(message_ms(*w.w), 3000);
    QCOMPARE(w->objects->items.size(), 1u);  // the state after the first edit
    QCOMPARE(w->objects->items[0]->obj.name, std::string("o0"));
    QVERIFY(!w->objects->b_undo->isEnabled());

    w->objects->b_undo->click();  // disabled: nothing happens
    // The action, unlike the button, still runs on an empty stack and reports that there is
    // nothing to undo.
    w->a_undo->trigger();
    QCOMPARE(w.status(), QString("Nema sto da se vrati."));
    QCOMPARE(message_ms(*w.w), 3000);
    QCOMPARE(w->objects->items.size(), 1u);
}

void TestEditOps::undo_restores_deep_copies_and_selects_nothing() {
    TestWindow w;
    geometry::CutObject joined = square("joined", 10, 1, 2);
    // Nested parts and text are filled in because a shallow snapshot would share them with the
    // live object.
    joined.parts = std::vector{square("part", 3)};
    joined.parts_origin = geometry::Point{1, 2};
    joined.text = nlohmann::ordered_json{{"text", "ab"}};
    w->objects->add_object(joined);
    // This addition records the state holding "joined" alone, and that is what the undo below
    // returns to.
    w->objects->add_object(square("second", 4));
    // A drag is not recorded; undo takes it back together with the last recorded edit.
    w->objects->items[0]->obj.x = 99;
    // Changes the live object's nested part behind the undo stack's back. If the snapshot shared
    // its parts, the undo would bring back "changed" instead of "part".
    w->objects->items[0]->obj.parts->front().name = "changed";
    w->objects->items[0]->rebuild();

    w->edits->undo();

    QCOMPARE(placements(*w.w), (std::vector<Placement>{{"joined", 1, 2, false}}));
    const geometry::CutObject& back = w->objects->items[0]->obj;
    QCOMPARE(back.parts->front().name, std::string("part"));
    QCOMPARE(back.text->at("text").get<std::string>(), std::string("ab"));
    QCOMPARE(w->objects->obj_list->count(), 1);
    QCOMPARE(w->objects->selected_item(), nullptr);
}

void TestEditOps::undo_never_touches_cut_settings() {
    TestWindow w;
    w->objects->add_object(square("a", 10));
    // The settings are changed after the addition was recorded, so a snapshot that included them
    // would put the old values back on undo.
    w->cut->sp_feed->setValue(900);
    w->cut->sp_kerf->setValue(1.5);
    w->cut->start_code = "M3";
    w->edits->undo();
    QVERIFY(w->objects->items.empty());
    QCOMPARE(w->cut->sp_feed->value(), 900.0);
    QCOMPARE(w->cut->sp_kerf->value(), 1.5);
    QCOMPARE(w->cut->start_code, QString("M3"));
}

void TestEditOps::copy_puts_records_and_names_on_the_clipboard() {
    TestWindow w;
    w->objects->add_object(square("Ж one", 10, 5, 5));
    w->objects->add_object(square("skip", 10));
    w->objects->add_object(square("two", 20, 7, 8));
    // Adding an object selects it, so all three selections are set explicitly to leave the middle
    // one out.
    w->objects->items[0]->setSelected(true);
    w->objects->items[2]->setSelected(true);
    w->objects->items[1]->setSelected(false);

    w->a_copy->trigger();

    QCOMPARE(w.status(), QString("Kopirani 2 objekti."));
    QCOMPARE(message_ms(*w.w), 3000);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QVERIFY(data->hasFormat(CLIP_MIME));
    QCOMPARE(data->text(), QString("Ж one, two"));
    const QByteArray payload = data->data(CLIP_MIME);
    QVERIFY(std::all_of(payload.begin(), payload.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
    QVERIFY(payload.contains("\\u0416"));
    const auto doc = nlohmann::ordered_json::parse(payload.toStdString());
    QCOMPARE(doc.size(), 2u);
    // Records follow the order of the objects and skip the unselected one, so the second is "two"
    // at x = 7.
    QCOMPARE(workbench::obj_from_dict(doc[1]).x, 7.0);
}

void TestEditOps::copy_with_nothing_selected_changes_nothing() {
    TestWindow w;
    put_on_clipboard(QByteArray(), "earlier");
    w->objects->add_object(square("a", 10));
    // Preset to a value other than zero, so that a copy which wrongly restarts the paste offsets
    // would show.
    w->edits->paste_count = 2;
    w->canvas->scene()->clearSelection();
    w->statusBar()->clearMessage();

    QVERIFY(!w->edits->copy_selected());
    QCOMPARE(QApplication::clipboard()->text(), QString("earlier"));
    QCOMPARE(w->edits->paste_count, 2);
    QVERIFY(w.status().isEmpty());
}

void TestEditOps::pastes_step_ten_millimetres_each() {
    TestWindow w;
    w->objects->add_object(square("a", 10, 100, 50));
    w->objects->add_object(square("b", 10, 200, 60));
    w->edits->select_all();
    QVERIFY(w->edits->copy_selected());
    const std::size_t steps = w->history.undo_stack.size();

    // The n-th paste is placed 10 * n from the copied position, not from the previous paste's
    // objects: "a" at 100 gives 110, 120 and 130. Only the newest pair stays selected.
    for (int i = 0; i < 3; ++i) w->a_paste->trigger();

    // Each copy takes the next number its name has free in the document.
    QCOMPARE(placements(*w.w), (std::vector<Placement>{{"a", 100, 50, false},
                                                       {"b", 200, 60, false},
                                                       {"a (2)", 110, 60, false},
                                                       {"b (2)", 210, 70, false},
                                                       {"a (3)", 120, 70, false},
                                                       {"b (3)", 220, 80, false},
                                                       {"a (4)", 130, 80, true},
                                                       {"b (4)", 230, 90, true}}));
    // Each paste adds two objects but records one step.
    QCOMPARE(w->history.undo_stack.size(), steps + 3);
    QCOMPARE(w->objects->obj_list->count(), 8);

    // A new copy starts the offsets again.
    w->edits->copy_selected();
    w->edits->paste();
    // The pair just copied is the last one pasted, with "a (4)" at x = 130 and "b (4)" at y = 90,
    // so a restarted offset gives 140 and 100. A count that carried on would add 40 instead of 10.
    QCOMPARE(w->objects->items[8]->obj.x, 140.0);
    QCOMPARE(w->objects->items[9]->obj.y, 100.0);
}

// The rule for one copy, looked up against every name there is.
std::string copy_name_by_search(const std::vector<std::string>& names, const std::string& name) {
    const auto taken = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (!taken(name)) return name;
    static const std::regex numbered(R"(^(.*) \((\d+)\)$)");
    std::smatch m;
    // A trailing number is dropped before a new one is chosen, so a copy of "b (2)" becomes "b
    // (3)" and not "b (2) (2)". "(x)" has no digits and is kept whole, giving "(x) (2)".
    const std::string stem = std::regex_match(name, m, numbered) ? m[1].str() : name;
    // Numbering starts at 2 and takes the first gap. The names are finite, so the loop ends.
    for (int n = 2;; ++n)
        if (const std::string c = stem + " (" + std::to_string(n) + ")"; !taken(c)) return c;
}

void TestEditOps::many_copies_are_named_as_one_at_a_time() {
    TestWindow w;
    // The starting names leave gaps at 2 and 4 to 6 for "img.png" and include forms that are easy
    // to misread: brackets without a number, a number below 2 and one with a leading zero.
    std::vector<std::string> names = {"img.png", "img.png (3)", "img.png (7)", "(x)", "b (2)", "Ж (1)", "c (02)"};
    for (const std::string& n : names) w->objects->_add_object(square(n, 1));
    const std::vector<std::string> copied = {"img.png", "img.png (3)", "b (2)", "nov", "nov", "(x)", "Ж (1)", "c (02)"};
    std::vector<geometry::CutObject> paste;
    for (int round = 0; round < 60; ++round)
        for (const std::string& n : copied) paste.push_back(square(n, 1));

    // Pastes 60 rounds of 8 names, 480 objects, in one call. The result must match naming them one
    // after another.
    w->edits->_paste_objects(paste, 10);

    // Each expected name is added before the next lookup, so later copies see the earlier ones of
    // the same batch.
    for (const geometry::CutObject& o : paste) names.push_back(copy_name_by_search(names, o.name));
    QCOMPARE(w->objects->items.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) QCOMPARE(w->objects->items[i]->obj.name, names[i]);
    // The first round: the free numbers in turn, a new name as it is, then copied itself.
    const std::vector<std::string> first = {"img.png (2)", "img.png (4)", "b (3)", "nov",
                                            "nov (2)",     "(x) (2)",     "Ж (2)", "c (2)"};
    // The seven original objects come first, so the pasted ones start at index 7.
    for (std::size_t i = 0; i < first.size(); ++i) QCOMPARE(w->objects->items[7 + i]->obj.name, first[i]);
    // "c (02)" ends each round and its copies count from 2, so the sixtieth is 61.
    QCOMPARE(w->objects->items.back()->obj.name, std::string("c (61)"));
    QCOMPARE(w->objects->obj_list->count(), static_cast<int>(names.size()));
    QCOMPARE(w->objects->selected_items().size(), paste.size());
}

void TestEditOps::duplicate_leaves_the_clipboard_alone() {
    TestWindow w;
    w->objects->add_object(square("a", 10, 100, 50));
    w->edits->copy_selected();
    w->edits->paste();
    QCOMPARE(w->edits->paste_count, 1);
    QVERIFY(w->objects->b_duplicate->isEnabled());

    w->objects->b_duplicate->click();  // the pasted copy at (110, 60) is selected

    QCOMPARE(placements(*w.w),
             (std::vector<Placement>{{"a", 100, 50, false}, {"a (2)", 110, 60, false}, {"a (3)", 120, 70, true}}));
    QCOMPARE(w->edits->paste_count, 1);
    w->a_duplicate->trigger();
    // The duplicate at 120 was left selected, so duplicating again steps on from it to 130.
    QCOMPARE(w->objects->items.back()->obj.x, 130.0);
    w->edits->paste();  // still the clipboard's object, second paste
    // The clipboard still holds "a" at 100 and this is its second paste, so the offset is 20. Had
    // the duplicates been counted, it would be larger.
    QCOMPARE(w->objects->items.back()->obj.x, 120.0);

    w->canvas->scene()->clearSelection();
    const std::size_t n = w->objects->items.size();
    // With nothing selected the call must leave the document as it is.
    w->edits->duplicate_selected();
    QCOMPARE(w->objects->items.size(), n);
    QVERIFY(!w->objects->b_duplicate->isEnabled());
}

void TestEditOps::cut_then_undo_brings_the_objects_back() {
    TestWindow w;
    for (const char* name : {"a", "b", "c"}) w->objects->add_object(square(name, 10));
    w->objects->add_object(square("stays", 5));
    w->canvas->scene()->clearSelection();
    for (int i = 0; i < 3; ++i) w->objects->items[static_cast<std::size_t>(i)]->setSelected(true);

    w->a_cut->trigger();
    QCOMPARE(w->objects->items.size(), 1u);
    // Three objects were removed in one step, so a single undo returns them, unselected.
    w->edits->undo();

    QCOMPARE(w->objects->items.size(), 4u);
    QCOMPARE(w->objects->selected_item(), nullptr);
    QCOMPARE(QApplication::clipboard()->text(), QString("a, b, c"));
    // Undo restores the document but leaves the clipboard, so the three cut objects can still be
    // pasted: 4 + 3 = 7.
    w->edits->paste();
    QCOMPARE(w->objects->items.size(), 7u);
}

void TestEditOps::paste_refuses_foreign_payloads_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("message");
    // Only a clipboard without the format gets a message; the rows below carry the format with
    // unusable contents and are refused silently.
    QTest::newRow("plain text only") << QByteArray() << "Nema kopirani objekti.";
    QTest::newRow("not JSON") << QByteArray("[{") << "";
    QTest::newRow("an object") << QByteArray(R"({"name":"a"})") << "";
    QTest::newRow("array of numbers") << QByteArray("[1, 2]") << "";
    QTest::newRow("record lacking keys") << QByteArray(R"([{"name":"a","base":[]}])") << "";
    // The first record is complete, so this row shows that a payload is taken whole or not at all:
    // one bad record keeps the good one out too.
    QTest::newRow("good record then a bad one")
        << QByteArray(R"([{"name":"a","base":[],"x":0,"y":0,"sx":1,"sy":1,"rot":0},{"name":"b"}])") << "";
    QTest::newRow("empty array") << QByteArray("[]") << "";
}

void TestEditOps::paste_refuses_foreign_payloads() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);
    TestWindow w;
    w->objects->add_object(square("a", 10));
    put_on_clipboard(payload, "some text");
    w->statusBar()->clearMessage();

    w->a_paste->trigger();

    QCOMPARE(w->objects->items.size(), 1u);
    QCOMPARE(w->history.undo_stack.size(), 1u);
    // A refused paste must not use up an offset, or the next good one would land too far away.
    QCOMPARE(w->edits->paste_count, 0);
    QCOMPARE(w.status(), message);
    if (!message.isEmpty()) QCOMPARE(message_ms(*w.w), 3000);
}

void TestEditOps::select_all_selects_every_object() {
    TestWindow w;
    for (const char* name : {"a", "b", "c"}) w->objects->add_object(square(name, 10));
    const std::size_t steps = w->history.undo_stack.size();
    w->a_select_all->trigger();
    QVERIFY(std::all_of(w->objects->items.begin(), w->objects->items.end(),
                        [](const ObjItem* i) { return i->isSelected(); }));
    QCOMPARE(w->objects->obj_list->currentRow(), 0);
    // Selecting changes no object, so it records nothing to undo.
    QCOMPARE(w->history.undo_stack.size(), steps);
}

void TestEditOps::which_operations_record_a_step_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("recorded");
    // The row name is also the key into the test's table of operations; at() throws for a name
    // without an entry there.
    for (const char* op : {"add", "delete", "cut", "paste", "duplicate"}) QTest::newRow(op) << QString(op) << true;
    for (const char* op :
         {"delete with nothing selected", "drag on the canvas", "property field", "cut setting", "copy", "select all"})
        QTest::newRow(op) << QString(op) << false;
}

// A recorded operation is taken back whole by one undo; one that is not recorded is lost
// together with the edit recorded before it.
void TestEditOps::which_operations_record_a_step() {
    QFETCH(QString, op);
    QFETCH(bool, recorded);
    TestWindow w;
    w->show();
    // The drag row sends mouse events to the viewport, so the window must really be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
    w->canvas->fit_area();
    w->objects->add_object(square("a", 40, 100, 100));
    w->objects->add_object(square("b", 40, 300, 200));  // selected, the current object
    const std::map<QString, std::function<void()>> ops = {
        {"add", [&] { w->objects->add_object(square("c", 10, 50, 50)); }},
        {"delete", [&] { w->objects->delete_selected(); }},
        {"cut", [&] { w->a_cut->trigger(); }},
        {"paste",
         [&] {
             // Fills the clipboard for the paste. Copying records no step, as its own row checks,
             // so the one step counted belongs to the paste.
             w->edits->copy_selected();
             w->a_paste->trigger();
         }},
        {"duplicate", [&] { w->a_duplicate->trigger(); }},
        {"delete with nothing selected",
         [&] {
             w->canvas->scene()->clearSelection();
             w->objects->delete_selected();
         }},
        {"drag on the canvas",
         [&] {
             // The press lands 20 in from b's position in both directions, half its side of 40, so
             // it takes hold of b and not of a.
             drag_on_canvas(w->canvas, {320, 220}, {40, -30});
         }},
        {"property field", [&] { w->objects->sp_x->setValue(250); }},
        {"cut setting", [&] { w->cut->sp_feed->setValue(999); }},
        {"copy", [&] { w->a_copy->trigger(); }},
        {"select all", [&] { w->a_select_all->trigger(); }},
    };
    const std::vector<Placement> before = placements(*w.w);
    const std::size_t steps = w->history.undo_stack.size();

    ops.at(op)();
    // An operation that silently did nothing would also leave the step count unchanged, so the
    // drag and the field are first shown to have had an effect.
    if (op == "drag on the canvas") QVERIFY2(w->objects->items[1]->obj.x > 300, "the drag did not move the object");
    if (op == "property field") QCOMPARE(w->objects->items[1]->obj.x, 250.0);
    QCOMPARE(w->history.undo_stack.size(), steps + (recorded ? 1 : 0));

    w->edits->undo();
    // After an unrecorded operation the undo takes back the last recorded edit, the addition of
    // "b", so only "a" remains, at its original place.
    std::vector<Placement> expected = recorded ? before : std::vector<Placement>{{"a", 100, 100, true}};
    // Undo leaves nothing selected, so the flags are cleared in both kinds of expected list.
    for (Placement& p : expected) p.selected = false;
    QCOMPARE(placements(*w.w), expected);
}

QTEST_MAIN(TestEditOps)
#include "test_edit_ops.moc"
