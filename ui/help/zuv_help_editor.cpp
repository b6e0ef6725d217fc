/*
 * Runs a rich-text editor for one help topic, with its toolbar, body, file rows and buttons,
 * either as a continuous text or on paged sheets. The topic comes in through load(), is edited in
 * a ZuvRichTextController whose document the body shows, and goes out through save() as a
 * snapshot, a PDF preview or a hand-over to the settings' own callback. The controller's changed
 * signal marks the document dirty, and refreshState() turns the flags for loading, saving and
 * changes into what the user can press. Long work runs in coroutines that look at a guarded
 * pointer after a wait, since the editor may be gone by then. At most one table grid and one
 * picture frame lie over the body, tied to an offset in the text. At the end, showZuvHelpEditor()
 * wraps the editor in a dialog and reports whether something was saved.
 */
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_scroll_bars.h"

#include "platform/zuv_method_channel.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_document_processing_dialog.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor_text.h"
#include "ui/help/zuv_help_editor_toolbar.h"
#include "ui/help/zuv_help_find_replace.h"
#include "ui/help/zuv_help_table_commands.h"
#include "ui/help/zuv_help_symbol_picker.h"
#include "ui/help/zuv_help_image.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/help/zuv_help_rtf_files.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_rich_text.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace zuv {

namespace {

// The editor filling this process's window, whose close the window's close request runs.
QPointer<ZuvHelpEditor>& embeddedSlot()
{
    // A QPointer empties itself when the editor is deleted, so a reader gets null rather than a
    // dangling pointer. The slot is returned by reference because the constructor and close()
    // assign to it.
    static QPointer<ZuvHelpEditor> editor;
    return editor;
}

} // namespace

using namespace help_editor;

namespace {

// Kept in screen pixels, so it has to be divided by the body's scale before it enters the
// document's margins, which the layout scales up again.
constexpr double kSheetGap = 18; // pixels between the sheets of the paged layout, at every zoom

// The host's clipboard: image bytes, none, or the error code of a failure.
std::pair<std::optional<QByteArray>, QString> readHostClipboard(const QWidget* editor)
{
    // A workstation that brings its own reader replaces both the channel and the application's
    // clipboard. In the returned pair an image fills the first part and a failure the second; with
    // neither set there was simply no image.
    if (const ZuvHelpWorkstation workstation = ZuvHelp::workstation(editor); workstation.readClipboard)
        return workstation.readClipboard();
    // Three outcomes matter here: a success carries PNG bytes or null for no image, an error
    // carries a code and a message, and any other kind falls through to Qt's clipboard below.
    const ZuvChannelReply reply =
        ZuvChannelMessenger::instance().invoke(QStringLiteral("nuvex/help_clipboard"), QStringLiteral("readImage"));
    if (reply.kind == ZuvChannelReply::Kind::Success)
        return {reply.value.isNull() ? std::nullopt : std::optional(reply.value.toByteArray()), QString()};
    // Code and message are joined by a line break because pasteImage() tests the code at the front
    // and shows only what follows the last break.
    if (reply.kind == ZuvChannelReply::Kind::Error)
        return {std::nullopt, reply.code + QLatin1Char('\n') + reply.message};
    // No host channel: the application's own clipboard.
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return {std::nullopt, QString()};
    // Encoded as PNG in memory, so that this path yields encoded bytes as the host's answer does.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {png, QString()};
}

// "a" → "b", "z" → "aa", "az" → "ba".
QString nextLetters(const QString& letters)
{
    // Counts like an odometer from the last letter: a "z" turns to "a" and carries to the left,
    // any other letter goes up by one and ends the work. Only when every letter was "z" does the
    // loop run out, and one more "a" goes in front, so "zz" becomes "aaa". An empty text gives
    // "a".
    QString out = letters;
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != u'z') {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
        out[i] = u'a';
    }
    return QStringLiteral("a") + out;
}

// Gives the label of a zero-based place in a list by stepping from "a": 0 is "a", 25 is "z", 26 is
// "aa". The work grows with the index, as each label is reached through the ones before it.
QString lettersOf(int index)
{
    QString out = QStringLiteral("a");
    for (int i = 0; i < index; ++i)
        out = nextLetters(out);
    return out;
}

// A three-way question; the button's result, or "cancel" for Esc.
QCoro::Task<QString> askChoice(QWidget* context, QString title, QList<std::pair<QString, QString>> buttons, int focused)
{
    // Title and buttons are taken by value because a coroutine's parameters live in its frame;
    // references to the caller's temporaries would be dead once the question is answered.
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(title);
            dialog->setKeyboardActions(true);
            // Only the button at the focused index is filled and gets the focus, so that index
            // decides what a hasty Enter does. The second text of each pair is the dialog's
            // result.
            for (int i = 0; i < buttons.size(); ++i)
                dialog->addCloseAction(buttons[i].first, buttons[i].second,
                                       i == focused ? ZuvConfirmDialog::ActionStyle::Filled : ZuvConfirmDialog::ActionStyle::Text,
                                       i == focused);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await std::move(waiting);
    // A dialog that ends without a result counts as "cancel", so callers compare one string and
    // have no separate case for a closed window.
    const QString answer = result.isValid() ? result.toString() : QStringLiteral("cancel");
    co_return answer;
}

} // namespace

// Binds the three operations to a repository. The lambdas hold the shared pointer by value, so the
// repository lives as long as any copy of this source does, also while an editor still waits for
// an answer.
ZuvHelpEditorSource ZuvHelpEditorSource::of(std::shared_ptr<ZuvHelpRepository> repository)
{
    ZuvHelpEditorSource source;
    source.open = [repository](ZuvHelpTopic topic) { return repository->openEditor(std::move(topic)); };
    source.save = [repository](ZuvDocValue document, std::optional<QString> revision) {
        return repository->save(std::move(document), std::move(revision));
    };
    source.preview = [repository](ZuvDocValue document) { return repository->preview(std::move(document)); };
    return source;
}

// Pairs of the name shown to the user and the colour as a hex value. The list is built once and
// lives until the program ends, so the returned reference stays valid.
const std::vector<std::pair<QString, QString>>& ZuvHelpEditor::fontColours()
{
    static const std::vector<std::pair<QString, QString>> palette{
        {QStringLiteral("Crna"), QStringLiteral("#000000")},        {QStringLiteral("Siva"), QStringLiteral("#616161")},
        {QStringLiteral("Crvena"), QStringLiteral("#C62828")},      {QStringLiteral("Narandžasta"), QStringLiteral("#EF6C00")},
        {QStringLiteral("Zelena"), QStringLiteral("#2E7D32")},      {QStringLiteral("Plava"), QStringLiteral("#1565C0")},
        {QStringLiteral("Ljubičasta"), QStringLiteral("#6A1B9A")},  {QStringLiteral("Braon"), QStringLiteral("#795548")},
        {QStringLiteral("Bela"), QStringLiteral("#FFFFFF")},        {QStringLiteral("Svetlosiva"), QStringLiteral("#BDBDBD")},
        {QStringLiteral("Žuta"), QStringLiteral("#FDD835")},        {QStringLiteral("Svetlozelena"), QStringLiteral("#8BC34A")},
        {QStringLiteral("Tirkizna"), QStringLiteral("#00838F")},    {QStringLiteral("Svetloplava"), QStringLiteral("#29B6F6")},
        {QStringLiteral("Roze"), QStringLiteral("#EC407A")},        {QStringLiteral("Tamnoplava"), QStringLiteral("#1A237E")},
    };
    return palette;
}

