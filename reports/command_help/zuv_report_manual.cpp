/*
 * Builds the report manual and the help of a single command, and shows each in a dialog awaited by
 * a coroutine. ZuvReportManual makes one ZuvManualChapterView per chapter, and the views that have
 * a catalogue fill it with EntryRow items. ZuvCommandHelpContent lays out one command's help both
 * inside those rows and in the stand-alone dialog. Typing in a tab's search field runs over
 * lower-cased keys stored beside the widgets and only shows or hides what is already built.
 * Closing goes through the onClose hook, which finishes the surrounding dialog and so resumes the
 * waiting coroutine.
 */
#include "reports/command_help/zuv_report_manual.h"

#include "platform/zuv_async.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/zuv_help_reader.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// Upper limit of the manual's width in pixels. With the 0.94 share taken in showZuvReportManual,
// windows from 1118 wide on reach it (1118 * 0.94 = 1050.9, cut to 1050), while one of 1117 still
// gets 1049.
constexpr int kMaxWidth = 1050;

QLabel* selectableText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // QLabel otherwise guesses whether a text is rich text; plain text keeps characters such as <
    // and & as they are written.
    label->setTextFormat(Qt::PlainText);
    // Selected by mouse: keyboard selection would make every text a stop of Tab.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* boldText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Syntax and example: monospace at 13 pixels with 8 pixels above and below.
QLabel* codeBlock(const QString& text, QWidget* parent)
{
    QLabel* label = selectableText(text, parent);
    // Line breaks in a syntax or example carry meaning, so the lines stay as given and the
    // wrapping set by selectableText is taken back.
    label->setWordWrap(false);
    QFont font(QStringLiteral("monospace"));
    // The hint makes Qt look for another fixed-pitch family when none is called "monospace".
    font.setStyleHint(QFont::Monospace);
    // Only the size comes from the design font. It is derived from the label's own font, so it has
    // to be read before setFont replaces that.
    font.setPointSizeF(zuvDesignFont(label->font(), 13).pointSizeF());
    label->setFont(font);
    label->setContentsMargins(0, 8, 0, 8);
    label->setObjectName(QStringLiteral("commandHelpCode"));
    return label;
}

// A description cut to two lines, the second ending in an ellipsis when the text goes on.
class TwoLineLabel : public QLabel
{
public:
    TwoLineLabel(QString text, QWidget* parent) : QLabel(parent), m_full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        setToolTip(m_full);
        // Ignored sideways: a long description must not widen the row, it takes the width it is
        // given and is cut to it. The height is fixed, so setting a new text during a resize
        // cannot change the size again.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().lineSpacing() * 2 + 2);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setText(m_full);
    }

protected:
    // Lays the full text out anew for each width, always starting from m_full, so widening the
    // label brings back words that an earlier, narrower layout had cut.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // contentsRect leaves out the margins: a label 400 wide with the margins 22 and 6 that
        // EntryRow sets has 372 for the text. The floor of 40 keeps the layout usable while the
        // widget has hardly any width yet.
        const int width = std::max(40, contentsRect().width());
        QTextLayout layout(m_full, font());
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            // No more text to place: a description that fits one line ends here, and an empty one
            // may leave nothing to join.
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (i == 0) {
                lines.append(m_full.mid(line.textStart(), line.textLength()).trimmed());
            } else {
                // The second line takes all the remaining text, not just what the layout would put
                // on it; elidedText then adds the ellipsis only if that rest is wider than the
                // line.
                const QString rest = m_full.mid(line.textStart()).trimmed();
                lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            }
        }
        layout.endLayout();
        // Word wrap is off for this label, so the joined line break is the only place where the
        // text breaks.
        setText(lines.join(QLatin1Char('\n')));
    }

private:
    QString m_full;
};

