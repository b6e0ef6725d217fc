/*
 * Runs a report program as a job on the server and shows it in a window, in debug mode with stops,
 * breakpoints, watches and variables. start() posts the program and awaits poll(), which reads the
 * job's status until it ends, takes a debug stop through adopt() and other questions through
 * ask(). Keys and buttons reach the job through command() or steer(), both built on signal().
 * paused() decides from m_busy, m_questionId and m_answeredId whether a stop takes a command, and
 * redraw() rebuilds the panels from m_question. showZuvReportDebug() opens the window and returns
 * the line to edit, if one was picked.
 */
#include "reports/editor/zuv_report_debug_dialog.h"

#include "reports/editor/zuv_debug_code_view.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "reports/editor/zuv_report_debug_command.h"

#include "reports/editor/zuv_debug_area_browser.h"
#include "reports/editor/zuv_report_window_frame.h"

#include "app/desktop/zuv_app_desktop_session.h"
#include "platform/app_error.h"
#include "reports/host/zuv_report_protocol.h"
#include "reports/screens/zuv_live_cmd_dialog.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_reports_menu.h"
#include "reports/screens/zuv_report_parameters.h"
#include "reports/screens/zuv_report_question_dialogs.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDebug>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace zuv {

// The dialog's requests for the work-area browser, safe once the dialog is gone.
QCoro::Task<QVariantMap> browseThrough(QPointer<ZuvReportDebugDialog> dialog, QString alias, qint64 offset);
QCoro::Task<void> answerThrough(QPointer<ZuvReportDebugDialog> dialog, QString questionId, QJsonValue answer);
QCoro::Task<QVariantMap> statusThrough(QPointer<ZuvReportDebugDialog> dialog);

namespace {

// The height editLine() counts for one row when it turns the code view's first visible row into a
// scroll offset: ten rows scrolled make 10 * 24 = 240.
constexpr int kRow = 24;
// An item's mark at its right end: the glyph of the set it names, as a ZuvIcon value.
constexpr int kTrailingMarkRole = Qt::UserRole + 7;
// Width and height of the mark's square; paint() takes 10 pixels more than this away from the
// item's text.
constexpr int kTrailingMarkSide = 18;

// Items drawn as the style draws them, with their trailing mark (a work area's table, a group's
// open or closed arrow) painted 6 pixels from the right, centred on the item's height.
class TrailingMarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class draws the item in a narrower rectangle and the mark then goes into the space
    // left over. An item without a mark keeps its whole width.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant mark = index.data(kTrailingMarkRole);
        if (!mark.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The copy gives up 28 pixels at the right, 18 for the mark and 10 around it, so the text
        // ends before the mark instead of running under it.
        QStyleOptionViewItem room = option;
        room.rect.setRight(option.rect.right() - kTrailingMarkSide - 10);
        QStyledItemDelegate::paint(painter, room, index);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. With a right edge
        // of 199 the mark covers 176 to 193, six pixels from the edge, and the text's room ends at
        // 171.
        const QRect box(option.rect.right() - 6 - kTrailingMarkSide + 1, option.rect.center().y() - kTrailingMarkSide / 2,
                        kTrailingMarkSide, kTrailingMarkSide);
        // On a selected item the mark takes the colour of highlighted text, so it stands out from
        // the selection's background as the text does.
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        zuvIcon(ZuvIcon(mark.toInt()), option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text)).paint(painter, box);
    }
};

// The body of an answer: its JSON; a truth value goes in the query instead, nothing has none.
QByteArray bodyOf(const QJsonValue& value)
{
    // The empty body goes together with signal(), which writes a truth value as the `answer`
    // parameter of the address.
    if (value.isBool() || value.isNull() || value.isUndefined())
        return {};
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument takes an object or an array at its root but no bare value, so a string or
    // number is written as a one-item array and loses its brackets: 5 becomes [5] and then 5,
    // while a text keeps its quotes.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// Makes the message for a reply that cannot be used. A body that is no JSON object, such as an
// HTML error page, gives a fixed text with the status; otherwise the reply's own detail is shown,
// or the bare status when there is none. start() and poll() also come here with status 200 and an
// unreadable body.
QString failureOf(const ZuvReportReply& reply)
{
    if (!QJsonDocument::fromJson(reply.body).isObject())
        return QStringLiteral("Neispravan odgovor servera (HTTP %1)").arg(reply.status);
    const QString detail = reply.detail();
    return detail.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : detail;
}

} // namespace