// The folder in which the RTF file dialogs start, created when it does not exist yet. An empty
// result means that the workstation names no folder or that it could not be made.
QString ZuvHelpEditor::rtfFolder() const
{
    const ZuvHelpWorkstation workstation = ZuvHelp::workstation(this);
    const QString folder = workstation.assetFolders ? workstation.assetFolders(m_settings.assetFolder) : QString();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

// The order counts: the controller comes first because build() hands its document to the body, and
// the helpers for finding, tables and symbols come after build() because the toolbar they report
// to must exist. Loading is started last, when everything it touches is there.
ZuvHelpEditor::ZuvHelpEditor(ZuvHelpEditorSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("zuvHelpEditor"));
    m_controller = new ZuvRichTextController(this);
    // A piece the controller passes through this hook is turned into document form, cleaned and
    // turned back, so such content obeys the rules of help documents too.
    m_controller->replacementHook = [](const ZuvDelta& piece) {
        return ZuvDelta::fromDocument(ZuvHelpDocument::cleanDelta(piece.toDocument()));
    };
    m_controller->setPageBreaks(m_settings.paged);
    connect(m_controller, &ZuvRichTextController::changed, this, [this] {
        if (m_settings.paged) {
            // What the text view typed itself (a form feed's paragraph joined, a sheet filled up)
            // gets its page breaks in the same undo step, and each step a keeper of the sheets'
            // margins, through which a zoom sets them later, also while the step waits to be
            // redone. Typing on stays one step.
            const bool typingOn = m_body->runGoesOn();
            // The three calls depend on their order: the breaks are written into the step just
            // made, the keeper is then joined to that same step, and only afterwards is the typing
            // run resumed. The question whether a run is going on is asked before them, as they
            // alter the document themselves.
            m_controller->markPageBreaks();
            keepSheetMargins();
            if (typingOn)
                m_body->goOnWithRun();
            // An edit gives the history a fresh last step that a keeper can join, so margins which
            // had to wait can be set now.
            if (m_marginsPending)
                applySheetMargins();
        }
        // Content put in by load() is not the user's change, so nothing is marked while m_loading
        // is set.
        if (!m_loading && !m_dirty) {
            m_dirty = true;
            refreshState();
        }
        refreshState();
    });
    build();
    // Registers this editor before loading begins, so a close request for the window finds it even
    // while the topic is on its way.
    if (m_settings.embedded)
        embeddedSlot() = this;
    // Leaving a table cell lets the pages follow at once; inside one they wait.
    connect(ZuvHelpTableEditing::notifier(), &ZuvHelpTableEditing::changed, this, [this] {
        // ZuvHelpTableEditing::changed comes from a notifier that is not tied to one editor, so
        // the handler first checks that this editor is paged, loaded and no longer inside a cell.
        if (m_settings.paged && m_loaded && !ZuvHelpTableEditing::within(m_body))
            refreshState();
    });
    m_finder = new ZuvHelpFindReplace(*this, this);
    m_tables = new ZuvHelpTableCommands(*this, this);
    m_symbols = new ZuvHelpSymbolPicker(*this, this);
    connect(m_symbols, &ZuvHelpSymbolPicker::recentChanged, m_toolbar, &ZuvHelpEditorToolbar::refreshRecent);
    m_toolbar->refreshRecent(m_symbols->recent());
    // A QCoro coroutine runs at once up to its first wait and goes on after this Task object is
    // dropped. The constructor can therefore return while the topic is still loading, and the
    // caller has time to set onClosed.
    QCoro::Task<void> loading = load();
    Q_UNUSED(loading);
}

ZuvHelpEditor::~ZuvHelpEditor()
{
    // Taken out of the table editing registry while m_body still exists; the child widgets are
    // deleted only after this destructor's own body has run.
    ZuvHelpTableEditing::removeHost(m_body);
    // The document goes before the body that shows it: the body must not lose the focus after.
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
}

QTextEdit* ZuvHelpEditor::body() const { return m_body; }

ZuvInlineHelpTable* ZuvHelpEditor::inlineTable() const { return m_table; }

// These forward to the table helper, which the constructor assigns only after build(). Nothing
// that runs during build() may call them; the same holds for the find and symbol calls below.
void ZuvHelpEditor::tableStructure(const QString& command) { m_tables->tableStructure(command); }
void ZuvHelpEditor::moveTable(qsizetype offset, const QPoint& origin, const QPoint& drop) { m_tables->moveTable(offset, origin, drop); }
qsizetype ZuvHelpEditor::pagedDropPosition(const QString& text, const QPoint& drop) const
{
    return m_tables->pagedDropPosition(text, drop);
}
void ZuvHelpEditor::insertTable(const ZuvHelpTable& table) { m_tables->insertTable(table); }
QCoro::Task<void> ZuvHelpEditor::newTable() { return m_tables->newTable(); }

bool ZuvHelpEditor::findOpen() const { return m_finder->findOpen(); }
ZuvHelpFindOptions& ZuvHelpEditor::findOptions() { return m_finder->options(); }
QCoro::Task<void> ZuvHelpEditor::find(bool replace) { return m_finder->find(replace); }

QStringList ZuvHelpEditor::recentSymbols() const { return m_symbols->recent(); }
void ZuvHelpEditor::insertSymbol(const QString& symbol) { m_symbols->insertSymbol(symbol); }
void ZuvHelpEditor::showFieldSymbolMenu(QPlainTextEdit* field, const QPoint& global)
{
    m_symbols->showFieldSymbolMenu(field, global);
}

void ZuvHelpEditor::clearFormatting() { m_toolbar->clearFormatting(); }
void ZuvHelpEditor::indent(int step) { m_toolbar->indent(step); }

// Derives the state of all controls from the flags, so code that changes m_loaded, m_loading,
// m_saving or m_dirty calls this afterwards instead of touching buttons itself. It is cheap to
// repeat and keeps nothing of its own except that it clears the saved line.
void ZuvHelpEditor::refreshState()
{
    // One condition governs the toolbar, the body, the document action and the save button. A
    // running save therefore freezes the text, and what the user sees stays equal to the snapshot
    // on its way out.
    const bool editable = m_loaded && !m_saving && !m_settings.readOnly;
    m_toolbar->setEditable(editable);
    m_body->setReadOnly(!editable);
    // The title field exists only in the unpaged layout, so it is tested here. With an RTF file
    // setting it stays visible but cannot be edited.
    if (m_title)
        m_title->setEnabled(!m_loading && !m_saving && !m_settings.readOnly && !m_settings.rtfFile);
    m_reload->setEnabled(!m_loading && !m_saving);
    if (m_action)
        m_action->setEnabled(editable);
    // Both RTF buttons are created together, so testing one is enough. Storing to a file stays
    // possible in a read-only editor because it changes nothing in the document.
    if (m_rtfLoad) {
        m_rtfLoad->setEnabled(!m_saving && !m_settings.readOnly);
        m_rtfSave->setEnabled(!m_saving);
    }
    m_preview->setEnabled(m_loaded && !m_saving);
    m_save->setEnabled(editable);
    m_exit->setEnabled(!m_saving);
    m_closeIcon->setEnabled(!m_saving);
    m_progress->setRunning(m_saving);
    // The saved line speaks of the document as it was saved, no longer once it changes.
    if (m_dirty || m_saving)
        m_saved->clear();
    m_saved->setVisible(!m_saved->text().isEmpty());
    // The body once a topic is loaded; before, the loading indicator, or the note that it is not.
    m_loadingIndicator->setRunning(m_loading);
    // This note appears only after a first load has failed. When a later reload fails, m_loaded is
    // still true and the earlier document stays in view under the warning.
    m_notLoaded->setVisible(!m_loading && !m_loaded);
    m_body->setVisible(m_loaded);
    m_toolbar->setVisible(m_loaded);
    m_toolbar->markCaretColour();
    if (m_toolbar->pageLabel())
        refreshPages();
}

void ZuvHelpEditor::build()
{
    // Top to bottom, in the keyboard's order: heading, title and warning, toolbar, body, the file
    // and document rows, the buttons; then the keys.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    // The toolbar is made before the body, so code the toolbar reaches early, such as
    // visiblePage(), must cope with a null m_body. refreshState() comes last because it uses
    // widgets from all four parts without testing most of them.
    buildTop(outer);
    buildBody(outer);
    buildDocumentRows(outer);
    buildButtons(outer);
    addShortcuts();
    refreshState();
}

