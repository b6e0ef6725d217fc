/*
 * Drives a dialog window that edits report source files, one of them live and the others held as
 * session records. The text exists twice: in m_lines, the line model with the undo history, and in
 * the text field's document. Typing flows from the document into the model through
 * contentsChanged, while undo, server replies and templates change the model first and reach the
 * document through showText. Menus and layouts also have a section view, whose pending field edits
 * applyFields must fold into the model before the text is read. Server work runs in coroutines
 * under m_state.busy, and a QPointer tells them after a wait whether the window still exists.
 */
#include "reports/editor/zuv_report_editor_window.h"

#include "ui/desktop/zuv_services.h"

#include "ui/help/zuv_help.h"

#include "reports/editor/zuv_code_colours.h"
#include "reports/editor/zuv_editor_code_view.h"
#include "reports/editor/zuv_editor_gutter.h"
#include "reports/command_help/zuv_report_manual.h"
#include "reports/editor/zuv_report_debug_dialog.h"
#include "reports/editor/zuv_report_section_view.h"
#include "reports/editor/zuv_editor_text_question.h"

#include "platform/app_error.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_chip.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_menu_size.h"

#include <QTimer>
#include <QClipboard>
#include <QComboBox>
#include <QMenuBar>
#include <QScrollBar>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace zuv {

namespace {


// Reduces a Qt key event to the plain value that zuvLineKeyAction decides on. Of the modifiers
// only Ctrl is carried over, so F7 and Shift+F7 look the same to that decision.
ZuvLineKey lineKeyOf(const QKeyEvent* e)
{
    ZuvLineKey key;
    key.press = e->type() == QEvent::KeyPress;
    key.repeat = e->isAutoRepeat();
    key.ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    // Static, so the table is built on the first key and not on every press.
    static const QHash<int, ZuvLineKey::Key> keys{
        {Qt::Key_Up, ZuvLineKey::Up}, {Qt::Key_Down, ZuvLineKey::Down}, {Qt::Key_Left, ZuvLineKey::Left},
        {Qt::Key_Right, ZuvLineKey::Right}, {Qt::Key_F, ZuvLineKey::F}, {Qt::Key_H, ZuvLineKey::H},
        {Qt::Key_L, ZuvLineKey::L}, {Qt::Key_G, ZuvLineKey::G}, {Qt::Key_S, ZuvLineKey::S},
        {Qt::Key_Z, ZuvLineKey::Z}, {Qt::Key_Y, ZuvLineKey::Y}, {Qt::Key_F5, ZuvLineKey::F5},
        {Qt::Key_F7, ZuvLineKey::F7}, {Qt::Key_F9, ZuvLineKey::F9}, {Qt::Key_Escape, ZuvLineKey::Esc},
        {Qt::Key_Tab, ZuvLineKey::Tab}, {Qt::Key_Return, ZuvLineKey::Enter}, {Qt::Key_Backspace, ZuvLineKey::Backspace},
        {Qt::Key_Delete, ZuvLineKey::Delete}};
    // A key outside the table becomes Other, so a new shortcut in the code view needs an entry
    // here as well as its action.
    key.key = keys.value(e->key(), ZuvLineKey::Other);
    return key;
}

// A task that ends with no password. The password callback in send has to return a task even when
// the window has gone, and this is the one it returns then.
QCoro::Task<std::optional<QString>> noPassword()
{
    co_return std::nullopt;
}

} // namespace

// The file, its encoding and whether it may be changed, with the button that closes it.
void ZuvReportEditorWindow::buildHeader(QVBoxLayout* layout)
{
    // Header: the file, its encoding and whether it may be changed.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    // A long file name is cut with an ellipsis (whole in the tooltip) where the close button begins.
    m_heading = new ZuvElidedLabel(QString(), this);
    m_heading->setObjectName(QStringLiteral("editorHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 4);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_subtitle = new QLabel(QStringLiteral("Učitavanje…"), this);
    m_subtitle->setObjectName(QStringLiteral("editorSubtitle"));
    titles->addWidget(m_heading);
    titles->addWidget(m_subtitle);
    auto* codeMark = new QLabel(this);
    codeMark->setPixmap(zuvIcon(ZuvIcon::Code).pixmap(24, 24));
    header->addWidget(codeMark);
    // The stretch gives the titles all the spare width, which keeps the close button at the right
    // edge.
    header->addLayout(titles, 1);
    m_closeActive = new QPushButton(zuvIcon(ZuvIcon::Close), QString(), this);
    m_closeActive->setAccessibleName(QStringLiteral("Zatvori aktivni fajl"));
    m_closeActive->setToolTip(QStringLiteral("Zatvori aktivni fajl"));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter pressed
    // elsewhere in the window could then trigger it.
    m_closeActive->setAutoDefault(false);
    // Without focus of its own the button leaves the keyboard in the view being edited when it is
    // clicked.
    m_closeActive->setFocusPolicy(Qt::NoFocus);
    // requestClose returns a QCoro task that is dropped here. Such a task starts at once and runs
    // on without its handle, so menu entries and buttons can start coroutines this way.
    connect(m_closeActive, &QPushButton::clicked, this, [this] { requestClose(); });
    header->addWidget(m_closeActive);
    layout->addLayout(header);
}

// The keys in the entries' labels are only text. The presses are handled in eventFilter and
// sectionKey, so a changed key has to be changed in the label and there.
void ZuvReportEditorWindow::addFileMenu(QMenuBar* bar)
{
    QMenu* fileMenu = bar->addMenu(QStringLiteral("Fajl"));
    fileMenu->addAction(QStringLiteral("Otvori…"), this, [this] { openOther(QString()); });
    // Stays empty here; updateOpenFiles fills it anew each time the set of open files may have
    // changed.
    m_openMenu = fileMenu->addMenu(QStringLiteral("Otvoreni fajlovi"));
    fileMenu->addAction(QStringLiteral("Zapamti    Ctrl+S"), this, [this] { save(); });
    fileMenu->addAction(QStringLiteral("Zatvori fajl    Esc"), this, [this] { requestClose(); });
}

// The find entries read m_find when they are triggered, not now: createHelpers makes it only after
// the menus are built.
void ZuvReportEditorWindow::addEditMenu(QMenuBar* bar)
{
    QMenu* editMenu = bar->addMenu(QStringLiteral("Uređivanje"));
    m_undoAction = editMenu->addAction(QStringLiteral("Undo    Ctrl+Z"), this, [this] { history(false); });
    m_redoAction = editMenu->addAction(QStringLiteral("Redo    Ctrl+Y"), this, [this] { history(true); });
    // Kept as a group because updateControls switches these three together, off while a request
    // runs.
    m_findActions = {editMenu->addAction(QStringLiteral("Pronađi…    Ctrl+F"), this, [this] { m_find->openFind(false); }),
                     editMenu->addAction(QStringLiteral("Skok na liniju…    Ctrl+G / Ctrl+L"), this, [this] { m_find->openGoToLine(); }),
                     editMenu->addAction(QStringLiteral("Zameni…    Ctrl+H"), this, [this] { m_find->openFind(true); })};
    // Formatting is a check that may also replace the text. check itself tests only for busy
    // before it sends, so a read-only file is turned away here.
    m_formatAction = editMenu->addAction(QStringLiteral("Formatiraj"), this, [this] {
        if (!m_state.busy && !m_code->isReadOnly())
            check(true);
    });
}

void ZuvReportEditorWindow::addRunMenu(QMenuBar* bar)
{
    QMenu* runMenu = bar->addMenu(QStringLiteral("Izvršavanje"));
    // The bool says whether to start by stepping: false runs on to the first breakpoint, true
    // halts step by step.
    m_runAction = runMenu->addAction(QStringLiteral("Pokreni do breakpoint-a    F5"), this, [this] { run(false); });
    m_debugAction = runMenu->addAction(QStringLiteral("Debug: korak po korak"), this, [this] { run(true); });
    runMenu->addAction(QStringLiteral("Proveri    F7"), this, [this] { check(); });
    m_breakpointAction = runMenu->addAction(QStringLiteral("Postavi / ukloni breakpoint    F9"), this, [this] {
        if (m_state.busy || m_sectionMode)
            return;
        const int line = m_code->textCursor().blockNumber() + 1;
        // remove tells whether the line was in the set, so one call both clears a breakpoint and
        // decides whether to set one.
        if (!m_breakpoints.remove(line))
            m_breakpoints.insert(line);
        m_gutter->update();
    });
    runMenu->addAction(QStringLiteral("Ukloni sve breakpoint-e"), this, [this] {
        if (m_state.busy)
            return;
        m_breakpoints.clear();
        m_gutter->update();
    });
}

void ZuvReportEditorWindow::buildMenuBar(QVBoxLayout* layout)
{
    auto* bar = new QMenuBar(this);
    addFileMenu(bar);
    addEditMenu(bar);
    addRunMenu(bar);
    // Under the header and the open files, not above the window's content as a layout's menu bar.
    layout->addWidget(bar);
}

void ZuvReportEditorWindow::buildOpenFilesRow(QVBoxLayout* layout)
{
    // The files open in this window, shown once there are two.
    m_openRow = new QWidget(this);
    auto* openRow = new QHBoxLayout(m_openRow);
    openRow->setContentsMargins(0, 0, 0, 0);
    openRow->addWidget(new QLabel(QStringLiteral("Otvoreni fajlovi:"), m_openRow));
    // A long name is cut with an ellipsis in the closed field rather than widening the row.
    m_openFiles = new ZuvElidedComboBox(m_openRow);
    m_openFiles->setObjectName(QStringLiteral("openFiles"));
    // With this policy the size hint follows a minimum length and not the longest entry, so a long
    // file name does not raise the least width of the window.
    m_openFiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated comes from the user's choice only. updateOpenFiles can therefore set the current
    // index without switching files.
    connect(m_openFiles, &QComboBox::activated, this, [this](int index) { activateSessionFile(m_openFiles->itemText(index)); });
    openRow->addWidget(m_openFiles, 1);
    auto* closeActive = new QPushButton(QStringLiteral("Zatvori aktivni fajl"), m_openRow);
    closeActive->setAutoDefault(false);
    connect(closeActive, &QPushButton::clicked, this, [this] { requestClose(); });
    openRow->addWidget(closeActive);
    // updateOpenFiles shows the row again when it counts two names or more.
    m_openRow->hide();
    layout->addWidget(m_openRow);
}

// The bands a layout may get, appended at its end.
void ZuvReportEditorWindow::addBandMenu()
{
    // The button is a child of m_chips, so buildChips must have made that strip before it calls
    // this.
    m_addBand = new QPushButton(QStringLiteral("Dodaj sekciju"), m_chips);
    m_addBand->setToolTip(QStringLiteral("Dodaj sekciju"));
    m_addBand->setAutoDefault(false);
    auto* bands = new QMenu(m_addBand);
    for (const char* band : {"TITLE", "HEADER", "BODY", "FOOTER", "BFOOTER"}) {
        const QString name = QString::fromLatin1(band);
        // The name is captured by value, since the loop variable is gone when the entry is chosen.
        bands->addAction(name, this, [this, name] {
            // BODY gets a template of Columns and Fields, the other bands one of Text and an empty
            // NewLine. TITLE, for instance, gives the three lines TITLE, Text={'Tekst'} and
            // NewLine=.
            appendTemplate(name == u"BODY" ? QStringLiteral("BODY\nColumns={'Kolona'}\nFields={'POLJE'}")
                                           : name + QStringLiteral("\nText={'Tekst'}\nNewLine="));
        });
    }
    zuvMakeDropDownButton(m_addBand, bands);
}

void ZuvReportEditorWindow::buildChips(QVBoxLayout* layout)
{
    // The views of a menu or layout; only such files show the chips. The strip wraps when narrow.
    ZuvFlowLayout* chips = ZuvFlowLayout::inNewBox(this);
    // The layout comes with a box of its own; that box is kept so that it can be the parent of the
    // buttons and go into the window's layout as one item.
    m_chips = chips->parentWidget();
    m_runButton = new QPushButton(zuvIcon(ZuvIcon::Play), QStringLiteral("Pokreni (F5)"), m_chips);
    m_runButton->setObjectName(QStringLiteral("editorRun"));
    m_debugButton = new QPushButton(zuvIcon(ZuvIcon::BugReport), QStringLiteral("Debug"), m_chips);
    m_debugButton->setObjectName(QStringLiteral("editorDebug"));
    m_undoButton = new QPushButton(zuvIcon(ZuvIcon::Undo), QStringLiteral("Undo"), m_chips);
    m_undoButton->setObjectName(QStringLiteral("editorUndo"));
    // These act on the text while the caret stays where it is, so they take neither the focus nor
    // the Enter key.
    for (QPushButton* b : {m_runButton, m_debugButton, m_undoButton}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        chips->addWidget(b);
    }
    // clicked carries a bool. The lambda drops it, so that it cannot arrive as the debug argument
    // of run.
    connect(m_runButton, &QPushButton::clicked, this, [this] { run(false); });
    connect(m_debugButton, &QPushButton::clicked, this, [this] { run(true); });
    connect(m_undoButton, &QPushButton::clicked, this, [this] { history(false); });
    m_sectionChip = new ZuvChip(QStringLiteral("Sekcije"), m_chips);
    m_codeChip = new ZuvChip(QStringLiteral("Izvorni kod"), m_chips);
    // The two chips form one choice. Which of them is marked follows m_sectionMode: setSectionMode
    // sets the marks, and showSections puts them back when a press is refused.
    ZuvChip::makeChoice({m_sectionChip, m_codeChip});
    m_addOption = new QPushButton(QStringLiteral("Dodaj opciju"), m_chips);
    chips->addWidget(m_sectionChip);
    chips->addWidget(m_codeChip);
    m_addOption->setAutoDefault(false);
    chips->addWidget(m_addOption);
    addBandMenu();
    chips->addWidget(m_addBand);
    connect(m_sectionChip, &ZuvChip::clicked, this, [this] { showSections(true); });
    connect(m_codeChip, &ZuvChip::clicked, this, [this] { showSections(false); });
    // A new option has no index yet; design sends null in place of the -1.
    connect(m_addOption, &QPushButton::clicked, this, [this] { design(QStringLiteral("add"), -1); });
    layout->addWidget(m_chips);
}

// Builds the code field with its colours, its gutter and its link to the line model. The gutter
// must exist before anything calls placeGutter, which moves it.
void ZuvReportEditorWindow::setUpCode()
{
    auto* code = new ZuvEditorCodeView(this);
    m_code = code;
    // Dark themes get the lighter colours.
    new ZuvCodeHighlighter(m_code->document(), m_code->palette().color(QPalette::Base).lightness() < 128);
    m_code->setObjectName(QStringLiteral("editorCode"));
    m_code->setUndoRedoEnabled(false); // the line history is the editor's own
    // The filter sees a key before the field does, so Enter, Backspace, Ctrl+Z and the like can
    // work on m_lines in place of the document.
    m_code->installEventFilter(this);
    // The line menu replaces the text field's own.
    m_code->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_code, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& at) { openLineMenu(at); });
    // The gutter gets two callbacks: one asks whether a line has a breakpoint, the other toggles
    // it. Both use m_breakpoints, the set that F9 and the run use too.
    auto* gutter = new ZuvEditorGutter(code, {[this](int line) { return m_breakpoints.contains(line); },
                                              [this](int line) {
                                                  if (m_state.busy)
                                                      return;
                                                  if (!m_breakpoints.remove(line))
                                                      m_breakpoints.insert(line);
                                                  m_gutter->update();
                                              }});
    m_gutter = gutter;
    // placeGutter sets the same margin whatever the count, so this mainly keeps the gutter's
    // geometry and painting up to date.
    connect(m_code, &QPlainTextEdit::blockCountChanged, this, &ZuvReportEditorWindow::placeGutter);
    // The field emits updateRequest when it scrolls or repaints, so the line numbers move together
    // with the code.
    connect(m_code, &QPlainTextEdit::updateRequest, this, [gutter](const QRect&, int) { gutter->update(); });
    // contentsChange, unlike contentsChanged of the document, tells where and how much changed,
    // which the slot needs to find the lines touched.
    connect(m_code->document(), &QTextDocument::contentsChange, this, &ZuvReportEditorWindow::contentsChanged);
}

