// The objects box: opening files, placing objects, and keeping list, canvas and fields in step.
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app_support.h"
#include "canvas.h"
#include "main_window.h"
#include "preview_answers.h"

namespace {

// A closed w by h rectangle with one corner at the origin, so tests can predict its size and scale
// factors by simple arithmetic.
geometry::CutObject rect_object(const std::string& name, double w, double h) {
    return geometry::CutObject(name, {{{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}}});
}

// The document has one block per line of the console. Blank ones are dropped, so the size of the
// result is the number of messages and tests can index them directly.
QStringList console_lines(const MainWindow& w) {
    QStringList out;
    for (QTextBlock b = w.console->document()->firstBlock(); b.isValid(); b = b.next())
        if (!b.text().isEmpty()) out << b.text();
    return out;
}

// The label of a field's row in the form that holds it.
QString row_label(QWidget* field) {
    // Climbs from the field through its parents and asks each form layout found below them.
    // labelForField gives null for a form that does not hold the field, the cast passes that on,
    // and the search continues. An empty result means no form has a label for it.
    for (QWidget* p = field->parentWidget(); p; p = p->parentWidget())
        for (QFormLayout* form : p->findChildren<QFormLayout*>())
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(field))) return label->text();
    return {};
}

// The answers of the tests, but the image goes to the real trace dialog.
class RealTrace : public Answers {
 public:
    // The qualified call skips the prepared answer in Answers and runs the code of Dialogs itself,
    // while files and warnings still go through the test's answers.
    std::optional<geometry::Polys> trace_image(QWidget* parent, const QString& path) override {
        return Dialogs::trace_image(parent, path);
    }
};

}  // namespace

// Qt Test calls init before and cleanup after every test function and every data row, so each
// starts with a new window, no objects and an empty history. The slots run in the order of their
// declaration, and a slot ending in _data supplies the rows for the one of the same name.
class TestObjectsPanel : public QObject {
    Q_OBJECT

    QTemporaryDir settings_dir;
    std::unique_ptr<MainWindow> w;
    // Points into the object handed over to w->dialogs and does not own it. A test that puts
    // something else there must stop using this pointer, and open() with it.
    Answers* ask = nullptr;

    // Plays the user picking these files in the open dialog: the list is replaced, not extended,
    // and open_files then gets it as the dialog's answer.
    void open(const QStringList& names) {
        ask->files.clear();
        for (const QString& n : names) ask->files << data_file(n);
        w->open_files();
    }

 private slots:
    // Runs once, before the first window is built, so that the windows find the isolated settings
    // from their construction on.
    void initTestCase() { isolate_settings(settings_dir); }
    void init() {
        w = std::make_unique<MainWindow>();
        auto answers = std::make_unique<Answers>();
        // The raw pointer has to be taken before the move, since the local unique_ptr is empty
        // afterwards.
        ask = answers.get();
        w->dialogs = std::move(answers);
    }
    void cleanup() { w.reset(); }

    void box_holds_its_fields_and_buttons();
    void box_texts_and_tooltips();
    void open_dialog_offers_four_filters_from_last_dir();
    void three_svgs_become_three_centred_objects();
    void open_contours_beside_closed_ones_are_logged();
    void all_open_drawing_keeps_its_lines_without_a_note();
    void failures_warn_and_the_rest_still_opens_data();
    void failures_warn_and_the_rest_still_opens();
    void traced_image_becomes_an_object();
    void unreadable_image_warns_through_the_real_dialog();
    void cancelled_trace_adds_nothing();
    void larger_than_area_gets_negative_position();
    void size_edits_follow_the_proportion_lock_data();
    void size_edits_follow_the_proportion_lock();
    void width_of_a_turned_object_scales_the_shown_width();
    void size_edit_axis_follows_the_rotation_data();
    void size_edit_axis_follows_the_rotation();
    void size_edit_of_a_flat_object_changes_nothing();
    void moving_by_field_and_by_drag();
    void list_and_canvas_selection_follow_each_other();
    void fields_need_a_current_object();
    void undo_button_follows_the_undo_stack();
    void delete_removes_selected_only();
    void removing_an_item_keeps_the_others_selection();
    void delete_key_works_on_the_canvas();
};