void ZuvHelpEditor::buildTop(QVBoxLayout* outer)
{
    auto* headingRow = new QHBoxLayout;
    // The caller's title wins; without one a general heading is shown.
    m_heading = new QLabel(m_settings.title.isEmpty() ? QStringLiteral("Uređivanje uputstva") : m_settings.title, this);
    m_heading->setObjectName(QStringLiteral("zuvHelpEditorHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    // Held and dragged, the heading moves the dialog the editor stands in.
    zuvMoveDialogByTitle(m_heading);
    m_closeIcon = new QToolButton(this);
    zuvSetIconOnly(m_closeIcon, ZuvIcon::Close, QStringLiteral("Zatvori"));
    // Without focus the icon takes no place in the Tab order, and a click on it does not pull the
    // caret out of the text.
    m_closeIcon->setFocusPolicy(Qt::NoFocus);
    connect(m_closeIcon, &QToolButton::clicked, this, [this] {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
    });
    headingRow->addWidget(m_heading, 1);
    headingRow->addWidget(m_closeIcon);
    outer->addLayout(headingRow);

    // The paged layout has neither status line nor title field, so m_title stays unset there.
    // Other methods test it and fall back to the topic's own title.
    if (!m_settings.paged) {
        if (!m_settings.statusText.isEmpty()) {
            auto* status = new QLabel(m_settings.statusText, this);
            status->setObjectName(QStringLiteral("zuvHelpEditorStatus"));
            outer->addWidget(status);
        }
        m_title = new QLineEdit(this);
        m_title->setObjectName(QStringLiteral("zuvHelpEditorTitle"));
        m_title->setPlaceholderText(QStringLiteral("Naziv teme"));
        // textEdited is sent for typing but not for setText(), so load() can fill in the title
        // without marking the document changed.
        connect(m_title, &QLineEdit::textEdited, this, [this] {
            m_dirty = true;
            refreshState();
        });
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(new QLabel(QStringLiteral("Naziv teme"), this));
        titleRow->addWidget(m_title, 1);
        outer->addLayout(titleRow);
    }
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("zuvHelpEditorWarning"));
    m_warning->setStyleSheet(QStringLiteral("color: #C62828;"));
    // Lets the user select an error message with the mouse and copy it.
    m_warning->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warning->setWordWrap(true);
    m_warning->hide();
    outer->addWidget(m_warning);
    m_saved = new QLabel(this);
    m_saved->setObjectName(QStringLiteral("zuvHelpEditorSaved"));
    m_saved->setStyleSheet(QStringLiteral("color: #2E7D32;"));
    m_saved->hide();
    outer->addWidget(m_saved);

    m_toolbar = new ZuvHelpEditorToolbar(*this, this);
    outer->addWidget(m_toolbar);
    // The toolbar may have no zoom row, in which case nothing is added.
    if (m_toolbar->zoomRow())
        outer->addWidget(m_toolbar->zoomRow());
}

void ZuvHelpEditor::buildBody(QVBoxLayout* outer)
{
    m_body = new ZuvHelpBody(this, this);
    // The body shows the controller's own document, not a copy. A change made through either one
    // is at once visible to the other.
    m_body->setDocument(m_controller->document());
    if (m_settings.paged) {
        // The desk behind the sheets is grey, the sheets white (painted by the body).
        m_body->setStyleSheet(QStringLiteral("QTextEdit { background: #bdbdbd; color: black; }"));
        m_body->viewport()->setStyleSheet(QStringLiteral("QWidget#qt_scrollarea_viewport { background: #bdbdbd; }"));
        m_body->verticalScrollBar()->setObjectName(QStringLiteral("paged-editor-vertical-scrollbar"));
        // Scrolling changes which page stands in the middle of the view, so the page label follows
        // the scroll bar.
        connect(m_body->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshPages(); });
    } else {
        m_body->setStyleSheet(QStringLiteral("QTextEdit { background: white; color: black; }"));
        m_body->verticalScrollBar()->setObjectName(QStringLiteral("help-editor-scrollbar"));
    }
    // After the style sheets, which would otherwise put the platform's sizes back.
    zuvSizeHelpScrollBars(m_body, m_settings.paged);
    connect(m_body, &QTextEdit::cursorPositionChanged, this, [this] {
        // On the sheets the caret never stands after a form feed: it goes on to the next page's
        // start, or back before the form feed when it came from there.
        if (m_settings.paged) {
            // Take "ab", a form feed, a line break and "cd": position 3 lies after the form feed
            // at the end of its paragraph. Coming from 1 the caret goes on to 4, the start of
            // "cd"; coming back from 4 it goes to 2, before the form feed. The next paragraph must
            // exist, otherwise there would be no position to go on to.
            QTextCursor cursor = m_body->textCursor();
            const qsizetype at = cursor.position();
            if (!cursor.hasSelection() && at >= 1 && cursor.atBlockEnd() && cursor.block().next().isValid()
                && m_controller->document()->characterAt(int(at - 1)) == kFormFeed) {
                cursor.setPosition(int(m_lastCaret > at ? at - 1 : at + 1));
                // Stored before setTextCursor(), because that call sends cursorPositionChanged
                // again and runs this handler a second time. The inner run does the refresh, so
                // this one returns at once.
                m_lastCaret = cursor.position();
                m_body->setTextCursor(cursor);
                return;
            }
            m_lastCaret = at;
        }
        refreshState();
        // A caret that leaves the selected picture takes the selection with it.
        if (m_image && !m_image->updating() && !m_image->resizing()) {
            // A picture takes one character, so the caret touches it at its offset and right
            // behind it. Any other position closes the frame. While the frame itself updates or
            // resizes the picture, caret moves are left out of account.
            const qsizetype at = m_body->textCursor().position();
            if (at < m_image->offset() || at > m_image->offset() + 1)
                endImage();
        }
    });
    // The live table follows its box on every relayout, and the pages are counted again.
    connect(m_controller->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] {
        // Put off to the event loop, so the layout has finished its own update before the overlays
        // read positions from it or are closed.
        QTimer::singleShot(0, this, [this] {
            placeTable();
            placeImage();
        });
        // One relayout can send many update signals. The flag lets a single count stand for all
        // that arrive before the timer fires, and it is cleared first so that updates caused by
        // the count itself can queue the next one.
        if (m_settings.paged && !m_pagesQueued) {
            m_pagesQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_pagesQueued = false;
                refreshPages();
            });
        }
    });
    outer->addWidget(m_body, 1);
    // In the body's place while the topic loads, and when it could not be loaded.
    // A circle in the middle of the room the body will fill.
    auto* loading = new ZuvBusyPage(this);
    loading->setShownWhileRunning(true);
    m_loadingIndicator = loading->indicator();
    m_loadingIndicator->setObjectName(QStringLiteral("zuvHelpEditorLoading"));
    m_loadingIndicator->setIndicatorSize(36);
    outer->addWidget(loading, 1);
    m_notLoaded = new QLabel(QStringLiteral("Tema nije učitana."), this);
    m_notLoaded->setObjectName(QStringLiteral("zuvHelpEditorNotLoaded"));
    m_notLoaded->setAlignment(Qt::AlignCenter);
    m_notLoaded->hide();
    outer->addWidget(m_notLoaded, 1);
}

void ZuvHelpEditor::buildDocumentRows(QVBoxLayout* outer)
{
    // The file buttons at the left, the document's action in the middle of the same row.
    auto* row = new QGridLayout;
    // The two outer columns share the free room equally, which keeps the action button in column 1
    // near the middle whether or not the file buttons are there.
    row->setColumnStretch(0, 1);
    row->setColumnStretch(2, 1);
    if (m_settings.rtfFile) {
        auto* files = new QHBoxLayout;
        auto* load = m_rtfLoad = new QPushButton(zuvIcon(ZuvIcon::Folder), QStringLiteral("Učitaj"), this);
        load->setToolTip(QStringLiteral("Učitaj RTF fajl"));
        auto* store = m_rtfSave = new QPushButton(zuvIcon(ZuvIcon::Save), QStringLiteral("Sačuvaj"), this);
        store->setToolTip(QStringLiteral("Sačuvaj RTF fajl"));
        connect(load, &QPushButton::clicked, this, [this] {
            QCoro::Task<void> importing = importRtf();
            Q_UNUSED(importing);
        });
        connect(store, &QPushButton::clicked, this, [this] { exportRtf(); });
        files->addWidget(load);
        files->addWidget(store);
        files->addStretch(1);
        row->addLayout(files, 0, 0);
    }
    // Without a processing callback there is no button and m_action stays unset, which
    // refreshState() allows for.
    if (m_settings.processDocument) {
        m_action = new QPushButton(m_settings.processLabel.isEmpty() ? QStringLiteral("Obradi dokument") : m_settings.processLabel, this);
        m_action->setObjectName(QStringLiteral("zuvHelpEditorAction"));
        connect(m_action, &QPushButton::clicked, this, [this] {
            QCoro::Task<void> running = documentAction();
            Q_UNUSED(running);
        });
        row->addWidget(m_action, 0, 1);
    }
    // A grid with nothing in it was never handed to a parent layout, so it has to be deleted here
    // or it would leak.
    if (row->count() > 0)
        outer->addLayout(row);
    else
        delete row;
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("zuvHelpEditorSaving"));
    m_progress->setIndicatorSize(4);
    outer->addWidget(m_progress);
}

void ZuvHelpEditor::buildButtons(QVBoxLayout* outer)
{
    auto* bottom = new QHBoxLayout;
    m_reload = new QPushButton(QStringLiteral("Ponovo učitaj"), this);
    m_preview = new QPushButton(QStringLiteral("Pregled PDF-a"), this);
    // With an onSave callback the same button hands the document to the caller as an attachment
    // instead of storing the topic, and the label says so.
    m_save = new QPushButton(m_settings.onSave ? QStringLiteral("Dodaj kao prilog") : QStringLiteral("Sačuvaj (Ctrl+S)"), this);
    m_save->setObjectName(QStringLiteral("zuvHelpEditorSave"));
    m_exit = new QPushButton(QStringLiteral("Izlaz"), this);
    for (QPushButton* button : {m_reload, m_preview, m_save, m_exit})
        button->setAutoDefault(true);
    bottom->addWidget(m_reload);
    bottom->addStretch(1);
    bottom->addWidget(m_preview);
    bottom->addWidget(m_save);
    bottom->addStretch(1);
    bottom->addWidget(m_exit);
    outer->addLayout(bottom);
    connect(m_reload, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> loading = load();
        Q_UNUSED(loading);
    });
    connect(m_preview, &QPushButton::clicked, this, [this] {
        // Preview and save share one coroutine, so m_saving keeps them from running at the same
        // time.
        QCoro::Task<bool> previewing = save(true);
        Q_UNUSED(previewing);
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        QCoro::Task<bool> saving = save(false);
        Q_UNUSED(saving);
    });
    connect(m_exit, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
    });
}

void ZuvHelpEditor::addShortcuts()
{
    // Creates a shortcut that works only while the focus is in the editor or one of its children,
    // so the same keys keep their meaning elsewhere in the window. The QShortcut belongs to the
    // editor and goes with it.
    auto shortcut = [this](const QKeySequence& keys, std::function<void()> run) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(run));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        QCoro::Task<bool> saving = save(false);
        Q_UNUSED(saving);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        QCoro::Task<void> finding = find(false);
        Q_UNUSED(finding);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_H), [this] {
        QCoro::Task<void> finding = find(true);
        Q_UNUSED(finding);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), [this] {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
    });
}