// A catalogue entry: its name and the cut description; pressing it (Enter, Space or a click)
// shows the entry's help below.
class EntryRow : public QFrame
{
public:
    EntryRow(const ZuvCommandHelp& entry, QWidget* parent) : QFrame(parent)
    {
        // The object name also stores the entry's name, which name() reads back.
        setObjectName(QStringLiteral("manualEntry_") + entry.name);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(0);
        m_toggle = new QPushButton(zuvIcon(ZuvIcon::ChevronRight), entry.name, this);
        m_toggle->setObjectName(QStringLiteral("manualEntryToggle"));
        m_toggle->setCheckable(true);
        m_toggle->setFlat(true);
        // A push button answers Enter only as an auto-default or default button; Space works
        // without this.
        m_toggle->setAutoDefault(true);
        m_toggle->setStyleSheet(QStringLiteral("text-align: left; font-weight: bold; padding: 4px 6px;"));
        column->addWidget(m_toggle);
        auto* subtitle = new TwoLineLabel(entry.description, this);
        subtitle->setObjectName(QStringLiteral("manualEntrySubtitle"));
        subtitle->setContentsMargins(22, 0, 6, 0);
        column->addWidget(subtitle);
        // The help is built together with the row and starts hidden, so opening a row only changes
        // visibility.
        m_help = new ZuvCommandHelpContent(entry, this);
        m_help->setContentsMargins(12, 12, 12, 12);
        m_help->hide();
        column->addWidget(m_help);
        const QString name = entry.name;
        // The checked state of the button is the one record of whether the row is open. Keys,
        // clicks on the button and presses on the row all end in toggled, so the icon and the help
        // cannot disagree.
        QObject::connect(m_toggle, &QPushButton::toggled, this, [this, name](bool open) {
            m_toggle->setIcon(zuvIcon(open ? ZuvIcon::ExpandMore : ZuvIcon::ChevronRight));
            m_help->setVisible(open);
        });
    }

    // Drops the 12 characters of "manualEntry_": "manualEntry_DIALOG" gives "DIALOG". The prefix
    // in the constructor and this number have to change together.
    QString name() const { return objectName().mid(12); }

protected:
    // Gets the presses that no child takes, such as one on the cut description, which has no text
    // interaction. The button handles its own clicks, so one click does not toggle twice.
    // Selectable texts in the opened help keep their presses for selecting.
    void mousePressEvent(QMouseEvent* event) override
    {
        QFrame::mousePressEvent(event);
        m_toggle->toggle();
        m_toggle->setFocus(Qt::MouseFocusReason);
    }

private:
    QPushButton* m_toggle = nullptr;
    QWidget* m_help = nullptr;
};

} // namespace