void TestObjectsPanel::box_holds_its_fields_and_buttons() {
    // The expected state of a field while there is no object: its range, starting value, step,
    // decimals and suffix.
    struct Field {
        QDoubleSpinBox* f;
        double min, max, value, step;
        int decimals;
        QString suffix;
    };
    const Field fields[] = {
        {w->objects->sp_x, -10000, 10000, 0, 1, 2, " mm"}, {w->objects->sp_y, -10000, 10000, 0, 1, 2, " mm"},
        {w->objects->sp_w, 0.01, 10000, 1, 1, 2, " mm"},   {w->objects->sp_h, 0.01, 10000, 1, 1, 2, " mm"},
        {w->objects->sp_rot, -360, 360, 0, 90, 1, " °"},
    };
    for (const Field& r : fields) {
        QCOMPARE(r.f->minimum(), r.min);
        QCOMPARE(r.f->maximum(), r.max);
        QCOMPARE(r.f->value(), r.value);
        QCOMPARE(r.f->singleStep(), r.step);
        QCOMPARE(r.f->decimals(), r.decimals);
        QCOMPARE(r.f->suffix(), r.suffix);
        // With keyboard tracking off, a typed value is reported once it is finished. Typing 200
        // must not resize the object to 2 and 20 on the way.
        QVERIFY(!r.f->keyboardTracking());
        QVERIFY(!r.f->isEnabled());
    }
    QVERIFY(w->objects->cb_lock->isChecked());
    QCOMPARE(w->objects->obj_list->maximumHeight(), 90);
    // Operations not built yet are present but never fake.
    for (QPushButton* b :
         {w->objects->b_rot_left, w->objects->b_rot_right, w->objects->b_rot_180, w->objects->b_mirror_h,
          w->objects->b_mirror_v, w->objects->b_duplicate, w->objects->b_edit_text, w->objects->b_split,
          w->objects->b_weld, w->objects->b_compose, w->objects->b_undo})
        QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
    QVERIFY(
        w->objects->b_rot_left->toolTip().endsWith("\nPovekje izbrani objekti se vrtat zaedno, okolu nivniot centar."));
    QVERIFY(w->a_open_files->isEnabled());
    // The delete action stays enabled with nothing selected, unlike the panel's own delete button,
    // so its handler has to cope with an empty selection.
    QVERIFY(w->a_delete->isEnabled());
}

void TestObjectsPanel::box_texts_and_tooltips() {
    // The three rotation buttons share this ending, as they turn a multiple selection about its
    // common centre.
    const QString tail = "\nPovekje izbrani objekti se vrtat zaedno, okolu nivniot centar.";
    const struct {
        QPushButton* b;
        QString text, tip;
    } buttons[] = {
        {w->objects->b_rot_left, "↺ 90°", "90° nalevo (Ctrl+Shift+R)" + tail},
        {w->objects->b_rot_right, "↻ 90°", "90° nadesno (Ctrl+R)" + tail},
        {w->objects->b_rot_180, "180°", "Prevrti za 180°" + tail},
        {w->objects->b_mirror_h, "Ogledalo ↔", "Prevrti levo-desno (horizontalno)"},
        {w->objects->b_mirror_v, "Ogledalo ↕", "Prevrti gore-dole (vertikalno)"},
        {w->objects->b_duplicate, "Dupliraj", ""},
        {w->objects->b_add_text, "Dodadi tekst...", ""},
        {w->objects->b_edit_text, "Uredi tekst...", "Ili dvoen klik na tekstot"},
        {w->objects->b_split, "Podeli", "Podeli go objektot na posebni delovi (kako 'Break Apart' vo Corel)"},
        {w->objects->b_weld, "Spoi",
         "Gi spojuva izbranite objekti vo edno parce (kako 'Weld' vo Corel).\n"
         "Izberi gi so Ctrl + klik ili so vlecenje pravoagolnik."},
        {w->objects->b_compose, "Poredi + postament...",
         "Izbranite objekti (pr. 'I', srce, 'you') gi reda vo ista linija\n"
         "i gi spojuva so zaednicka greda vo edno parce."},
        {w->objects->b_undo, "↶ Vrati",
         "Vrati go posledniot cekor (Ctrl+Z):\ndodavanje, brisenje, podeli, spoi, poredi, uredi tekst"},
    };
    for (const auto& r : buttons) {
        QCOMPARE(r.b->text(), r.text);
        QCOMPARE(r.b->toolTip(), r.tip);
    }
    // The lists are compared as a whole, so the order of the menu entries counts as well as their
    // wording.
    QStringList split_entries;
    for (const QAction* a : w->objects->b_split->menu()->actions()) split_entries << a->text();
    QCOMPARE(split_entries, (QStringList{"Na redovi", "Na zborovi", "Na bukvi", "Na delovi (posebni parcinja)"}));

    const struct {
        QWidget* f;
        QString label;
    } rows[] = {{w->objects->sp_x, "X:"},
                {w->objects->sp_y, "Y:"},
                {w->objects->sp_w, "Sirina:"},
                {w->objects->sp_h, "Visina:"},
                {w->objects->sp_rot, "Rotacija:"}};
    for (const auto& r : rows) QCOMPARE(row_label(r.f), r.label);
    QCOMPARE(w->objects->cb_lock->text(), QString("Zadrzi proporcii"));
    // This relies on the list being a direct child widget of the group box. Wrapping the list in
    // another widget would make the cast give null and stop the test at the next line.
    auto* box = qobject_cast<QGroupBox*>(w->objects->obj_list->parentWidget());
    QVERIFY(box);
    QCOMPARE(box->title(), QString("Objekti"));
    QPushButton* b_open = nullptr;
    QPushButton* b_delete = nullptr;
    // These two buttons are looked up by their text within the box, so renaming either one fails
    // the check below before a null pointer can be used.
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text() == "Otvori...") b_open = b;
        if (b->text() == "Izbrisi") b_delete = b;
    }
    QVERIFY(b_open && b_delete);
    QVERIFY(!b_delete->isEnabled());  // needs a current object
    QVERIFY(b_open->isEnabled());
    // click() runs the connected handler before it returns, so the caption is already recorded on
    // the next line.
    b_open->click();
    QCOMPARE(ask->open_caption, QString("Otvori crtez ili slika"));
}