// Takes the page starts from the body, keeps them in m_pageStarts and writes the label, such as
// "Str. 2/5". Methods that work with page positions call this first, because the kept starts may
// be older than the last edit.
void ZuvHelpEditor::refreshPages()
{
    QLabel* page = m_toolbar ? m_toolbar->pageLabel() : nullptr;
    if (!page || !m_body)
        return;
    std::vector<qsizetype> starts = m_body->pageStarts();
    // Repaints only when a page start has moved. This method also runs for every scroll step,
    // where the starts stay the same and only the number in the label changes.
    if (starts != m_pageStarts) {
        m_pageStarts = std::move(starts);
        m_body->viewport()->update();
        m_body->update();
    }
    page->setText(QStringLiteral("Str. %1/%2").arg(visiblePage()).arg(m_pageStarts.size()));
}

// Counted from 1 for the user, while middlePage(), scrollToPage() and m_pageStarts count from 0.
// Without a body the answer is 1.
int ZuvHelpEditor::visiblePage() const { return m_body ? m_body->middlePage() + 1 : 1; }

void ZuvHelpEditor::setZoom(double zoom)
{
    // Steps of a tenth, never outside a half and double.
    m_zoom = std::clamp(std::round(zoom * 10) / 10, 0.5, 2.0);
    // 1.26 is rounded to 1.3 and shown as 130%; 0.44 becomes 0.4 and is then raised to 0.5.
    // Rounding the product again keeps a value such as 129.99 from being cut to 129.
    if (QLabel* text = m_toolbar ? m_toolbar->zoomText() : nullptr)
        text->setText(QStringLiteral("%1%").arg(std::lround(m_zoom * 100)));
    if (m_settings.paged && m_body) {
        // The page in view is read before the sheets are laid out anew, since their heights change
        // with the zoom and the old scroll value would point to another place. Afterwards the same
        // page is scrolled to again.
        const int page = visiblePage() - 1;
        m_body->layOutSheets();
        refreshPages();
        scrollToPage(page);
    }
}

// Puts the top of a page, counted from 0, at the top of the view. The offset is rounded only after
// multiplying, so fractions of a pixel do not add up from page to page, and it is held within the
// bar's range, which leaves a short last page at the bottom.
void ZuvHelpEditor::scrollToPage(int page)
{
    QScrollBar* bar = m_body->verticalScrollBar();
    bar->setValue(std::clamp(int(std::lround(page * m_body->pageHeight())), bar->minimum(), bar->maximum()));
}

namespace {

// A step in the document's history that sets the sheets' margins whenever it is undone or redone:
// the history runs it outside itself, so the margins change without a step of their own.
class ZuvSheetMarginsKeeper : public QAbstractUndoItem
{
public:
    // Undo and redo do the same thing: the callback sets the margins the present scale asks for,
    // not those of the time when the step was made.
    explicit ZuvSheetMarginsKeeper(std::function<void()> keep) : m_keep(std::move(keep)) {}
    void undo() override { m_keep(); }
    void redo() override { m_keep(); }

private:
    std::function<void()> m_keep;
};

} // namespace

// Tells whether the margins fit the present scale. Top and left are enough, because
// setSheetMargins() sets all four together, the bottom from the same gap as the top and the right
// equal to the left. The small tolerance absorbs rounding in the formats.
bool ZuvHelpEditor::sheetMarginsRight() const
{
    const QTextFrameFormat format = m_controller->document()->rootFrame()->frameFormat();
    const double points = ZuvRichTextController::formatDpi() / 72;
    const double gap = kSheetGap * ZuvRichTextController::formatDpi() / (72 * m_body->scale()) / 2;
    auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    return near(format.topMargin(), ZuvEditorPagination::kMargin * points + gap) && near(format.leftMargin(), ZuvEditorPagination::kMargin * points);
}

void ZuvHelpEditor::setSheetMargins()
{
    // Reports to applySheetMargins() that a keeper really ran. It is set before the early return,
    // because margins that are already right count as kept too.
    m_marginsKept = true;
    if (sheetMarginsRight())
        return;
    QTextFrame* root = m_controller->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // In points at the formats' resolution: the layout scales them with the sheets' type. The gap
    // between the sheets, half above and half below each, stays 18 pixels at every scale.
    const double points = ZuvRichTextController::formatDpi() / 72;
    // With a resolution of 72 and a scale of 2 this gives 18 * 72 / 144 / 2 = 4.5. The gap below
    // one sheet and the one above the next make 9, which the layout doubles to the wanted 18
    // pixels.
    const double gap = kSheetGap * ZuvRichTextController::formatDpi() / (72 * m_body->scale()) / 2;
    format.setTopMargin(ZuvEditorPagination::kMargin * points + gap);
    // What the sheet's height leaves after the top margin and the room for text goes below the
    // text, so margins and text together make exactly one sheet plus the gap.
    format.setBottomMargin((ZuvEditorPagination::kSheetHeight - ZuvEditorPagination::kMargin - ZuvEditorPagination::kHeightLimit) * points + gap);
    format.setLeftMargin(ZuvEditorPagination::kMargin * points);
    format.setRightMargin(ZuvEditorPagination::kMargin * points);
    root->setFrameFormat(format);
}

// Joins a keeper to the last undo step, so that passing this step in either direction sets the
// margins for the scale of that moment.
void ZuvHelpEditor::keepSheetMargins()
{
    QTextDocument* document = m_controller->document();
    // Without a step to undo there is nothing to join, and writing while steps wait to be redone
    // would drop them. In both cases the history is left alone.
    if (!document->isUndoAvailable() || document->isRedoAvailable())
        return;
    // The keeper sits in the document's history and may be run late, so it holds a guarded pointer
    // and does nothing once the editor is gone.
    QPointer<ZuvHelpEditor> self(this);
    QTextCursor joined(document);
    joined.joinPreviousEditBlock();
    document->appendUndoItem(new ZuvSheetMarginsKeeper([self] {
        if (self)
            self->setSheetMargins();
    }));
    joined.endEditBlock();
}

// Brings the margins in line with the body's scale without adding an undo step or losing one. It
// ends in one of three ways: the margins are right, they are set now, or m_marginsPending stays
// set and a later edit, the timer or the closing of a table or picture tries again.
void ZuvHelpEditor::applySheetMargins(bool settle)
{
    if (!m_settings.paged || !m_body)
        return;
    QTextDocument* document = m_controller->document();
    if (sheetMarginsRight()) {
        m_marginsPending = false;
        return;
    }
    // The root frame's format is a step of its own in the document's history. With no history it
    // is set outside it; else through the keeper in the last step (or the next to redo), which
    // turning that step back and forth runs outside the history (the content, its breaks and the
    // caret as they were).
    if (!document->isUndoAvailable() && !document->isRedoAvailable()) {
        // Switching undo off clears the history, which costs nothing here because both directions
        // are empty. The margins then leave no step that the user could undo.
        document->setUndoRedoEnabled(false);
        setSheetMargins();
        document->setUndoRedoEnabled(true);
        m_marginsPending = false;
        return;
    }
    // Turning a step back and forth would disturb a table or a picture being edited: the margins
    // wait until it is left, or for the next edit. While the window is resized they follow once
    // it rests.
    if (m_table || m_image) {
        m_marginsPending = true;
        return;
    }
    // Calls that have not settled only start the timer, and each further call starts it afresh, so
    // the layout is done once, 150 milliseconds after the last of them.
    if (!settle) {
        m_marginsPending = true;
        if (!m_marginsTimer) {
            m_marginsTimer = new QTimer(this);
            m_marginsTimer->setSingleShot(true);
            m_marginsTimer->setInterval(150);
            // A table or picture may have been opened in the meantime. Then nothing happens here
            // and m_marginsPending stays set, so endTable() or endImage() does the layout later.
            connect(m_marginsTimer, &QTimer::timeout, this, [this] {
                if (m_marginsPending && !m_table && !m_image)
                    m_body->layOutSheets();
            });
        }
        m_marginsTimer->start();
        return;
    }
    // Undoing and redoing a step moves the caret and the view, so both are noted first and put
    // back at the end.
    const QTextCursor caret = m_body->textCursor();
    const int value = m_body->verticalScrollBar()->value();
    // Cleared before turning the step, so that it is true afterwards only if a keeper was among
    // the things that ran.
    m_marginsKept = false;
    if (document->isRedoAvailable()) {
        // A keeper cannot join a step still to redo without dropping it: one of an earlier turn
        // may be there; else the margins wait for the next edit.
        document->redo();
        document->undo();
    } else {
        // The keeper has just been joined to the last step. Undoing and redoing that step runs it
        // twice and leaves the text as it was.
        keepSheetMargins();
        document->undo();
        document->redo();
    }
    m_marginsPending = !m_marginsKept;
    QTextCursor restored(document);
    // The anchor is set before the position, so a selection keeps its direction. Both are held
    // within the document, because a cursor ignores a position outside it.
    restored.setPosition(std::clamp(caret.anchor(), 0, document->characterCount() - 1));
    restored.setPosition(std::clamp(caret.position(), 0, document->characterCount() - 1), QTextCursor::KeepAnchor);
    m_body->setTextCursor(restored);
    m_body->verticalScrollBar()->setValue(value);
}

