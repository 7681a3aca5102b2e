// Line-up with base and weld in the window: texts in the installed fonts, a drawing opened from
// a real DXF file, the dialog's settings, and what the joined objects remember.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cmath>
#include <memory>

#include "compose.h"
#include "compose_dialog.h"
#include "kerf.h"
#include "main_window.h"
#include "preview_answers.h"
#include "text_tool.h"
#include "transform_ops.h"

namespace {

using geometry::Box;
using geometry::CutObject;
using geometry::Polys;

// Absolute tolerance in mm. QCOMPARE compares doubles relative to their size, which breaks down
// near zero, so box edges and differences that come out of sums are held to this fixed bound
// instead.
constexpr double EPS = 1e-6;

// The ring repeats its first point at the end, which is what makes it a closed contour; the weld
// test counts closed and open contours separately.
CutObject rect(const std::string& name, double w, double h, double x, double y) {
    CutObject o(name, {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}});
    o.x = x;
    o.y = y;
    return o;
}

// Starts from the default parameters so that the record has their full set of keys, then changes
// just text and height. The tests also build it a second time to check that a joined or split text
// still carries an equal record.
nlohmann::ordered_json text_record(const std::string& text, double height = 100.0) {
    nlohmann::ordered_json p = sources::DEFAULT_PARAMS;
    p["text"] = text;
    p["height"] = height;
    return p;
}

// A text object as the text command makes it, its box's lower-left corner at (x, y).
CutObject text_object(const std::string& text, double x, double y, double height = 100.0) {
    // Name, contours and stored record all come from this one record, so they agree. The record
    // kept in o.text is what lets _baseline find the letters' baseline; without it the object
    // counts as a drawing.
    const nlohmann::ordered_json p = text_record(text, height);
    CutObject o(sources::_text_name(p), sources::make_text_polys(p));
    o.text = p;
    o.x = x;
    o.y = y;
    return o;
}

// The result is dereferenced without a check, so the object passed in must have a box, that is,
// some contour.
Box world_box(const CutObject& o) { return *frame_ops::objects_box({&o}); }

// Two boxes match when all four sides agree within EPS, so a shift and a change of size both show.
bool near(const Box& a, const Box& b) {
    return std::abs(a.min_x - b.min_x) < EPS && std::abs(a.min_y - b.min_y) < EPS &&
           std::abs(a.max_x - b.max_x) < EPS && std::abs(a.max_y - b.max_y) < EPS;
}

// The pieces of material of an object's contours (outer rings with their holes).
std::size_t piece_count(const CutObject& o) {
    // The GEOS context has to outlive the geometry built on it, so it is a local of its own and
    // not a temporary.
    const geometry::geos::Context ctx;
    return geometry::polys_to_geom(ctx, o.base).polygons().size();
}

// Reads the console block by block and drops the empty ones. An empty console, which is one empty
// block, gives an empty list.
QStringList console_lines(const MainWindow& w) {
    QStringList out;
    for (QTextBlock b = w.console->document()->firstBlock(); b.isValid(); b = b.next())
        if (!b.text().isEmpty()) out << b.text();
    return out;
}

// The tests' answers, with the line-up dialog answered from prepared settings.
class ComposeAnswers : public Answers {
 public:
    // What the line-up dialog returns: the default settings unless a test replaces them. Resetting
    // it to no value plays the part of Cancel.
    std::optional<ComposeSettings> compose_answer = ComposeSettings{};
    // Counts the requests for the dialog, so that a test can tell a command refused beforehand (0)
    // from one cancelled in the dialog (1).
    int compose_asked = 0;
    // Answers at once without opening a dialog and leaves the settings object alone, so the
    // line-up commands run without a modal loop.
    std::optional<ComposeSettings> compose(QWidget*, QSettings&) override {
        ++compose_asked;
        return compose_answer;
    }
};

}  // namespace