// Builds the whole window but starts nothing: the caller first places it and gives the code the
// focus, then calls start(). showSource() and redraw() fill it at the end, so each widget these
// two touch has to exist before them.
ZuvReportDebugDialog::ZuvReportDebugDialog(QWidget* parent, ZuvReportDebugOptions options)
    : QDialog(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("reportDebugger"));
    setWindowTitle(QStringLiteral("Debug izveštaja"));
    // The opened program is the first source held. m_sources maps a name to its text and
    // m_sourceOrder lists the names for the combo box; a new name goes into both, which
    // showSource() needs when it looks up the index of m_file.
    m_file = m_options.file;
    m_sources.insert(m_file, m_options.text);
    m_sourceOrder.append(m_file);
    // A working copy that toggleBreakpoint() changes and hands to the listener as a whole;
    // m_options keeps the list the window was opened with.
    m_breakpoints = m_options.breakpoints;

    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(m_options.debug ? QStringLiteral("Debugger izveštaja") : QStringLiteral("Izvršavanje izveštaja"), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    title->setFont(big);
    titleRow->addWidget(title, 1);
    auto* closeMark = new QToolButton(this);
    closeMark->setObjectName(QStringLiteral("reportDebuggerClose"));
    closeMark->setIcon(zuvIcon(ZuvIcon::Close));
    closeMark->setToolTip(QStringLiteral("Zatvori i prekini aktivnu obradu"));
    closeMark->setAutoRaise(true);
    closeMark->setFocusPolicy(Qt::NoFocus);
    // Closes at once and cancels a running job on the way, while the stop button's reject() asks
    // the server first and leaves the window open.
    connect(closeMark, &QToolButton::clicked, this, [this] { close(); });
    titleRow->addWidget(closeMark);
    layout->addLayout(titleRow);
    // The run's buttons, 8 apart, wrapping into lines 6 apart when the window is narrow.
    ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(this, 8);
    buttons->setVerticalSpacing(6);
    m_continue = new QPushButton(QStringLiteral("Nastavi (F5)"), this);
    m_over = new QPushButton(QStringLiteral("Naredna linija (F10)"), this);
    m_stop = new QPushButton(zuvIcon(ZuvIcon::Stop), QStringLiteral("Prekini (Esc)"), this);
    m_showPdf = new QPushButton(zuvIcon(ZuvIcon::Pdf), QStringLiteral("Prikaži PDF"), this);
    for (QPushButton* b : {m_continue, m_over, m_stop, m_showPdf}) {
        // QDialog presses an auto-default button on Enter, so without this Enter in the watch
        // field could also step or stop the run. Without focus, the buttons leave the keys with
        // the code view when clicked.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
    }
    // The step is the main action, the line by line one beside it.
    zuvStyleButton(m_continue, ZuvActionLook::Filled);
    zuvStyleButton(m_over, ZuvActionLook::Outlined);
    m_continue->setVisible(m_options.debug);
    m_over->setVisible(m_options.debug);
    connect(m_continue, &QPushButton::clicked, this, [this] { command(QStringLiteral("continue")); });
    connect(m_over, &QPushButton::clicked, this, [this] { command(QStringLiteral("over")); });
    connect(m_stop, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_showPdf, &QPushButton::clicked, this, [this] { showPdf(); });
    layout->addWidget(buttons->parentWidget());
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("debugStatus"));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Three lines of text and a small margin at most, so a long server error does not push the
    // code out of view.
    m_statusLabel->setMaximumHeight(3 * m_statusLabel->fontMetrics().lineSpacing() + 4);
    layout->addWidget(m_statusLabel);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    layout->addWidget(m_progress);
    // The job's own progress lines, as its progress window would show them.
    m_progressLines = new QPlainTextEdit(this);
    m_progressLines->setObjectName(QStringLiteral("debugProgressLines"));
    m_progressLines->setReadOnly(true);
    m_progressLines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_progressLines->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont lineFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sizes in logical pixels, as the editor's code view: points would grow with the screen's dpi.
    lineFont.setPixelSize(13);
    m_progressLines->setFont(lineFont);
    m_progressLines->setFixedHeight(100);
    m_progressLines->hide();

    auto* split = new QSplitter(this);
    split->setObjectName(QStringLiteral("debugSplit"));
    // Set before the event filter goes on: eventFilter() compares with m_split first and returns
    // for the splitter's own events without touching m_code, which does not exist yet at this
    // point.
    m_split = split;
    split->installEventFilter(this);
    auto* codeColumn = new QWidget(split);
    auto* codeLayout = new QVBoxLayout(codeColumn);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    auto* sourceRow = new QHBoxLayout;
    // A long file name is cut with an ellipsis instead of widening the code column.
    auto* sources = new ZuvElidedComboBox(codeColumn);
    sources->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sources->setMinimumContentsLength(12);
    sources->setListAtFieldWidth(true);
    m_sourceBox = sources;
    m_sourceBox->setObjectName(QStringLiteral("debugSources"));
    m_sourceBox->setFocusPolicy(Qt::NoFocus);
    // `activated` comes from a choice by the user and not from setCurrentIndex(), so showSource()
    // can refill the box without coming back here. m_line is kept, and moveLine() fits it to the
    // other text.
    connect(m_sourceBox, &QComboBox::activated, this, [this](int index) {
        m_file = m_sourceBox->itemText(index);
        showSource();
    });
    sourceRow->addWidget(m_sourceBox, 1);
    if (m_options.debug)
        sourceRow->addWidget(new QLabel(QStringLiteral("Klik na broj reda: breakpoint"), codeColumn));
    codeLayout->addLayout(sourceRow);
    // Through these two the view asks for a line's breakpoint and toggles it. Both count lines
    // from 1 and mean the file shown, m_file.
    m_code = new ZuvDebugCodeView(codeColumn, {[this](int line) { return hasBreakpoint(line); }, [this](int line) { toggleBreakpoint(line); }});
    m_code->setObjectName(QStringLiteral("debugCode"));
    // The filter on the view is for its keys and the one on the viewport for mouse presses, since
    // a QPlainTextEdit receives its mouse events through the viewport.
    m_code->installEventFilter(this);
    m_code->viewport()->installEventFilter(this);
    codeLayout->addWidget(m_code, 1);
    split->addWidget(codeColumn);

    auto* tabs = new QTabWidget(split);
    auto* watchTab = new QWidget(tabs);
    auto* watchLayout = new QVBoxLayout(watchTab);
    auto* watchRow = new QHBoxLayout;
    m_watchInput = new QLineEdit(watchTab);
    m_watchInput->setObjectName(QStringLiteral("watchInput"));
    m_watchInput->setPlaceholderText(QStringLiteral("Promenljiva ili izraz"));
    auto* add = new QPushButton(watchTab);
    add->setObjectName(QStringLiteral("watchAdd"));
    zuvSetIconOnly(add, ZuvIcon::Add, QStringLiteral("Dodaj"));
    add->setAutoDefault(false);
    connect(m_watchInput, &QLineEdit::returnPressed, this, [this] { addWatch(m_watchInput->text()); });
    connect(add, &QPushButton::clicked, this, [this] { addWatch(m_watchInput->text()); });
    watchRow->addWidget(m_watchInput, 1);
    watchRow->addWidget(add);
    watchLayout->addLayout(watchRow);
    m_watchList = new QListWidget(watchTab);
    m_watchList->setObjectName(QStringLiteral("watchList"));
    m_watchList->setFocusPolicy(Qt::NoFocus);
    watchLayout->addWidget(m_watchList, 1);
    m_refresh = new QPushButton(QStringLiteral("Osveži vrednosti"), watchTab);
    m_refresh->setObjectName(QStringLiteral("watchRefresh"));
    m_refresh->setAutoDefault(false);
    connect(m_refresh, &QPushButton::clicked, this, [this] { command(QStringLiteral("refresh")); });
    watchLayout->addWidget(m_refresh);
    tabs->addTab(watchTab, QStringLiteral("Praćenje"));
    auto* variableTab = new QWidget(tabs);
    auto* variableLayout = new QVBoxLayout(variableTab);
    m_variableFilter = new QLineEdit(variableTab);
    m_variableFilter->setPlaceholderText(QStringLiteral("Pronađi promenljivu po nazivu"));
    m_variableFilter->setObjectName(QStringLiteral("debugVariableFilter"));
    m_variableFilter->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    // Each change of the filter rebuilds the panels from the stop already held; no request goes to
    // the server.
    connect(m_variableFilter, &QLineEdit::textChanged, this, &ZuvReportDebugDialog::redraw);
    variableLayout->addWidget(m_variableFilter);
    m_variables = new QTreeWidget(variableTab);
    m_variables->setObjectName(QStringLiteral("debugVariables"));
    m_variables->setHeaderHidden(true);
    m_variables->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A group's own arrow stands at its right end instead of the style's branch mark.
    m_variables->setRootIsDecorated(false);
    m_variables->setItemDelegate(new TrailingMarkDelegate(m_variables));
    m_variables->setFocusPolicy(Qt::NoFocus);
    variableLayout->addWidget(m_variables, 1);
    // A click on a group's header opens or closes it, as its arrow does; either way it is kept.
    const auto keep = [this](QTreeWidgetItem* item, bool open) {
        const QString key = item->data(0, Qt::UserRole).toString();
        // Skips the signals redraw() causes while it rebuilds the tree, the variables, which have
        // a parent, and a header without a key. Otherwise a rebuild would be stored as if the user
        // had opened the group.
        if (m_rebuildingVariables || item->parent() || key.isEmpty())
            return;
        if (open)
            m_expandedGroups.insert(key);
        else
            m_expandedGroups.remove(key);
        item->setIcon(0, zuvIcon(open ? ZuvIcon::FolderOpen : ZuvIcon::Folder));
        item->setData(0, kTrailingMarkRole, int(open ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
    };
    connect(m_variables, &QTreeWidget::itemClicked, this, [keep](QTreeWidgetItem* item) {
        if (item->parent())
            return;
        const bool open = !item->isExpanded();
        // This makes the tree emit itemExpanded or itemCollapsed, which already runs keep(); the
        // call below then sets the same state again, with no further effect.
        item->setExpanded(open);
        keep(item, open);
    });
    connect(m_variables, &QTreeWidget::itemExpanded, this, [keep](QTreeWidgetItem* item) { keep(item, true); });
    connect(m_variables, &QTreeWidget::itemCollapsed, this, [keep](QTreeWidgetItem* item) { keep(item, false); });
    tabs->addTab(variableTab, QStringLiteral("Promenljive"));
    m_calls = new QListWidget(tabs);
    m_calls->setObjectName(QStringLiteral("debugCalls"));
    m_calls->setFocusPolicy(Qt::NoFocus);
    m_calls->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_calls->setItemDelegate(new TrailingMarkDelegate(m_calls));
    connect(m_calls, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The roles filled by redraw() tell the entries apart: a work area carries its alias here,
        // while a call has none and carries its file under Qt::UserRole.
        const QString alias = item->data(Qt::UserRole + 1).toString();
        if (!alias.isEmpty()) {
            // A work area of the paused run, page by page.
            if (paused()) {
                // The loader can outlive this window, so it holds a QPointer and leaves the test
                // to browseThrough() each time a page is wanted.
                const QPointer<ZuvReportDebugDialog> self(this);
                const ZuvAreaPageLoader loader = [self, alias](qint64 offset) { return browseThrough(self, alias, offset); };
                showZuvDebugArea(this, alias, item->data(Qt::UserRole + 2).toLongLong(), loader);
            }
            return;
        }
        const QString file = item->data(Qt::UserRole).toString();
        // A call whose file is not among the held sources does nothing when clicked; the sources
        // grow as adopt() and loadSource() bring them in.
        if (m_sources.contains(file)) {
            m_file = file;
            showSource();
        }
    });
    tabs->addTab(m_calls, QStringLiteral("Pozivi / aliasi"));
    split->addWidget(tabs);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    // The run's own lines stand under the code and the panel.
    layout->addWidget(m_progressLines);
    setMinimumSize(800, 500);
    resize(1250, 840);
    showSource();
    redraw();
}

// Puts the panel beside the code from a width of 900 and below it in a narrower window.
// eventFilter() calls this on each resize of the splitter, so sizes dragged by the user last until
// the next resize.
void ZuvReportDebugDialog::placeSidePanel()
{
    constexpr int kSideBySideFrom = 900;
    constexpr int kSideWidth = 360;
    const int room = m_split->width();
    if (room >= kSideBySideFrom) {
        m_split->setOrientation(Qt::Horizontal);
        // With a width of 1200 and a handle of 5, the code gets 1200 - 5 - 360 = 835 and the panel
        // 360.
        m_split->setSizes({room - m_split->handleWidth() - kSideWidth, kSideWidth});
    } else {
        // The lower bound of 1 matters while the splitter has no height yet: taking the handle
        // away would give a negative size.
        const int height = std::max(m_split->height() - m_split->handleWidth(), 1);
        m_split->setOrientation(Qt::Vertical);
        // The panel's part is found by subtraction, so the integer division loses no pixel: a
        // height of 602 is split into 361 and 241.
        m_split->setSizes({height * 3 / 5, height - height * 3 / 5});
    }
}