QString ZuvHelpEditor::warning() const { return m_warning->text(); }

// Empty while the line is hidden, which is also the case when the editor itself is not on the
// screen.
QString ZuvHelpEditor::savedNote() const { return m_saved->isVisible() ? m_saved->text() : QString(); }
QString ZuvHelpEditor::pageLabel() const
{
    const QLabel* page = m_toolbar ? m_toolbar->pageLabel() : nullptr;
    return page ? page->text() : QString();
}

QRect ZuvHelpEditor::sheet() const { return m_body ? m_body->sheet() : QRect(); }

// The single way to show or remove the warning: an empty text hides the line, so it takes no room
// in the layout.
void ZuvHelpEditor::setWarning(const QString& text)
{
    m_warning->setText(text);
    m_warning->setVisible(!text.isEmpty());
}

// Builds the document that is saved or previewed. Where there is no title field the topic's title
// is used, and in both cases the spaces around it are cut off.
ZuvDocValue ZuvHelpEditor::snapshot() const
{
    ZuvDocMap map;
    map.set(QStringLiteral("protocol"), 1);
    map.set(QStringLiteral("id"), m_settings.topic.id());
    map.set(QStringLiteral("title"), m_title ? m_title->text().trimmed() : m_settings.topic.title().trimmed());
    // The content is written out as JSON and parsed again, so the snapshot holds just what that
    // text can carry.
    map.set(QStringLiteral("delta"), zuvParseDocJson(zuvDocJson(ZuvDocValue(m_controller->content().toDocument()))));
    return ZuvDocValue(std::move(map));
}

QCoro::Task<void> ZuvHelpEditor::load()
{
    // The editor can be destroyed during any wait below. This pointer is tested after each one,
    // before a member is touched.
    QPointer<ZuvHelpEditor> self(this);
    // A key typed just before is a change to ask about, though its report has not come yet.
    m_controller->flushChanges();
    if (m_dirty) {
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Zanemariti nesnimljene izmene?"), false);
        const bool yes = co_await std::move(asking);
        if (!self || !yes)
            co_return;
    }
    // Set before the first call to the source, so that changed signals sent while the content is
    // filled in do not mark the document dirty, and the reload button is off meanwhile.
    m_loading = true;
    refreshState();
    QString failure;
    try {
        QCoro::Task<ZuvHelpRepository::Opened> opening = m_settings.source.open(m_settings.topic);
        const ZuvHelpRepository::Opened opened = co_await std::move(opening);
        if (!self)
            co_return;
        const ZuvDocMap& document = opened.document.map();
        if (m_title) {
            // A topic stored without a title of its own goes by the name it is listed under.
            const ZuvDocValue* stored = document.find(QStringLiteral("title"));
            const QString title = stored ? stored->textForm() : QString();
            m_title->setText(title.trimmed().isEmpty() ? m_settings.topic.title() : title);
        }
        // Kept for the next save, which sends it along with the document.
        m_revision = opened.revision;
        const ZuvDocValue* delta = document.find(QStringLiteral("delta"));
        // A document without a delta, or with one that is not a list, opens as empty operations
        // instead of failing.
        const ZuvDocList operations = delta && delta->isList() ? delta->list() : ZuvDocList();
        m_controller->load(ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(operations)));
        if (m_settings.paged)
            m_body->layOutSheets();
        m_loaded = true;
        m_dirty = false;
    } catch (const std::exception& error) {
        // An exception from the source or from the conversion becomes the warning text. m_loaded
        // is left as it was, so a failed reload does not take the editor away.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_loading = false;
    setWarning(failure);
    refreshState();
    if (m_loaded && failure.isEmpty()) {
        // Table editing is told of the document and the find command only after a load that went
        // well. The finder holds a guarded pointer, because the registry could call it after the
        // editor is gone.
        ZuvHelpTableEditing::setDocument(m_body, m_controller);
        QPointer<ZuvHelpEditor> editor(this);
        ZuvHelpTableEditing::setFinder(m_body, [editor](bool replace) {
            if (!editor)
                return;
            QCoro::Task<void> finding = editor->find(replace);
            Q_UNUSED(finding);
        });
        m_body->setFocus();
        m_body->moveCursor(QTextCursor::Start);
        if (m_settings.embedded) {
            window()->raise();
            window()->activateWindow();
        }
    }
}

ZuvHelpEditor* ZuvHelpEditor::embeddedEditor() { return embeddedSlot(); }

// Chooses who draws the PDF: a builder from the settings first, then the source's own preview, and
// the local drawing only when neither is given. With a source that previews, a plain save asks for
// no drawing and gets empty bytes.
QCoro::Task<QByteArray> ZuvHelpEditor::pdfOf(ZuvDocValue document, bool preview) const
{
    QByteArray pdf;
    if (m_settings.pdfBuilder) {
        pdf = m_settings.pdfBuilder(document);
    } else if (m_settings.source.preview) {
        if (preview) {
            QCoro::Task<QByteArray> rendering = m_settings.source.preview(document);
            pdf = co_await std::move(rendering);
        }
    } else {
        pdf = ZuvHelpPdf::build(document);
    }
    co_return pdf;
}