// Each test function, and each data row, runs on a new window with cleared settings: init builds
// both and puts the prepared answers in, cleanup destroys the window. Tests fill the object list,
// select, call a command of w->compose directly, then look at the objects, the undo steps and the
// messages.
class TestCompose : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;
    // Points into the answers that w->dialogs owns, so it is valid only while the window of the
    // current test lives.
    ComposeAnswers* ask = nullptr;

    ObjectsBox& box() { return *w->objects; }
    // Index in the object list, not in line-up order. A command that joins or splits replaces
    // items, so the reference has to be fetched again afterwards.
    CutObject& obj(int i) { return box().items[static_cast<std::size_t>(i)]->obj; }
    // Tests compare this with a value taken just before the command, as adding objects may leave
    // steps of its own.
    std::size_t steps() const { return w->history.undo_stack.size(); }
    void select_all() {
        for (ObjItem* item : box().items) item->setSelected(true);
    }

    // "you" (60 mm), "I" (100 mm) and the circle, selected in that order but lined up by their
    // x as I, circle, you. Gives the box of the three and the undo steps before the line-up.
    std::pair<Box, std::size_t> line_up_sign() {
        box().add_object(text_object("you", 300, 40, 60));
        box().add_object(text_object("I", 20, 120));
        open_circle(200, 10);
        select_all();
        const Box before = *frame_ops::objects_box({&obj(0), &obj(1), &obj(2)});
        const std::size_t steps_before = steps();
        w->compose->compose_selected();
        return {before, steps_before};
    }

    // The circle of the shared drawings, 30 mm across, opened as the operator opens it.
    void open_circle(double x, double y) {
        // The file question is answered with this path, so the drawing goes through the window's
        // own open command and not through a shortcut.
        ask->files = {QString(VOLMARIN_FIXTURES) + "/drawings/circle.dxf"};
        w->open_files();
        // The newly opened drawing is the last item of the list; it is placed by writing to its
        // object directly.
        obj(static_cast<int>(box().items.size()) - 1).x = x;
        obj(static_cast<int>(box().items.size()) - 1).y = y;
        // Writing x and y goes past the graphics item, so it is rebuilt to match its object.
        box().items.back()->rebuild();
    }

 private slots:
    // Runs once, before the first init, because init clears the default settings and must by then
    // be working on the test's own.
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        // Dialogs write their values to the settings, so without this a test would start from what
        // an earlier one stored.
        QSettings().clear();
        w = std::make_unique<MainWindow>();
        auto answers = std::make_unique<ComposeAnswers>();
        // The plain pointer is taken before the ownership moves to the window on the next line.
        ask = answers.get();
        w->dialogs = std::move(answers);
    }
    void cleanup() { w.reset(); }

    void dialog_shows_its_controls();
    void dialog_reads_and_writes_its_settings();
    void dialog_beam_fields_follow_the_check_box();
    void dialog_seam_opens_the_real_dialog();
    void buttons_need_two_objects();
    void too_few_objects_are_refused();
    void baseline_data();
    void baseline();
    void line_up_joins_text_drawing_and_text_on_one_beam();
    void split_of_a_line_up_gives_its_objects_back();
    void line_up_without_beam_keeps_them_apart();
    void line_up_warns_of_pieces_that_miss_the_beam();
    void cancelled_line_up_changes_nothing();
    void weld_data();
    void weld();
    void weld_of_nothing_to_unite_changes_nothing();
};

// The settings are empty here, so the values checked are the dialog's own defaults.
void TestCompose::dialog_shows_its_controls() {
    QSettings s;
    ComposeDialog d(nullptr, s);
    QCOMPARE(d.windowTitle(), QString("Poredi vo red + postament"));
    // Finds the first label of the dialog, so the introduction has to stay ahead of the form's
    // labels.
    auto* intro = d.findChild<QLabel*>();
    QVERIFY(intro->wordWrap());
    QCOMPARE(intro->text(), QString("Izbranite objekti (pr. tekst 'I', znak srce, tekst 'you') se redat levo -> "
                                    "desno, se poramnuvaat na ista linija i se spojuvaat so zaednicka greda vo "
                                    "edno parce."));
    const struct {
        QDoubleSpinBox* f;
        QString label;
        double value, min, max;
    } rows[] = {{d.sp_gap, "Rastojanie megju objektite:", 10, -500, 1000},
                {d.sp_bh, "Visina na gredata:", 20, 1, 2000},
                {d.sp_bo, "Preklop so objektite:", 5, 0, 500},
                {d.sp_bm, "Dodatok levo/desno:", 10, -500, 2000}};
    auto* form = d.findChild<QFormLayout*>();
    for (const auto& r : rows) {
        QCOMPARE(qobject_cast<QLabel*>(form->labelForField(r.f))->text(), r.label);
        QCOMPARE(r.f->value(), r.value);
        QCOMPARE(r.f->minimum(), r.min);
        QCOMPARE(r.f->maximum(), r.max);
        QCOMPARE(r.f->decimals(), 1);
        QCOMPARE(r.f->singleStep(), 1.0);
        QCOMPARE(r.f->suffix(), QString(" mm"));
        // With keyboard tracking off, a half-typed number does not count as a change; the value is
        // reported when the entry is finished.
        QVERIFY(!r.f->keyboardTracking());
    }
    int row = -1;
    QFormLayout::ItemRole role{};
    form->getWidgetPosition(d.cb_base, &row, &role);
    // Form rows count from 0, so the check box is in the second row, and it takes up both columns.
    QCOMPARE(row, 1);
    QCOMPARE(role, QFormLayout::SpanningRole);
    QCOMPARE(d.cb_base->text(), QString("Dodaj postament i spoi vo edno parce"));
    QVERIFY(d.cb_base->isChecked());
    QCOMPARE(d.sp_gap->toolTip(), QString("Rastojanie megju objektite. Negativno = se preklopuvaat."));
    QCOMPARE(d.sp_bo->toolTip(), QString("Kolku gredata vleguva vo dolniot del na objektite, za da se spojat."));
}

