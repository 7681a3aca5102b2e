// The window frame: construction, menus, toolbar, canvas, console, side panel, the log, the about
// box and the close sequence. The parts' wiring is in window_wiring.cpp.
#include "main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app_support.h"
#include "canvas.h"
#include "cut_player.h"
#include "grbl_codes.h"
#include "qtcompat.h"
#include "scene_items.h"
#include "toolbar_wrap.h"
#include "wheel_guard.h"

namespace {

// Past this many lines the console drops its oldest ones, so a long session cannot grow it without
// end.
constexpr int CONSOLE_LINES = 2000;
constexpr int ERROR_MESSAGE_MS = 10000;
// Compared with the start of a line, case included, which is why "GRESKA" and "Greska" both stand
// here. A message worded differently is logged but does not open the console.
constexpr const char* ERROR_PREFIXES[] = {"GRESKA", "ALARM", "Vrskata e izgubena", "Greska"};

// Shown on the last line of the about box.
constexpr char MAKER_NAME[] = "Volmarin";
constexpr char SUPPORT_EMAIL[] = "podrska@volmarin.example";

bool is_error_line(const QString& text) {
    for (const char* prefix : ERROR_PREFIXES)
        if (text.startsWith(QLatin1String(prefix))) return true;
    return false;
}

// A window-wide menu entry, created disabled; the wiring enables the entries whose operation exists.
QAction* add_entry(QMenu* menu, const QString& text, const QKeySequence& key = {}, bool enabled = false) {
    auto* a = menu->addAction(text);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setEnabled(enabled);
    return a;
}

}  // namespace

// Deletes the link in two steps: disconnect() is called while the object is still whole, and only
// then is it destroyed.
void MainWindow::GrblCloser::operator()(machine::Grbl* link) const {
    link->disconnect();
    delete link;
}

// Each step uses what the earlier ones made: the parts take the canvas's scene and overlay items,
// the menus and panel take the parts, and the settings are loaded into finished controls. The port
// listing arrives by a queued call, so its result is handled only once the event loop runs, after
// this constructor.
MainWindow::MainWindow() {
    setWindowTitle(APP_NAME);
    _build_canvas();
    _build_parts();
    _build_ui();
    _wire_parts();
    app_settings->_load_settings();
    // A fresh window counts as unchanged whatever the settings loaded.
    project->mark_saved();

    machine->list_ports_later();
    update_ui();

    resize(1400, 850);
    // Fit once the view has its final (maximised) size.
    QTimer::singleShot(0, canvas, &Canvas::fit_area);
}

// Runs before _build_parts, which hands the overlay items made here to the preview, the player,
// the job and the machine box.
void MainWindow::_build_canvas() {
    canvas = new Canvas;
    connect(canvas, &Canvas::mouse_moved, this, &MainWindow::_show_coords);

    // Delete works only while the canvas has focus, so typing in the side panel is safe.
    del_shortcut = new QShortcut(QKeySequence::Delete, canvas);
    del_shortcut->setContext(Qt::WidgetShortcut);
    del_shortcut->setEnabled(false);
    _build_feed_keys();

    QGraphicsScene& scene = *canvas->scene();
    const OverlayItems o = create_overlay_items(scene);
    cut_item = o.cut_item;
    lead_item = o.lead_item;
    start_item = o.start_item;
    trace_item = o.trace_item;
    done_item = o.done_item;
    machine_item = o.machine_item;
    wire_item = o.wire_item;
}

// Qt matches the keypad's "+" and "-" to these too.
void MainWindow::_build_feed_keys() {
    using machine::FeedOverride;
    const std::pair<QKeySequence, FeedOverride> entries[] = {
        {QKeySequence(Qt::Key_Plus), FeedOverride::plus_1},
        {QKeySequence(Qt::Key_Minus), FeedOverride::minus_1},
        {QKeySequence(Qt::ControlModifier | Qt::Key_Plus), FeedOverride::plus_10},
        {QKeySequence(Qt::ControlModifier | Qt::Key_Minus), FeedOverride::minus_10},
    };
    // The shortcuts are only created and recorded with their step here; nothing is connected yet.
    // The widget context limits them to a focused canvas, so "+" and "-" can still be typed into
    // the command line and the number fields.
    for (const auto& [sequence, step] : entries) {
        auto* shortcut = new QShortcut(sequence, canvas);
        shortcut->setContext(Qt::WidgetShortcut);
        feed_keys.push_back({shortcut, step});
    }
}