// Saves the document, or with preview set only shows it as PDF. True means that it was stored or
// handed over; a preview returns false, as nothing was saved. A read-only editor may still
// preview.
QCoro::Task<bool> ZuvHelpEditor::save(bool preview)
{
    if (!m_loaded || m_saving || (m_settings.readOnly && !preview))
        co_return false;
    QPointer<ZuvHelpEditor> self(this);
    // A title field left blank stops a preview as well as a save, before anything has been sent.
    if (m_title && m_title->text().trimmed().isEmpty()) {
        setWarning(QStringLiteral("Unesite naziv teme."));
        co_return false;
    }
    // An edit whose report still waits belongs to this save: reported after a quick answer of the
    // server, it would mark the saved document changed again.
    m_controller->flushChanges();
    // Taken after the waiting changes are flushed and before the first wait, so the whole run
    // works on one state of the document.
    const ZuvDocValue document = snapshot();
    // Nothing of a picture changes while the document is saved.
    endImage();
    m_saving = true;
    setWarning(QString());
    refreshState();
    bool result = false;
    QString failure;
    try {
        if (m_settings.onSave && !preview) {
            // Here the caller receives the document and the source's save is not used. An
            // exception from the callback reaches the handler below, and the editor stays open
            // with its changes still marked.
            QCoro::Task<void> handing = m_settings.onSave(document);
            co_await std::move(handing);
            if (!self)
                co_return true;
            m_dirty = false;
            m_saving = false;
            refreshState();
            // The callback may take the editor down, so the flags are put in order before it and
            // no member is touched after it.
            if (onClosed)
                onClosed(true);
            co_return true;
        }
        // Drawing comes before storing, so an exception raised while drawing leads to the warning
        // and the document is not sent.
        QCoro::Task<QByteArray> drawing = pdfOf(document, preview);
        const QByteArray pdf = co_await std::move(drawing);
        if (!self)
            co_return false;
        if (preview) {
            ZuvPdfOpenOptions options;
            options.forceInline = true;
            QCoro::Task<void> showing = ZuvPdfDialog::open(pdf, this, m_settings.topic.pdfFile(),
                                                          m_title ? m_title->text() : m_settings.topic.title(), options);
            // Released before waiting for the PDF window, so the editor does not stay locked for
            // as long as the preview is open. Nothing of the editor is used after that wait.
            m_saving = false;
            refreshState();
            co_await std::move(showing);
            co_return false;
        }
        // The revision known from the last load or save goes along, and the one in the answer
        // takes its place for the next save.
        QCoro::Task<ZuvHelpRepository::Saved> saving = m_settings.source.save(document, m_revision);
        const ZuvHelpRepository::Saved saved = co_await std::move(saving);
        if (!self)
            co_return false;
        m_revision = saved.revision;
        m_dirty = false;
        failure = saved.warning;
        // An answer with a warning still counts as stored: the new revision is kept and the
        // document is no longer dirty. It returns false all the same, so close() leaves the editor
        // open and the user can read the warning.
        result = saved.warning.isEmpty();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return false;
    m_saving = false;
    setWarning(failure);
    // A save that went through says so; without a word the user cannot tell it from a key not taken.
    if (result)
        m_saved->setText(QStringLiteral("Tema je sačuvana."));
    refreshState();
    co_return result;
}

// Asks what to do with the document and then reports through onClosed, which is what really closes
// the surroundings. Leaving without that call means that the editor stays, as after a cancelled
// question or a failed save.
QCoro::Task<void> ZuvHelpEditor::close()
{
    // m_closing keeps a second Esc or click from opening another question over the first. During a
    // save closing is refused altogether.
    if (m_saving || m_closing)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    // A key typed just before counts, though its report has not come yet.
    m_controller->flushChanges();
    m_closing = true;
    bool closed = false;
    bool saved = false;
    // An editor that hands its document over asks each time, changed or not. On yes, save() calls
    // onClosed itself, so it must not be called here again; on no, it is told that nothing was
    // saved.
    if (m_settings.onSave) {
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Dodati ovaj dokument kao prilog?"), true);
        const bool yes = co_await std::move(asking);
        if (!self)
            co_return;
        m_closing = false;
        if (yes) {
            QCoro::Task<bool> saving = save(false);
            co_await std::move(saving);
            co_return;
        }
        if (onClosed)
            onClosed(false);
        co_return;
    }
    // With nothing changed, or in a read-only editor, there is no question. Index 2 puts the focus
    // on the button that cancels, so a hasty Enter loses nothing.
    if (m_dirty && !m_settings.readOnly) {
        QCoro::Task<QString> asking = askChoice(this, QStringLiteral("Želite li da sačuvate promene?"),
                                                {{QStringLiteral("Sačuvaj"), QStringLiteral("save")},
                                                 {QStringLiteral("Ne čuvaj"), QStringLiteral("discard")},
                                                 {QStringLiteral("Odustani"), QStringLiteral("cancel")}},
                                                2);
        const QString answer = co_await std::move(asking);
        if (!self)
            co_return;
        if (answer == u"save") {
            m_closing = false;
            QCoro::Task<bool> saving = save(false);
            // Only a save that returns true goes on to close; otherwise the user stays with the
            // warning and the text.
            saved = co_await std::move(saving);
            if (!self || !saved)
                co_return;
            closed = true;
        } else if (answer == u"discard") {
            closed = true;
        }
    } else {
        closed = true;
    }
    m_closing = false;
    // Given up before onClosed is called and only if this editor is the registered one, so another
    // editor's entry is not erased.
    if (closed && embeddedSlot() == this)
        embeddedSlot() = nullptr;
    if (closed && onClosed)
        onClosed(saved);
}

void ZuvHelpEditor::keyPressEvent(QKeyEvent* event)
{
    // Reached only when the focused child did not take the key for itself. Returning without
    // passing the event on leaves it accepted, so the parent does not act on the same Esc.
    if (event->key() == Qt::Key_Escape) {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Offers a format to the open table before the text. True means that the table dealt with it, also
// when saving or read-only mode kept it from changing anything, and the caller must then leave the
// body's text alone. Toggles come by name, other formats as attributes.
bool ZuvHelpEditor::formatCell(const ZuvDocMap& attributes, bool paragraph, const QString& toggle)
{
    // A block of selected cells takes the format whole, each cell.
    if (m_table && m_table->selectedItems().size() > 1) {
        if (!m_saving && !m_settings.readOnly)
            m_table->formatSelection(attributes, paragraph, toggle);
        m_table->setFocus();
        return true;
    }
    // Otherwise only while the cell's editor is there.
    const std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(m_body);
    // The target must belong to this controller and to the table open here; one from another
    // document or offset does not count.
    if (!m_table || !target || !target->controller || target->document != m_controller || target->offset != m_table->offset()
        || m_table->selectedItems().size() > 1)
        return false;
    if (!m_saving && !m_settings.readOnly) {
        // The cell's pending text is stored first, so that the format is applied to a table which
        // already knows what was typed.
        if (target->store)
            target->store();
        m_table->formatCell(target->row, target->column, target->controller, attributes, paragraph, toggle);
    }
    if (target->cellFocus)
        target->cellFocus->setFocus();
    return true;
}

// Switches a character format on or off, trying in turn the table cell, the whole table for bold,
// the selected text and finally the format of what is typed next.
void ZuvHelpEditor::toggle(const QString& attribute)
{
    if (formatCell({}, false, attribute))
        return;
    // Here the table is open but no single cell's editor took the format, so bold goes to the grid
    // itself.
    if (m_table && attribute == u"bold") {
        m_table->toggleBold();
        m_table->setFocus();
        return;
    }
    QTextCursor cursor = m_body->textCursor();
    const ZuvDocMap now = ZuvRichTextController::charAttributes(m_body->currentCharFormat());
    const ZuvDocValue* value = now.find(attribute);
    // Judged by the format at the caret, also for a selection of mixed text: the whole selection
    // is then set the same way.
    const bool on = !(value && value->isTrue());
    if (cursor.hasSelection()) {
        // An empty value takes the attribute off, while true sets it.
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(attribute, on ? ZuvDocValue(true) : ZuvDocValue()));
    } else {
        ZuvDocMap next = now;
        if (on)
            next.set(attribute, true);
        else
            next.remove(attribute);
        // Without a selection no text changes; only the format for the next typed characters does,
        // so there is nothing to undo.
        m_body->setCurrentCharFormat(ZuvRichTextController::charFormat(next));
    }
    m_body->setFocus();
}

// Follows the same path as toggle(), but always sets the colour and never takes it away. The
// refresh at the end brings the toolbar's mark for the caret's colour up to date.
void ZuvHelpEditor::applyColour(const QString& colour)
{
    if (formatCell(single(QStringLiteral("color"), colour), false, {}))
        return;
    QTextCursor cursor = m_body->textCursor();
    if (cursor.hasSelection()) {
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("color"), colour));
    } else {
        ZuvDocMap next = ZuvRichTextController::charAttributes(m_body->currentCharFormat());
        next.set(QStringLiteral("color"), colour);
        m_body->setCurrentCharFormat(ZuvRichTextController::charFormat(next));
    }
    m_body->setFocus();
    refreshState();
}

// Continues a lettered list: from a paragraph "b) text" it starts a new one with "c) ". False
// means that nothing was changed and the usual line break is still to be done by the caller.
bool ZuvHelpEditor::continueLetters()
{
    if (m_saving || m_settings.readOnly)
        return false;
    QTextCursor cursor = m_body->textCursor();
    if (cursor.hasSelection())
        return false;
    const QTextBlock block = cursor.block();
    // One to three small letters, a bracket and a space at the start of the paragraph. The space
    // matters: "b)text" is ordinary text.
    static const QRegularExpression label(QStringLiteral("^([a-z]{1,3})\\) "));
    const QRegularExpressionMatch match = label.match(block.text());
    if (!match.hasMatch())
        return false;
    // Only the label stands in the paragraph, so it is removed and the paragraph stays as an empty
    // one without a letter.
    if (block.text().size() == match.capturedLength()) {
        // A lone label ends the list.
        m_controller->replace(block.position(), block.position() + match.capturedLength(), ZuvDelta());
        return true;
    }
    const qsizetype at = cursor.position();
    ZuvDelta piece;
    // The new break ends a paragraph of the same list.
    piece.insert(QString(kLineFeed), m_controller->paragraphAttributes(at));
    piece.insert(nextLetters(match.captured(1)) + QStringLiteral(") "), m_controller->attributesAt(at));
    m_controller->replace(at, at, piece);
    return true;
}

// Puts letters before the paragraphs the selection touches, or before the caret's paragraph alone.
// All of it is one change, so one undo takes the letters away again.
void ZuvHelpEditor::letters()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    QTextCursor cursor = m_body->textCursor();
    QTextBlock first = m_controller->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = m_controller->document()->findBlock(cursor.selectionEnd());
    std::vector<QTextBlock> blocks;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        blocks.push_back(block);
        if (block == last)
            break;
    }
    ZuvDelta change;
    // Counts in the document as it was before the change, because retain moves over old characters
    // and inserted ones do not count. For paragraphs starting at 0 and 3, each three long with its
    // break, the second retain is 3 - 3 = 0.
    qsizetype position = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        change.retain(blocks[i].position() - position);
        change.insert(lettersOf(int(i)) + QStringLiteral(") "));
        // A block's length includes its closing break. The text is passed over unchanged, and the
        // break alone, which carries the paragraph's attributes, is treated in the next step.
        change.retain(blocks[i].length() - 1);
        // The letters are the marker: a numbered, bulleted or check list would print one more.
        change.retain(1, single(QStringLiteral("list"), ZuvDocValue()));
        position = blocks[i].position() + blocks[i].length();
    }
    m_controller->apply(change);
    m_body->setFocus();
}

void ZuvHelpEditor::insertImageBytes(const QByteArray& bytes)
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    try {
        // Bytes that cannot be used as a picture end in the handler below: the user gets a warning
        // and the document stays as it was.
        const QString source = ZuvHelpDocument::imageData(bytes);
        ZuvDelta piece;
        piece.insertEmbed(ZuvDocValue(single(QStringLiteral("image"), source)),
                          single(QStringLiteral("style"), ZuvHelpImageLayout().style()));
        QTextCursor cursor = m_body->textCursor();
        const qsizetype from = cursor.selectionStart();
        m_controller->replace(from, cursor.selectionEnd(), piece);
        // An embedded picture counts as one character, so one position further the caret stands
        // right behind it.
        cursor.setPosition(int(from + 1));
        m_body->setTextCursor(cursor);
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
    }
}