void TestObjectsPanel::open_dialog_offers_four_filters_from_last_dir() {
    // Starting from an empty stored folder makes the first open_dir predictable, whatever an
    // earlier test has left in the settings.
    w->settings.setValue("last_dir", QString());
    open({"square_40.svg"});
    QCOMPARE(ask->open_caption, QString("Otvori crtez ili slika"));
    QCOMPARE(ask->open_dir, QString());
    const QString imgs = "*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.webp";
    QCOMPARE(ask->open_filters, "Crtezi i sliki (*.svg *.dxf " + imgs + ");;Crtezi (*.svg *.dxf);;Sliki (" + imgs +
                                    ");;Site fajlovi (*.*)");
    // The folder of the opened file is stored, not the path of the file itself.
    QCOMPARE(w->settings.value("last_dir").toString(), QString(VOLMARIN_TEST_DATA) + "/preview");

    // The next dialog opens where the last file came from; cancelling adds nothing.
    ask->files.clear();
    // An empty file list stands for a cancelled dialog: the dialog is still asked for, and with
    // the stored folder, but the object count below stays at one.
    w->open_files();
    QCOMPARE(ask->open_dir, QString(VOLMARIN_TEST_DATA) + "/preview");
    QCOMPARE(w->objects->items.size(), size_t(1));
}

void TestObjectsPanel::three_svgs_become_three_centred_objects() {
    open({"square_40.svg", "rect_80x30.svg", "triangle_60.svg"});
    QCOMPARE(w->objects->items.size(), size_t(3));
    QCOMPARE(w->objects->obj_list->count(), 3);
    const QString names[] = {"square_40.svg", "rect_80x30.svg", "triangle_60.svg"};
    for (size_t i = 0; i < 3; ++i) {
        const geometry::CutObject& o = w->objects->items[i]->obj;
        QCOMPARE(QString::fromStdString(o.name), names[i]);
        QCOMPARE(w->objects->obj_list->item(int(i))->text(), names[i]);
        const geometry::Point s = o.size();
        // Position is the lower corner of the object's box, so half the size is added to get its
        // centre, which must be (300, 200). The 80 x 30 rectangle therefore lands at x = 260 and y
        // = 185.
        QVERIFY(std::abs(o.x + s.x / 2 - 300) < 1e-6);
        QVERIFY(std::abs(o.y + s.y / 2 - 200) < 1e-6);
        // Each newly opened object takes over the selection, so only the last one is left
        // selected.
        QCOMPARE(w->objects->items[i]->isSelected(), i == 2);
    }
    QCOMPARE(w->objects->selected_item(), w->objects->items[2]);
    QCOMPARE(w->objects->obj_list->currentRow(), 2);
    QCOMPARE(w->history.undo_stack.size(), size_t(3));  // each file its own step
    // The fields show the last file, the triangle, which is 60 wide and 50 high.
    QCOMPARE(w->objects->sp_w->value(), 60.0);
    QCOMPARE(w->objects->sp_h->value(), 50.0);
    const QStringList log = console_lines(*w);
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[1], QString("Vneseno: rect_80x30.svg  (80.0 x 30.0 mm, 1 konturi)"));
}