// Adds the labels from top to bottom in a fixed order, ending with the example. The note's label
// exists only when the entry has a note, so looking it up by object name can give null.
ZuvCommandHelpContent::ZuvCommandHelpContent(const ZuvCommandHelp& entry, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("commandHelpContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(boldText(QStringLiteral("Sintaksa"), this));
    column->addWidget(codeBlock(entry.syntax, this));
    column->addSpacing(12);
    QLabel* description = selectableText(entry.description, this);
    description->setObjectName(QStringLiteral("commandHelpDescription"));
    column->addWidget(description);
    if (!entry.note.isEmpty()) {
        column->addSpacing(12);
        QLabel* note = selectableText(entry.note, this);
        note->setObjectName(QStringLiteral("commandHelpNote"));
        note->setStyleSheet(QStringLiteral("color: #b3261e;"));
        column->addWidget(note);
    }
    column->addSpacing(12);
    column->addWidget(boldText(QStringLiteral("Primer"), this));
    column->addWidget(codeBlock(entry.example, this));
}

// Builds all sections and entries once. Each widget is appended together with its search key, so
// index i in m_sections and m_sectionKeys, and likewise in m_entries and m_entryKeys, means the
// same item; filter relies on that.
ZuvManualChapterView::ZuvManualChapterView(const ZuvManualChapter& chapter, std::optional<bool> catalogue, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("manualChapter_") + chapter.name);
    auto* column = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("manualSearch"));
    m_search->setPlaceholderText(QStringLiteral("Pretraga teme ili komande"));
    m_search->setAccessibleName(QStringLiteral("Pretraga teme ili komande"));
    zuvAddClearAction(m_search);
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #79747e; border-radius: 4px; padding: 3px 6px; }"));
    column->addWidget(m_search);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("manualScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is no stop of Tab, so Tab goes from the search field straight to the first
    // entry that is shown.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The texts wrap to the width; nothing scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* list = new QVBoxLayout(body);
    list->setSpacing(0);
    for (const ZuvManualSection& section : chapter.sections) {
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("manualSection"));
        // Kept as a property because the box is a plain QWidget; visibleSections reads the title
        // from here.
        box->setProperty("title", section.title);
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(0, 0, 0, 18);
        rows->setSpacing(6);
        QLabel* title = boldText(section.title, box);
        QFont font = title->font();
        font.setPointSizeF(font.pointSizeF() * 1.15);
        title->setFont(font);
        rows->addWidget(title);
        rows->addWidget(selectableText(section.text, box));
        list->addWidget(box);
        m_sections.append(box);
        m_sectionKeys.append((section.title + QLatin1Char(' ') + section.text).toLower());
    }
    // Tests whether a catalogue was asked for, not its value: false is a catalogue too, the one of
    // CMD entries. Without one m_heading stays null, and hasCatalogue answers from that.
    if (catalogue) {
        auto* divider = new QFrame(body);
        divider->setFrameShape(QFrame::HLine);
        divider->setObjectName(QStringLiteral("manualDivider"));
        list->addWidget(divider);
        QLabel* heading = boldText(QStringLiteral("Katalog komandi — klik za sintaksu i primer"), body);
        heading->setObjectName(QStringLiteral("manualCatalogueHeading"));
        heading->setContentsMargins(0, 8, 0, 8);
        list->addWidget(heading);
        m_heading = heading;
        for (const ZuvCommandHelp& entry : zuvReportCommandCatalogue()) {
            if (entry.frp != *catalogue)
                continue;
            auto* row = new EntryRow(entry, body);
            list->addWidget(row);
            m_entries.append(row);
            // Only the name and the description can be searched; words that occur just in the
            // syntax, the note or the example do not find the entry.
            m_entryKeys.append((entry.name + QLatin1Char(' ') + entry.description).toLower());
        }
    }
    // Takes the free height, so the few items left by a search stay at the top instead of
    // spreading out.
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    connect(m_search, &QLineEdit::textChanged, this, &ZuvManualChapterView::filter);
    // A row reached by Tab scrolls into view.
    connect(qApp, &QApplication::focusChanged, scroll, [scroll, body](QWidget*, QWidget* now) {
        if (now && body->isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });
}

// Matches without regard to case, since the keys are lower case already: "cTRL+f" is looked up as
// "ctrl+f". An empty text is contained in every key, so clearing the field shows everything again.
// The divider and the heading are left alone, and an opened row that gets hidden is still open
// when it comes back.
void ZuvManualChapterView::filter(const QString& text)
{
    const QString needle = text.toLower();
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        m_sections[i]->setVisible(m_sectionKeys[i].contains(needle));
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_entries[i]->setVisible(m_entryKeys[i].contains(needle));
}

QStringList ZuvManualChapterView::visibleSections() const
{
    QStringList titles;
    for (QWidget* section : m_sections) {
        // isVisibleTo asks whether the section would show if this view did, so the answer is also
        // right for a tab that is not in front.
        if (section->isVisibleTo(this))
            titles.append(section->property("title").toString());
    }
    return titles;
}

QStringList ZuvManualChapterView::visibleEntries() const
{
    QStringList names;
    for (QWidget* entry : m_entries) {
        // The cast holds because the constructor puts nothing but EntryRow objects into m_entries.
        if (entry->isVisibleTo(this))
            names.append(static_cast<EntryRow*>(entry)->name());
    }
    return names;
}

bool ZuvManualChapterView::catalogueHeadingShown() const
{
    return m_heading && m_heading->isVisibleTo(this);
}