// Opens the grid for the table embedded at this offset. False means that there is no table there,
// that it could not be read or that editing is not allowed now.
bool ZuvHelpEditor::startTable(qsizetype offset)
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return false;
    const ZuvDelta at = m_controller->delta().slice(offset, offset + 1);
    if (at.isEmpty() || !at.ops().front().isEmbed() || !at.ops().front().embed.map().contains(QStringLiteral("help-table")))
        return false;
    // The former grid is closed before the new one is made, as m_table can hold only one and
    // closing also moves the caret and clears the cell editing.
    endTable();
    ZuvHelpTable table;
    try {
        table = ZuvHelpTable::parse(*at.ops().front().embed.map().find(QStringLiteral("help-table")));
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
        return false;
    }
    // The grid is a child of the viewport, so it is cut off at the edges of the text area.
    auto* grid = ZuvInlineHelpTable::create(this, offset, std::move(table), m_body->viewport());
    m_table = grid;
    grid->show();
    grid->setCurrentCell(0, 0);
    grid->setFocus();
    return true;
}

void ZuvHelpEditor::endTable()
{
    // Runs even when no grid is open, so a target left behind for this body is cleared too.
    ZuvHelpTableEditing::clearFor(m_body);
    if (!m_table)
        return;
    const qsizetype offset = m_table->offset();
    m_table->hide();
    // Deleted only when control returns to the event loop, so a call that comes from one of the
    // grid's own handlers can still finish. The pointer is cleared at once, and nobody uses the
    // hidden grid any more.
    m_table->deleteLater();
    m_table = nullptr;
    QTextCursor cursor = m_body->textCursor();
    // Places the caret behind the table, but not past the last position, in case the table was
    // taken out and the document is shorter now.
    cursor.setPosition(int(std::min<qsizetype>(offset + 1, m_controller->length() - 1)));
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    // Margins that had to wait while the grid was open are brought up to date now.
    if (m_marginsPending)
        m_body->layOutSheets();
}

void ZuvHelpEditor::placeTable()
{
    if (!m_table)
        return;
    // An undo or an edit elsewhere may have taken the table away from its place.
    if (m_controller->document()->characterAt(int(m_table->offset())) != QChar::ObjectReplacementCharacter) {
        endTable();
        return;
    }
    m_table->place();
}

QTableWidget* ZuvHelpEditor::tableEditor() const { return m_table; }

void ZuvHelpEditor::reloadTable()
{
    // A grid that cannot read its table again is closed rather than left showing old content.
    if (m_table && !m_table->reload())
        endTable();
}

bool ZuvHelpEditor::imageEditable() const
{
    return m_loaded && !m_saving && !m_settings.readOnly && !m_controller->readOnly();
}

// Puts the picture frame over the image at this offset. True means that the frame is there, also
// when it was there already; it is then kept as it is.
bool ZuvHelpEditor::startImage(qsizetype offset)
{
    if (!imageEditable())
        return false;
    if (m_image && m_image->offset() == offset)
        return true;
    const ZuvDelta at = m_controller->delta().slice(offset, offset + 1);
    if (at.isEmpty() || !at.ops().front().isEmbed() || !at.ops().front().embed.map().contains(QStringLiteral("image")))
        return false;
    const ZuvDocValue* data = at.ops().front().embed.map().find(QStringLiteral("image"));
    // Only pictures held in the document itself as PNG data can be edited in the frame.
    if (!data->isText() || !data->text().startsWith(u"data:image/png;base64,"))
        return false;
    endImage();
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(offset));
    // The caret is moved before m_image is set, so the caret handler sees no frame that it could
    // close.
    m_body->setTextCursor(cursor);
    m_image = new ZuvHelpImageView(this, offset, m_body->viewport());
    m_image->show();
    m_body->setFocus();
    return true;
}

void ZuvHelpEditor::endImage()
{
    if (!m_image)
        return;
    m_image->hide();
    m_image->deleteLater();
    m_image = nullptr;
    if (m_marginsPending)
        m_body->layOutSheets();
}

void ZuvHelpEditor::placeImage()
{
    // An undo or an edit elsewhere may have taken the picture away from its place.
    if (m_image && !m_image->resizing() && !m_image->place())
        endImage();
}

ZuvHelpImageView* ZuvHelpEditor::imageView() const { return m_image; }

void ZuvHelpEditor::markDirty()
{
    if (!m_dirty) {
        m_dirty = true;
        refreshState();
    }
}

// Moves one embedded object to another position, both counted in the document as it is before the
// move. Positions directly before or behind the object would change nothing and are refused, as is
// any place after the closing line break.
bool ZuvHelpEditor::moveEmbed(qsizetype from, qsizetype to)
{
    const ZuvDelta document = m_controller->delta();
    if (from < 0 || from >= document.length() - 1 || to < 0 || to > document.length() - 1 || to == from || to == from + 1)
        return false;
    const ZuvDelta embed = document.slice(from, from + 1);
    if (embed.isEmpty() || !embed.ops().front().isEmbed())
        return false;
    // Taken out and put in by one change, so one undo puts it back and nothing is lost halfway.
    ZuvDelta change;
    // Moving from 5 to 2 keeps two characters, puts the object in, keeps three more and removes
    // the old one. The caret then goes to 3, right behind it.
    if (to < from) {
        change.retain(to);
        change.push(embed.ops().front());
        change.retain(from - to);
        change.remove(1);
    } else {
        // Moving from 2 to 5 keeps two characters, removes the object, keeps two more and puts it
        // in. It now stands at 4, since its own removal shifted the text, so the caret behind it
        // is at 5.
        change.retain(from);
        change.remove(1);
        change.retain(to - from - 1);
        change.push(embed.ops().front());
    }
    m_controller->apply(change);
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(to < from ? to + 1 : to));
    m_body->setTextCursor(cursor);
    return true;
}

void ZuvHelpEditor::insertPageBreak()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    QTextCursor cursor = m_body->textCursor();
    const qsizetype from = cursor.selectionStart();
    // The form feed gets a paragraph of its own between two breaks. The caret goes three
    // characters on, to the start of the text after it.
    m_controller->replace(from, cursor.selectionEnd(), ZuvDelta().insert(QStringLiteral("\n\f\n")));
    cursor.setPosition(int(from + 3));
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    refreshState();
}

void ZuvHelpEditor::insertBlankPage()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    if (!m_settings.paged) {
        insertPageBreak();
        return;
    }
    // The page starts are counted afresh, because the insertion point is read from them.
    refreshPages();
    const int page = visiblePage() - 1;
    const QString text = m_controller->delta().plainText();
    qsizetype at = 0;
    QString inserted;
    qsizetype caret = 0;
    if (page + 1 >= int(m_pageStarts.size())) {
        // After the last page: before the document's closing line break.
        at = text.size() - 1;
        inserted = QStringLiteral("\n\f\n");
        caret = at + 2;
    } else {
        at = m_pageStarts[size_t(page + 1)];
        // If a form feed already starts the next page, it can serve as the start of the blank one,
        // and only one more is needed behind it. Where the text merely ran over, the blank page
        // needs a form feed on both sides.
        const bool ownBreak = at >= 1 && text[at - 1] == kFormFeed;
        inserted = ownBreak ? QStringLiteral("\n\f") : QStringLiteral("\f\n\f");
        caret = ownBreak ? at : at + 1;
    }
    m_controller->replace(at, at, ZuvDelta().insert(inserted));
    refreshPages();
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(std::clamp<qsizetype>(caret, 0, m_controller->length() - 1)));
    // Set equal to the new position, so the caret handler does not take the move for one coming
    // from behind and goes forward onto the blank page instead of back before the form feed.
    m_lastCaret = cursor.position();
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    QPointer<ZuvHelpEditor> self(this);
    // Scrolling waits for the event loop, by which time the scroll bar can know the longer
    // document. page counts from 0, so page + 1 is the new page.
    QTimer::singleShot(0, this, [self, page] {
        if (self && self->m_body)
            self->scrollToPage(page + 1);
    });
    refreshState();
}