void TestObjectsPanel::open_contours_beside_closed_ones_are_logged() {
    open({"closed3_open2.svg"});
    QCOMPARE(w->objects->items.size(), size_t(1));
    // The two open lines are dropped from the object as well as being mentioned in the log.
    QCOMPARE(w->objects->items[0]->obj.base.size(), size_t(3));
    const QStringList log = console_lines(*w);
    QCOMPARE(log.size(), 2);
    // Start and end are checked separately, which leaves the size in the middle of the message
    // open.
    QVERIFY2(log[0].startsWith("Vneseno: closed3_open2.svg  ("), qPrintable(log[0]));
    QVERIFY2(log[0].endsWith(" mm, 3 konturi)"), qPrintable(log[0]));
    QCOMPARE(log[1], QString("  Ignorirani 2 otvoreni linii (oznaki, krstinja) - zicata ne moze da gi "
                             "sece bez da go presece materijalot."));
}

void TestObjectsPanel::all_open_drawing_keeps_its_lines_without_a_note() {
    open({"open_only.svg"});
    QCOMPARE(w->objects->items.size(), size_t(1));
    // With no closed contour in the drawing, the open lines are what gets cut, so both are kept.
    QCOMPARE(w->objects->items[0]->obj.base.size(), size_t(2));
    const QStringList log = console_lines(*w);
    // Comparing the complete log also proves that no second line about ignored contours follows.
    QCOMPARE(log, QStringList{"Vneseno: open_only.svg  (80.0 x 80.0 mm, 2 konturi)"});
}

void TestObjectsPanel::failures_warn_and_the_rest_still_opens_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("whole");  // otherwise the reader's own error text follows
    // The warnings quote the full path, so the expected texts are built from data_file and not
    // from the bare name.
    const QString txt = data_file("notes.txt");
    QTest::newRow("text file through all files")
        << "notes.txt"
        << "Ne mozam da go otvoram fajlot:\n" + txt + "\n\nPodrzani se samo SVG i DXF fajlovi." << true;
    const QString empty = data_file("empty.svg");
    QTest::newRow("drawing without lines")
        << "empty.svg"
        << "Vo fajlot nema linii za secenje:\n" + empty +
               "\n\nAko ima tekst, pretvori go vo pateki (vo Inkscape: Path > Object to Path)."
        << true;
    const QString missing = data_file("missing.svg");
    QTest::newRow("missing drawing") << "missing.svg"
                                     << "Ne mozam da go otvoram fajlot:\n" + missing + "\n\n"
                                     << false;
}

void TestObjectsPanel::failures_warn_and_the_rest_still_opens() {
    QFETCH(QString, file);
    QFETCH(QString, warning);
    QFETCH(bool, whole);
    // The failing file comes first, so the good one can only arrive if opening goes on after the
    // warning.
    open({file, "square_40.svg"});
    QCOMPARE(ask->warnings.size(), 1);
    // For the missing drawing just the beginning is fixed. The longer size then proves that some
    // error text of the reader really follows the blank line.
    if (whole)
        QCOMPARE(ask->warnings[0], warning);
    else
        QVERIFY2(ask->warnings[0].startsWith(warning) && ask->warnings[0].size() > warning.size(),
                 qPrintable(ask->warnings[0]));
    QCOMPARE(w->objects->items.size(), size_t(1));
    QCOMPARE(QString::fromStdString(w->objects->items[0]->obj.name), QString("square_40.svg"));
}