void TestCompose::dialog_reads_and_writes_its_settings() {
    QSettings s;
    {
        // Cancel keeps the settings as they were.
        ComposeDialog d(nullptr, s);
        d.sp_gap->setValue(-5);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!s.contains("cmp_gap"));
    }
    ComposeDialog d(nullptr, s);
    // All five values are inside their ranges and differ from the defaults, so reading them back
    // proves that they were stored.
    d.sp_gap->setValue(-5);
    d.sp_bh->setValue(30);
    d.sp_bo->setValue(2.5);
    d.sp_bm->setValue(-20);
    d.cb_base->setChecked(false);
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(s.value("cmp_gap").toDouble(), -5.0);
    QCOMPARE(s.value("cmp_base").toBool(), false);
    QCOMPARE(s.value("cmp_bh").toDouble(), 30.0);
    QCOMPARE(s.value("cmp_bo").toDouble(), 2.5);
    QCOMPARE(s.value("cmp_bm").toDouble(), -20.0);

    // The next dialog opens with them, a stored value out of range clamped.
    s.setValue("cmp_bh", 5000.0);
    // The stored 5000 lies above the field's maximum, so the field shows 2000.
    ComposeDialog again(nullptr, s);
    QCOMPARE(again.sp_gap->value(), -5.0);
    QCOMPARE(again.sp_bh->value(), 2000.0);
    QCOMPARE(again.sp_bm->value(), -20.0);
    QVERIFY(!again.cb_base->isChecked());
}

void TestCompose::dialog_beam_fields_follow_the_check_box() {
    QSettings s;
    // Stored before the dialog is built, to check that the fields start out disabled and do not
    // wait for the first click.
    s.setValue("cmp_base", false);
    ComposeDialog d(nullptr, s);
    for (QDoubleSpinBox* f : {d.sp_bh, d.sp_bo, d.sp_bm}) QVERIFY(!f->isEnabled());
    // The gap stays editable because objects are also spaced when there is no beam.
    QVERIFY(d.sp_gap->isEnabled());
    d.cb_base->click();
    for (QDoubleSpinBox* f : {d.sp_bh, d.sp_bo, d.sp_bm}) QVERIFY(f->isEnabled());
    d.cb_base->click();
    QVERIFY(!d.sp_bo->isEnabled());
}

void TestCompose::dialog_seam_opens_the_real_dialog() {
    QSettings s;
    Dialogs real;
    bool seen = false;
    // The dialog runs its own loop; a zero timer reaches it once it is open.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<ComposeDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        seen = true;
        d->sp_gap->setValue(3);
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Blocks in the dialog's loop until the timer's function has clicked OK; the checks below run
    // after that.
    const std::optional<ComposeSettings> v = real.compose(nullptr, s);
    QVERIFY(seen);
    QVERIFY(v);
    QCOMPARE(v->gap, 3.0);
    // Only the gap was changed, so the other settings come back with their defaults.
    QCOMPARE(v->base_h, 20.0);
    QVERIFY(v->base);
    QCOMPARE(s.value("cmp_gap").toDouble(), 3.0);

    // Closing the window counts as a rejection, so the second call returns no value.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    QVERIFY(!real.compose(nullptr, s));
}