QCoro::Task<void> ZuvHelpEditor::deletePage()
{
    if (!m_loaded || m_saving || m_settings.readOnly || !m_settings.paged)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    refreshPages();
    // The number is fixed before the question and stands in its text, so scrolling in the meantime
    // cannot change which page is deleted.
    const int number = visiblePage();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(QStringLiteral("Obriši stranicu"));
            dialog->setText(QStringLiteral("Obrisati stranicu ") + QString::number(number)
                            + QStringLiteral(" i njen sadržaj? Brisanje možete poništiti komandom Undo."));
            dialog->setKeyboardActions(true);
            // Refusing has the focus, so Enter pressed by habit deletes nothing.
            dialog->addCloseAction(QStringLiteral("Odustani"), false, ZuvConfirmDialog::ActionStyle::Text, true);
            dialog->addCloseAction(QStringLiteral("Obriši"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(waiting);
    if (!self || !answer.toBool() || !m_loaded || m_saving || m_settings.readOnly)
        co_return;
    // The pages as they are now: the document may have changed while the question was open.
    refreshPages();
    const int count = int(m_pageStarts.size());
    // The page asked about may no longer exist after the new count; then nothing is deleted.
    if (number < 1 || number > count)
        co_return;
    const qsizetype length = m_controller->length();
    const QString text = m_controller->delta().plainText();
    qsizetype from = m_pageStarts[size_t(number - 1)];
    // With starts at 0, 40 and 90 and a length of 120, page 2 is the range from 40 to 90. Page 3
    // runs from 90 to 119, or from 89 if a form feed stands there.
    const qsizetype end = number < count ? m_pageStarts[size_t(number)] : length;
    // The document's closing line break stays; the last page takes the page break before it along.
    const qsizetype to = std::min(end, length - 1);
    if (number == count && from > 0 && text[from - 1] == kFormFeed)
        --from;
    // An empty document has one page holding just its closing break, which leaves nothing to
    // remove.
    if (from >= to)
        co_return;
    m_controller->replace(from, to, ZuvDelta());
    refreshPages();
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(std::clamp<qsizetype>(from, 0, m_controller->length() - 1)));
    m_lastCaret = cursor.position();
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    refreshState();
}

// Pastes a picture if the host's clipboard has one, otherwise whatever the body's own paste takes.
// m_pasting keeps a second paste from starting while this one waits for a busy clipboard.
QCoro::Task<void> ZuvHelpEditor::pasteImage()
{
    if (m_pasting || !m_loaded || m_saving || m_settings.readOnly)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    m_pasting = true;
    std::pair<std::optional<QByteArray>, QString> read;
    for (int attempt = 0; attempt < 3; ++attempt) {
        read = readHostClipboard(this);
        // Only a busy clipboard is worth another try. Any other answer, an error included, ends
        // the loop; a clipboard that stays busy is given up after three readings, 25 milliseconds
        // apart.
        if (!read.second.startsWith(u"CLIPBOARD_BUSY"))
            break;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(25);
        co_await timer;
        if (!self)
            co_return;
    }
    m_pasting = false;
    if (!read.second.isEmpty()) {
        // The part after the last line break is the host's message, so the user does not see the
        // error code in front of it.
        setWarning(QStringLiteral("Lepljenje nije uspelo: ") + read.second.section(QLatin1Char('\n'), -1));
        co_return;
    }
    if (read.first)
        insertImageBytes(*read.first);
    else
        m_body->paste();
}

QCoro::Task<void> ZuvHelpEditor::importRtf()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    const ZuvHelpWorkstation workstation = ZuvHelp::workstation(this);
    const QString path = workstation.pickRtf ? workstation.pickRtf(this, false)
                                             : QFileDialog::getOpenFileName(this, QStringLiteral("Učitaj RTF fajl"), rtfFolder(),
                                                                            QStringLiteral("RTF (*.rtf)"));
    if (path.isEmpty())
        co_return;
    ZuvDocList document;
    try {
        // The file is read before the question, so one that cannot be read gives a warning and the
        // user is not asked about replacing anything.
        document = zuvImportRtf(path);
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
        co_return;
    }
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Zameniti sadržaj editora izabranim RTF fajlom?"), false);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    const ZuvDelta current = m_controller->delta();
    // The new content goes in as the difference to the present one, through the same apply() as
    // other edits, rather than through load(), which brings in a topic.
    m_controller->apply(current.diff(ZuvDelta::fromDocument(document)));
    m_body->moveCursor(QTextCursor::Start);
    m_dirty = true;
    setWarning(QString());
    refreshState();
}

// Writes the present content to a file. The topic itself is not saved by this, so m_dirty stays as
// it is, and a read-only editor may do it too.
void ZuvHelpEditor::exportRtf()
{
    if (!m_loaded || m_saving)
        return;
    const ZuvHelpWorkstation workstation = ZuvHelp::workstation(this);
    const QString path = workstation.pickRtf ? workstation.pickRtf(this, true)
                                             : QFileDialog::getSaveFileName(this, QStringLiteral("Sačuvaj RTF fajl"),
                                                                            QDir(rtfFolder()).filePath(QStringLiteral("Napomene.rtf")),
                                                                            QStringLiteral("RTF (*.rtf)"));
    if (path.isEmpty())
        return;
    try {
        zuvExportRtf(path, m_controller->content().toDocument());
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ZuvHelpEditor::documentAction()
{
    if (!m_loaded || m_saving || m_settings.readOnly || !m_settings.processDocument)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    // Copied into the coroutine's frame, so the callback still exists if the editor and its
    // settings are destroyed while it runs.
    const auto action = m_settings.processDocument;
    // Borrows the saving flag as a lock: the text cannot be edited, and save() and close() refuse
    // until the processing ends.
    m_saving = true;
    refreshState();
    // Owned by this coroutine, while the dialog and the action only get the plain pointer. It must
    // therefore outlive both.
    auto progress = std::make_unique<ZuvDocumentProcessing>();
    ZuvDocumentProcessing* p = progress.get();
    // The action works on a copy of its own, so nothing it does half-way reaches the document.
    ZuvDocList copy = zuvParseDocJson(zuvDocJson(ZuvDocValue(m_controller->content().toDocument()))).list();
    const QString title = m_settings.processLabel.isEmpty() ? QStringLiteral("Obrada dokumenta") : m_settings.processLabel;
    QPointer<ZuvDialogSurface> surface = showZuvDocumentProcessingDialog(this, title, p);
    std::optional<QString> failure;
    std::optional<ZuvDocList> result;
    try {
        QCoro::Task<ZuvDocList> running = action(std::move(copy), p);
        result = co_await std::move(running);
    } catch (const ZuvDocumentProcessingCancelled&) {
        // A stop is no failure: the document stays as it was, without a word.
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The dialog is closed and waited for before the progress object is destroyed, because it was
    // given a pointer to it.
    if (surface) {
        surface->finish();
        QCoro::Task<QVariant> closing = zuvDialogResult(surface);
        co_await std::move(closing);
    }
    // Read before the object is released. A result that arrives after the user cancelled is
    // dropped.
    const bool cancelled = p->cancelled();
    progress.reset();
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        setWarning(*failure);
    } else if (result && !cancelled) {
        try {
            const ZuvDelta current = m_controller->delta();
            // The result goes through editableDelta() as a loaded topic does, and only the
            // difference is applied. If the conversion fails, the document is unchanged and the
            // warning tells why.
            m_controller->apply(current.diff(ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(*result))));
            m_body->moveCursor(QTextCursor::Start);
            m_dirty = true;
            setWarning(QString());
        } catch (const std::exception& error) {
            setWarning(QString::fromUtf8(error.what()));
        }
    }
    refreshState();
}

QCoro::Task<bool> showZuvHelpEditor(QWidget* context, ZuvHelpEditorSettings settings)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    // Shared between this coroutine and the editor's callback, so either may outlive the other. It
    // stays false if the dialog ends without onClosed being called.
    auto result = std::make_shared<bool>(false);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* frame = new QFrame(parent);
            frame->setObjectName(QStringLiteral("zuvHelpEditorFrame"));
            frame->setAutoFillBackground(true);
            frame->setFrameShape(QFrame::StyledPanel);
            auto* layout = new QVBoxLayout(frame);
            layout->setContentsMargins(0, 0, 0, 0);
            // Read before the settings are moved into the editor on the next line; afterwards they
            // must not be used.
            const double share = settings.heightShare;
            auto* editor = new ZuvHelpEditor(std::move(settings), frame);
            layout->addWidget(editor);
            // 1100 wide and the share of the screen high, never beyond the window it opens in (the
            // small login window included).
            const QWidget* window = context ? context->window() : nullptr;
            // Without a window of known height the huge value stands for no limit. A window 700
            // high allows 676, and one 200 high still gets the floor of 320.
            const double windowHeight = window && window->height() > 0 ? window->height() : 1e6;
            const QScreen* screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
            // A screen narrower than 1100 lowers the maximum, and the minimum of 320 is lowered
            // with it where needed, so the rule never has a minimum above its maximum.
            const double maxWidth = std::min(1100.0, screen ? screen->availableGeometry().width() : 1100.0);
            const ZuvDialogSizeRule rule{.widthMargin = 24, .maxWidth = maxWidth, .minWidth = std::min(320.0, maxWidth), .heightShare = share};
            const QSize size = zuvDialogSize(context, rule, QSizeF(1100, std::max(320.0, windowHeight - 24))).toSize();
            const int width = size.width();
            const int height = size.height();
            frame->resize(width, height);
            // The width cannot be made smaller than at the start, and the height can go down to
            // 900 only when the dialog opened taller than that.
            frame->setMinimumSize(width, std::min(height, 900));
            QPointer<ZuvDialogSurface> owner(parent);
            editor->onClosed = [owner, result](bool saved) {
                *result = saved;
                // The result is stored before finish(), which ends the wait below and lets it be
                // read. The guarded pointer covers a dialog that has already gone.
                if (owner)
                    owner->finish(saved);
            };
            return frame;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
    const bool saved = *result;
    co_return saved;
}

} // namespace zuv