void TestObjectsPanel::traced_image_becomes_an_object() {
    // The trace dialog answers through the seam: an image that cannot be read warns, a traced
    // one becomes an object named after the file.
    ask->trace_error = "cannot read";
    // The upper-case extension is deliberate: the file must still be treated as an image and reach
    // the trace step.
    open({"photo.PNG"});
    QCOMPARE(ask->warnings,
             QStringList{"Ne mozam da ja otvoram slikata:\n" + data_file("photo.PNG") + "\n\ncannot read"});
    QVERIFY(w->objects->items.empty());

    ask->trace_error.clear();
    // The outer contour sets the size of 30 x 20, and the small square inside it only adds to the
    // contour count, giving the 2 in the log line below.
    ask->traced =
        geometry::Polys{{{0, 0}, {30, 0}, {30, 20}, {0, 20}, {0, 0}}, {{5, 5}, {10, 5}, {10, 10}, {5, 10}, {5, 5}}};
    open({"logo.webp"});
    QCOMPARE(w->objects->items.size(), size_t(1));
    QCOMPARE(QString::fromStdString(w->objects->items[0]->obj.name), QString("logo.webp"));
    // Centred on 300 with a width of 30, the object starts at 300 - 15 = 285.
    QCOMPARE(w->objects->items[0]->obj.x, 285.0);
    QCOMPARE(console_lines(*w).last(), QString("Kontura od slika: logo.webp  (30.0 x 20.0 mm, 2 konturi)"));
}

void TestObjectsPanel::unreadable_image_warns_through_the_real_dialog() {
    auto real = std::make_unique<RealTrace>();
    RealTrace* seam = real.get();
    w->dialogs = std::move(real);
    // The files are set on the new answers directly, because open() would still write to the ones
    // that have just been replaced.
    seam->files = {data_file("broken.png"), data_file("square_40.svg")};
    w->open_files();
    // The text after the blank line comes from the real trace code, not from a prepared answer as
    // in the test before.
    QCOMPARE(seam->warnings, QStringList{"Ne mozam da ja otvoram slikata:\n" + data_file("broken.png") +
                                         "\n\nSlikata ne moze da se procita."});
    QCOMPARE(w->objects->items.size(), size_t(1));
    QCOMPARE(QString::fromStdString(w->objects->items[0]->obj.name), QString("square_40.svg"));
}

void TestObjectsPanel::cancelled_trace_adds_nothing() {
    // An empty result without an error text means the user cancelled. It must be told apart from a
    // failure, so no warning may appear, and the next file still opens.
    ask->traced.reset();
    open({"photo.jpg", "square_40.svg"});
    QVERIFY(ask->warnings.isEmpty());
    QCOMPARE(w->objects->items.size(), size_t(1));
}

void TestObjectsPanel::larger_than_area_gets_negative_position() {
    open({"big_700x500.svg"});
    QCOMPARE(w->objects->items.size(), size_t(1));
    // Centring a width of 700 on 300 gives 300 - 350 = -50, and a height of 500 on 200 gives 200 -
    // 250 = -50. The position must not be clamped to zero.
    QVERIFY(std::abs(w->objects->items[0]->obj.x + 50) < 1e-6);
    QVERIFY(std::abs(w->objects->items[0]->obj.y + 50) < 1e-6);
    // The fields accept negative positions down to -10000, so they show the same value as the
    // object.
    QCOMPARE(w->objects->sp_x->value(), -50.0);
    QCOMPARE(w->objects->sp_y->value(), -50.0);
}

void TestObjectsPanel::size_edits_follow_the_proportion_lock_data() {
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("edit_width");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("want_w");
    QTest::addColumn<double>("want_h");
    // The rows start from an object of 100 x 50. A locked width of 200 is a factor of 2 and takes
    // the height to 100, while a locked height of 25 is a factor of 0.5 and takes the width to 50.
    QTest::newRow("width, locked") << true << true << 200.0 << 200.0 << 100.0;
    QTest::newRow("width, free") << false << true << 200.0 << 200.0 << 50.0;
    QTest::newRow("height, locked") << true << false << 25.0 << 50.0 << 25.0;
    QTest::newRow("height, free") << false << false << 25.0 << 100.0 << 25.0;
}

void TestObjectsPanel::size_edits_follow_the_proportion_lock() {
    QFETCH(bool, lock);
    QFETCH(bool, edit_width);
    QFETCH(double, value);
    QFETCH(double, want_w);
    QFETCH(double, want_h);
    // Adding an object also makes it the current one, which is what connects the fields to it for
    // the edit below.
    w->objects->_add_object(rect_object("r", 100, 50));
    w->objects->cb_lock->setChecked(lock);
    (edit_width ? w->objects->sp_w : w->objects->sp_h)->setValue(value);
    // The size is taken from the object first and the fields are checked after it, since the
    // partner field has to be refreshed even though nobody typed in it.
    const geometry::Point s = w->objects->items[0]->obj.size();
    QVERIFY(std::abs(s.x - want_w) < 1e-9);
    QVERIFY(std::abs(s.y - want_h) < 1e-9);
    QCOMPARE(w->objects->sp_w->value(), want_w);
    QCOMPARE(w->objects->sp_h->value(), want_h);
    // The item on the canvas shows the new size too.
    QVERIFY(std::abs(w->objects->items[0]->path().boundingRect().width() - want_w) < 1.0);
}