// Covers a dialog deleted while its run goes on, for instance together with its parent. close()
// and editLine() send their own cancel and clear m_running, so after them nothing is sent a second
// time.
ZuvReportDebugDialog::~ZuvReportDebugDialog()
{
    // A run still going is cancelled; nobody waits for the answer.
    if (m_running && !m_jobId.isEmpty()) {
        const QString address = zuvReportAddress(m_options.session.workServerUrl, jobPath(QStringLiteral("/signal")),
                                                 {{"firm_id", m_options.session.firmId()}, {"pos_god", m_options.session.posGod}, {"action", "cancel"}});
        zuvReportPost(m_options.channel, address, zuvReportHeaders(m_options.session), {}, 30000);
    }
}

QPlainTextEdit* ZuvReportDebugDialog::code() const
{
    return m_code;
}

// Asked before anything is sent as an answer to a stop. m_busy covers the time an answer is under
// way, when m_answeredId does not name the question yet; without it a second command could answer
// the same stop.
bool ZuvReportDebugDialog::paused() const
{
    return m_running && !m_busy && m_question && !m_questionId.isEmpty() && m_questionId != m_answeredId;
}

// Gives 0, which is no line since lines count from 1, when there has been no stop or the stop lies
// in another file than the one shown. The question is kept after its answer, so the last stop's
// line stays marked while the run goes on.
int ZuvReportDebugDialog::stoppedLine() const
{
    if (!m_question)
        return 0;
    const QVariantMap location = m_question->value(QStringLiteral("location")).toMap();
    return location.value(QStringLiteral("file")).toString() == m_file ? location.value(QStringLiteral("line")).toInt() : 0;
}

bool ZuvReportDebugDialog::hasBreakpoint(int line) const
{
    for (const QJsonValue& b : m_breakpoints)
        if (b.toObject().value(QStringLiteral("file")).toString() == m_file && b.toObject().value(QStringLiteral("line")).toInt() == line)
            return true;
    return false;
}

// Needs m_jobId, which start() takes from the server's reply; before that the path would name no
// job, so signal() tests the id first.
QString ZuvReportDebugDialog::jobPath(const QString& suffix) const
{
    return QStringLiteral("/rob/reports/document-jobs/") + m_jobId + suffix;
}

// Sends the whole lists of watches and breakpoints with each command. That is why a changed watch
// or breakpoint needs no message of its own: a "refresh" carries it.
QJsonObject ZuvReportDebugDialog::answerBody(const QString& name) const
{
    return {{"command", name}, {"watches", QJsonArray::fromStringList(m_watches)}, {"breakpoints", m_breakpoints}};
}