void TestCompose::buttons_need_two_objects() {
    QVERIFY(!box().b_weld->isEnabled());
    box().add_object(rect("A", 10, 10, 0, 0));
    QVERIFY(!box().b_weld->isEnabled());
    QVERIFY(!box().b_compose->isEnabled());
    box().add_object(rect("B", 10, 10, 50, 0));
    select_all();
    QVERIFY(box().b_weld->isEnabled());
    QVERIFY(box().b_compose->isEnabled());
    // Both objects are still in the list, so this shows that the buttons go by the selection and
    // not by the number of objects.
    box().clear_selection();
    QVERIFY(!box().b_compose->isEnabled());
}

void TestCompose::too_few_objects_are_refused() {
    box().add_object(rect("A", 10, 10, 0, 0));
    const std::size_t steps0 = steps();
    // Called directly, past the disabled buttons: the commands check the selection themselves.
    // Each gives its own message, and the list below holds them in the order of the calls.
    w->compose->compose_selected();
    w->compose->weld_selected();
    QCOMPARE(ask->infos,
             (QStringList{"Izberi gi objektite (pr. 'I', srce, 'you') so Ctrl + klik ili so vlecenje pravoagolnik "
                          "okolu niv.",
                          "Izberi dva ili poveke objekti (Ctrl + klik ili so vlecenje pravoagolnik okolu niv), pa "
                          "pritisni 'Spoi'."}));
    // The refusal comes before the dialog is asked for.
    QCOMPARE(ask->compose_asked, 0);
    QCOMPARE(steps(), steps0);
    QCOMPARE(box().items.size(), std::size_t(1));
}

void TestCompose::baseline_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("on_letters");  // the baseline lies above the box's bottom
    QTest::newRow("text with a descender") << "text" << true;
    QTest::newRow("text with its own beam") << "beam" << false;
    QTest::newRow("turned text") << "turned" << false;
    QTest::newRow("text mirrored top to bottom") << "mirrored" << false;
    QTest::newRow("drawing") << "drawing" << false;
    QTest::newRow("text record without the keys of a text") << "broken" << false;
}

void TestCompose::baseline() {
    QFETCH(QString, kind);
    QFETCH(bool, on_letters);
    // Both letters have descenders, so the baseline and the bottom of the box at y = 60 are
    // clearly different heights.
    CutObject o = text_object("gy", 40, 60);
    if (kind == "beam") (*o.text)["base"] = true;
    if (kind == "turned") o.rot = 0.5;
    if (kind == "mirrored") o.sy = -1;
    if (kind == "drawing") o.text.reset();
    // Such a record still says that it is a text without a beam but lacks the text and height to
    // build it from, so the bottom of the box has to serve.
    if (kind == "broken") o.text = nlohmann::ordered_json{{"base", false}};
    if (!on_letters) {
        QCOMPARE(_baseline(o), 60.0);
        return;
    }
    // The baseline is where the letters without descenders stand, scaled with the object.
    const double depth = -geometry::bbox(sources::make_text_polys(*o.text)).min_y;
    // Without a real descender the two checks below would pass for a baseline at the box's bottom
    // as well.
    QVERIFY(depth > 10);
    QCOMPARE(_baseline(o), 60 + depth);
    o.sy = 1.5;
    QCOMPARE(_baseline(o), 60 + 1.5 * depth);
}