void TestObjectsPanel::width_of_a_turned_object_scales_the_shown_width() {
    w->objects->_add_object(rect_object("r", 100, 50));
    w->objects->cb_lock->setChecked(false);
    // After a quarter turn the 100 x 50 rectangle covers 50 x 100 in the work area, and the fields
    // show that outer box and not the object's own sides.
    w->objects->sp_rot->setValue(90);
    QCOMPARE(w->objects->items[0]->obj.rot, 90.0);
    QVERIFY(std::abs(w->objects->sp_w->value() - 50) < 0.01);
    QVERIFY(std::abs(w->objects->sp_h->value() - 100) < 0.01);
    // The factor is taken from the shown width, 80 / 50 = 1.6. At 90 degrees the object's own y
    // axis lies along the width, so sy receives it and sx stays at 1.
    w->objects->sp_w->setValue(80);
    QVERIFY(std::abs(w->objects->sp_w->value() - 80) < 0.01);
    QVERIFY(std::abs(w->objects->sp_h->value() - 100) < 0.01);
    QCOMPARE(w->objects->items[0]->obj.sx, 1.0);
    QVERIFY(std::abs(w->objects->items[0]->obj.sy - 1.6) < 1e-9);
}

void TestObjectsPanel::size_edit_axis_follows_the_rotation_data() {
    // Which of the object's own scales a free width or height edit changes: the one nearest
    // the edited axis of the work area, the other one once |sin(rot)| > 0.7.
    QTest::addColumn<double>("rot");
    QTest::addColumn<bool>("edit_width");
    QTest::addColumn<bool>("changes_sx");
    QTest::newRow("width at 0") << 0.0 << true << true;
    // The angles are chosen around the limit: |sin| is 0.643 at 40 and 320 degrees, 0.766 at 50,
    // and 0.707 at 135, just past 0.7.
    QTest::newRow("width at 40") << 40.0 << true << true;
    QTest::newRow("width at 50") << 50.0 << true << false;
    QTest::newRow("width at -90") << -90.0 << true << false;
    QTest::newRow("width at 135") << 135.0 << true << false;
    QTest::newRow("width at 180") << 180.0 << true << true;
    QTest::newRow("width at 320") << 320.0 << true << true;
    QTest::newRow("height at 0") << 0.0 << false << false;
    QTest::newRow("height at 40") << 40.0 << false << false;
    QTest::newRow("height at 50") << 50.0 << false << true;
    QTest::newRow("height at 270") << 270.0 << false << true;
}

void TestObjectsPanel::size_edit_axis_follows_the_rotation() {
    QFETCH(double, rot);
    QFETCH(bool, edit_width);
    QFETCH(bool, changes_sx);
    w->objects->_add_object(rect_object("r", 100, 50));
    w->objects->cb_lock->setChecked(false);
    w->objects->sp_rot->setValue(rot);
    // A reference to the object inside the item, so reading it after the edit gives the new
    // scales. The shown size, in contrast, is copied beforehand.
    const geometry::CutObject& o = w->objects->items[0]->obj;
    QCOMPARE(o.rot, rot);
    QDoubleSpinBox* field = edit_width ? w->objects->sp_w : w->objects->sp_h;
    const double shown = (edit_width ? o.size().x : o.size().y);
    // Asks for about one and a half times the shown size, rounded to the two decimals the field
    // can hold. At 40 degrees the width is about 108.74, so 163.12 is typed.
    const double typed = std::round(shown * 150) / 100;
    field->setValue(typed);
    // The factor comes from the rounded number, about 1.50004 in that example, not from 1.5. The
    // scale is checked and not the resulting size, because stretching one own axis of a slanted
    // object does not bring its box exactly to the typed width.
    const double r = typed / shown;
    QVERIFY(std::abs((changes_sx ? o.sx : o.sy) - r) < 1e-9);
    QCOMPARE(changes_sx ? o.sy : o.sx, 1.0);
}