// The boxes are laid out later, top to bottom, by _build_side_panel.
void MainWindow::_build_parts() {
    // The order follows the constructor arguments: the preview needs the objects and the cut
    // settings, the player needs the preview, the job needs the player, and the machine box needs
    // the job. A part moved above one it takes would dereference a pointer not yet set.
    objects = new ObjectsBox(*canvas->scene(), history);
    cut = new CutBox;
    preview = std::make_unique<PathPreview>(_services, *objects, *cut,
                                            PathPreview::Overlays{cut_item, lead_item, start_item});
    player = new CutPlayer(*preview, *cut, CutPlayer::Overlays{done_item, wire_item, trace_item});
    job = new JobBox(*grbl, _services, *preview, *cut, *player, trace_item);
    machine = new MachineBox(*grbl, _services, *job, machine_item);
    project = std::make_unique<ProjectState>(_services, *objects, *cut, history, *preview, *canvas);
    edits = std::make_unique<EditOps>(_services, *objects, history, *preview);
    imports = std::make_unique<FileImport>(_services, *objects, *cut);
    app_settings = std::make_unique<AppSettings>(settings, *cut, *machine, *canvas);
    dim_bar = std::make_unique<DimBar>(*objects, *preview);
    // The frame and the handles need each other. The frame is built first and given the handles
    // member before the next line fills it, so its constructor cannot count on finding any handles
    // there.
    frame = std::make_unique<SelectionFrame>(_services, *objects, *preview, *job, *dim_bar, handles);
    handles = create_handles(*canvas->scene(), frame.get());
    compose = std::make_unique<ComposeOps>(_services, *objects, *preview);
    texts = std::make_unique<TextCommands>(_services, *objects, *cut, *preview);
}

// The menus come before the toolbar, which shows the same actions, and before the console, which
// connects to a_console. The file menu in turn needs the project, whose list of recent files it
// includes.
void MainWindow::_build_ui() {
    _build_file_menu();
    _build_view_menu();
    _build_edit_menu();
    _build_help_menu();
    _build_toolbar();

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(canvas);
    split->addWidget(_build_console());
    split->setSizes({650, 160});

    auto* central = new QWidget;
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(split, 1);
    row->addWidget(_build_side_panel());
    setCentralWidget(central);
}

void MainWindow::_build_file_menu() {
    QMenu* m = menuBar()->addMenu("&Fajl");
    a_new = add_entry(m, "Nov proekt", QKeySequence::New);
    // The standard Open key belongs to importing drawings below, so projects take Ctrl+Shift+O.
    // Two enabled entries sharing one key in the same window would make it ambiguous, and Qt would
    // trigger neither.
    a_open_project = add_entry(m, "Otvori proekt...", QKeySequence("Ctrl+Shift+O"));
    a_save = add_entry(m, "Zacuvaj proekt", QKeySequence::Save);
    a_save_as = add_entry(m, "Zacuvaj proekt kako...", QKeySequence("Ctrl+Shift+S"));
    m->addMenu(project->m_recent);
    m->addSeparator();
    a_open_files = add_entry(m, "Otvori SVG / DXF / slika...", QKeySequence::Open);
    a_text = add_entry(m, "Tekst...", QKeySequence("Ctrl+T"));
    a_shape = add_entry(m, "Oblik (pravoagolnik / krug)...", QKeySequence("Ctrl+Shift+B"));
    a_export = add_entry(m, "Izvezi G-kod...", QKeySequence("Ctrl+E"));
    m->addSeparator();
    a_quit = add_entry(m, "Izlez", QKeySequence("Ctrl+Q"), true);
    // Goes through close, not straight out of the application, so closeEvent can still ask about a
    // running job or unsaved changes.
    connect(a_quit, &QAction::triggered, this, &QWidget::close);
}