void TestCompose::line_up_joins_text_drawing_and_text_on_one_beam() {
    const auto [before, steps0] = line_up_sign();

    QCOMPARE(box().items.size(), std::size_t(1));
    const CutObject& joined = obj(0);
    // The names follow the order by x, not the order of the list, and lose the "Tekst: " prefix
    // that the parts keep.
    QCOMPARE(joined.name, std::string("I + circle.dxf + you"));
    QVERIFY(!joined.text);
    QVERIFY(box().items[0]->isSelected());
    // The circle only touches the line at its lowest point, so it is the beam's reach above the
    // line that makes this one piece.
    QCOMPARE(piece_count(joined), std::size_t(1));
    QCOMPARE(w->statusBar()->currentMessage(), QString("Poredeno i spoeno so postament vo edno parce."));
    // Moving, joining and replacing the objects make a single undo step.
    QCOMPARE(steps(), steps0 + 1);
    // The joined object is put with its lower-left corner where the three objects had theirs, here
    // (20, 10).
    QCOMPARE(joined.x, before.min_x);
    QCOMPARE(joined.y, before.min_y);

    // What it remembers: the three objects as they were lined up, in line-up order.
    QVERIFY(joined.has_parts());
    const std::vector<CutObject>& parts = *joined.parts;
    QCOMPARE(parts.size(), std::size_t(3));
    QCOMPARE(parts[0].name, std::string("Tekst: I"));
    QCOMPARE(parts[1].name, std::string("circle.dxf"));
    QCOMPARE(parts[2].name, std::string("Tekst: you"));
    QVERIFY(*parts[2].text == text_record("you", 60));
    const double line = _baseline(parts[0]);
    // "I" has no descender, so its baseline is the bottom of its box, y = 120.
    QCOMPARE(line, 120.0);  // the first object does not move
    QCOMPARE(parts[0].x, 20.0);
    for (const CutObject& p : parts) QVERIFY(std::abs(_baseline(p) - line) < EPS);
    // "you" stands on its baseline: its descender reaches below the line into the beam.
    QVERIFY(parts[2].y < line - 5);
    // A drawing has no text record, so the bottom of its box goes on the line.
    QCOMPARE(parts[1].y, line);
    // The gap is measured from box to box, 10 mm by default.
    QCOMPARE(parts[1].x, parts[0].x + parts[0].size().x + 10);
    QCOMPARE(parts[2].x, parts[1].x + parts[1].size().x + 10);

    // The beam: 20 mm below the line, 10 mm beyond the outer objects; the parts' origin is the
    // joined contours' corner where they were lined up.
    const Box parts_box = *frame_ops::objects_box({&parts[0], &parts[1], &parts[2]});
    QVERIFY(joined.parts_origin);
    // In numbers: "I" starts at x = 20 and the line is y = 120, so the origin is (10, 100).
    QCOMPARE(joined.parts_origin->x, parts_box.min_x - 10);
    QCOMPARE(joined.parts_origin->y, line - 20);
    const geometry::Point size = joined.size();
    // The width is that of the three objects plus the beam's 10 mm on either side; the height runs
    // from 20 mm below the line to the top of the tallest object.
    QVERIFY(std::abs(size.x - (parts_box.max_x - parts_box.min_x + 20)) < EPS);
    QVERIFY(std::abs(size.y - (parts_box.max_y - line + 20)) < EPS);
}

void TestCompose::split_of_a_line_up_gives_its_objects_back() {
    line_up_sign();
    const CutObject& joined = obj(0);
    QCOMPARE(piece_count(joined), std::size_t(1));
    // Split into pieces, the one piece gives back the three objects, each where it stood in
    // the joined object, without the beam.
    const std::vector<CutObject> lined_up = *joined.parts;
    // How far the joined object was moved after the line-up: it stands at (20, 10) and its parts'
    // origin is (10, 100), so the shift is (10, -90). "I", lined up at (20, 120), therefore comes
    // back at (30, 30).
    const QPointF shift(joined.x - joined.parts_origin->x, joined.y - joined.parts_origin->y);
    w->texts->split_selected("pieces");
    QCOMPARE(box().items.size(), std::size_t(3));
    for (std::size_t i = 0; i < 3; ++i) {
        const CutObject& back = obj(static_cast<int>(i));
        QCOMPARE(back.name, lined_up[i].name);
        QCOMPARE(back.text.has_value(), lined_up[i].text.has_value());
        const Box was = world_box(lined_up[i]);
        QVERIFY(near(world_box(back),
                     {was.min_x + shift.x(), was.min_y + shift.y(), was.max_x + shift.x(), was.max_y + shift.y()}));
    }
    QVERIFY(*obj(2).text == text_record("you", 60));

    // The first undo brings back the joined object, the second the three originals in their old
    // list order, with "you" at x = 300 first and "I" at y = 120 second.
    w->edits->undo();
    QCOMPARE(box().items.size(), std::size_t(1));
    w->edits->undo();
    QCOMPARE(box().items.size(), std::size_t(3));
    QCOMPARE(obj(0).x, 300.0);
    QCOMPARE(obj(1).y, 120.0);
}