// Posts the program and then lets poll() follow the job to its end. A failure of the request and
// one thrown out of poll() end in the same catch, which cancels the job if there is one and shows
// the message, so callers may start this without awaiting it.
QCoro::Task<void> ZuvReportDebugDialog::start()
{
    // The event loop runs during each co_await and the dialog can be deleted meanwhile, so this
    // pointer is tested before a member is touched again. The other coroutines of the class do the
    // same.
    const QPointer<ZuvReportDebugDialog> self(this);
    const AppSession& s = m_options.session;
    QJsonObject body{{"firm_id", s.firmId()},
                     {"pos_god", s.posGod},
                     {"file", m_options.file},
                     {"text", m_options.text},
                     {"revision", m_options.revision},
                     {"document", m_options.document},
                     {"choices", QJsonArray::fromVariantList([this] {
                          // fromVariantList() wants variants, so the 64-bit numbers are wrapped
                          // one by one.
                          QVariantList list;
                          for (qint64 c : m_options.choices)
                              list.append(c);
                          return list;
                      }())},
                     {"ui_operator_name", s.operNaziv},
                     {"ui_operator_email", s.operEmail},
                     {"ui_operator_code", s.operId}};
    if (m_options.debug)
        body.insert(QStringLiteral("debug"), QJsonObject{{"command", m_options.command},
                                                          {"watches", QJsonArray::fromStringList(m_watches)},
                                                          {"breakpoints", m_breakpoints}});
    QString failure;
    try {
        const QString address = zuvReportAddress(s.workServerUrl, report::kEditorRun, {});
        auto starting = zuvReportPost(m_options.channel, address, zuvReportHeaders(s), QJsonDocument(body).toJson(QJsonDocument::Compact), 45000);
        const ZuvReportReply reply = co_await starting;
        if (!self)
            co_return;
        // A reply with status 200 but no JSON object in it counts as a failure too, because the
        // job's id is read from that object next.
        if (reply.status != 200 || !QJsonDocument::fromJson(reply.body).isObject())
            throw AppError(failureOf(reply));
        m_jobId = reply.object().value(QStringLiteral("job_id")).toString();
        // The window was closed while the request was under way, when there was no id to cancel
        // with. The job exists by now, so it is cancelled here instead of being polled.
        if (m_closing) {
            auto cancelling = signal(QStringLiteral("cancel"));
            co_await cancelling;
            co_return;
        }
        m_status = QStringLiteral("Obrada je u toku…");
        redraw();
        auto polling = poll();
        co_await polling;
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // The job, when there is one, is cancelled; whether that works does not matter any more.
    if (!m_jobId.isEmpty()) {
        try {
            auto cancelling = signal(QStringLiteral("cancel"));
            co_await cancelling;
        } catch (const std::exception& e) {
            // the dialog closes all the same; the server ends an abandoned job on its own
            qCritical().noquote() << QStringLiteral("Report job could not be cancelled: ") << e.what();
        }
    }
    if (self) {
        // Cleared before fail(), whose redraw() would otherwise keep the busy bar running and the
        // run looking alive.
        m_running = false;
        fail(failure);
    }
}

// Reads the job's status, pausing 250 ms between readings, until it is done, failed or cancelled
// or the window closes. ask() is awaited inside the loop, so no status is read here while a
// question's dialog is open; dialogs that need it read it through statusThrough(). A failed
// reading is thrown to start().
QCoro::Task<void> ZuvReportDebugDialog::poll()
{
    const QPointer<ZuvReportDebugDialog> self(this);
    const AppSession& s = m_options.session;
    const ZuvReportQuery query{{"firm_id", s.firmId()}, {"pos_god", s.posGod}};
    while (self && !m_closing) {
        auto reading = zuvReportGet(m_options.channel, zuvReportAddress(s.workServerUrl, jobPath({}), query), zuvReportHeaders(s), {}, 30000);
        const ZuvReportReply reply = co_await reading;
        if (!self || m_closing)
            co_return;
        if (reply.status != 200 || !QJsonDocument::fromJson(reply.body).isObject())
            throw AppError(failureOf(reply));
        const QVariantMap status = reply.object().toVariantMap();
        const QString state = status.value(QStringLiteral("state")).toString();
        // Comes before the state is looked at, so the lines sent with the final status are shown
        // as well.
        showProgress(status.value(QStringLiteral("progress")).toMap());
        if (state == u"done") {
            if (status.value(QStringLiteral("has_pdf")).toBool()) {
                // The PDF is fetched while m_running still holds, and a failed download is thrown
                // to start() like a failed status reading. The done state is shown once the bytes
                // are there.
                auto fetching = zuvReportGet(m_options.channel, zuvReportAddress(s.workServerUrl, jobPath(QStringLiteral("/pdf")), query),
                                             zuvReportHeaders(s), {}, 60000);
                const ZuvReportReply pdf = co_await fetching;
                if (!self)
                    co_return;
                if (pdf.status != 200)
                    throw AppError(failureOf(pdf));
                m_pdf = pdf.body;
            }
            m_running = false;
            m_failed = false;
            m_status = m_pdf.isEmpty() ? QStringLiteral("Obrada je završena bez PDF izlaza.") : QStringLiteral("Obrada završena. PDF je spreman.");
            redraw();
            co_return;
        }
        if (state == u"error" || state == u"cancelled") {
            const QString text = status.value(QStringLiteral("error")).toString().isEmpty() ? QStringLiteral("Obrada prekinuta")
                                                                                          : status.value(QStringLiteral("error")).toString();
            // The failing place is shown: from the sources held, else opened.
            const auto place = state == u"error" ? zuvErrorLocation(text) : std::nullopt;
            // zuvSourceKeyFor() looks for the file named in the error among the sources held. A
            // match is shown at once; without one the source is read from the server and opened at
            // the same line.
            if (const auto key = place ? zuvSourceKeyFor(m_sourceOrder, place->first) : std::nullopt) {
                m_file = *key;
                m_line = place->second;
                showSource();
                scrollNearTop();
            } else if (place) {
                auto loading = loadSource(place->first, place->second);
                co_await loading;
                if (!self)
                    co_return;
            }
            m_running = false;
            // A cancelled run is no failure, so its text is not shown in red.
            m_failed = state == u"error";
            m_status = text;
            redraw();
            co_return;
        }
        const QVariantMap question = status.value(QStringLiteral("question")).toMap();
        if (state == u"question" && !question.isEmpty()) {
            const QString id = question.value(QStringLiteral("id")).toString();
            const QString kind = question.value(QStringLiteral("kind")).toString();
            if (kind == u"debug") {
                // The same stop can come with many readings. Adopting it once keeps the caret
                // where the user has moved it since, and the test of m_answeredId keeps a stop
                // just answered from being taken up again before the server has moved on.
                if (id != m_questionId && id != m_answeredId)
                    adopt(question);
            } else if (id != m_answeredId) {
                auto asking = ask(question);
                co_await asking;
                if (!self || m_closing)
                    co_return;
            }
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    }
}

// Fetches one page of a work area of the stopped run. The request rides on a "refresh" answer to
// the current stop, and the page returns in the `browse` part of a later question, which poll()
// adopts into m_question while this coroutine watches for it. It throws when the run is not
// paused, the server refuses, the run ends or 40 seconds pass.
QCoro::Task<QVariantMap> ZuvReportDebugDialog::browsePage(QString alias, qint64 offset)
{
    if (!paused())
        throw AppError(QStringLiteral("Zaustavite izvršavanje pre pregleda radne oblasti."));
    const QPointer<ZuvReportDebugDialog> self(this);
    const QString id = m_questionId;
    // Taken from the clock so that a page of an earlier request, perhaps still in m_question, is
    // not mistaken for this one: a clock at 5000 ms gives "5000000".
    const QString request = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    // Makes paused() false, so no command and no second page can answer this stop while the first
    // is awaited, and toggleBreakpoint() does nothing either.
    m_busy = true;
    // Clears m_busy on each way out, a return as well as an exception, and brings the buttons back
    // with redraw(). The QPointer lets it do nothing when the dialog has gone.
    struct Idle
    {
        QPointer<ZuvReportDebugDialog> dialog;
        ~Idle()
        {
            if (dialog) {
                dialog->m_busy = false;
                dialog->redraw();
            }
        }
    } idle{self};
    QJsonObject body = answerBody(QStringLiteral("refresh"));
    body.insert(QStringLiteral("browse"), QJsonObject{{"alias", alias}, {"offset", offset}, {"id", request}});
    auto answering = signal(QStringLiteral("answer"), id, body);
    const ZuvReportReply reply = co_await answering;
    if (!self)
        throw AppError(QStringLiteral("Debugger je zatvoren."));
    if (reply.status != 200)
        throw AppError(failureOf(reply));
    // Set after the server has accepted the answer, so a refused request leaves the stop open for
    // another try.
    m_answeredId = id;
    const qint64 since = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() - since < 40000) {
        if (m_question) {
            const QVariantMap page = m_question->value(QStringLiteral("browse")).toMap();
            if (page.value(QStringLiteral("id")).toString() == request) {
                if (page.contains(QStringLiteral("error")))
                    throw AppError(page.value(QStringLiteral("error")).toString());
                co_return page;
            }
        }
        // The run ended while the page was awaited, so there will be no further question to bring
        // it; the status text is given as the reason.
        if (!m_running)
            throw AppError(m_status);
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        if (!self)
            throw AppError(QStringLiteral("Debugger je zatvoren."));
    }
    throw AppError(QStringLiteral("Isteklo je vreme za učitavanje radne oblasti."));
}

// The pointer is a parameter by value and so lives in the coroutine's own frame. It is tested
// before its first use, and browsePage() makes its own tests after each wait.
QCoro::Task<QVariantMap> browseThrough(QPointer<ZuvReportDebugDialog> dialog, QString alias, qint64 offset)
{
    if (!dialog)
        throw AppError(QStringLiteral("Debugger je zatvoren."));
    auto loading = dialog->browsePage(std::move(alias), offset);
    co_return co_await loading;
}

// An answer for a dialog that has gone is dropped without an error. A refusal is thrown to the
// question's dialog that sent the answer, since ask() does not see this reply.
QCoro::Task<void> answerThrough(QPointer<ZuvReportDebugDialog> dialog, QString questionId, QJsonValue answer)
{
    if (!dialog)
        co_return;
    auto answering = dialog->signal(QStringLiteral("answer"), std::move(questionId), std::move(answer));
    const ZuvReportReply reply = co_await answering;
    if (reply.status != 200)
        throw AppError(failureOf(reply));
}

// One reading of the status for a question's dialog that follows the job itself, as poll() is
// suspended inside ask() during that time. It changes nothing in the debugger. With the dialog
// gone there is no map to return, so it throws.
QCoro::Task<QVariantMap> statusThrough(QPointer<ZuvReportDebugDialog> dialog)
{
    if (!dialog)
        throw AppError(QStringLiteral("Debugger je zatvoren."));
    const AppSession& s = dialog->m_options.session;
    auto reading = zuvReportGet(dialog->m_options.channel,
                                zuvReportAddress(s.workServerUrl, dialog->jobPath({}), {{"firm_id", s.firmId()}, {"pos_god", s.posGod}}),
                                zuvReportHeaders(s), {}, 30000);
    const ZuvReportReply reply = co_await reading;
    if (reply.status != 200)
        throw AppError(failureOf(reply));
    co_return reply.object().toVariantMap();
}

// Posts an action to the job, with a truth value in the address and other answers as the JSON
// body. The arguments are copies and no member is touched after the co_await, so the request can
// finish after the dialog has gone. QCoro starts a task at the call and lets it run on when the
// Task object is dropped, which close() and editLine() rely on.
QCoro::Task<ZuvReportReply> ZuvReportDebugDialog::signal(QString action, QString questionId, QJsonValue answer)
{
    // Until the server has named a job there is nothing to signal, and the caller gets a default
    // reply without a request being sent.
    if (m_jobId.isEmpty())
        co_return ZuvReportReply{};
    const AppSession& s = m_options.session;
    ZuvReportQuery query{{"firm_id", s.firmId()}, {"pos_god", s.posGod}, {"action", action}};
    if (!questionId.isEmpty())
        query.append({QStringLiteral("question_id"), questionId});
    if (answer.isBool())
        query.append({QStringLiteral("answer"), answer.toBool() ? QStringLiteral("true") : QStringLiteral("false")});
    auto posting = zuvReportPost(m_options.channel, zuvReportAddress(s.workServerUrl, jobPath(QStringLiteral("/signal")), query),
                                 zuvReportHeaders(s), bodyOf(answer), 30000);
    ZuvReportReply reply = co_await posting;
    co_return reply;
}

// Opens the dialog that fits the question's kind, turns its result into a JSON value and sends
// that at the common end below. "browse" and "cmd_dialog" return before it, because their dialogs
// send answers themselves through answerThrough().
QCoro::Task<void> ZuvReportDebugDialog::ask(QVariantMap question)
{
    const QPointer<ZuvReportDebugDialog> self(this);
    const QString id = question.value(QStringLiteral("id")).toString();
    const QString kind = question.value(QStringLiteral("kind")).toString();
    // The question's dialog opens over this window, which must hold the keyboard for it.
    activateWindow();
    QJsonValue answer;
    if (kind == u"browse") {
        const auto answerOf = [self](QString questionId, QJsonValue value) { return answerThrough(self, questionId, value); };
        const auto statusOf = [self] { return statusThrough(self); };
        auto browsing = showZuvReportBrowse(this, question, answerOf, statusOf);
        // The browse can pass through several questions. The id it ended on is the one marked
        // answered, else poll() would open that question again.
        const QString handled = co_await browsing;
        if (self)
            m_answeredId = handled;
        co_return;
    }
    if (kind == u"cmd_dialog") {
        // The dialog answers its own events; its result says which question it ended on.
        const ZuvCmdSendEvent sendEvent = [self](QString questionId, QVariantMap event) {
            return answerThrough(self, std::move(questionId), QJsonObject::fromVariantMap(event));
        };
        const ZuvCmdFetchStatus fetch = [self] { return statusThrough(self); };
        auto showing = showZuvLiveCmdDialog(this, question, sendEvent, fetch);
        const QVariantMap result = co_await showing;
        if (!self || m_closing)
            co_return;
        // Without an id in the result, the question the dialog was opened with is meant.
        const QString handled = result.contains(QStringLiteral("question_id")) ? result.value(QStringLiteral("question_id")).toString() : id;
        // A result marked as handled has been sent by the dialog already; any other is sent here,
        // so the job does not wait for an answer that never comes.
        if (!result.value(QStringLiteral("handled")).toBool()) {
            auto answering = signal(QStringLiteral("answer"), handled, QJsonObject::fromVariantMap(result));
            co_await answering;
            if (!self)
                co_return;
        }
        m_answeredId = handled;
        co_return;
    }
    if (kind == u"keyboard") {
        // queryKeyboardModifiers() asks for the keys held at this moment. keyboardModifiers()
        // would give the state as of the last event received, which can be old while a job runs.
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        answer = QJsonObject{{"shift", held.testFlag(Qt::ShiftModifier)}, {"ctrl", held.testFlag(Qt::ControlModifier)}};
    } else if (kind == u"info") {
        auto showing = showZuvReportInfo(this, question);
        co_await showing;
        // The message leaves nothing to choose, so whichever way it was closed the answer is true.
        answer = true;
    } else if (kind == u"break") {
        auto asking = showZuvReportBreak(this, question);
        const bool goOn = co_await asking;
        answer = goOn;
    } else if (kind == u"vmenu" || kind == u"choice_options") {
        QCoro::Task<int> choosing = kind == u"vmenu" ? showZuvReportMenu(this, question) : showZuvReportChoices(this, question);
        const int selected = co_await choosing;
        answer = QJsonObject{{"selected", selected}};
    } else if (kind == u"debug_command") {
        auto asking = showZuvDebuggerCommand(this, question);
        const QString action = co_await asking;
        answer = QJsonObject{{"action", action}};
    } else if (kind == u"pdf_preview") {
        // Fetched before the preview opens, because recipientOf is a plain function that has to
        // return the address at once and cannot await it.
        auto proposing = recipient();
        const QString address = co_await proposing;
        if (!self)
            co_return;
        const QString recipient = address;
        const std::function<QString()> recipientOf = [recipient] { return recipient; };
        auto showing = showZuvReportPreview(this, question, recipientOf, zuvReportDesktopSession(m_options.session));
        const bool seen = co_await showing;
        answer = seen;
    } else if (kind == u"choicefile" || kind == u"erac_ready" || kind == u"erac_prepared") {
        auto asking = showZuvCmdPrompt(this, question, m_options.session);
        const std::optional<QVariant> chosen = co_await asking;
        // A dismissed prompt is answered too, as the job is waiting: "choicefile" gets {"cancel":
        // true}, the two other kinds get {"action": "close"}.
        answer = chosen ? QJsonValue::fromVariant(*chosen)
                        : (kind == u"choicefile" ? QJsonValue(QJsonObject{{"cancel", true}}) : QJsonValue(QJsonObject{{"action", "close"}}));
    } else if (kind == u"attachment_editor") {
        // Without the attachment editor the question is answered as nothing made.
        QCoro::Task<std::optional<QByteArray>> editing = zuvEditReportAttachment(this, question);
        const std::optional<QByteArray> edited = co_await editing;
        // JSON has no raw bytes, so the edited file travels as base64 text.
        answer = edited ? QJsonValue(QJsonObject{{"bytes", QString::fromLatin1(edited->toBase64())}}) : QJsonValue(false);
    } else if (kind == u"parameters") {
        auto asking = showZuvReportParameters(this, question, zuvReportDesktopSession(m_options.session));
        const std::optional<QVariantMap> values = co_await asking;
        answer = values ? QJsonObject{{"values", QJsonObject::fromVariantMap(*values)}} : QJsonObject{{"cancel", true}};
    } else {
        // A kind not named above is put as a yes or no question with its own message and default.
        auto asking = ZuvConfirmDialog::ask(this, question.value(QStringLiteral("message")).toString(),
                                            question.value(QStringLiteral("default")).toBool());
        const bool yes = co_await asking;
        answer = yes;
    }
    if (!self || m_closing)
        co_return;
    auto answering = signal(QStringLiteral("answer"), id, answer);
    const ZuvReportReply reply = co_await answering;
    if (!self)
        co_return;
    if (reply.status != 200)
        fail(failureOf(reply));
    // Marked answered after a refusal as well, so poll() does not open the same dialog again at
    // its next reading; the red status tells of the refusal.
    m_answeredId = id;
    activateWindow();
    m_code->setFocus();
}

// Makes a debug stop the current one: its source is shown with the line near the top and the
// panels are rebuilt. m_question is kept after the answer, so the variables, the calls and the
// mark stay on view until the next stop replaces them.
void ZuvReportDebugDialog::adopt(const QVariantMap& question)
{
    m_question = question;
    m_questionId = question.value(QStringLiteral("id")).toString();
    const QVariantMap location = question.value(QStringLiteral("location")).toMap();
    m_file = location.value(QStringLiteral("file")).toString();
    // Tested before the insert below, which makes the name known; in the other order a new file
    // would never reach the combo box. The text itself is replaced at each stop by the one sent
    // with it.
    if (!m_sources.contains(m_file))
        m_sourceOrder.append(m_file);
    m_sources.insert(m_file, question.value(QStringLiteral("source")).toString());
    m_line = std::max(1, location.value(QStringLiteral("line")).toInt());
    const QString reason = question.value(QStringLiteral("reason")).toString();
    m_failed = reason == u"error";
    if (m_failed)
        m_status = QStringLiteral("Greška: ") + question.value(QStringLiteral("error")).toString();
    else if (question.value(QStringLiteral("finished")).toBool())
        m_status = QStringLiteral("Kraj obrade — možete još pregledati promenljive. Pritisnite Završi.");
    else
        m_status = QStringLiteral("Zaustavljeno pre reda %1: %2").arg(m_line).arg(m_file);
    showSource();
    scrollNearTop();
    redraw();
    // A stop gives the code the keys, but a value asked for while the user types a watch or a
    // filter leaves them in that field, so the next typing is not lost on the read-only code.
    const QWidget* typing = QApplication::focusWidget();
    const bool keep = typing && (typing == m_watchInput || typing == m_variableFilter);
    activateWindow();
    if (!keep)
        m_code->setFocus();
}

// Answers the current stop with a debugger command. Buttons and keys call it without awaiting it.
// m_busy is set before the request leaves, so a second F5 during that time returns at the first
// test.
QCoro::Task<void> ZuvReportDebugDialog::command(QString name)
{
    if (!paused())
        co_return;
    const QPointer<ZuvReportDebugDialog> self(this);
    m_busy = true;
    // Kept because poll() can adopt a later stop while the answer is under way; marking
    // m_questionId afterwards would then count the new stop as answered.
    const QString id = m_questionId;
    redraw();
    auto answering = signal(QStringLiteral("answer"), id, answerBody(name));
    ZuvReportReply reply;
    try {
        reply = co_await answering;
    } catch (const std::exception& e) {
        // Turns an exception into a refusal, so a lost connection and a refused command take the
        // same path below.
        reply = ZuvReportReply::refusal(0, QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    if (reply.status == 200) {
        m_answeredId = id;
        m_failed = false;
        m_status = name == u"refresh" ? QStringLiteral("Osvežavanje…") : QStringLiteral("Izvršavanje…");
    } else {
        // m_answeredId stays as it was, so the same stop takes commands again once m_busy is
        // cleared. That has to happen before the last redraw(), which enables the buttons by
        // paused().
        fail(failureOf(reply));
    }
    m_busy = false;
    redraw();
}

// Asks for the end and does not bring it about: m_running stays set until poll() reads the final
// state.
QCoro::Task<void> ZuvReportDebugDialog::stop()
{
    auto cancelling = steer(QStringLiteral("cancel"), QStringLiteral("Prekidam obradu…"));
    co_await cancelling;
}

QCoro::Task<void> ZuvReportDebugDialog::pause()
{
    auto pausing = steer(QStringLiteral("pause"), QStringLiteral("Zaustavljanje na sledećoj naredbi…"));
    co_await pausing;
}

// Sends a signal that answers no question, so it needs no stop and leaves m_busy and the question
// ids alone. `sent` is shown once the server has accepted the signal; what comes of it arrives
// through poll().
QCoro::Task<void> ZuvReportDebugDialog::steer(QString action, QString sent)
{
    const QPointer<ZuvReportDebugDialog> self(this);
    ZuvReportReply reply;
    try {
        auto signalling = signal(action);
        reply = co_await signalling;
    } catch (const std::exception& e) {
        reply = ZuvReportReply::refusal(0, QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // The run goes on as it was: the red status says so, and the user can ask again.
    if (reply.status != 200) {
        fail(failureOf(reply));
        co_return;
    }
    m_status = sent;
    redraw();
}

// Closes at once, without waiting for the cancel it sends. m_closing makes a second call do
// nothing and tells start(), poll() and ask() to end. The base's reject() is called because this
// class's own leads back here.
void ZuvReportDebugDialog::close()
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_running && !m_jobId.isEmpty())
        signal(QStringLiteral("cancel"));
    m_running = false;
    QDialog::reject();
}

// The first call sends a cancel and leaves the window open; once poll() has read the job's end and
// m_running is false, the next call closes it. While the job has no id yet the window closes
// straight away.
void ZuvReportDebugDialog::reject()
{
    // Esc and the window's close: a running job is stopped first, then the window closes.
    if (m_running && !m_jobId.isEmpty() && !m_closing)
        stop();
    else
        close();
}

// Without the callback the address is empty, which is no error; the preview and the PDF window
// open all the same.
QCoro::Task<QString> ZuvReportDebugDialog::recipient()
{
    if (!m_options.emailRecipient)
        co_return QString();
    auto asking = m_options.emailRecipient(m_options.session);
    co_return co_await asking;
}

// Does nothing until poll() has stored a PDF. The recipient is awaited first and copied into the
// option, since that function has to return at once.
QCoro::Task<void> ZuvReportDebugDialog::showPdf()
{
    if (m_pdf.isEmpty())
        co_return;
    const QPointer<ZuvReportDebugDialog> self(this);
    auto proposing = recipient();
    const QString recipient = co_await proposing;
    if (!self)
        co_return;
    ZuvPdfOpenOptions options;
    options.session = zuvReportDesktopSession(m_options.session);
    options.documentStyle = true;
    options.emailRecipient = [recipient] { return recipient; };
    auto opening = ZuvPdfDialog::open(m_pdf, this, QStringLiteral("Rezultat_obrade.pdf"), QStringLiteral("Rezultat obrade"), options);
    co_await opening;
}

// Shows the text in red and leaves m_running alone, because a refused signal does not end the run.
// start() clears m_running itself before it comes here.
void ZuvReportDebugDialog::fail(const QString& text)
{
    m_failed = true;
    m_status = text;
    redraw();
}

// Adds or removes a breakpoint of the file shown, hands the whole list to the listener and then
// sees to the server. At a stop a "refresh" carries the list; a job that is running takes no such
// answer, so it is asked to pause. A line below 1, or an answer under way, makes this do nothing.
void ZuvReportDebugDialog::toggleBreakpoint(int line)
{
    if (!m_options.debug || m_busy || line < 1)
        return;
    bool removed = false;
    for (qsizetype i = 0; i < m_breakpoints.size(); ++i) {
        const QJsonObject b = m_breakpoints[i].toObject();
        if (b.value(QStringLiteral("file")).toString() == m_file && b.value(QStringLiteral("line")).toInt() == line) {
            m_breakpoints.removeAt(i);
            removed = true;
            // Leaves the loop at once, as the removal has moved the later entries down by one.
            break;
        }
    }
    if (!removed)
        m_breakpoints.append(QJsonObject{{"file", m_file}, {"line", line}});
    m_line = line;
    if (m_options.breakpointListener)
        m_options.breakpointListener(m_breakpoints);
    if (paused())
        command(QStringLiteral("refresh"));
    else if (m_running && !m_jobId.isEmpty())
        pause();
    showSource();
    redraw();
}

// A blank expression, one already in the list and one beyond the fiftieth are ignored, and their
// text stays in the field. The comparison is exact after trimming: " x " is the same watch as "x",
// while "X" is another.
void ZuvReportDebugDialog::addWatch(const QString& expression)
{
    const QString watch = expression.trimmed();
    if (watch.isEmpty() || m_watches.contains(watch) || m_watches.size() >= 50)
        return;
    m_watches.append(watch);
    m_watchInput->clear();
    if (paused())
        command(QStringLiteral("refresh"));
    redraw();
}

// An expression no longer in the list, as after a second click on the same button, changes nothing
// and sends nothing.
void ZuvReportDebugDialog::removeWatch(const QString& expression)
{
    if (!m_watches.removeOne(expression))
        return;
    if (paused()) {
        QCoro::Task<void> refreshing = command(QStringLiteral("refresh"));
        Q_UNUSED(refreshing);
    }
    redraw();
}

// Names its widgets after `role`: "watch" gives watchRow, watchName and watchValue, and watchRow()
// finds the value's label by that name. The row is made without a parent; setItemWidget() in
// redraw() gives it to the list or tree.
QWidget* ZuvReportDebugDialog::twoLineRow(const QString& name, const QString& value, const QString& role)
{
    auto* row = new QWidget;
    row->setObjectName(role + QStringLiteral("Row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 2, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(name, row);
    title->setObjectName(role + QStringLiteral("Name"));
    auto* shown = new QLabel(value, row);
    shown->setObjectName(role + QStringLiteral("Value"));
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    // Names several families because fonts differ between platforms; when none is installed, the
    // style hint above still asks for a fixed width.
    mono.setFamilies({QStringLiteral("monospace"), QStringLiteral("Consolas"), QStringLiteral("Courier New")});
    shown->setFont(mono);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(title);
    texts->addWidget(shown);
    line->addLayout(texts, 1);
    return row;
}

QWidget* ZuvReportDebugDialog::watchRow(const QString& watch, const QString& value, bool error)
{
    QWidget* row = twoLineRow(watch, value, QStringLiteral("watch"));
    if (error)
        row->findChild<QLabel*>(QStringLiteral("watchValue"))->setStyleSheet(QStringLiteral("color: #D32F2F"));
    // Depends on twoLineRow() giving the row a QHBoxLayout as its outer layout; the cast does not
    // check it.
    auto* line = static_cast<QHBoxLayout*>(row->layout());
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("watchRemove"));
    remove->setIcon(zuvIcon(ZuvIcon::Close));
    remove->setIconSize(QSize(16, 16));
    remove->setAutoRaise(true);
    remove->setAccessibleName(watch);
    // The list is rebuilt by the removal: the button that asked must not be deleted under its
    // own signal, so the removal runs on the next turn.
    connect(remove, &QToolButton::clicked, this, [this, watch] {
        QTimer::singleShot(0, this, [this, watch] { removeWatch(watch); });
    });
    line->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

// Ends the session to hand a line back to the editor: it cancels the job, fills m_result and
// closes with accept(). A result already set makes further calls return, so the first line picked
// counts.
void ZuvReportDebugDialog::editLine(int line)
{
    if (m_result)
        return;
    if (m_running && !m_jobId.isEmpty())
        signal(QStringLiteral("cancel"));
    m_running = false;
    // Filled before accept(), because the handlers of the finished signal read it during that
    // call. The text comes from m_sources and so includes lines changed by replaceLine(). The
    // vertical offset is in rows times kRow, the horizontal one is the bar's own value.
    m_result = QJsonObject{{"action", "edit_line"},
                           {"file", m_file},
                           {"line", line},
                           {"scroll_offset", m_code->verticalScrollBar()->value() * kRow},
                           {"horizontal_offset", m_code->horizontalScrollBar()->value()},
                           {"text", m_sources.value(m_file)}};
    // Ends poll() and ask() at their next test and makes a later close() do nothing.
    m_closing = true;
    QDialog::accept();
}

void ZuvReportDebugDialog::replaceLine(int line, const QString& text)
{
    QStringList lines = m_sources.value(m_file).split(u'\n');
    if (line < 1 || line > lines.size())
        return;
    QString with = text;
    // Text from the clipboard can have "\r\n" line ends; splitting at '\n' alone would leave a
    // '\r' at the end of each pasted line.
    with.remove(u'\r');
    lines.removeAt(line - 1);
    const QStringList pasted = with.split(u'\n');
    for (qsizetype i = 0; i < pasted.size(); ++i)
        lines.insert(line - 1 + i, pasted[i]);
    m_sources.insert(m_file, lines.join(u'\n'));
    m_line = line;
    showSource();
}

// popup() returns at once and the run goes on behind the open menu, so the handlers below hold
// copies of the line, its text and the called file. The menu deletes itself when it closes.
void ZuvReportDebugDialog::openLineMenu(int line, const QPoint& at)
{
    moveLine(line);
    // Text blocks count from 0 and lines from 1.
    const QString text = m_code->document()->findBlockByNumber(line - 1).text();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("debugLineMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    // The source is changed only once the program no longer runs it.
    paste->setEnabled(!m_running);
    remove->setEnabled(!m_running);
    QAction* show = nullptr;
    const std::optional<QString> called = zuvDebugCalledFile(text);
    if (called) {
        menu->addSeparator();
        show = menu->addAction(QStringLiteral("Prikaži ") + *called);
    }
    // m_running is read again at the moment of the choice, not taken from the opening of the menu.
    // `show` is null when the line calls no file, and then matches no chosen action.
    connect(menu, &QMenu::triggered, this, [this, copy, paste, remove, show, line, text, called](QAction* chosen) {
        if (chosen == copy) {
            QGuiApplication::clipboard()->setText(text);
        } else if (chosen == paste && !m_running) {
            const QString pasted = QGuiApplication::clipboard()->text();
            if (!pasted.isEmpty())
                replaceLine(line, pasted);
        } else if (chosen == remove && !m_running) {
            replaceLine(line, QString());
        } else if (chosen == show && called) {
            loadSource(*called);
        }
    });
    // Chosen or dismissed, the menu gives the keys back to the code.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        activateWindow();
        m_code->setFocus();
    });
    menu->popup(at);
}

// Reads a program from the server and shows it at `line`. A source already held is replaced by the
// text received. When the request is refused or fails, the window stays as it was, without a
// message.
QCoro::Task<void> ZuvReportDebugDialog::loadSource(QString name, int line)
{
    const QPointer<ZuvReportDebugDialog> self(this);
    const AppSession& s = m_options.session;
    try {
        const QJsonObject body{{"firm_id", s.firmId()}, {"pos_god", s.posGod}, {"file", name}};
        auto opening = zuvReportPost(m_options.channel, zuvReportAddress(s.workServerUrl, QStringLiteral("/rob/reports/editor/open"), {}),
                                     zuvReportHeaders(s), QJsonDocument(body).toJson(QJsonDocument::Compact), 30000);
        const ZuvReportReply reply = co_await opening;
        if (!self || reply.status != 200)
            co_return;
        // Read once: the answer carries the program's whole text.
        const QJsonObject file = reply.object();
        // The name in the reply becomes the key; the name asked for stands in when the reply has
        // none.
        const QString key = file.value(QStringLiteral("file")).toString(name);
        if (!m_sources.contains(key))
            m_sourceOrder.append(key);
        m_sources.insert(key, file.value(QStringLiteral("text")).toString());
        m_file = key;
        m_line = std::max(1, line);
        showSource();
        scrollNearTop();
    } catch (const std::exception&) {
        // Nothing changes; the sources keep their entries.
    }
}

void ZuvReportDebugDialog::scrollNearTop()
{
    // The line four rows below the top, as far as the text lets the view go.
    m_code->verticalScrollBar()->setValue(std::max(0, m_line - 5));
}

// Brings the view, the combo box and the caret in line with m_file and m_line, so callers set
// these two first. m_file has to be among the held sources, or the view is empty and the box shows
// no choice.
void ZuvReportDebugDialog::showSource()
{
    m_code->showText(m_sources.value(m_file));
    {
        // Clearing and refilling the box would otherwise announce index changes that are no choice
        // of the user's.
        const QSignalBlocker quiet(m_sourceBox);
        m_sourceBox->clear();
        m_sourceBox->addItems(m_sourceOrder);
        m_sourceBox->setCurrentIndex(int(m_sourceOrder.indexOf(m_file)));
    }
    moveLine(m_line);
}

void ZuvReportDebugDialog::moveLine(int line)
{
    m_line = std::clamp(line, 1, std::max(1, m_code->blockCount()));
    QTextCursor caret(m_code->document()->findBlockByNumber(m_line - 1));
    m_code->setTextCursor(caret);
    m_code->ensureCursorVisible();
    m_code->setMarks(stoppedLine(), m_line);
}

void ZuvReportDebugDialog::showProgress(const QVariantMap& progress)
{
    const bool visible = progress.value(QStringLiteral("visible")).toBool();
    if (visible) {
        const QString text = progress.value(QStringLiteral("lines")).toStringList().join(u'\n');
        // poll() comes here at each reading. Setting the same text again would throw away the
        // user's scroll position and selection.
        if (m_progressLines->toPlainText() != text)
            m_progressLines->setPlainText(text);
    }
    m_progressLines->setVisible(visible);
}

// Sets the buttons by the run's state and rebuilds the watches, variables and calls from
// m_question and m_watches. It reads the state without changing the run, so callers set m_busy,
// m_status and the rest first. The row widgets are deleted and made anew, so no pointer to one may
// be kept across a call.
void ZuvReportDebugDialog::redraw()
{
    const bool isPaused = paused();
    const bool finished = m_question && m_question->value(QStringLiteral("finished")).toBool();
    m_continue->setText(finished ? QStringLiteral("Završi (F5)") : QStringLiteral("Nastavi (F5)"));
    m_continue->setEnabled(isPaused);
    m_over->setEnabled(isPaused && !finished);
    // Stays enabled after the run has ended, since reject() then closes the window.
    m_stop->setEnabled(!m_closing);
    m_showPdf->setEnabled(!m_pdf.isEmpty());
    m_statusLabel->setText(m_status);
    m_statusLabel->setStyleSheet(m_failed ? QStringLiteral("color: #D32F2F") : QString());
    m_progress->setRunning(m_running && !isPaused);
    m_refresh->setEnabled(isPaused);

    m_watchList->clear();
    const QVariantList values = m_question ? m_question->value(QStringLiteral("watches")).toList() : QVariantList();
    for (const QString& watch : m_watches) {
        // Stays for a watch the last stop has no value for, such as one added since then. Values
        // are matched by the text of the expression.
        QString shown = QStringLiteral("Čeka zaustavljanje");
        bool error = false;
        for (const QVariant& v : values)
            if (v.toMap().value(QStringLiteral("expression")).toString() == watch && v.toMap().contains(QStringLiteral("value"))) {
                shown = v.toMap().value(QStringLiteral("value")).toString();
                error = v.toMap().value(QStringLiteral("error")).toBool();
                break;
            }
        auto* item = new QListWidgetItem(m_watchList);
        QWidget* row = watchRow(watch, shown, error);
        item->setSizeHint(row->sizeHint());
        m_watchList->setItemWidget(item, row);
    }

    // The tree is rebuilt: what it says of its items meanwhile is no choice of the user's.
    m_rebuildingVariables = true;
    m_variables->clear();
    if (m_question) {
        // Both sides are compared in upper case, so the filter ignores case. An empty filter is
        // contained in each name and shows them all.
        const QString filter = m_variableFilter->text().toUpper();
        QVariantList groups = m_question->value(QStringLiteral("variable_groups")).toList();
        // A question without groups gives its flat list of variables as a single group.
        if (!m_question->contains(QStringLiteral("variable_groups")))
            groups = {QVariantMap{{"name", "Promenljive"}, {"variables", m_question->value(QStringLiteral("variables"))}}};
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const QVariant& g = groups[i];
            // The matching items are made outside the tree first, so a group without a match
            // leaves no header behind. `shown` runs parallel to `rows` and holds the texts for
            // their widgets.
            QList<QTreeWidgetItem*> rows;
            QList<QPair<QString, QString>> shown;
            for (const QVariant& v : g.toMap().value(QStringLiteral("variables")).toList()) {
                const QString name = v.toMap().value(QStringLiteral("name")).toString();
                if (name.toUpper().contains(filter)) {
                    rows.append(new QTreeWidgetItem);
                    shown.append({name, v.toMap().value(QStringLiteral("value")).toString()});
                }
            }
            if (rows.isEmpty())
                continue;
            const QString name = g.toMap().value(QStringLiteral("name")).toString();
            auto* group = new QTreeWidgetItem(m_variables, {name + QStringLiteral(" (%1)").arg(rows.size())});
            // The position keeps two groups of the same name apart, and the count is left out
            // because the filter changes it: the first group may read "Promenljive (12)" while its
            // key stays "0:Promenljive".
            const QString key = QString::number(i) + u':' + name;
            group->setData(0, Qt::UserRole, key);
            // Has to come before the loop, as setItemWidget() works on an item that is already in
            // the tree.
            group->addChildren(rows);
            // Each variable: its name, and below it the value in monospace, selectable.
            for (qsizetype r = 0; r < rows.size(); ++r) {
                QWidget* row = twoLineRow(shown[r].first, shown[r].second, QStringLiteral("debugVariable"));
                rows[r]->setSizeHint(0, row->sizeHint());
                m_variables->setItemWidget(rows[r], 0, row);
            }
            const bool open = m_expandedGroups.contains(key);
            group->setIcon(0, zuvIcon(open ? ZuvIcon::FolderOpen : ZuvIcon::Folder));
            group->setData(0, kTrailingMarkRole, int(open ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
            // Comes after the children are added, as an empty group has nothing to open. The
            // signal it causes is ignored by keep(), because m_rebuildingVariables is still set.
            group->setExpanded(open);
        }
    }
    m_rebuildingVariables = false;

    m_calls->clear();
    // The two headings in bold, taking no click; a rule between the calls and the areas.
    const auto heading = [this](const QString& text) {
        auto* item = new QListWidgetItem(text, m_calls);
        QFont bold = m_calls->font();
        bold.setBold(true);
        item->setFont(bold);
        // Enabled keeps the heading from being greyed, and leaving out the selectable flag keeps
        // it from being selected.
        item->setFlags(Qt::ItemIsEnabled);
    };
    heading(QStringLiteral("Lanac poziva"));
    if (m_question)
        for (const QVariant& entry : m_question->value(QStringLiteral("stack")).toList()) {
            const QVariantMap e = entry.toMap();
            auto* item = new QListWidgetItem(e.value(QStringLiteral("name")).toString() + QStringLiteral("\nRed ") + e.value(QStringLiteral("line")).toString(), m_calls);
            item->setData(Qt::UserRole, e.value(QStringLiteral("file")));
        }
    auto* rule = new QListWidgetItem(m_calls);
    // With no flags the divider can be neither selected nor clicked.
    rule->setFlags(Qt::NoItemFlags);
    rule->setSizeHint(QSize(1, 9));
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("debugCallsDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    m_calls->setItemWidget(rule, line);
    heading(QStringLiteral("Radne oblasti"));
    if (m_question)
        for (const QVariant& entry : m_question->value(QStringLiteral("areas")).toList()) {
            const QVariantMap a = entry.toMap();
            auto* item = new QListWidgetItem(a.value(QStringLiteral("alias")).toString()
                                    + QStringLiteral("\nRecNo: ") + a.value(QStringLiteral("recno")).toString() + QStringLiteral(" / RecCount: ")
                                    + a.value(QStringLiteral("reccount")).toString(),
                                m_calls);
            // The active area is marked with an arrow before its name.
            if (a.value(QStringLiteral("active")).toBool())
                item->setIcon(zuvIcon(ZuvIcon::ArrowRight));
            // It is this role that makes the click handler treat the entry as a work area; the
            // record number two lines below goes with it to the area browser.
            item->setData(Qt::UserRole + 1, a.value(QStringLiteral("alias")));
            item->setData(kTrailingMarkRole, int(ZuvIcon::Table));
            item->setData(Qt::UserRole + 2, a.value(QStringLiteral("recno")));
        }
    m_code->setMarks(stoppedLine(), m_line);
    // Emitted last, when the widgets already show the new state.
    emit changed();
}

// Watches the splitter, the code view and its viewport. Returning true keeps an event from the
// view; what is not handled goes on to the base class.
bool ZuvReportDebugDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The splitter's events are only looked at, never taken (also while its children go away).
    if (watched == m_split) {
        if (event->type() == QEvent::Resize)
            placeSidePanel();
        return false;
    }
    if (watched == m_code->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        // blockNumber() counts from 0. A press below the text gives the last line, since the
        // nearest cursor position is taken.
        const int line = m_code->cursorForPosition(e->pos()).blockNumber() + 1;
        // A left press does not just place the caret: it hands the line to the editor and closes
        // the debugger.
        if (e->button() == Qt::LeftButton) {
            editLine(line);
            return true;
        }
        if (e->button() == Qt::RightButton) {
            openLineMenu(line, e->globalPosition().toPoint());
            return true;
        }
    }
    if (watched == m_code && event->type() == QEvent::KeyPress) {
        // The view's keys go straight to the dialog and are taken from the view, which would
        // otherwise use the arrow and page keys for its own cursor.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The first switch holds the keys that also work while the user types in a field, the second those
// that move in the code. A function key or Esc held down acts once; its repeats are swallowed.
void ZuvReportDebugDialog::keyPressEvent(QKeyEvent* event)
{
    const bool repeat = event->isAutoRepeat();
    const bool inText = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    const int page = m_code->page();
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_F5:
        if (!repeat)
            command(QStringLiteral("continue"));
        return;
    case Qt::Key_F10:
        // At the program's end there is no next line to step to, so F10 then does what F5 does.
        if (!repeat)
            command(m_question && m_question->value(QStringLiteral("finished")).toBool() ? QStringLiteral("continue") : QStringLiteral("over"));
        return;
    case Qt::Key_F9:
        if (!repeat)
            toggleBreakpoint(m_line);
        return;
    case Qt::Key_Escape:
        if (!repeat)
            reject();
        return;
    default: break;
    }
    // In a line edit, the arrow and page keys belong to the field, so the code's caret is left
    // where it is.
    if (inText) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up: moveLine(m_line - 1); return;
    case Qt::Key_Down: moveLine(m_line + 1); return;
    case Qt::Key_PageUp: moveLine(ctrl ? 1 : m_line - page); return;
    case Qt::Key_PageDown: moveLine(ctrl ? m_code->blockCount() : m_line + page); return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Either arrow hands the current line to the editor, as a left press on it does.
        if (!repeat)
            editLine(m_line);
        return;
    default: QDialog::keyPressEvent(event);
    }
}

namespace {

// The inner window of the desktop the caller is shown in: a caller in a window of its own has none,
// and its debugger opens over it.
ZuvWorkspaceScope* innerWindowOf(const QWidget* context)
{
    ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(context);
    // The scope's parent is the widget that provides the inner windows. Unless the caller stands
    // in the same top-level window, a page opened there would appear in another window than the
    // caller's.
    const auto* provider = scope ? qobject_cast<const QWidget*>(scope->parent()) : nullptr;
    if (!scope || !scope->openPageWithOnClosed || !provider || provider->window() != context->window())
        return nullptr;
    return scope;
}

// What the debugger's inner window leaves once it has closed.
struct DebugWindowEnd
{
    // Set by the page's close callback, so that a window closed before the caller starts to wait
    // is not waited for.
    bool closed = false;
    // Stays empty when the window closes without a line handed back.
    std::optional<QJsonObject> result;
    // Started when the window has closed: the waiting caller resumes on its timeout.
    QPointer<QTimer> waiting;
};

// The debugger in its movable, resizable frame over the program window ("reports.debug"); its
// result is kept in `end` as it finishes, before the frame deletes it.
ZuvReportDebugDialog* openDebugFrame(QWidget* context, ZuvReportDebugOptions options, std::shared_ptr<DebugWindowEnd> end)
{
    QPointer<ZuvReportDebugDialog> debugger;
    ZuvResizableDialogConfig config;
    // Taken from `options` before the builder below moves them into the dialog.
    config.session = zuvReportDesktopSession(options.session);
    config.geometryId = QStringLiteral("reports.debug");
    config.initialSize = QSizeF(1250, 840);
    config.minimumSize = QSizeF(800, 500);
    // The builder refers to locals and moves `options` away, so it has to run once and before this
    // call returns; `debugger` is read right after it.
    showZuvReportWindowFrame(context, config, std::nullopt, [&](QWidget* box) {
        auto* window = new ZuvReportDebugDialog(box, std::move(options));
        QObject::connect(window, &QDialog::finished, window, [window, end] { end->result = window->result(); });
        debugger = window;
        return window;
    });
    return debugger;
}

} // namespace

// Opens the debugger as an inner window of the desktop, or in a frame of its own over a dialog or
// where there is no such desktop. Both ways return once the window has closed, and both keep the
// result in a shared DebugWindowEnd that outlives the dialog. The result is empty unless
// editLine() closed the window.
QCoro::Task<std::optional<QJsonObject>> showZuvReportDebug(QWidget* context, ZuvReportDebugOptions options)
{
    // Over a dialog (the editor's) an inner window would lie beneath it: the debugger has its frame.
    ZuvWorkspaceScope* workspace = ZuvDialogSurface::of(context) ? nullptr : innerWindowOf(context);
    if (workspace) {
        static int counter = 0;
        // The running number gives each opening an id of its own, so a second debugger is not
        // taken for the first.
        const QString id = QStringLiteral("report-debug:") + QString::number(counter++);
        auto end = std::make_shared<DebugWindowEnd>();
        // The timer belongs to this coroutine's frame, while `end` holds a QPointer to it, so a
        // close after the frame has gone starts nothing.
        const auto waiting = std::make_unique<QTimer>();
        waiting->setSingleShot(true);
        end->waiting = waiting.get();
        workspace->openPageWithOnClosed(
            id, QStringLiteral("Debug izveštaja"),
            [end, options = std::move(options)](QWidget* parent) -> QWidget* {
                auto* debugger = new ZuvReportDebugDialog(parent, options);
                // A QDialog is a top-level window by default; as a plain widget it lies inside the
                // page.
                debugger->setWindowFlags(Qt::Widget);
                // A line handed back or the close: the result is kept and the window closes.
                QObject::connect(debugger, &QDialog::finished, debugger, [debugger, end] {
                    end->result = debugger->result();
                    zuvClosePage(debugger);
                });
                // Runs on the next turn of the event loop, after the page has received the widget.
                // With the debugger as context, the call is dropped if it is deleted before then.
                QTimer::singleShot(0, debugger, [debugger] {
                    debugger->code()->setFocus();
                    // The task is not awaited: it runs on by itself, and start() handles its own
                    // failures.
                    auto running = debugger->start();
                });
                return debugger;
            },
            [end] {
                end->closed = true;
                if (end->waiting)
                    end->waiting->start(0);
            });
        // If the close callback has run already there is nothing to wait for. Otherwise the
        // timeout resumes this coroutine from the event loop, outside the code that is closing the
        // window.
        if (!end->closed)
            co_await qCoro(waiting.get(), &QTimer::timeout);
        co_return end->result;
    }
    // The result is kept as the debugger finishes: the surface deletes it with itself afterwards.
    auto end = std::make_shared<DebugWindowEnd>();
    QPointer<ZuvReportDebugDialog> dialog = openDebugFrame(context, std::move(options), end);
    // Looked up while the dialog surely exists; by the end of the run it can be gone, and then its
    // surface could not be found through it.
    QPointer<ZuvDialogSurface> surface = dialog ? ZuvDialogSurface::of(dialog) : nullptr;
    if (dialog) {
        dialog->code()->setFocus();
        auto running = dialog->start();
        // Waits for the whole run. The dialog can have been deleted when this returns, so nothing
        // after it uses `dialog`.
        co_await running;
    }
    // The run is over; the window stays for its variables and PDF until it is closed.
    auto closing = zuvDialogResult(surface);
    co_await closing;
    co_return end->result;
}

} // namespace zuv