void MainWindow::_build_view_menu() {
    QMenu* m = menuBar()->addMenu("&Pogled");
    // A single letter works as a window-wide key because a focused text field claims it as typing
    // first; fit_area then does not run.
    a_fit = add_entry(m, "Cela rabotna povrsina", QKeySequence("F"), true);
    connect(a_fit, &QAction::triggered, canvas, &Canvas::fit_area);
    a_console = add_entry(m, "Konzola (poraki od masinata)", QKeySequence("Ctrl+K"), true);
    a_console->setCheckable(true);
    // Matches the hidden console widget that _build_console makes. The two must start alike,
    // because only a change of this action shows or hides the console.
    a_console->setChecked(false);
}

// The entries are created without handlers and disabled, and they stay so until other code
// connects and enables them.
void MainWindow::_build_edit_menu() {
    QMenu* m = menuBar()->addMenu("&Uredi");
    a_undo = add_entry(m, "Vrati (Ctrl+Z)", QKeySequence::Undo);
    m->addSeparator();
    a_cut = add_entry(m, "Iseci", QKeySequence::Cut);
    a_copy = add_entry(m, "Kopiraj", QKeySequence::Copy);
    a_paste = add_entry(m, "Zalepi", QKeySequence::Paste);
    a_duplicate = add_entry(m, "Dupliraj", QKeySequence("Ctrl+D"));
    a_select_all = add_entry(m, "Selektiraj se", QKeySequence::SelectAll);
    // Has no key of its own although its text names one: Delete is handled by del_shortcut on the
    // canvas. A window-wide key here would also act while the focus is in the side panel.
    a_delete = add_entry(m, "Izbrisi (Delete)");
    m->addSeparator();
    a_rot_right = add_entry(m, "Rotiraj 90° desno", QKeySequence("Ctrl+R"));
    a_rot_left = add_entry(m, "Rotiraj 90° levo", QKeySequence("Ctrl+Shift+R"));
    a_rot_180 = add_entry(m, "Rotiraj 180°");
}

void MainWindow::_build_help_menu() {
    QMenu* m = menuBar()->addMenu("&Pomos");
    a_about = add_entry(m, "Za programot", {}, true);
    connect(a_about, &QAction::triggered, this, &MainWindow::about);
}

// The buttons are the menu's own actions, not copies, so enabling or disabling an entry changes
// both places at once. The dimension fields form a second toolbar, and ToolbarWrap is given both.
void MainWindow::_build_toolbar() {
    tb = addToolBar("Alatki");
    tb->setMovable(false);
    tb->addAction(a_open_project);
    tb->addAction(a_save);
    tb->addSeparator();
    tb->addAction(a_open_files);
    tb->addAction(a_text);
    tb->addAction(a_shape);
    tb->addAction(a_export);
    tb->addAction(a_fit);
    QToolBar* dims = dim_bar->build_toolbar();
    addToolBar(dims);
    toolbar_wrap = new ToolbarWrap(*this, *tb, *dims);
}

// The console and, under it, the machine box's manual command line.
QWidget* MainWindow::_build_console() {
    cons_w = new QWidget;
    auto* col = new QVBoxLayout(cons_w);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new QLabel("Poraki od masinata (GRBL) i racni komandi:"));
    console = new QPlainTextEdit;
    console->setReadOnly(true);
    console->setMaximumBlockCount(CONSOLE_LINES);
    col->addWidget(console);
    // Adding the field to this layout makes cons_w its parent, so it is hidden and shown together
    // with the console. The machine box still decides when it is enabled and what Enter does.
    col->addWidget(machine->cmd);
    cons_w->hide();
    // The menu entry is the one switch for the console: log also opens it by checking the entry,
    // so the check mark and the visible state cannot drift apart.
    connect(a_console, &QAction::toggled, cons_w, &QWidget::setVisible);
    return cons_w;
}