void ZuvReportEditorWindow::setUpSectionView()
{
    m_sectionView = new ZuvReportSectionView(this);
    // Key presses in the section view go to sectionKey through the same filter as those of the
    // code.
    m_sectionView->installEventFilter(this);
    connect(m_sectionView, &ZuvReportSectionView::designRequested, this, [this](const QString& action, int index) { design(action, index); });
    connect(m_sectionView, &ZuvReportSectionView::parametersRequested, this,
            [this](qsizetype start, bool hidden) { editParameters(start, hidden); });
    // An edit in a section field only refreshes the title and the controls. The text reaches
    // m_lines later, when applyFields runs.
    connect(m_sectionView, &ZuvReportSectionView::fieldsEdited, this, &ZuvReportEditorWindow::updateTitle);
    connect(m_sectionView, &ZuvReportSectionView::openFileRequested, this,
            [this](const QString& name) { openOther(name); });
}

// The progress line and the two views of the file: its code, and its sections.
void ZuvReportEditorWindow::buildViews(QVBoxLayout* layout)
{
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    layout->addWidget(m_progress);
    m_views = new QStackedWidget(this);
    setUpCode();
    m_views->addWidget(m_code);
    setUpSectionView();
    m_views->addWidget(m_sectionView);
    // Until a file is open: "Učitavanje…", or why the first open failed.
    m_notLoaded = new QLabel(QStringLiteral("Učitavanje…"), m_views);
    m_notLoaded->setObjectName(QStringLiteral("editorNotLoaded"));
    m_notLoaded->setAlignment(Qt::AlignCenter);
    m_notLoaded->setWordWrap(true);
    m_views->addWidget(m_notLoaded);
    // This page stays in front until openFile puts a file on; updateControls brings it back as
    // long as none is loaded.
    m_views->setCurrentWidget(m_notLoaded);
    layout->addWidget(m_views, 1);
}

// The status line, and under it the check's issues, each taking the caret to its line.
void ZuvReportEditorWindow::buildIssuesAndStatus(QVBoxLayout* layout)
{
    m_issues = new QListWidget(this);
    m_issues->setObjectName(QStringLiteral("editorIssues"));
    m_issues->hide();
    // The filter lets Escape hide the list and return to the code, where the dialog would
    // otherwise take it as a wish to close.
    m_issues->installEventFilter(this);
    // Enter or one click: the style's activation alone would want a double click.
    connect(m_issues, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { goToLine(item->data(Qt::UserRole).toInt()); });
    // The line number travels in the item's UserRole, where check stored it counted from 1.
    connect(m_issues, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { goToLine(item->data(Qt::UserRole).toInt()); });
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("editorStatus"));
    m_status->setWordWrap(true);
    // Selectable, to be copied into a question to the maker; at most three lines high.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With a line spacing of 16 this is 3 × 16 + 4 = 52 pixels. A longer message does not push the
    // views up any further.
    m_status->setMaximumHeight(3 * m_status->fontMetrics().lineSpacing() + 4);
    // The status reads first, the messages it speaks of below it.
    layout->addWidget(m_status);
    layout->addWidget(m_issues);
}