// Builds the header, the tabs and the footer at a fixed size. The caller sets onClose afterwards;
// until then the close buttons and Esc do nothing.
ZuvReportManual::ZuvReportManual(int firstTab, QSize size, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("reportManual"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedSize(size);
    auto* column = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Pomoć — Editor, CMD i FRP"), this);
    title->setObjectName(QStringLiteral("reportManualTitle"));
    QFont large = title->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    title->setFont(large);
    header->addWidget(title, 1);
    m_cross = new QToolButton(this);
    m_cross->setObjectName(QStringLiteral("reportManualCross"));
    m_cross->setIcon(zuvIcon(ZuvIcon::Close));
    m_cross->setToolTip(QStringLiteral("Zatvori pomoć"));
    m_cross->setAutoRaise(true);
    header->addWidget(m_cross);
    column->addLayout(header);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("reportManualTabs"));
    const std::vector<ZuvManualChapter>& chapters = zuvReportManualChapters();
    // Catalogue by tab position: none, CMD, FRP. The order has to match that of the chapters; a
    // chapter after the third gets no catalogue.
    const std::optional<bool> catalogues[] = {std::nullopt, false, true};
    for (size_t i = 0; i < chapters.size(); ++i) {
        auto* view = new ZuvManualChapterView(chapters[i], i < 3 ? catalogues[i] : std::nullopt, m_tabs);
        // The key press is seen here before the line edit gets it, which lets Esc close the manual
        // from the search field.
        view->search()->installEventFilter(this);
        m_tabs->addTab(view, chapters[i].name);
    }
    // A tab number out of range is moved to the nearest tab: with three tabs, 7 gives 2 and -1
    // gives 0. At least one chapter is needed, because std::clamp requires its lower bound not to
    // exceed the upper one.
    m_tabs->setCurrentIndex(std::clamp(firstTab, 0, m_tabs->count() - 1));
    // The dialog gives its content the focus: the shown tab's search field takes it. Click focus
    // only, so that Tab does not stop on the frame itself.
    setFocusPolicy(Qt::ClickFocus);
    // Set by hand for the first tab, since currentChanged is connected only further down and did
    // not report the choice above.
    setFocusProxy(chapter(m_tabs->currentIndex())->search());
    column->addWidget(m_tabs, 1);

    auto* footer = new QHBoxLayout;
    m_print = new QPushButton(zuvIcon(ZuvIcon::Print), QStringLiteral("Print"), this);
    m_print->setObjectName(QStringLiteral("reportManualPrint"));
    m_print->setAutoDefault(true);
    footer->addWidget(m_print);
    footer->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("reportManualClose"));
    m_close->setAutoDefault(true);
    footer->addWidget(m_close);
    column->addLayout(footer);

    // This close is the class's own, which calls onClose, and not QWidget::close.
    connect(m_cross, &QToolButton::clicked, this, [this] { close(); });
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    // A tab chosen by keys or mouse gives its search field the focus, so typing searches it.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        ZuvManualChapterView* view = chapter(index);
        if (!view)
            return;
        // The proxy follows the tab even while the manual is hidden, so a later setFocus on the
        // manual reaches the right field.
        setFocusProxy(view->search());
        // When the tab bar itself has the focus it keeps it, so the arrow keys can go on from tab
        // to tab; Ctrl+Tab pressed in a search field moves on to the next tab's field.
        if (isVisible() && !m_tabs->tabBar()->hasFocus())
            view->search()->setFocus();
    });
}

// Null for an index without a tab, such as the -1 that currentChanged sends when no tab is left.
ZuvManualChapterView* ZuvReportManual::chapter(int tab) const
{
    return qobject_cast<ZuvManualChapterView*>(m_tabs->widget(tab));
}

// Esc arrives here when the focused child, for instance a button, leaves the key unhandled.
void ZuvReportManual::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Installed on each tab's search field. Returning true ends the key press here, so neither the
// field nor its parents handle Esc a second time.
bool ZuvReportManual::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void ZuvReportManual::close()
{
    // Calling an empty std::function throws, hence the test.
    if (onClose)
        onClose();
}