// The boxes scroll; the job's start, pause and STOP buttons and its progress stay in view under
// them at any window height.
QWidget* MainWindow::_build_side_panel() {
    auto* panel = new QWidget;
    auto* col = new QVBoxLayout(panel);
    // The stretch keeps the boxes at the top.
    col->addWidget(objects);
    col->addWidget(cut);
    col->addWidget(machine);
    col->addWidget(job);
    col->addStretch(1);
    guard_wheels(panel);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // With no horizontal scroll bar, whatever is wider than the view is cut off. The boxes must
    // therefore fit the narrowest panel, 380 px less the vertical scroll bar.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(380);
    scroll->setMaximumWidth(440);
    scroll->setWidget(panel);

    auto* side = new QWidget;
    auto* side_col = new QVBoxLayout(side);
    side_col->setContentsMargins(0, 0, 0, 0);
    side_col->addWidget(scroll, 1);
    // The strip belongs to the job box but is laid out outside the scroll area, which is what
    // keeps its buttons in reach. The 440 px limit below matches the scroll area's, so the strip
    // cannot widen the column past it.
    side_col->addWidget(job->strip);
    side->setMaximumWidth(440);
    return side;
}

void MainWindow::_show_coords(double x, double y) {
    statusBar()->showMessage(QString("X: %1  Y: %2 mm").arg(x, 0, 'f', 1).arg(y, 0, 'f', 1));
}

// The meaning of a code is put into the text before the check, so the prefixes are compared with
// what the user reads. An error opens the console, if it is closed, and stays in the status bar
// for up to 10 seconds. The console must exist by then, so nothing may log before _build_ui has
// run.
void MainWindow::log(const QString& line) {
    const QString text = QString::fromStdString(machine::with_code_meaning(line.toStdString()));
    console->appendPlainText(text);
    if (is_error_line(text)) {
        a_console->setChecked(true);
        statusBar()->showMessage(text, ERROR_MESSAGE_MS);
    }
}

void MainWindow::about() {
    const QString title = QString("%1 %2").arg(APP_NAME, APP_VERSION);
    const QString build = qtcompat::QT6 ? "Windows 10 / 11" : "Windows 7";
    // Each arg call fills only its own fragment before the pieces are joined, so every fragment
    // can number its places from %1. The address is used twice, as the link and as its text.
    const QString html = QString("<h3>%1</h3>").arg(title) +
                         QString("<p>Verzija za %1. Proektite (.vmp) se isti za dvete verzii.</p>").arg(build) +
                         "<p>Program za secenje stiropor so zeska zica (X/Y oski, GRBL kontroler).</p>"
                         "<p>Vnesuvanje SVG / DXF, tekst so fontovi od Windows, postament, delenje na redovi / "
                         "zborovi / bukvi, kompenzacija na rezot (kerf) i upravuvanje so masinata.</p>"
                         "<hr>" +
                         QString("<p>%1&nbsp;<a href=\"mailto:%2\">%2</a></p>").arg(MAKER_NAME, SUPPORT_EMAIL);
    QMessageBox::about(this, title, html);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Stopping a running job answers for the project too: nothing asks about saving then.
    const bool job_stopped = job->job_running;
    // Uses the value read above, because stopping the job may change job_running, and the question
    // about saving would then appear after all. A false answer keeps the window open with nothing
    // closed or saved.
    if (job_stopped && !job->_stop_job_to_close()) {
        event->ignore();
        return;
    }
    if (!job_stopped && !project->maybe_save()) {
        event->ignore();
        return;
    }
    // Reached only when nothing can refuse the close any more, so a cancelled close leaves the
    // stored settings as they were.
    app_settings->_save_settings();
    // A step still running ends as cancelled: nothing it gives is applied to a closing window.
    background.abandon();
    // A stop moments ago still owes the controller its soft reset; close_port writes it first.
    grbl->close_port();
    event->accept();
}