void ZuvReportEditorWindow::buildBottomRow(QVBoxLayout* layout)
{
    auto* bottom = new QHBoxLayout;
    m_closeFile = new QPushButton(QStringLiteral("Zatvori fajl"), this);
    m_saveButton = new QPushButton(QStringLiteral("Zapamti (Ctrl+S)"), this);
    for (QPushButton* b : {m_closeFile, m_saveButton}) {
        b->setAutoDefault(false);
        // As with the buttons above, a click leaves the caret and the focus in the text.
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_closeFile, &QPushButton::clicked, this, [this] { requestClose(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    bottom->addStretch();
    bottom->addWidget(m_closeFile);
    bottom->addWidget(m_saveButton);
    layout->addLayout(bottom);
}

// The find and the saving of the window, on its code, lines and state.
void ZuvReportEditorWindow::createHelpers()
{
    // The find works on the same field, lines and state as the window, and reaches the rest of it
    // through the callbacks. Before it jumps it can thus call showCodeView, which applies pending
    // section fields.
    m_find = std::make_unique<ZuvReportEditorFind>(
        this, m_code, m_lines, m_state,
        ZuvEditorFindCalls{[this] { showCodeView(); }, [this](int line, int column) { showText(line, column); }, [this] { updateTitle(); }});
    // The saving gets request() and not the window's send, so its requests go the same way as the
    // others but hold the window only weakly.
    m_saving = std::make_unique<ZuvReportEditorSaving>(this, m_state, m_lines, m_call.fixedScope, request(),
                                                       ZuvEditorSavingCalls{[this](bool on) { setBusy(on); },
                                                                            [this](const QString& text) { setMessage(text); },
                                                                            [this] { return activeFile(); }});
}

// Builds the window but asks nothing of the server: load opens the first file. From the body on
// only the members may be read, as the parameters have been moved from.
ZuvReportEditorWindow::ZuvReportEditorWindow(QWidget* parent, AppSession session, ZuvReportEditorCall call,
                                             std::shared_ptr<ZuvReportChannel> channel)
    : QDialog(parent), m_session(std::move(session)), m_call(std::move(call)), m_channel(std::move(channel))
{
    setWindowTitle(QStringLiteral("Editor: ") + m_call.file);
    setObjectName(QStringLiteral("reportEditor"));
    // F1 opens the report language's manual on its "Editor" tab.
    ZuvHelpScope::set(this, {QStringLiteral("reports.editor"), QStringLiteral("Editor izveštaja")}, 0);
    ZuvHelp::installKey(this);
    auto* layout = new QVBoxLayout(this);
    // The calls add to one layout, so their order is the order of the bands on screen, from top to
    // bottom.
    buildHeader(layout);
    buildOpenFilesRow(layout);
    buildMenuBar(layout);
    buildChips(layout);
    buildViews(layout);
    buildIssuesAndStatus(layout);
    buildBottomRow(layout);
    setMinimumSize(800, 500);
    resize(1200, 820);
    // Needs both the field and the gutter, so it stands after buildViews.
    placeGutter(m_code->blockCount());
    // Last, because the find and the saving are given the finished code field.
    createHelpers();
}

// Brings the text itself to the front. The fields are applied first, because applyFields does
// nothing once the section mode is off and their edits would stay out of the text.
void ZuvReportEditorWindow::showCodeView()
{
    applyFields();
    if (m_sectionMode)
        setSectionMode(false);
}

// Takes a line counted from 1, while m_lines and the blocks count from 0; callers that hold an
// index add 1.
void ZuvReportEditorWindow::goToLine(int line)
{
    m_find->goToLine(line);
}

int ZuvReportEditorWindow::replaceAll(const QString& findText, const QString& with)
{
    return m_find->replaceAll(findText, with);
}

bool ZuvReportEditorWindow::find(const QString& text)
{
    return m_find->find(text);
}

// Saves the active file in its scope. Nothing happens while a request runs, on a read-only file or
// before a file is loaded, so the Ctrl+S of either view may call it at any time.
QCoro::Task<void> ZuvReportEditorWindow::save()
{
    if (m_state.busy || m_code->isReadOnly() || m_state.file.isEmpty())
        co_return;
    const QPointer<ZuvReportEditorWindow> self(this);
    // The saving reads m_lines, so edits still in the section fields must be in it before the
    // saving starts.
    applyFields();
    setMessage(QString());
    QCoro::Task<ZuvEditorSaveEnd> saving = m_saving->save();
    const ZuvEditorSaveEnd end = co_await std::move(saving);
    // The window may have been destroyed during the wait; members are touched only when it is
    // still there.
    if (self)
        showSaveEnd(end);
}

// Turns the end of a save into focus, title and signal. For Pending and Failed the signal carries
// the status line's text, so the reason has to be in the status line by then.
void ZuvReportEditorWindow::showSaveEnd(ZuvEditorSaveEnd end)
{
    switch (end) {
    case ZuvEditorSaveEnd::Stopped: return;
    case ZuvEditorSaveEnd::Declined: m_code->setFocus(); return;
    case ZuvEditorSaveEnd::Created: updateTitle(); return;
    case ZuvEditorSaveEnd::Pending:
        updateTitle();
        emit failed(m_status->text());
        return;
    case ZuvEditorSaveEnd::Saved:
        // A menu or layout returns to its sections, cut anew from the saved text.
        if (structured() && m_state.file.contains(QStringLiteral("sections"))) {
            // The sections are set before the view is switched, so that the old cut of the text
            // does not show first.
            m_sectionView->setSections(m_state.file.value(QStringLiteral("sections")).toArray(), m_lines.text());
            setSectionMode(true);
            m_sectionView->setFocus();
        } else {
            m_code->setFocus();
        }
        updateTitle();
        emit saved();
        return;
    case ZuvEditorSaveEnd::Failed: emit failed(m_status->text()); return;
    }
}

// Reserves the left margin of the code field and lays the gutter into it. The cast holds because
// setUpCode makes m_code a ZuvEditorCodeView; Qt keeps setViewportMargins protected, so the
// subclass has to offer it.
void ZuvReportEditorWindow::placeGutter(int lines)
{
    Q_UNUSED(lines); // 60 wide whatever the count: the code keeps its place as lines come and go
    const int width = ZuvEditorGutter::kWidth;
    static_cast<ZuvEditorCodeView*>(m_code)->setViewportMargins(width, 0, 0, 0);
    const QRect r = m_code->contentsRect();
    m_gutter->setGeometry(r.left(), r.top(), width, r.height());
    m_gutter->update();
}

// The part after the last dot in capitals: b_v.ich gives ICH, and a name without a dot gives an
// empty string, which matches none of the file kinds.
QString ZuvReportEditorWindow::extension() const
{
    return QFileInfo(activeFile()).suffix().toUpper();
}

// True for the kinds that have a section view beside their code. FRP is among them and can be run
// as well; MNU and ICH cannot be run.
bool ZuvReportEditorWindow::structured() const
{
    const QString ext = extension();
    return ext == u"ICH" || ext == u"MNU" || ext == u"FRP";
}

void ZuvReportEditorWindow::updateTitle()
{
    // Edits waiting in the section fields count as changes although m_lines does not have them
    // yet, so the star appears while the user is still typing in a field.
    const bool dirty = m_lines.dirty() || (m_sectionMode && m_sectionView->fieldsDirty());
    // Set before updateControls, which copies the window title into the heading, star included.
    setWindowTitle(QStringLiteral("Editor: ") + activeFile() + (dirty ? QStringLiteral(" *") : QString()));
    // The title can change before the chips are built, when there are no controls to update yet.
    if (m_undoButton)
        updateControls();
}

// The one switch for a running request. It does not count: after two calls with true the first
// call with false ends the busy state, so requests must not overlap.
void ZuvReportEditorWindow::setBusy(bool busy)
{
    m_state.busy = busy;
    m_sectionView->setBusy(busy);
    updateControls();
}

// Works out every control afresh from the file kind, the loaded file, the read-only mark and busy.
// It remembers nothing, so it must be called after any of these changes.
void ZuvReportEditorWindow::updateControls()
{
    // Items of other file kinds are absent, not disabled.
    const QString ext = extension();
    const bool loaded = !m_state.file.isEmpty();
    const bool readOnly = m_code->isReadOnly();
    // A CMD or IO file can be run but has no sections, MNU and ICH have sections but cannot be
    // run, and FRP has both.
    const bool runnable = ext == u"CMD" || ext == u"IO" || ext == u"FRP";
    const bool menu = ext == u"MNU" || ext == u"ICH";
    // A run needs the document handed over with the call; an editor opened without one can edit
    // and check but not run.
    const bool mayRun = !m_state.busy && !readOnly && loaded && !m_call.document.isEmpty();
    // Before a file is open this page repeats the status line, so the reason of a failed first
    // open stands in the middle of the window too.
    m_notLoaded->setText(!m_status || m_status->text().isEmpty() ? QStringLiteral("Učitavanje…") : m_status->text());
    if (!loaded)
        m_views->setCurrentWidget(m_notLoaded);
    m_runButton->setVisible(runnable);
    m_debugButton->setVisible(runnable);
    m_runButton->setEnabled(mayRun);
    m_debugButton->setEnabled(mayRun);
    m_runAction->setEnabled(mayRun && runnable);
    m_debugAction->setEnabled(mayRun && runnable);
    m_formatAction->setEnabled(!m_state.busy && !readOnly && loaded && runnable);
    m_breakpointAction->setEnabled(!m_state.busy && !m_sectionMode);
    for (QAction* action : m_findActions)
        action->setEnabled(!m_state.busy);
    // Pending section fields make Undo available even with an empty history: history applies them
    // as a step first and then takes that step back.
    const bool mayUndo = !m_state.busy && !readOnly && (m_lines.canUndo() || (m_sectionMode && m_sectionView->fieldsDirty()));
    m_undoButton->setEnabled(mayUndo);
    m_undoAction->setEnabled(mayUndo);
    m_redoAction->setEnabled(!m_state.busy && !readOnly && m_lines.canRedo());
    m_sectionChip->setVisible(structured());
    m_codeChip->setVisible(structured());
    m_sectionChip->setEnabled(!m_state.busy);
    m_codeChip->setEnabled(!m_state.busy);
    m_addOption->setVisible(menu);
    // design works only in the section view, so the button is off in the code view. The band
    // button below has no such condition, since appendTemplate switches to the code itself.
    m_addOption->setEnabled(!m_state.busy && !readOnly && m_sectionMode);
    m_addBand->setVisible(ext == u"FRP");
    m_addBand->setEnabled(!m_state.busy && !readOnly);
    m_progress->setRunning(m_state.busy);
    m_closeActive->setEnabled(!m_state.busy);
    m_closeFile->setEnabled(!m_state.busy);
    m_saveButton->setEnabled(!m_state.busy && !readOnly && loaded);
    m_heading->setText(windowTitle());
    m_subtitle->setText(!loaded ? QStringLiteral("Učitavanje…")
                                : m_state.file.value(QStringLiteral("encoding")).toString(QStringLiteral("utf-8")) + QStringLiteral(" • ")
                                      + (readOnly ? QStringLiteral("Samo pregled") : QStringLiteral("Izmena definicije")));
}

// Steps the line history back or forward and shows the result in the view that is open.
void ZuvReportEditorWindow::history(bool redo)
{
    if (m_state.busy || m_code->isReadOnly())
        return;
    // An edit still in a field must become a step of its own first, otherwise undo would take back
    // the change before it and leave this one.
    applyFields();
    // The result is the line to stand on, counted from 0, or nothing when the history has no
    // further step that way.
    const auto active = redo ? m_lines.redo() : m_lines.undo();
    if (!active)
        return;
    // showText only moves the hidden caret in this mode. The sections themselves are cut by the
    // server, so they have to be asked for again.
    if (m_sectionMode) {
        showText(*active, 0);
        refreshSections();
    } else {
        // The line's length as the column puts the caret at its end.
        showText(*active, int(m_lines.lines().at(*active).size()));
    }
    updateControls();
}

// Adds a band's template at the end of the text and shows it in the code view. The fields are
// applied before the mode changes, as in showCodeView.
void ZuvReportEditorWindow::appendTemplate(const QString& band)
{
    if (m_state.busy || m_code->isReadOnly() || m_state.file.isEmpty())
        return;
    applyFields();
    setSectionMode(false);
    // An ordinary edit at the end of the last line: it enters the line history.
    const int last = m_lines.lineCount() - 1;
    // The insertion point is the end of the last line. The model must have at least one line, also
    // for an empty text, or the index would be -1.
    const int end = int(m_lines.lines().at(last).size());
    // An empty selection is replaced by a break, the template and another break. After a text that
    // ends in a break the last line is empty, so the new band stands below one blank line.
    const auto [line, column] = m_lines.replaceSelection(last, end, end, u'\n' + band + u'\n');
    showText(line, column);
    updateControls();
}

// Only switches the page and the chips. Callers leaving the sections apply the fields before it,
// and callers entering them set the sections first.
void ZuvReportEditorWindow::setSectionMode(bool on)
{
    m_sectionMode = on;
    m_views->setCurrentWidget(on ? static_cast<QWidget*>(m_sectionView) : m_code);
    m_sectionChip->setChecked(on);
    m_codeChip->setChecked(!on);
}

// Moves pending section edits into the line model. It is cheap to call when there are none, and so
// stands at the start of the operations that read m_lines.
void ZuvReportEditorWindow::applyFields()
{
    if (!m_sectionMode || !m_sectionView->fieldsDirty())
        return;
    const QString text = m_sectionView->appliedText();
    // Cleared before showText, whose updateTitle would otherwise still count the fields as
    // changed.
    m_sectionView->clearFieldsDirty();
    // Fields edited back to what they were leave the text equal, and then no undo step is made.
    if (text != m_lines.text()) {
        m_lines.replaceWholeText(text);
        showText(m_lines.activeLine(), 0);
    }
    updateTitle();
}

namespace {
// A free coroutine that takes its arguments by value, so they live in its own frame even when the
// callback that started it is gone.
QCoro::Task<QJsonObject> sendThrough(QPointer<ZuvReportEditorWindow> window, QString operation, QJsonObject fields)
{
    // The exception comes out where the caller awaits the reply, so a closed editor looks there
    // like any other failed request.
    if (!window)
        throw AppError(QStringLiteral("Editor je zatvoren."));
    auto sending = window->send(std::move(operation), std::move(fields));
    co_return co_await sending;
}
} // namespace

// Makes the request callback handed to the saving and the parameter editor. It holds the window
// weakly, because such a helper may still call it after the window was destroyed.
ZuvEditorRequest ZuvReportEditorWindow::request()
{
    return [window = QPointer<ZuvReportEditorWindow>(this)](QString operation, QJsonObject fields) {
        return sendThrough(window, std::move(operation), std::move(fields));
    };
}

// Switches between the sections and the code. Towards the code it needs no server; towards the
// sections the present text is sent to be cut, and the view changes only if that succeeds.
QCoro::Task<void> ZuvReportEditorWindow::showSections(bool on)
{
    if (m_state.busy || !structured() || on == m_sectionMode) {
        // A press may already have moved the marks of the chips. When nothing is switched they are
        // set back to the view that is really shown.
        m_sectionChip->setChecked(m_sectionMode);
        m_codeChip->setChecked(!m_sectionMode);
        co_return;
    }
    const QPointer<ZuvReportEditorWindow> self(this);
    if (!on) {
        // Must come before the mode changes, after which the pending edits would no longer be
        // picked up.
        applyFields();
        setSectionMode(false);
        m_code->setFocus();
    } else {
        // The sections of the text as it is now, from the server's check.
        setBusy(true);
        setMessage(QString());
        try {
            auto checking = send(QStringLiteral("check"), {{"file", activeFile()}, {"text", m_lines.text()}});
            const QJsonObject reply = co_await checking;
            if (!self)
                co_return;
            // The sections and the text are handed over together, because the view cuts its fields
            // out of that text.
            m_sectionView->setSections(reply.value(QStringLiteral("sections")).toArray(), m_lines.text());
            setSectionMode(true);
            m_sectionView->setFocus();
        } catch (const std::exception& e) {
            // The window may have gone while the request failed, so this test is needed in the
            // handler as well.
            if (!self)
                co_return;
            setMessage(QString::fromUtf8(e.what()));
        }
        setBusy(false);
    }
    updateTitle();
    // Sent after a failed check too: it tells that the attempt is over, not that the view has
    // changed.
    emit viewChanged();
}

// Runs the active file in the debugger dialog, and on return takes over the place and the text the
// user left there.
QCoro::Task<void> ZuvReportEditorWindow::run(bool debug)
{
    const QString ext = extension();
    // The same conditions as the run button's. They are repeated because F5 comes here straight
    // from the key filter, whatever the state of the button.
    if (m_state.busy || m_code->isReadOnly() || m_state.file.isEmpty() || m_call.document.isEmpty() || !(ext == u"CMD" || ext == u"IO" || ext == u"FRP"))
        co_return;
    const QPointer<ZuvReportEditorWindow> self(this);
    applyFields();
    // Kept from before the dialog and counted from 0, hence the 1 added when the caret returns to
    // it.
    const int remembered = m_lines.activeLine();
    ZuvReportDebugOptions options;
    options.session = m_session;
    options.file = activeFile();
    // The run gets the text as it stands in the window, saved or not, beside the revision of the
    // file it was loaded from.
    options.text = m_lines.text();
    options.revision = m_state.file.value(QStringLiteral("revision")).toString();
    for (auto it = m_call.document.begin(); it != m_call.document.end(); ++it)
        options.document.insert(it.key(), it.value());
    options.choices = m_call.choices;
    // A run with breakpoints is a debug run, also by F5.
    options.debug = debug || !m_breakpoints.isEmpty();
    // F5 with breakpoints at 3 and 12 gives a debug run that starts with continue and can halt at
    // 3. The Debug entry starts with into, whether there are breakpoints or not.
    options.command = debug ? QStringLiteral("into") : QStringLiteral("continue");
    QList<int> lines = m_breakpoints.values();
    // The set has no order of its own; sorted, breakpoints 12 and 3 are sent as 3, 12.
    std::sort(lines.begin(), lines.end());
    for (int line : lines)
        options.breakpoints.append(QJsonObject{{"file", options.file}, {"line", line}});
    // The key of the file that is run, taken now, so the listener does not depend on which file is
    // active when it is called.
    const QString own = sessionKey(options.file);
    // The debugger's list replaces the breakpoints of this file; entries for other files are
    // passed over. The listener may be called after the window has gone, so it asks first.
    options.breakpointListener = [self, own](const QJsonArray& list) {
        if (!self)
            return;
        self->m_breakpoints.clear();
        for (const QJsonValue& b : list)
            if (sessionKey(b.toObject().value(QStringLiteral("file")).toString()) == own)
                self->m_breakpoints.insert(b.toObject().value(QStringLiteral("line")).toInt());
        self->m_gutter->update();
    };
    options.emailRecipient = m_call.emailRecipient;
    // Runs are the local report host's, whatever answers the editor's files.
    try {
        options.channel = zuvReportsMenuChannel(this, m_session);
    } catch (const ZuvMissingService& missing) {
        // Without the run service nothing has started yet, so the message is enough and there is
        // no state to put back.
        setMessage(missing.message());
        co_return;
    }
    // While this is set the key handling of both views knows that a dialog lies over the editor.
    // Each path on which the window lives on has to clear it again.
    m_state.dialogOver = true;
    auto debugging = showZuvReportDebug(this, options);
    const std::optional<QJsonObject> result = co_await debugging;
    if (!self)
        co_return;
    m_state.dialogOver = false;
    activateWindow();
    // Closed without asking to edit a line: the code view comes back at the line that was active
    // before the run.
    if (!result || result->value(QStringLiteral("action")).toString() != u"edit_line") {
        setSectionMode(false);
        goToLine(remembered + 1);
        co_return;
    }
    // A result that names no file means the active one, and a missing or too small line becomes 1.
    const QString file = result->value(QStringLiteral("file")).toString(activeFile());
    const int line = std::max(1, result->value(QStringLiteral("line")).toInt(1));
    // The debugger names the file as the run resolved it; its last part names the editor's file.
    const auto sameFile = [this](const QString& other) {
        // Either the whole paths agree or their last parts do: FIRMA/OBRADA.IO and obrada.io count
        // as the same file.
        return sessionKey(other) == sessionKey(activeFile())
               || sessionKey(other).section(u'/', -1) == sessionKey(activeFile()).section(u'/', -1);
    };
    // Another file, such as a called one, has to become the active one first. Opening it can fail,
    // and so sameFile is asked again before its text is taken over.
    if (!sameFile(file)) {
        auto activating = activateSessionFile(file);
        co_await activating;
        if (!self)
            co_return;
    }
    // A line pasted or deleted in the debugger reaches the text here, as one undo step.
    const QString text = result->value(QStringLiteral("text")).toString();
    // An empty text means the debugger sent none. An unchanged text is passed over, so that no
    // undo step without effect is made.
    if (sameFile(file) && !text.isEmpty() && text != m_lines.text() && !m_code->isReadOnly()) {
        m_lines.replaceWholeText(text);
        setSectionMode(false);
        showText(line - 1, 0);
    }
    setSectionMode(false);
    // The view stands where the debugger's stood; the line is then brought into it only when it is not.
    QScrollBar* across = m_code->horizontalScrollBar();
    // The offset is in pixels, but the vertical bar of a plain text field counts lines: an offset
    // of five row heights scrolls to 5.
    if (result->contains(QStringLiteral("scroll_offset")))
        m_code->verticalScrollBar()->setValue(std::max(0, result->value(QStringLiteral("scroll_offset")).toInt()) / ZuvEditorCodeView::kRowHeight);
    goToLine(line);
    // Set last, because moving the caret in goToLine may itself scroll the code sideways.
    if (result->contains(QStringLiteral("horizontal_offset")))
        across->setValue(std::max(0, result->value(QStringLiteral("horizontal_offset")).toInt()));
}

// Cuts the sections anew from the present text while the section view stays open. If the check
// fails, the old sections stand and the status line tells why.
QCoro::Task<void> ZuvReportEditorWindow::refreshSections()
{
    const QPointer<ZuvReportEditorWindow> self(this);
    setBusy(true);
    try {
        auto checking = send(QStringLiteral("check"), {{"file", activeFile()}, {"text", m_lines.text()}});
        const QJsonObject reply = co_await checking;
        if (!self)
            co_return;
        m_sectionView->setSections(reply.value(QStringLiteral("sections")).toArray(), m_lines.text());
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(QString::fromUtf8(e.what()));
    }
    setBusy(false);
    m_sectionView->setFocus();
    updateTitle();
    emit viewChanged();
}

// Lets the server change the menu text: the action goes out with the option's index and the whole
// text, and the changed text comes back with its sections and the option to focus.
QCoro::Task<void> ZuvReportEditorWindow::design(QString action, int menuIndex)
{
    if (m_state.busy || m_code->isReadOnly() || !m_sectionMode)
        co_return;
    const QPointer<ZuvReportEditorWindow> self(this);
    if (action == u"delete") {
        // Asked before anything is applied, so "Ne" changes nothing.
        m_state.dialogOver = true;
        auto asking = ZuvConfirmDialog::askTitled(this, QStringLiteral("deleteOptionQuestion"), QStringLiteral("Obriši opciju?"),
                                                  QStringLiteral("Biće obrisana cela sekcija. Izmenu možete vratiti sa Undo."));
        const bool yes = co_await asking;
        if (!self)
            co_return;
        // Cleared for both answers, before the refusal returns; otherwise the keys of the section
        // view would stay off.
        m_state.dialogOver = false;
        if (!yes) {
            m_sectionView->setFocus();
            co_return;
        }
    }
    applyFields();
    setBusy(true);
    setMessage(QString());
    try {
        // For add the index is sent as null, since the option does not exist yet.
        auto designing = send(QStringLiteral("design"), {{"action", action},
                                                         {"index", action == u"add" ? QJsonValue() : QJsonValue(menuIndex)},
                                                         {"file", activeFile()},
                                                         {"text", m_lines.text()}});
        const QJsonObject reply = co_await designing;
        if (!self)
            co_return;
        // Both values are tested before anything is taken over, so an incomplete reply leaves the
        // text and its history as they were.
        if (!reply.value(QStringLiteral("text")).isString() || !reply.value(QStringLiteral("focus")).isDouble())
            throw AppError(QStringLiteral("Server nije vratio izmenjen tekst menija."));
        const QString text = reply.value(QStringLiteral("text")).toString();
        // The whole text is replaced in one step, so a single Undo brings a deleted option back.
        m_lines.replaceWholeText(text);
        // Brings the hidden code view up to the new text; in this mode the section view stays in
        // front.
        showText(0, 0);
        setBusy(false);
        m_sectionView->setSections(reply.value(QStringLiteral("sections")).toArray(), text);
        m_sectionView->focusMenuOption(reply.value(QStringLiteral("focus")).toInt());
        updateTitle();
        emit designed();
        co_return;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(QString::fromUtf8(e.what()));
    }
    setBusy(false);
    m_sectionView->setFocus();
    // Sent after a failure as well as after success, but not when the deletion was declined or the
    // window has gone.
    emit designed();
}

// Opens the parameters of one section field in their own editor. The field is found by the place
// in the text where it starts.
QCoro::Task<void> ZuvReportEditorWindow::editParameters(qsizetype start, bool hidden)
{
    // Held weakly: the section view may drop its fields while the dialog is open, and then the
    // result has nowhere to go.
    QPointer<QPlainTextEdit> field = m_sectionView->fieldEditor(start);
    if (m_state.busy || m_code->isReadOnly() || !field)
        co_return;
    const QPointer<ZuvReportEditorWindow> self(this);
    // The marks of a hidden option are taken off for editing and put back on the way in.
    const QString text = hidden ? zuvWithoutHiddenMarks(field->toPlainText()) : field->toPlainText();
    m_state.dialogOver = true;
    auto editing = showZuvParameterEditor(this, text, request());
    const std::optional<QString> edited = co_await editing;
    if (!self)
        co_return;
    m_state.dialogOver = false;
    // No value means the dialog was left without accepting, and then the field keeps its text.
    if (edited && field) {
        // The lines of a hidden option keep their marks, so it stays hidden from the menu.
        field->setPlainText(hidden ? zuvWithHiddenMarks(*edited) : *edited);
        QTextCursor caret = field->textCursor();
        caret.clearSelection();
        field->setTextCursor(caret);
    }
    if (field)
        field->setFocus();
}

// Fills the status line only. The page shown before a file is open takes the text over at the next
// updateControls.
void ZuvReportEditorWindow::setMessage(const QString& text)
{
    m_status->setText(text);
}

// Sends one editor operation to the work server. Failures arrive as exceptions at the caller's
// co_await.
QCoro::Task<QJsonObject> ZuvReportEditorWindow::send(QString operation, QJsonObject fields)
{
    QJsonObject body{{"firm_id", m_session.firmId()}, {"pos_god", m_session.posGod}};
    // Inserted after the firm and the year field, so a caller's field of the same name would
    // replace them.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());
    const QPointer<ZuvReportEditorWindow> self(this);
    // Called only if the request turns out to need the password. If the window has gone by then,
    // the answer is that there is none.
    ZuvReportEditorRequests::AskPassword ask = [self]() {
        return self ? self->askMasterPassword() : noPassword();
    };
    // Channel and headers are copied into the callback, so posting does not need the window.
    ZuvReportEditorRequests::Post post = [channel = m_channel, headers = zuvReportHeaders(m_session)](QString address, QByteArray json,
                                                                                                     int timeoutMs) {
        return zuvReportPost(channel, std::move(address), headers, std::move(json), timeoutMs);
    };
    // A second owner of the requests object: the coroutine uses it until the reply is there, even
    // if the window and its own pointer are destroyed meanwhile.
    const std::shared_ptr<ZuvReportEditorRequests> requests = m_requests;
    auto sending = requests->send(operation, m_session.workServerUrl, body, ask, post);
    co_return co_await sending;
}

// Asks for the password over the editor and hands it straight to the request; the window keeps no
// copy.
QCoro::Task<std::optional<QString>> ZuvReportEditorWindow::askMasterPassword()
{
    ZuvEditorTextQuestion question;
    question.objectName = QStringLiteral("masterPasswordDialog");
    question.title = QStringLiteral("Potvrda za zajednički APL");
    question.text = QStringLiteral("Izmena zajedničkog izveštaja važi za sve korisnike. Unesite MASTER lozinku centrale.");
    question.label = QStringLiteral("MASTER lozinka");
    question.fieldName = QStringLiteral("masterPassword");
    question.accept = QStringLiteral("Potvrdi");
    question.password = true;
    question.barrierDismissible = false;
    auto asking = askZuvEditorText(this, question);
    co_return co_await asking;
}

void ZuvReportEditorWindow::setCodeText()
{
    // The gutter widens for the new line count while the view still holds the old text: a view
    // narrowed after the text came in lays out every line of it again. (Its scroll bars always
    // stand, so they never narrow it.)
    placeGutter(m_lines.lineCount());
    // Makes contentsChanged ignore the edit that follows. Otherwise the model's own text would
    // come back to it as if the user had typed it, and would enter the history.
    m_applying = true;
    // The document takes the text in one edit, and the caret and the view start at its top as
    // after the view's own setPlainText; that call would also give every character the caret's
    // format, a second pass over the whole text for the format they already have.
    QTextDocument* document = m_code->document();
    document->setPlainText(m_lines.text());
    document->setModified(false);
    // Set here and not while typing, so the sideways range stays put during edits. The tests give
    // the rule as 8.5 a character plus 80, at least 900: a longest line of 201 characters asks
    // 1708.5 + 80, rounded up to 1789.
    static_cast<ZuvEditorCodeView*>(m_code)->setContentWidth(m_lines.codeWidth());
    m_code->setTextCursor(QTextCursor(document));
    m_applying = false;
}

// Shows the model's text after a change made in the model, and puts the caret at a line and column
// counted from 0. It replaces the whole document, so ordinary typing does not pass through here.
void ZuvReportEditorWindow::showText(int line, int column)
{
    setCodeText();
    updateTitle();
    if (m_sectionMode) {
        QTextCursor c(m_code->document()->findBlockByNumber(std::clamp(line, 0, m_code->blockCount() - 1)));
        m_code->setTextCursor(c);
        // Keeps the model's active line equal to the caret, since later steps such as applyFields
        // and run read it.
        m_lines.setActiveLine(c.blockNumber());
        return;
    }
    goToLine(line + 1);
    QTextCursor cursor = m_code->textCursor();
    cursor.movePosition(QTextCursor::StartOfBlock);
    // A block's length includes its separator, so length - 1 is the end of the line: in "a := 1"
    // the length is 7, and a column of 9 stops at 6.
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::min(column, int(cursor.block().length()) - 1));
    m_code->setTextCursor(cursor);
}

QCoro::Task<void> ZuvReportEditorWindow::load()
{
    // activeFile falls back on this path until a reply names the file, so the title is right
    // during loading.
    m_path = m_call.file;
    auto opening = openFile(m_call.file, true);
    co_await opening;
}

// Asks the server for a file and makes it the live one. On the first file the caller's template
// and menu line apply; a later file is put among the session records at once.
QCoro::Task<void> ZuvReportEditorWindow::openFile(QString path, bool first)
{
    const QPointer<ZuvReportEditorWindow> self(this);
    setBusy(true);
    bool opened = false;
    try {
        auto opening = send(QStringLiteral("open"), {{"file", path}});
        const QJsonObject reply = co_await opening;
        if (!self)
            co_return;
        // A missing file is made by its first save, in the folder the user then chooses; an
        // operator who may only view has nothing to make.
        if (reply.value(QStringLiteral("missing")).toBool() && reply.value(QStringLiteral("readonly")).toBool())
            throw AppError(QStringLiteral("Fajl ne postoji; imate samo pravo pregleda."));
        const QJsonObject& file = reply;
        // From here on the former file's state is overwritten. The request and the refusals stand
        // above, so a failed open leaves the former file as it was.
        m_path = path;
        m_state.file = file;
        m_breakpoints.clear();
        m_issues->clear();
        m_issues->hide();
        const QString stored = file.value(QStringLiteral("text")).toString();
        QString text = stored;
        // The template and the menu line are the first file's only.
        if (first && (file.value(QStringLiteral("missing")).toBool() || text.isEmpty()) && !m_call.initialTextWhenEmpty.isEmpty()
            && !file.value(QStringLiteral("readonly")).toBool())
            text = m_call.initialTextWhenEmpty;
        // The scope says which copy a save writes: the fixed one of the call, else the target that
        // is this very file, else the firm's.
        m_state.scope = m_call.fixedScope;
        if (m_state.scope.isEmpty()) {
            const QJsonObject targets = file.value(QStringLiteral("targets")).toObject();
            // The firm's or the operator's own copy is saved where it is; a shared program gets a
            // copy of the firm (the shared folder is written only under the MASTER grant).
            for (auto it = targets.begin(); it != targets.end(); ++it)
                if (it.key() != u"shared" && it.value().toObject().value(QStringLiteral("file")) == file.value(QStringLiteral("file")))
                    m_state.scope = it.key();
            if (m_state.scope.isEmpty())
                m_state.scope = QStringLiteral("firm");
        }
        // The stored text is set as the saved one first and a template only after it, so a file
        // filled from a template counts as changed and asks before it is closed.
        m_lines.setSavedText(stored);
        if (text != stored)
            m_lines.setText(text);
        m_code->setReadOnly(file.value(QStringLiteral("readonly")).toBool());
        // Set before showText, which in section mode would not bring the code view to the line.
        m_sectionMode = false;
        m_views->setCurrentWidget(m_code);
        showText(0, 0);
        setMessage(m_code->isReadOnly() ? QStringLiteral("Operater ima samo pravo pregleda") : QString());
        // Menus and layouts open as their sections, unless a template replaced the empty text.
        if (structured()) {
            m_sectionView->setReadOnly(m_code->isReadOnly());
            // The sections of the reply describe the stored text. When a template has taken its
            // place they would not fit, so the file opens as code.
            if (text == stored) {
                m_sectionView->setSections(file.value(QStringLiteral("sections")).toArray(), m_lines.text());
                setSectionMode(true);
                if (first && m_call.initialMenuLine)
                    m_sectionView->focusLine(*m_call.initialMenuLine);
                m_sectionView->setFocus();
            } else {
                setSectionMode(false);
            }
        }
        opened = true;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setMessage(QString::fromUtf8(e.what()));
        emit failed(m_status->text());
    }
    setBusy(false);
    // After a failed open the live state is still the former file, which activateSessionFile has
    // already stashed.
    if (!first && opened)
        stashSessionFile();
    updateOpenFiles();
    updateTitle();
    // Sent after a failure too, once busy has ended; failed has then been sent before it.
    emit loaded();
}

// The form in which file names are compared: apl\b_v.ich and APL/B_V.ICH both become APL/B_V.ICH.
// Names shown to the user keep their own spelling.
QString ZuvReportEditorWindow::sessionKey(const QString& path)
{
    return QString(path).replace(u'\\', u'/').toUpper();
}

// The name the server gave the file, or the path asked for while there is no such name.
QString ZuvReportEditorWindow::activeFile() const
{
    return m_state.file.value(QStringLiteral("file")).toString(m_path);
}

// The names of the session records and the live file, each file once. With A and B stashed and C
// live the result is A, B, C; with B live again it stays A, B.
QStringList ZuvReportEditorWindow::openFileNames() const
{
    QStringList names;
    QStringList keys;
    for (const auto& [key, record] : m_sessionFiles) {
        keys.append(key);
        names.append(record.file.value(QStringLiteral("file")).toString());
    }
    if (!m_state.file.isEmpty()) {
        // keys and names grow together, so a position found in the one holds for the other.
        const qsizetype at = keys.indexOf(sessionKey(activeFile()));
        if (at < 0)
            names.append(activeFile());
        else
            names[at] = activeFile();
    }
    return names;
}

void ZuvReportEditorWindow::updateOpenFiles()
{
    const QStringList names = openFileNames();
    // Emptying and refilling the drop-down changes its current index several times; no listener
    // should take that for a choice.
    const QSignalBlocker quiet(m_openFiles);
    m_openFiles->clear();
    m_openFiles->addItems(names);
    for (int i = 0; i < names.size(); ++i)
        if (sessionKey(names[i]) == sessionKey(activeFile()))
            m_openFiles->setCurrentIndex(i);
    // With a single file there is nothing to choose, so the row takes no room.
    m_openRow->setVisible(names.size() >= 2);
    // clear deletes the menu's entries, possibly the one whose lambda led to this call. The path
    // was passed on by value and does not depend on it.
    m_openMenu->clear();
    for (const QString& name : names)
        m_openMenu->addAction(name, this, [this, name] { activateSessionFile(name); });
    m_openMenu->menuAction()->setVisible(!names.isEmpty());
}

// Puts the live file among the session records, with its unsaved text, undo history and
// breakpoints, so it can come back without the server.
void ZuvReportEditorWindow::stashSessionFile()
{
    if (m_state.file.isEmpty())
        return;
    // The record has no place for pending section fields, so they have to be in m_lines before it
    // is copied.
    applyFields();
    const QString name = activeFile();
    if (name.isEmpty())
        return;
    SessionFile record{m_state.file, m_lines, m_breakpoints, m_state.scope};
    const QTextCursor caret = m_code->textCursor();
    // Anchor and position are kept apart, so a selection comes back in the direction it was made.
    record.anchor = caret.anchor();
    record.position = caret.position();
    record.vertical = m_code->verticalScrollBar()->value();
    record.horizontal = m_code->horizontalScrollBar()->value();
    const QString key = sessionKey(name);
    // The old record is removed and the new one appended, so the last entry is the file left most
    // recently: A, B becomes B, A when A is stashed. closeActiveFile relies on this order.
    m_sessionFiles.removeIf([&key](const auto& entry) { return entry.first == key; });
    m_sessionFiles.append({key, record});
}

// Makes a stashed file live again. Its record stays in the list until the next stash replaces it
// or the file is closed.
void ZuvReportEditorWindow::restoreSessionFile(const SessionFile& record)
{
    m_state.file = record.file;
    m_path = record.file.value(QStringLiteral("file")).toString();
    m_lines = record.lines;
    m_breakpoints = record.breakpoints;
    m_state.scope = record.scope;
    m_code->setReadOnly(m_state.file.value(QStringLiteral("readonly")).toBool());
    m_sectionView->setReadOnly(m_code->isReadOnly());
    m_issues->clear();
    m_issues->hide();
    setMessage(QString());
    // A file comes back in the code view, where it was left.
    setSectionMode(false);
    // Not showText, which would place the caret by line and column; here the exact selection and
    // scroll positions follow.
    setCodeText();
    // The count includes the separator at the document's end: "abc" counts 4 characters, and the
    // last caret position is 3.
    const int length = m_code->document()->characterCount() - 1;
    QTextCursor caret(m_code->document());
    caret.setPosition(std::clamp(record.anchor, 0, length));
    caret.setPosition(std::clamp(record.position, 0, length), QTextCursor::KeepAnchor);
    m_code->setTextCursor(caret);
    m_lines.setActiveLine(caret.blockNumber());
    // The scroll bars come after the caret, because setting the caret may scroll the view to it.
    m_code->verticalScrollBar()->setValue(record.vertical);
    m_code->horizontalScrollBar()->setValue(record.horizontal);
    m_gutter->update();
    m_code->setFocus();
    setBusy(false);
    updateOpenFiles();
    updateTitle();
}

// Makes a file the live one by name, from its session record if there is one and otherwise from
// the server.
QCoro::Task<void> ZuvReportEditorWindow::activateSessionFile(QString path)
{
    if (m_state.busy || path.trimmed().isEmpty())
        co_return;
    path = path.trimmed();
    if (sessionKey(path) == sessionKey(activeFile())) {
        // Choosing the live file changes nothing, but the drop-down may show something else by now
        // and is set back to it.
        updateOpenFiles();
        co_return;
    }
    // Has to come before a restore or an open, both of which overwrite the live state.
    stashSessionFile();
    for (const auto& [key, record] : m_sessionFiles)
        if (key == sessionKey(path)) {
            // A copy, so the restore does not read from an element of the list it belongs to.
            const SessionFile kept = record;
            restoreSessionFile(kept);
            co_return;
        }
    auto opening = openFile(path, false);
    co_await opening;
}

// Asks for a file name and opens it in this window. The initial name is empty from the menu, and
// the called file's name from a line or a section, for the user to confirm or change.
QCoro::Task<void> ZuvReportEditorWindow::openOther(QString initial)
{
    if (m_state.busy)
        co_return;
    const QPointer<ZuvReportEditorWindow> self(this);
    ZuvEditorTextQuestion question;
    question.objectName = QStringLiteral("openOtherDialog");
    question.title = QStringLiteral("Otvori definiciju");
    question.label = QStringLiteral("Ime fajla, npr. B_V.ICH ili OBRADA.IO");
    question.fieldName = QStringLiteral("openOtherName");
    question.initial = initial;
    question.accept = QStringLiteral("Otvori");
    m_state.dialogOver = true;
    auto asking = askZuvEditorText(this, question);
    const std::optional<QString> typed = co_await asking;
    if (!self)
        co_return;
    m_state.dialogOver = false;
    // A cancelled dialog and a name of blanks both end as an empty name, and then only the focus
    // is given back.
    const QString name = typed.value_or(QString()).trimmed();
    if (name.isEmpty()) {
        (m_sectionMode ? static_cast<QWidget*>(m_sectionView) : m_code)->setFocus();
        co_return;
    }
    auto activating = activateSessionFile(name);
    co_await activating;
}

// Has the server check the present text and lists the issues; with format the server's formatted
// text may replace it as well.
QCoro::Task<void> ZuvReportEditorWindow::check(bool format)
{
    // One request at a time: a check never overlaps a save or another check.
    if (m_state.busy)
        co_return;
    const QPointer<ZuvReportEditorWindow> self(this);
    applyFields();
    setBusy(true);
    setMessage(QString());
    try {
        auto checking = send(QStringLiteral("check"), {{"file", activeFile()}, {"text", m_lines.text()}, {"format", format}});
        const QJsonObject reply = co_await checking;
        if (!self)
            co_return;
        const QString formatted = reply.value(QStringLiteral("text")).toString();
        // The text is replaced only if formatting was asked for, the reply brings a text, that
        // text differs and the file may be changed. A file already in shape gets no undo step.
        if (format && reply.contains(QStringLiteral("text")) && formatted != m_lines.text() && !m_code->isReadOnly()) {
            m_lines.replaceWholeText(formatted);
            if (!m_sectionMode)
                showText(m_lines.activeLine(), 0);
        }
        // Comes after the formatting, since the sections belong to the text as it is by then.
        if (m_sectionMode)
            m_sectionView->setSections(reply.value(QStringLiteral("sections")).toArray(), m_lines.text());
        m_issues->clear();
        // The list is read from "issues", and from "errors" when the reply has no such field.
        const QJsonArray issues = reply.contains(QStringLiteral("issues")) ? reply.value(QStringLiteral("issues")).toArray()
                                                                          : reply.value(QStringLiteral("errors")).toArray();
        for (const QJsonValue& v : issues) {
            const int line = v.toObject().value(QStringLiteral("line")).toInt();
            auto* item = new QListWidgetItem(QStringLiteral("Red %1: %2").arg(line).arg(v.toObject().value(QStringLiteral("message")).toString()));
            item->setData(Qt::UserRole, line);
            // Errors red and stronger, warnings orange.
            const QString severity = v.toObject().value(QStringLiteral("severity")).toString();
            if (severity == u"error") {
                item->setForeground(QColor(0xFF, 0x30, 0x30));
                QFont strong = item->font();
                strong.setWeight(QFont::DemiBold);
                item->setFont(strong);
            } else if (severity == u"warning") {
                item->setForeground(QColor(0xE6, 0x51, 0x00));
            }
            m_issues->addItem(item);
        }
        // 34 pixels a row up to 125: two issues give 68, four would give 136 and are cut to 125,
        // with the rest reached by scrolling.
        m_issues->setMaximumHeight(std::min(34 * std::max(1, m_issues->count()), 125));
        m_issues->setVisible(m_issues->count() > 0);
        if (m_issues->count() > 0) {
            // The first issue is selected and the list has the focus, so Enter goes straight to
            // its line and Escape back to the code.
            m_issues->setCurrentRow(0);
            m_issues->setFocus();
        }
        setMessage(reply.value(QStringLiteral("has_errors")).toBool()
                       ? QStringLiteral("Pronađene su greške. Klik na poruku vodi na red.")
                       : QStringLiteral("Nema grešaka u proveravanoj strukturi i izrazima. Makroi nisu izvršavani."));
    } catch (const std::exception& e) {
        if (self)
            setMessage(QString::fromUtf8(e.what()));
    }
    // One test for both ways here, the finished check and the caught failure.
    if (!self)
        co_return;
    setBusy(false);
    emit checked();
}

// Carries an edit of the document into the line model by working out which old lines the new ones
// replace. Edits made by setCodeText are left out, since the model already has them.
void ZuvReportEditorWindow::contentsChanged(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (m_applying)
        return;
    QTextDocument* doc = m_code->document();
    const int first = doc->findBlock(position).blockNumber();
    const int lastNew = doc->findBlock(position + added).blockNumber();
    // The edit spans the blocks from its first to its last new character. A last position past the
    // end finds no block and gives -1, which still counts as one line.
    const int newCount = std::max(0, lastNew - first) + 1;
    // The old count follows from how the total changed. Pasting a two-line text into one line of
    // 5: 2 new lines, 6 blocks, so 2 - (6 - 5) = 1 old line. Joining two lines of 5: 1 - (4 - 5) =
    // 2. This holds only while model and document agreed before the edit.
    const int oldCount = newCount - (doc->blockCount() - m_lines.lineCount());
    QStringList after;
    for (QTextBlock b = doc->findBlockByNumber(first); b.isValid() && after.size() < newCount; b = b.next())
        after.append(b.text());
    // An edit within one line goes to the model as typing, anything else as a replacement of
    // lines.
    if (oldCount == 1 && newCount == 1)
        m_lines.typed(first, after.first());
    else
        m_lines.replaceLines(first, oldCount, after);
    // The "*" of a changed file and Undo follow each keystroke.
    updateTitle();
}

// Builds the menu for the line under the pointer: its clipboard actions, help on the command there
// and the file the line calls. For some lines the server is asked first, so the menu may appear
// after a wait.
QCoro::Task<void> ZuvReportEditorWindow::openLineMenu(QPoint at)
{
    if (m_state.busy)
        co_return;
    const QPointer<ZuvReportEditorWindow> self(this);
    // The line under the pointer becomes the active one; its selection stays when it is that line.
    QTextCursor cursor = m_code->textCursor();
    const QTextCursor under = static_cast<ZuvEditorCodeView*>(m_code)->cursorAt(at);
    if (under.block() != cursor.block()) {
        cursor = under;
        m_code->setTextCursor(cursor);
    }
    const QTextBlock block = cursor.block();
    m_lines.setActiveLine(block.blockNumber());
    const int lineStart = block.position();
    // The block's length includes its separator, so this is the position after the last character.
    const int lineEnd = lineStart + block.length() - 1;
    // Cuts the selection to this line. With a line from 10 to 16 and a selection from 12 to 30,
    // the menu works on 12 to 16.
    const int start = std::clamp(cursor.selectionStart(), lineStart, lineEnd);
    const int end = std::clamp(cursor.selectionEnd(), lineStart, lineEnd);
    const bool readOnly = m_code->isReadOnly();
    // The command under the pointer and the file the line calls.
    const int column = under.block() == block ? under.positionInBlock() : cursor.positionInBlock();
    const ZuvCommandHelp* command = zuvReportCommandAt(block.text(), column);
    std::optional<QString> called = zuvReferencedFile(block.text());
    // Matches SP_IZV as a whole word before a bracket, in either case and with blanks between:
    // "sp_izv (" matches, "XSP_IZV(" does not.
    static const QRegularExpression spIzv(QStringLiteral("\\bSP_IZV\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    if (called && spIzv.match(block.text()).hasMatch()) {
        // A text of SP_IZV is found where the run would find it.
        try {
            // Only the resolved name is taken from this reply; nothing is opened yet. If the
            // request fails, no menu is shown and the status line has the reason.
            auto resolving = send(QStringLiteral("open"), {{"file", *called}, {"resolve_call", "SP_IZV"}});
            const QJsonObject resolved = co_await resolving;
            if (!self)
                co_return;
            called = resolved.value(QStringLiteral("file")).toString(*called);
        } catch (const std::exception& e) {
            if (self)
                setMessage(QString::fromUtf8(e.what()));
            co_return;
        }
    }

    auto* menu = new QMenu(m_code);
    menu->setObjectName(QStringLiteral("editorLineMenu"));
    // The menu is shown with popup and nobody waits for it, so it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Entries 30 high, the divider before a called file 8; the menu never holds more than six
    // entries, so its cap is only a bound.
    zuvSizeMenu(menu, 400, 30);
    menu->setStyleSheet(menu->styleSheet() + QStringLiteral("QMenu::separator { height: 2px; margin: 3px 8px; background: palette(mid); }"));
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    paste->setEnabled(!readOnly);
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    // Delete needs a selection on this line; without one start and end are equal.
    remove->setEnabled(!readOnly && end > start);
    QAction* help = command ? menu->addAction(QStringLiteral("Help: ") + command->name) : nullptr;
    QAction* show = nullptr;
    if (called) {
        menu->addSeparator();
        show = menu->addAction(QStringLiteral("Prikaži ") + *called);
    }
    const QPointer<QTextDocument> document = m_code->document();
    // The length is noted together with the offsets, so the handler can tell whether the text has
    // changed since they were taken.
    const int length = document->characterCount();
    // help and show are null when the line offers neither, so each comparison is paired with the
    // value it needs.
    connect(menu, &QMenu::triggered, this, [this, copy, paste, remove, help, show, command, called, start, end, document, length](QAction* chosen) {
        // Dialogs open once the menu has gone, so that they get the keyboard.
        if (chosen == help && command) {
            QTimer::singleShot(0, this, [this, entry = *command] {
                activateWindow();
                showZuvCommandHelp(this, entry);
            });
            return;
        }
        if (chosen == show && called) {
            QTimer::singleShot(0, this, [this, name = *called] {
                activateWindow();
                openOther(name);
            });
            return;
        }
        // The text changed under the menu (a reload): the offsets are no longer the line's.
        if (!document || document != m_code->document() || document->characterCount() != length || !isVisible())
            return;
        QTextCursor selection(document);
        selection.setPosition(start);
        selection.setPosition(end, QTextCursor::KeepAnchor);
        // The selection lies within one line, so the copied text holds no paragraph separators
        // that would need turning into line breaks.
        if (chosen == copy) {
            if (end > start)
                QGuiApplication::clipboard()->setText(selection.selectedText());
        } else if (chosen == paste && !m_code->isReadOnly()) {
            const QString text = QGuiApplication::clipboard()->text();
            if (!text.isEmpty()) {
                m_code->setTextCursor(selection);
                // Inserted through the field like typed text, so contentsChanged records it in the
                // model and its history; removeSelectedText below takes the same way.
                m_code->insertPlainText(text);
            }
        } else if (chosen == remove && !m_code->isReadOnly()) {
            selection.removeSelectedText();
            m_code->setTextCursor(selection);
        }
        m_code->setFocus();
    });
    // The context menu position of a scroll area is given in its viewport's coordinates, so it is
    // mapped from there and not from the field.
    menu->popup(m_code->viewport()->mapToGlobal(at));
}

// Routes key presses from the issues, the section view and the code. Returning true keeps a key
// from the widget, false lets the widget handle it.
bool ZuvReportEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    if (watched == m_issues) {
        if (e->key() == Qt::Key_Escape) {
            m_issues->hide();
            m_code->setFocus();
            return true;
        }
        return false;
    }
    if (watched == m_sectionView)
        return sectionKey(e);
    if (watched != m_code)
        return false;
    const QTextCursor cursor = m_code->textCursor();
    const QTextBlock block = cursor.block();
    const int line = block.blockNumber();
    // A snapshot of the caret and the editor, so that zuvLineKeyAction can decide without touching
    // the window.
    ZuvLineKeyState state;
    state.dialogOver = m_state.dialogOver;
    state.busy = m_state.busy;
    state.readOnly = m_code->isReadOnly();
    state.extension = extension();
    state.collapsedCaret = !cursor.hasSelection();
    state.column = cursor.positionInBlock();
    state.firstLine = line == 0;
    state.lastLine = line + 1 >= m_code->blockCount();
    state.lineLength = int(block.text().size());
    // Counted from the start of the caret's line; negative when the selection begins on an earlier
    // line.
    const int start = cursor.selectionStart() - block.position();
    const int end = cursor.selectionEnd() - block.position();
    // The selection must begin and end within this line. For a line at 10 with 6 characters an end
    // of 16 still fits, while 17 is the start of the next line.
    const bool oneLine = cursor.selectionEnd() <= block.position() + block.length() - 1 && start >= 0;
    switch (zuvLineKeyAction(lineKeyOf(e), state, m_verticalNavigation)) {
    case ZuvLineKeyAction::Ignored:
    case ZuvLineKeyAction::LineUp:
    case ZuvLineKeyAction::LineDown:
        return false; // the text field keeps the caret's column itself
    case ZuvLineKeyAction::CaretToLineStart: {
        QTextCursor c(block);
        m_code->setTextCursor(c);
        return true;
    }
    case ZuvLineKeyAction::Find: m_find->openFind(false); return true;
    case ZuvLineKeyAction::Replace: m_find->openFind(true); return true;
    case ZuvLineKeyAction::GoToLine: m_find->openGoToLine(); return true;
    case ZuvLineKeyAction::Save: save(); return true;
    case ZuvLineKeyAction::Undo:
    case ZuvLineKeyAction::Redo:
        if (!m_state.busy && !m_code->isReadOnly()) {
            // Both actions share this branch, and the key tells them apart: Z steps back,
            // otherwise it steps forward.
            const auto active = e->key() == Qt::Key_Z ? m_lines.undo() : m_lines.redo();
            if (active)
                showText(*active, int(m_lines.lines().at(*active).size()));
        }
        return true;
    case ZuvLineKeyAction::Run: run(false); return true;
    case ZuvLineKeyAction::Check: check(); return true;
    case ZuvLineKeyAction::ToggleBreakpoint:
        if (!m_breakpoints.remove(line + 1))
            m_breakpoints.insert(line + 1);
        m_gutter->update();
        return true;
    case ZuvLineKeyAction::CloseFile: requestClose(); return true;
    case ZuvLineKeyAction::Indent:
        // Three spaces go in as an ordinary edit, so they replace a selection and reach the model
        // through contentsChanged.
        m_code->textCursor().insertText(QStringLiteral("   "));
        return true;
    case ZuvLineKeyAction::Split: {
        if (!oneLine)
            return false; // a selection over several lines: the field replaces it, the change is recorded
        // The model splits the line and returns the caret's column on the new one; it is given the
        // file kind as well.
        const int column = m_lines.split(line, start, end, extension());
        showText(line + 1, column);
        return true;
    }
    case ZuvLineKeyAction::JoinPrevious:
        // Without a column nothing was joined and the caret stays. Otherwise it goes to the column
        // returned, on the line above.
        if (const auto column = m_lines.joinWithPrevious(line))
            showText(line - 1, *column);
        return true;
    case ZuvLineKeyAction::JoinNext:
        if (const auto column = m_lines.joinWithNext(line))
            showText(line, *column);
        return true;
    }
    return false;
}

// The shortcuts of the section view. What it does not know it returns as unhandled, so the view
// and its fields still get ordinary keys.
bool ZuvReportEditorWindow::sectionKey(QKeyEvent* e)
{
    if (m_state.dialogOver)
        return false;
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    if (ctrl && (e->key() == Qt::Key_Z || e->key() == Qt::Key_Y)) {
        // The whole text of a step before or after, then its sections anew.
        history(e->key() == Qt::Key_Y);
        return true;
    }
    if (ctrl && e->key() == Qt::Key_S) {
        save();
        return true;
    }
    // The find and go-to dialogs bring the text into the code view themselves.
    if (ctrl && (e->key() == Qt::Key_F || e->key() == Qt::Key_H)) {
        m_find->openFind(e->key() == Qt::Key_H);
        return true;
    }
    if (ctrl && (e->key() == Qt::Key_G || e->key() == Qt::Key_L)) {
        m_find->openGoToLine();
        return true;
    }
    if (e->key() == Qt::Key_F7) {
        check();
        return true;
    }
    // Of the kinds with sections only a layout can be run, so in a menu F5 is left alone.
    if (e->key() == Qt::Key_F5 && extension() == u"FRP") {
        run(false);
        return true;
    }
    return false;
}

// Escape on the dialog ends here. Until m_mayClose is set it only asks to close the active file,
// so unsaved text is not dropped without a question.
void ZuvReportEditorWindow::reject()
{
    if (m_mayClose)
        QDialog::reject();
    else
        requestClose();
}

void ZuvReportEditorWindow::closeEvent(QCloseEvent* event)
{
    // Accepted without the dialog's own handling, which would reject (and so ask) once more.
    if (m_mayClose || !isVisible()) {
        event->accept();
        return;
    }
    // The answer comes later, so this event is refused now. If the user agrees, closeActiveFile
    // ends the file, and the window too when it was the last one.
    event->ignore();
    requestClose();
}

// Closes the active file without asking: requestClose has dealt with unsaved changes by then. The
// window itself closes only when no other file is left in the session.
void ZuvReportEditorWindow::closeActiveFile()
{
    const QString key = sessionKey(activeFile());
    m_sessionFiles.removeIf([&key](const auto& entry) { return entry.first == key; });
    if (m_sessionFiles.isEmpty()) {
        // Set first, so that a further reject or close event passes without another question.
        m_mayClose = true;
        QDialog::reject();
        return;
    }
    // The file stashed last comes back.
    const SessionFile last = m_sessionFiles.last().second;
    restoreSessionFile(last);
}

// Closes the active file, after a question if it has unsaved changes. Escape, the close buttons,
// the menu and the window's own close all lead here.
QCoro::Task<void> ZuvReportEditorWindow::requestClose()
{
    // m_closing keeps a second press from putting up a second question over the first.
    if (m_state.busy || m_closing)
        co_return;
    // Pending section fields have to count as changes, and dirty sees only what is in m_lines.
    applyFields();
    if (!m_lines.dirty()) {
        closeActiveFile();
        co_return;
    }
    const QPointer<ZuvReportEditorWindow> self(this);
    m_closing = true;
    m_state.dialogOver = true;
    const QString file = activeFile();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // The question lies on the editor's own window, centred in it: opened from a desktop window
    // or a dialog, the opener's navigator and bounds lie beneath the editor, out of sight.
    options.useRootNavigator = true;
    options.constrainToParent = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [&](ZuvDialogSurface* parent) {
            auto* question = new ZuvConfirmDialog(parent);
            question->setObjectName(QStringLiteral("editorCloseQuestion"));
            question->setKeyboardActions(true);
            question->setTitle(QStringLiteral("Nesačuvane izmene"));
            question->setText(QStringLiteral("Zatvoriti ") + file + QStringLiteral(" bez čuvanja izmena?"));
            question->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, true);
            question->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return question;
        },
        options);
    auto answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    if (!self)
        co_return;
    m_closing = false;
    m_state.dialogOver = false;
    // A question closed without an answer gives an invalid value and counts as "Ne".
    if (answer.isValid() && answer.toBool()) {
        closeActiveFile();
        co_return;
    }
    // "Ne" or the question closed otherwise: the editor stays with its text.
    activateWindow();
    m_code->setFocus();
}

} // namespace zuv