void TestObjectsPanel::size_edit_of_a_flat_object_changes_nothing() {
    // A vertical line has no width to scale: the edit is refused and the field shows the
    // object again.
    w->objects->_add_object(geometry::CutObject("line", {{{0, 0}, {0, 50}}}));
    // The true width is 0, but the field cannot go below its minimum of 0.01 and shows that.
    QCOMPARE(w->objects->sp_w->value(), 0.01);
    w->objects->sp_w->setValue(20);
    const geometry::CutObject& o = w->objects->items[0]->obj;
    QCOMPARE(o.sx, 1.0);
    QCOMPARE(o.sy, 1.0);
    QCOMPARE(w->objects->sp_w->value(), 0.01);
    // The proportion lock is on from the start, so a factor worked out from the zero width would
    // have spoiled the height too.
    QCOMPARE(w->objects->sp_h->value(), 50.0);
}

void TestObjectsPanel::moving_by_field_and_by_drag() {
    w->objects->_add_object(rect_object("a", 10, 10));
    w->objects->_add_object(rect_object("b", 10, 10));
    ObjItem* a = w->objects->items[0];
    ObjItem* b = w->objects->items[1];
    w->objects->sp_x->setValue(12.5);  // b is current
    QCOMPARE(b->obj.x, 12.5);
    // Canvas positions and object positions use the same numbers, so no conversion lies between
    // the two.
    QCOMPARE(b->pos().x(), 12.5);
    // A running timer means a refresh of the preview has been scheduled by the move.
    QVERIFY(w->preview->preview_timer->isActive());

    // A drag of the current item writes its new place into the fields at once.
    b->setPos(40, 30);
    // Moving the canvas item must write back into the object, since the object is what the fields
    // read and what gets saved.
    QCOMPARE(b->obj.x, 40.0);
    QCOMPARE(w->objects->sp_x->value(), 40.0);
    QCOMPARE(w->objects->sp_y->value(), 30.0);
    // Moving another item leaves the fields with the current object.
    a->setPos(-5, 7);
    // The object of a moved item is updated even when it is not the current one; just the fields
    // are left alone.
    QCOMPARE(a->obj.y, 7.0);
    QCOMPARE(w->objects->sp_x->value(), 40.0);
    QVERIFY(w->history.undo_stack.empty());  // neither kind of move is an undo step
}

void TestObjectsPanel::list_and_canvas_selection_follow_each_other() {
    for (const char* n : {"a", "b", "c"}) w->objects->_add_object(rect_object(n, 10, 10));
    // Choosing a row replaces the canvas selection. The object added last was selected until now
    // and has to lose it.
    w->objects->obj_list->setCurrentRow(1);
    QVERIFY(!w->objects->items[0]->isSelected());
    QVERIFY(w->objects->items[1]->isSelected());
    QVERIFY(!w->objects->items[2]->isSelected());
    QCOMPARE(w->canvas->scene()->selectedItems().size(), 1);

    // Selecting the first and third on the canvas makes the list show the first.
    w->canvas->scene()->clearSelection();
    // With nothing selected on the canvas the list has no current row either, which Qt reports as
    // -1.
    QCOMPARE(w->objects->obj_list->currentRow(), -1);
    w->objects->items[0]->setSelected(true);
    w->objects->items[2]->setSelected(true);
    // With several items selected, the first one in list order is the current object, whichever
    // was clicked last.
    QCOMPARE(w->objects->obj_list->currentRow(), 0);
    QCOMPARE(w->objects->selected_item(), w->objects->items[0]);
    QVERIFY(w->objects->items[2]->isSelected());  // the list's echo did not clear the canvas selection
}

void TestObjectsPanel::fields_need_a_current_object() {
    w->objects->_add_object(rect_object("a", 20, 10));
    QVERIFY(w->objects->sp_x->isEnabled());
    w->objects->sp_x->setValue(5);
    w->canvas->scene()->clearSelection();
    // Goes through the panel's own list of property widgets, so a field added to that list is
    // covered without changing this test.
    for (QWidget* f : w->objects->prop_widgets) QVERIFY(!f->isEnabled());
    QCOMPARE(w->objects->sp_x->value(), 5.0);  // keeps the last values, disabled
    // An edit without a current object changes nothing.
    w->objects->sp_y->setValue(99);
    QVERIFY(w->objects->items[0]->obj.y != 99.0);
}