void TestCompose::line_up_without_beam_keeps_them_apart() {
    // A gap of -5 and no beam; the last three values are the beam's and play no part here.
    ask->compose_answer = ComposeSettings{-5, false, 20, 5, 10};
    box().add_object(text_object("A", 100, 80, 50));
    box().add_object(rect("R", 40, 30, 0, 200));
    box().add_object(text_object("xy", 250, 10, 30));
    select_all();
    const Box before = *frame_ops::objects_box({&obj(0), &obj(1), &obj(2)});
    const std::size_t steps0 = steps();
    w->compose->compose_selected();

    // Nothing is joined, so the objects keep their places in the list and only their positions
    // change.
    QCOMPARE(box().items.size(), std::size_t(3));
    QCOMPARE(steps(), steps0 + 1);
    // In x order R, A, "xy"; each 5 mm into the box of the one before.
    const CutObject& r = obj(1);
    const CutObject& a = obj(0);
    const CutObject& xy = obj(2);
    QVERIFY(std::abs((world_box(r).max_x - world_box(a).min_x) - 5) < EPS);
    QVERIFY(std::abs((world_box(a).max_x - world_box(xy).min_x) - 5) < EPS);
    QVERIFY(std::abs(_baseline(a) - _baseline(r)) < EPS);
    QVERIFY(std::abs(_baseline(xy) - _baseline(r)) < EPS);
    const Box after = *frame_ops::objects_box({&r, &a, &xy});
    // As with a beam, the group as a whole keeps its lower-left corner; only the arrangement
    // inside it is new.
    QVERIFY(std::abs(after.min_x - before.min_x) < EPS);
    QVERIFY(std::abs(after.min_y - before.min_y) < EPS);
    // The moved objects need a new path, so a re-plan must be waiting.
    QVERIFY(w->preview->preview_timer->isActive());
}

void TestCompose::line_up_warns_of_pieces_that_miss_the_beam() {
    // A dash floats above the line, higher than the beam's 5 mm reach.
    box().add_object(text_object("I", 0, 0));
    // The box of the dash starts at y = 0, but its baseline is below that. Lining up by the
    // baseline therefore leaves a space under the dash.
    box().add_object(text_object("-", 150, 0));
    select_all();
    w->compose->compose_selected();
    QCOMPARE(box().items.size(), std::size_t(1));
    // The join still goes through and gives one object of two pieces; the user is only warned, in
    // the status bar and in the console.
    QCOMPARE(piece_count(obj(0)), std::size_t(2));
    QCOMPARE(w->statusBar()->currentMessage(),
             QString("Vnimanie: rezultatot ima 2 odvoeni parcinja - zgolemi go preklopot so gredata."));
    QCOMPARE(console_lines(*w).last(), QString("Poreduvanje: 2 odvoeni parcinja (nekoj objekt ne ja dopira gredata)."));
}

void TestCompose::cancelled_line_up_changes_nothing() {
    // No value stands for a cancelled dialog.
    ask->compose_answer.reset();
    box().add_object(rect("A", 10, 10, 0, 0));
    box().add_object(rect("B", 10, 10, 50, 30));
    select_all();
    const std::size_t steps0 = steps();
    w->compose->compose_selected();
    // The dialog did come up, so it is the missing answer that stops the command, not the
    // selection check.
    QCOMPARE(ask->compose_asked, 1);
    QCOMPARE(steps(), steps0);
    QCOMPARE(obj(1).y, 30.0);
}

void TestCompose::weld_data() {
    QTest::addColumn<QString>("second");
    QTest::addColumn<QPointF>("at");
    // The closed contours of the result, holes included. The open lines are counted apart, and an
    // empty log means that no such line may appear in the console.
    QTest::addColumn<int>("rings");
    QTest::addColumn<int>("open_lines");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("log");

    // The first is a 100 x 50 rectangle at (100, 100).
    QTest::newRow("overlapping rectangles") << "rect" << QPointF(150, 120) << 1 << 0 << "Spoeno vo edno parce."
                                            << "";
    // The first ends at x = 200 and the second starts at 400, so the result is one object with two
    // separate outlines.
    QTest::newRow("apart") << "rect" << QPointF(400, 100) << 2 << 0
                           << "Vnimanie: rezultatot ima 2 odvoeni parcinja (objektite ne se dopiraat)."
                           << "Spoeno, no ima 2 odvoeni parcinja - nekoi objekti ne se dopiraat.";
    // A frame whose hole the rectangle half fills: the hole shrinks, one piece.
    QTest::newRow("into a hole") << "frame" << QPointF(60, 80) << 2 << 0 << "Spoeno vo edno parce."
                                 << "";
    // Open lines enclose no area, so they pass through the weld as they are and do not count as
    // pieces in the message.
    QTest::newRow("with open lines") << "open" << QPointF(120, 110) << 1 << 2 << "Spoeno vo edno parce."
                                     << "";
}