void ZuvReportManual::print()
{
    // The disabled button doubles as the sign that a print is running, so a direct call of print()
    // during one does nothing either.
    if (!m_print->isEnabled())
        return;
    m_print->setEnabled(false);
    // The lambda captures nothing and takes the manual as a parameter: parameters are kept in the
    // coroutine's frame, while captures would be gone with the closure when print() returns. The
    // QPointer turns null if the manual is destroyed during the wait.
    auto printing = [](QPointer<ZuvReportManual> manual) -> QCoro::Task<> {
        QByteArray pdf;
        try {
            QFuture<QByteArray> building = runAsync([] { return ZuvHelpPdf::build(zuvReportManualDocument()); });
            pdf = co_await building;
        } catch (const std::exception&) {
            // Nothing is said when the manual cannot be drawn; it stays open.
        }
        // The manual may have been closed while the PDF was being built; then there is neither a
        // button to enable nor a widget to print from.
        if (!manual)
            co_return;
        // Reached after a failure too, so printing can be tried again. The PDF is still empty then
        // and nothing is sent.
        manual->m_print->setEnabled(true);
        if (!pdf.isEmpty())
            ZuvHelpReader::printDocument(manual, pdf, QString::fromLatin1(kZuvReportManualFile));
    };
    // Letting go of a QCoro task does not stop its coroutine; the printing goes on after this
    // function has returned.
    QCoro::Task<> running = printing(QPointer<ZuvReportManual>(this));
    Q_UNUSED(running);
}

// A QCoro coroutine runs at once up to its first wait, so the dialog is already requested when the
// call returns. The context is used only before that wait.
QCoro::Task<> showZuvReportManual(QWidget* context, int tab)
{
    QWidget* window = context ? context->window() : nullptr;
    const QSize room = window ? window->size() : QSize(1280, 800);
    // Follows the window's size at opening: 800 by 600 gives 752 by 516, and 1300 by 900 gives
    // 1050 by 774, as 1222 is over the limit. Without a window 1280 by 800 is assumed.
    const QSize size(std::min(int(room.width() * 0.94), kMaxWidth), int(room.height() * 0.86));
    ZuvDialogOptions options;
    options.barrierDismissible = true;
    options.constrainToParent = false;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* manual = new ZuvReportManual(tab, size, parent);
            // The hook can outlive the surface, so it holds it by a QPointer and does nothing once
            // the surface is gone.
            QPointer<ZuvDialogSurface> owner(parent);
            manual->onClose = [owner] {
                if (owner)
                    owner->finish();
            };
            return manual;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    // The result is dropped; only the moment of closing matters.
    co_await std::move(waiting);
}

namespace {

// The help 650 wide where the window has room for it; in a narrower one its texts wrap to the room
// there is rather than being cut at the dialog's edge.
class HelpWidth : public QWidget
{
public:
    explicit HelpWidth(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // Only an upper limit: the widget may still be made narrower, and the texts wrap then.
        setMaximumWidth(kWidth);
    }
    // The texts wrap, so the height depends on the width. The hint asks for the height at exactly
    // 650; a plain hint could pair that width with the height of another one.
    QSize sizeHint() const override { return {kWidth, hasHeightForWidth() ? heightForWidth(kWidth) : QWidget::sizeHint().height()}; }

private:
    static constexpr int kWidth = 650;
};

} // namespace

// The entry is taken by value, so the coroutine's frame holds its own copy and the caller's may go
// away while the dialog is open. The reference captured by the builder points to that copy.
QCoro::Task<void> showZuvCommandHelp(QWidget* context, ZuvCommandHelp entry)
{
    ZuvDialogOptions options;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&entry](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("commandHelpDialog"));
            dialog->setTitle(QStringLiteral("Help: ") + entry.name);
            dialog->setContent(new HelpWidth(new ZuvCommandHelpContent(entry)));
            // A long help in a low window is scrolled rather than cut.
            dialog->setScrollable(true);
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        },
        options);
    auto closing = zuvDialogResult(surface);
    co_await closing;
}

} // namespace zuv