void TestObjectsPanel::undo_button_follows_the_undo_stack() {
    // Whatever filled or emptied the history, refreshing the fields brings the button in step.
    w->history.undo_stack.emplace_back();
    // The step was put on the stack by hand, past the usual route, so the button cannot know of it
    // until this call. The content of the step does not matter, only that the stack is not empty.
    w->objects->sync_props();
    QVERIFY(w->objects->b_undo->isEnabled());
    w->history.undo_stack.clear();
    w->objects->sync_props();
    QVERIFY(!w->objects->b_undo->isEnabled());
}

void TestObjectsPanel::delete_removes_selected_only() {
    for (const char* n : {"a", "b", "c"}) w->objects->_add_object(rect_object(n, 10, 10));
    // Adding leaves the newest object selected, so the selection is cleared to get the case of
    // deleting with none.
    w->canvas->scene()->clearSelection();
    w->objects->delete_selected();  // nothing selected: nothing goes, and no undo step
    QCOMPARE(w->objects->items.size(), size_t(3));
    QVERIFY(w->history.undo_stack.empty());

    w->objects->items[0]->setSelected(true);
    w->objects->items[2]->setSelected(true);
    // Goes through the window's action this time, to show that it reaches the same deletion as the
    // direct call above.
    w->a_delete->trigger();
    QCOMPARE(w->objects->items.size(), size_t(1));
    QCOMPARE(w->history.undo_stack.size(), size_t(1));  // both in one step
    QCOMPARE(QString::fromStdString(w->objects->items[0]->obj.name), QString("b"));
    QCOMPARE(w->objects->obj_list->count(), 1);
    QCOMPARE(w->objects->obj_list->item(0)->text(), QString("b"));
    // Counts the surviving item in the scene, to catch it being taken out together with its
    // neighbours.
    QCOMPARE(w->canvas->scene()->items().count(w->objects->items[0]), 1);
    // Deleting leaves no current object: "b" is not selected in place of the removed ones, so the
    // fields are disabled.
    QVERIFY(!w->objects->sp_x->isEnabled());
    QVERIFY(w->preview->preview_timer->isActive());
}

void TestObjectsPanel::removing_an_item_keeps_the_others_selection() {
    for (const char* n : {"a", "b", "c"}) w->objects->_add_object(rect_object(n, 10, 10));
    ObjItem* a = w->objects->items[0];
    ObjItem* c = w->objects->items[2];
    // "c" is still selected from being added, and selecting on the canvas extends the selection,
    // so both are selected from here on.
    w->objects->items[1]->setSelected(true);
    c->setSelected(true);
    QCOMPARE(w->objects->obj_list->currentRow(), 1);
    // Taking the list's current row moves its current row; that must not select anything.
    w->objects->_remove_item(w->objects->items[1]);
    // Qt picks a neighbouring row as current when a row is taken out. If that were passed on to
    // the canvas, "a" could become selected or "c" lose its selection.
    QVERIFY(!a->isSelected());
    QVERIFY(c->isSelected());
    QCOMPARE(w->objects->selected_item(), c);
    // "c" moves up from row 2 to row 1, and the list has to point at its new place.
    QCOMPARE(w->objects->obj_list->currentRow(), 1);
    QCOMPARE(w->objects->obj_list->item(1)->text(), QString("c"));
}

void TestObjectsPanel::delete_key_works_on_the_canvas() {
    // Keyboard focus and shortcuts need a window that is really on screen, so this test shows it
    // and waits until it is exposed.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->objects->_add_object(rect_object("a", 10, 10));
    // The object stays current throughout, so keyboard focus alone decides whether the key edits
    // the field or deletes the object.
    w->objects->sp_x->setFocus();
    QTest::keyClick(w->objects->sp_x, Qt::Key_Delete);  // typing in a field deletes no object
    QCOMPARE(w->objects->items.size(), size_t(1));
    w->canvas->setFocus();
    // Focus may arrive only after events have been processed, so this polls for it instead of
    // checking once.
    QTRY_VERIFY(w->canvas->hasFocus());
    QTest::keyClick(w->canvas, Qt::Key_Delete);
    QVERIFY(w->objects->items.empty());
    QCOMPARE(w->objects->obj_list->count(), 0);
}

// Provides main() with the application object the widgets need. The .moc include after it is
// required because the class with Q_OBJECT is defined in a .cpp file, not in a header.
QTEST_MAIN(TestObjectsPanel)
#include "test_objects_panel.moc"