void TestCompose::weld() {
    QFETCH(QString, second);
    QFETCH(QPointF, at);
    QFETCH(int, rings);
    QFETCH(int, open_lines);
    QFETCH(QString, status);
    QFETCH(QString, log);

    box().add_object(rect("A", 100, 50, 100, 100));
    CutObject b = rect("Tekst: B", 100, 50, at.x(), at.y());
    if (second == "frame")
        b = CutObject("ramka", {{{0, 0}, {200, 0}, {200, 150}, {0, 150}, {0, 0}},
                                {{20, 20}, {180, 20}, {180, 130}, {20, 130}, {20, 20}}});
    if (second == "open") b = CutObject("linii", {{{0, 0}, {30, 0}}, {{0, 10}, {30, 20}}});
    // Set again because the frame and the open lines replace the object that was built with this
    // position.
    b.x = at.x();
    b.y = at.y();
    box().add_object(b);
    select_all();
    // Taken before the weld, which replaces both objects.
    const Box before = *frame_ops::objects_box({&obj(0), &obj(1)});
    const std::size_t steps0 = steps();
    w->compose->weld_selected();

    QCOMPARE(box().items.size(), std::size_t(1));
    const CutObject& joined = obj(0);
    QCOMPARE(QString::fromStdString(joined.name), "Spoeno: A + " + QString::fromStdString(b.name).remove("Tekst: "));
    const geometry::Polys world = joined.world();
    const auto closed = std::count_if(world.begin(), world.end(), geometry::is_closed);
    // For the frame at (60, 80) the hole spans 80 to 240 by 100 to 210. The rectangle, 100 to 200
    // by 100 to 150, sits on the hole's lower edge and merges with the frame there, which leaves
    // the outline and a smaller hole: 2 rings.
    QCOMPARE(int(closed), rings);
    QCOMPARE(int(world.size() - closed), open_lines);
    // In place: the joined object covers what its parts covered.
    QVERIFY(near(world_box(joined), before));
    QCOMPARE(w->statusBar()->currentMessage(), status);
    // With no matching line, value(0) gives an empty string, which is what the rows without a log
    // expect.
    QCOMPARE(console_lines(*w).filter("Spoeno").value(0), log);
    QCOMPARE(steps(), steps0 + 1);
    QVERIFY(joined.has_parts());
    QCOMPARE(joined.parts->at(0).name, std::string("A"));
    // Only the joined name drops the "Tekst: " prefix; the remembered part keeps its full name.
    QCOMPARE(joined.parts->at(1).name, b.name);
    // A weld moves nothing, so the parts' origin is simply the corner of their common box.
    QCOMPARE(*joined.parts_origin, (geometry::Point{before.min_x, before.min_y}));
    // The second rectangle is offset by (50, 20), so the union has 8 corners, and the repeated
    // first point makes 9.
    if (second == "rect" && rings == 1) QCOMPARE(joined.world()[0].size(), std::size_t(9));  // an 8-cornered outline
}

// Two objects are selected, so the count check passes, but without contours there is nothing to
// unite. The command then ends quietly: both objects stay, no undo step is added and no message is
// shown.
void TestCompose::weld_of_nothing_to_unite_changes_nothing() {
    box().add_object(CutObject("prazno", Polys{}));
    box().add_object(CutObject("prazno 2", Polys{}));
    select_all();
    const std::size_t steps0 = steps();
    w->compose->weld_selected();
    QCOMPARE(box().items.size(), std::size_t(2));
    QCOMPARE(steps(), steps0);
    QVERIFY(ask->infos.isEmpty());
}

// Supplies main with an application object and runs the private slots. The class is declared in a
// .cpp file, so its generated meta-object code has to be included below.
QTEST_MAIN(TestCompose)
#include "test_compose.moc"
