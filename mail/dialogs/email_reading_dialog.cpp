/*
 * Runs the screen that takes mail in: it downloads messages of a period, lists them from a local
 * store, and checks and adds their items. The buttons go through run, which holds m_busy for the
 * length of the work and passes to runAction; from there downloadStep, processMessages and
 * processSteps do the work through a reading service. The list follows one path: reload reads the
 * store into m_messages, redraw applies the filters and marks, fillTable rebuilds the grid and
 * refresh sets what is visible and enabled. Work is done in coroutines on the form, which may be
 * closed while one waits, so they hold a QPointer and look at it before touching the form again.
 * The functions at the end open the screen in a dialog and supply the toolbar button that starts
 * it.
 */
#include "mail/dialogs/email_reading_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "mail/dialogs/email_details.h"
#include "mail/dialogs/email_fiscal_review.h"
#include "mail/dialogs/email_reading_settings.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/email_error_text.h"
#include "mail/email_messages.h"
#include "mail/email_operation.h"
#include "mail/email_reading_access.h"
#include "mail/email_reading_report.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/email_reading_store_worker.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_toolbar_action.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QShortcut>
#include <QMouseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QUnhandledException>
#include <QVBoxLayout>

namespace zuv::mail {
namespace {

// Gathers the session values that a reading service is built with; reload, downloadStep and
// processMessages each build a service of their own from them.
EmailReadingIdentity identityOf(const ZuvDesktopSession& s) { return {s.masterServerUrl, s.userId, s.operId, s.token, s.deviceId}; }

// A finished task without an answer, for a lambda that returns a task but is not a coroutine
// itself and finds the form gone.
QCoro::Task<std::optional<QString>> nothingChosen() { co_return std::nullopt; }

// The same for tasks without a result: a table callback that has nothing to act on still has to
// return a valid task.
QCoro::Task<void> nothingToDo() { co_return; }

} // namespace

// Builds the widgets, connects them and starts restoreFilters last, so the table gets its rows
// only after the stored filters have been read. The worker is built from m_session, since the
// session parameter has been moved from by then; m_session therefore has to be declared before
// m_worker in the class.
EmailReadingForm::EmailReadingForm(ZuvDesktopSession session, QString baseDir, AppSession appSession)
    : m_session(std::move(session))
    , m_appSession(std::move(appSession))
    , m_worker(std::make_unique<EmailReadingStoreWorker>(m_session.masterServerUrl, m_session.userId, m_session.operId, std::move(baseDir)))
{
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    // The last 30 days, unless a stored "Od" says otherwise; each date from the picker.
    m_fromDate = QDateTime::currentDateTime().addSecs(-2592000).date();
    m_toDate = QDate::currentDate();
    auto* period = new QGroupBox(QStringLiteral("Prikaži period:"));
    auto* periodRow = new QHBoxLayout(period);
    m_fromButton = new QPushButton;
    m_toButton = new QPushButton;
    periodRow->addWidget(m_fromButton);
    periodRow->addWidget(m_toButton);
    // A QCoro task starts at once and runs on after its task object is gone, so the local here
    // only takes the return value and does not tie the work to this lambda.
    connect(m_fromButton, &QPushButton::clicked, this, [this] { auto picking = pickDate(true); });
    connect(m_toButton, &QPushButton::clicked, this, [this] { auto picking = pickDate(false); });
    showPeriod();
    filters->addWidget(period);
    filters->addSpacing(16);
    filters->addWidget(new QLabel(QStringLiteral("Prikaži redove:")));
    m_recognition = new QComboBox;
    // The second value of each entry is what counts: visibleRows compares it and saveFilters
    // stores it, while the text is only shown. Changing one of these values means changing both of
    // them and restoreFilters.
    m_recognition->addItem(QStringLiteral("Sve"), QStringLiteral("all"));
    m_recognition->addItem(QStringLiteral("Samo prepoznate"), QStringLiteral("recognized"));
    m_recognition->addItem(QStringLiteral("Samo neprepoznate"), QStringLiteral("unrecognized"));
    filters->addWidget(m_recognition);
    m_firm = new QComboBox;
    m_firm->setMinimumWidth(200);
    filters->addSpacing(8);
    auto* firmLabel = new QLabel(QStringLiteral("Firma — filter"));
    firmLabel->setBuddy(m_firm);
    filters->addWidget(firmLabel);
    filters->addWidget(m_firm);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Pretraga"));
    zuvAddClearAction(m_search);
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    filters->addWidget(m_search, 1);
    layout->addLayout(filters);
    m_progressBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progressBar->setIndicatorSize(4);
    layout->addWidget(m_progressBar);
    m_progress = new QLabel;
    m_message = new QLabel;
    m_error = new QLabel;
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_empty = new QLabel;
    m_count = new QLabel;
    for (QLabel* l : {m_progress, m_message, m_empty, m_error}) {
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    auto* countRow = new QHBoxLayout;
    // The box is not put into a layout here; fillTable hands it to the first column of the table
    // as its header.
    m_markAll = new QCheckBox;
    m_markAll->setObjectName(QStringLiteral("emailMarkAll"));
    // Three states are needed for redraw to show that only some of the visible rows are marked.
    m_markAll->setTristate(true);
    // The box shows the state of the visible rows; pressing it marks them all or, when all were
    // marked, none.
    connect(m_markAll, &QCheckBox::clicked, this, [this] {
        if (m_busy)
            return;
        // The state Qt gave the box on the click is not used; the marks decide. With 3 visible
        // rows and 2 of them marked, a press marks all 3 and the next press unmarks them. Marks on
        // rows that the filters hide stay as they are, and redraw then sets the box to match.
        const QStringList visible = visibleIds();
        bool all = !visible.isEmpty();
        for (const QString& id : visible)
            all = all && m_selection.isMarked(id);
        for (const QString& id : visible) {
            if (all)
                m_selection.unmark(id);
            else
                m_selection.mark(id);
        }
        // This marking has no single row of its own, so no anchor is left from which a later range
        // could start.
        m_selection.anchor.reset();
        redraw();
    });
    m_count->setWordWrap(true);
    countRow->addWidget(m_count, 1);
    layout->addLayout(countRow);
    // Ctrl+P: to the search field.
    auto* toSearch = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(toSearch, &QShortcut::activated, this, [this] {
        if (!m_busy)
            m_search->setFocus(Qt::ShortcutFocusReason);
    });
    m_table = new ZuvTable;
    // Key presses reach the table itself but mouse presses its viewport, so the filter has to be
    // installed on both.
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    layout->addWidget(m_table, 1);
    m_exit = new QPushButton(QStringLiteral("Izlaz"));
    m_exit->setToolTip(QStringLiteral("Zatvori Email pregled bez preuzimanja ili obrade poruka."));
    m_download = new QPushButton(QStringLiteral("Preuzmi nove"));
    m_download->setToolTip(QStringLiteral("Preuzmi nove poruke u izabranom periodu koje još nisu preuzete."));
    m_repeat = new QPushButton(QStringLiteral("Ponovo preuzmi period"));
    m_repeat->setToolTip(QStringLiteral("Ponovi preuzimanje poruka iz izabranog perioda uz očuvanje tragova već dodatih dokumenata."));
    m_check = new QPushButton(QStringLiteral("Proveri i dodaj prikazane"));
    m_check->setToolTip(QStringLiteral("Proveri i dodaj označene poruke; ako nema oznaka, obradi trenutno prikazane poruke."));
    m_stop = new QPushButton(QStringLiteral("Zaustavi"));
    m_stop->setToolTip(QStringLiteral("Zaustavi dalji rad i sačekaj završetak eventualnog tekućeg upisa."));
    m_report = new QPushButton(zuvIcon(ZuvIcon::Pdf), QStringLiteral("Izveštaj"));
    m_report->setToolTip(QStringLiteral("Prikaži PDF izveštaj za izabrani period i aktivne filtere."));
    // Wraps buttons into one widget, so that arrangeActions can move a whole group between cells
    // of the grid.
    const auto group = [](std::initializer_list<QPushButton*> buttons) {
        auto* box = new QWidget;
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        for (QPushButton* b : buttons)
            row->addWidget(b);
        return box;
    };
    // The order matters: arrangeActions places the groups by index as left, centre and right.
    m_actionGroups = {group({m_exit, m_report}), group({m_download, m_repeat}), group({m_check, m_stop})};
    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("emailReadingActions"));
    // A layout built with a widget as its parent installs itself there; arrangeActions casts it
    // back to QGridLayout, so it has to stay of this type.
    new QGridLayout(m_actions);
    m_actions->layout()->setContentsMargins(0, 0, 0, 0);
    m_actions->installEventFilter(this);
    arrangeActions();
    layout->addWidget(m_actions);
    // The form does not close itself. It only emits the signal, and showEmailReading connects that
    // to the end of the dialog.
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (!isBusy())
            emit exitRequested();
    });
    connect(m_report, &QPushButton::clicked, this, [this] { auto running = report(); });
    connect(m_download, &QPushButton::clicked, this, [this] { auto running = run(Run::Download); });
    connect(m_repeat, &QPushButton::clicked, this, [this] { auto running = run(Run::Repeat); });
    connect(m_check, &QPushButton::clicked, this, [this] { auto running = run(Run::Check); });
    connect(m_stop, &QPushButton::clicked, this, [this] { stop(); });
    setMinimumSize(1000, 480);
    // Connected only after the entries were added: the first addItem on an empty combo box changes
    // the current index, which would save the default choice over the stored one before it is
    // read.
    connect(m_recognition, &QComboBox::currentIndexChanged, this, [this] {
        saveFilters();
        redraw();
    });
    // The activated signal comes only from a choice by the user, so the rebuilding of this list in
    // redraw cannot overwrite m_firmFilter.
    connect(m_firm, &QComboBox::activated, this, [this] {
        m_firmFilter = m_firm->currentData().toString();
        saveFilters();
        redraw();
    });
    // The search text narrows the list as it is typed but is not among the values that saveFilters
    // stores.
    connect(m_search, &QLineEdit::textChanged, this, [this] { redraw(); });
    // The stored filters first, then the list of their period.
    auto running = restoreFilters();
}

// Reads the stored filters in one worker job, applies them and then reloads. The reload comes
// after the try block and so runs on a failed read too: the list then appears with the default
// filters and the failure stays in the error line.
QCoro::Task<void> EmailReadingForm::restoreFilters()
{
    // The guard lives in the coroutine's own frame and so outlives the form; it turns null when
    // the form is destroyed, which is why it is tested after a wait and before members are used.
    QPointer<EmailReadingForm> guard(this);
    try {
        QCoro::Task<QStringList> reading = awaitedPlain(m_worker->run([](EmailReadingStore& store) {
            QStringList values;
            for (const char* key : {"view-from", "view-recognition", "view-recognized-only", "view-firm"})
                values << store.state(QString::fromLatin1(key)).value_or(QString());
            return values;
        }));
        const QStringList stored = co_await std::move(reading);
        if (!guard)
            co_return;
        const QString& recognition = stored[1];
        m_firmFilter = stored[3];
        // A missing or unreadable date leaves the default start in place. Only "Od" is restored;
        // "Do" is today at each opening.
        if (const QDateTime from = QDateTime::fromString(stored[0], Qt::ISODateWithMs); from.isValid()) {
            m_fromDate = from.date();
            showPeriod();
        }
        // The value of view-recognized-only counts only when view-recognition holds none of the
        // known choices. An empty recognition with "true" gives "recognized"; with both empty the
        // result is "all".
        const QString chosen = recognition == u"all" || recognition == u"recognized" || recognition == u"unrecognized" ? recognition
                               : stored[2] == u"true"                                                              ? QStringLiteral("recognized")
                                                                                                                   : QStringLiteral("all");
        // Without the blocker, setting the index would call saveFilters and redraw in the middle
        // of the restoring.
        const QSignalBlocker quiet(m_recognition);
        m_recognition->setCurrentIndex(m_recognition->findData(chosen));
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        m_error->setText(emailErrorText(e));
    }
    QCoro::Task<void> reloading = reload();
    co_await std::move(reloading);
}

// Stores the period's start, the row filter and the firm without making the caller wait. The
// values are taken from the widgets before the job is queued, so the job works on copies and
// touches no widget. A failure shows in the error line if the form is still there.
void EmailReadingForm::saveFilters()
{
    const QString recognition = m_recognition->currentData().toString();
    const QList<std::pair<QString, QString>> values{
        {QStringLiteral("view-from"), EmailReadingStore::dateTimeText(QDateTime(m_fromDate, QTime(0, 0)))},
        {QStringLiteral("view-recognition"), recognition},
        {QStringLiteral("view-recognized-only"), recognition == u"recognized" ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("view-firm"), m_firmFilter}};
    QFuture<void> storing = m_worker->run([values](EmailReadingStore& store) {
        // The four together: the next opening never reads half of a change.
        sql::Transaction tx(store.database());
        for (const auto& [key, value] : values)
            store.setStateValue(key, value);
        tx.commit();
    });
    // The form's pointer and the future are passed as parameters, not captured. Parameters are
    // moved into the coroutine's frame, while captures live in the lambda object, which is
    // destroyed at the end of this statement, when the coroutine may still be waiting.
    auto saving = [](QPointer<EmailReadingForm> guard, QFuture<void> storing) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> waiting = awaitedPlain(std::move(storing));
            co_await std::move(waiting);
        } catch (const std::exception& e) {
            if (guard) {
                guard->m_error->setText(emailErrorText(e));
                guard->refresh();
            }
        }
    }(QPointer<EmailReadingForm>(this), std::move(storing));
}

// The visible rows in the map form that the processing and the report take.
QList<QVariantMap> EmailReadingForm::visibleMessages() const
{
    return emailMessageMaps(visibleRows());
}

// Filters m_messages afresh at each call. An index that comes from the table is an index into this
// result, so the order here has to be the order in which fillTable was given the rows.
QList<EmailMessage> EmailReadingForm::visibleRows() const
{
    const QString recognition = m_recognition->currentData().toString();
    // No firm chosen is passed as nullopt, not as an empty id. The upper bound is midnight after
    // the last day, so that all of that day lies before it: "Do" on 31.03. gives 01.04. at 00:00.
    return filterEmailMessages(m_messages, m_firmFilter.isEmpty() ? std::nullopt : std::optional<QString>(m_firmFilter),
                               QDateTime(m_fromDate, QTime(0, 0)), m_search->text(), recognition == u"recognized",
                               recognition == u"unrecognized", QDateTime(m_toDate.addDays(1), QTime(0, 0)));
}

QStringList EmailReadingForm::visibleIds() const
{
    QStringList ids;
    for (const EmailMessage& message : visibleRows())
        ids << message.id;
    return ids;
}

// Records what was held down on a press and lets the event go on. A filter sees the event before
// the table does, so m_extend and m_keepAnchor are set by the time the table reports a new current
// row to onSelectionChanged.
bool EmailReadingForm::eventFilter(QObject* watched, QEvent* event)
{
    // A change of width can decide whether the button groups still fit on one line.
    if (watched == m_actions && event->type() == QEvent::Resize)
        arrangeActions();
    // Shift on the key or click that moves the current row marks a range; a Ctrl+click marks its
    // row and leaves the anchor where it was.
    if (event->type() == QEvent::KeyPress && watched == m_table) {
        // Both flags are written on every key press, so a Ctrl+click that did not move the current
        // row leaves nothing behind for the next key.
        m_extend = static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier);
        m_keepAnchor = false;
    }
    if (event->type() == QEvent::MouseButtonPress && watched == m_table->viewport()) {
        const Qt::KeyboardModifiers modifiers = static_cast<QMouseEvent*>(event)->modifiers();
        m_extend = modifiers.testFlag(Qt::ShiftModifier);
        m_keepAnchor = modifiers.testFlag(Qt::ControlModifier);
    }
    return QWidget::eventFilter(watched, event);
}

// Shows the items of the message at the given index of the visible rows. An index outside them, or
// a run under way, makes it do nothing.
void EmailReadingForm::openDetails(int row)
{
    const QList<EmailMessage> visible = visibleRows();
    if (m_busy || row < 0 || row >= visible.size())
        return;
    auto running = showEmailDetails(this, m_session, visible[row].toMap());
}

// Takes the marked messages from the whole loaded list, not from the visible rows, so marked
// messages that the filters hide at the moment are removed from the local evidence too.
void EmailReadingForm::hideMarked()
{
    QList<QVariantMap> hidden;
    for (const EmailMessage& message : m_messages)
        if (m_selection.isMarked(message.id))
            hidden << message.toMap();
    // The menu entry has no question of its own; a failure shows in the error line.
    auto hiding = [](QPointer<EmailReadingForm> guard, QList<QVariantMap> hidden) -> QCoro::Task<void> {
        try {
            // A QCoro coroutine runs straight on until its first wait, so the form still exists
            // here. After the wait it may be gone, and the handler below tests for that.
            QCoro::Task<void> waiting = guard->deleteMessages(std::move(hidden));
            co_await std::move(waiting);
        } catch (const std::exception& e) {
            if (!guard)
                co_return;
            guard->m_error->setText(emailErrorText(e));
            guard->redraw();
        }
    }(QPointer<EmailReadingForm>(this), std::move(hidden));
}

// Hides the messages in the store, drops their marks and reloads. When the store job fails, the
// exception goes to the caller before a mark or the list has changed; during a run the call does
// nothing.
QCoro::Task<void> EmailReadingForm::deleteMessages(QList<QVariantMap> hidden)
{
    // Only the local evidence forgets them; the mailbox and the saved files stay.
    if (m_busy)
        co_return;
    QPointer<EmailReadingForm> guard(this);
    QCoro::Task<void> waiting = awaitedPlain(m_worker->run([hidden](EmailReadingStore& store) { store.hideMessages(hidden); }));
    co_await std::move(waiting);
    if (!guard)
        co_return;
    // The marks are dropped here and not left to reload, which prunes them only when its own
    // reading succeeds.
    for (const QVariantMap& message : hidden)
        m_selection.unmark(message.value("id").toString());
    QCoro::Task<void> reloading = reload();
    co_await std::move(reloading);
}

namespace {

// The key is plain ASCII, but the title is read as UTF-8: with Latin-1 the "š" in "Pošiljalac"
// would turn into two wrong characters.
ZuvTableColumn listColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn column;
    column.key = QString::fromLatin1(key);
    column.title = QString::fromUtf8(title);
    column.width = width;
    return column;
}

} // namespace

// Builds the whole grid anew from the given rows. The callbacks keep only a QPointer to the form
// and look the message up when they are called, because the grid can ask after the form is gone or
// the list has changed.
void EmailReadingForm::fillTable(const QList<EmailMessage>& visible)
{
    QList<ZuvTableRow> rows;
    // When the current message is not among the visible ones, the first row becomes the current
    // one.
    int current = 0;
    for (const EmailMessage& message : visible) {
        if (message.id == m_currentId)
            current = int(rows.size());
        const EmailItem& first = message.first();
        const QString received = emailDisplayDate(first.receivedAt);
        rows.append(ZuvTableRow{{QStringLiteral("id"), message.id},
                                {QStringLiteral("mark"), m_selection.isMarked(message.id) ? QStringLiteral("✓") : QString()},
                                {QStringLiteral("received_at"), received == first.receivedAt ? QString() : received},
                                {QStringLiteral("sender"), first.sender},
                                {QStringLiteral("subject"), first.subject},
                                {QStringLiteral("kind"), message.kind},
                                {QStringLiteral("business_year"), message.businessYear},
                                {QStringLiteral("status"), emailStatus(message.status)},
                                {QStringLiteral("firm_id"), message.firmId},
                                {QStringLiteral("detail"), message.detail}});
    }
    const QPointer<EmailReadingForm> self(this);
    ZuvTableColumn mark = listColumn("mark", "", 45);
    mark.header = m_markAll;
    // Each row's own check box: ticked when marked, a click turns it (never during a run).
    mark.cellPainter = zuvCheckBoxCell(
        m_table, [self](const ZuvTableRow& row) { return self && self->m_selection.isMarked(row.value(QStringLiteral("id")).toString()); },
        [self](const ZuvTableRow&) { return self && !self->m_busy; });
    mark.onTap = [self](const ZuvTableRow& row) {
        const QString id = row.value(QStringLiteral("id")).toString();
        // After the grid has finished with the click: the change rebuilds it.
        QTimer::singleShot(0, self, [self, id] {
            if (!self || self->m_busy)
                return;
            // A click on the box makes its row the anchor for a later range, unlike onMark below,
            // which leaves the anchor alone. The anchor is set before the toggle, and the redraw
            // comes last to show both.
            self->m_selection.anchor = id;
            self->m_selection.toggle(id);
            self->redraw();
        });
    };
    ZuvTableColumn detail = listColumn("detail", "Rezultat", 440);
    detail.tooltip = [](const ZuvTableRow& row) -> std::optional<QString> { return row.value(QStringLiteral("detail")).toString(); };
    ZuvTableConfig config;
    config.columns = {mark,
                      listColumn("received_at", "Primljeno", 170),
                      listColumn("sender", "Pošiljalac", 190),
                      listColumn("subject", "Naslov poruke", 270),
                      listColumn("kind", "Vrsta", 100),
                      listColumn("business_year", "Poslovna godina", 180),
                      listColumn("status", "Status", 155),
                      listColumn("firm_id", "Firma", 110),
                      detail};
    // The one row action is the grid's own delete, which asks first.
    config.rowActions = {ZuvTableRowAction::Delete};
    config.allowDelete = true;
    config.rowDeletable = [self](const ZuvTableRow&) -> std::optional<bool> { return self && !self->m_busy; };
    config.wholeRows = true;
    const auto idle = [self](const ZuvTableRow&) -> std::optional<bool> { return self && !self->m_busy; };
    const auto idleAndMarked = [self](const ZuvTableRow&) -> std::optional<bool> {
        return self && !self->m_busy && !self->m_selection.isEmpty();
    };
    ZuvTableOption one;
    one.label = QStringLiteral("Proveri i dodaj ovaj email");
    one.enabled = idle;
    // Not a coroutine itself: it passes on the task of run, so nothing captured here has to
    // outlive a wait.
    one.action = [self](ZuvTableRow row) -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        // The table row carries only the id and display texts, while run needs the whole message
        // with its children, so the message is found again by id. One that is no longer visible is
        // left alone.
        for (const EmailMessage& message : self->visibleRows())
            if (message.id == row.value(QStringLiteral("id")).toString())
                return self->run(Run::One, {message.toMap()});
        return nothingToDo();
    };
    // The entries over the marks, after the grid's own.
    const auto marksEntry = [self, idleAndMarked](const char* label, void (*act)(EmailReadingForm&)) {
        ZuvTableOption option;
        option.label = QString::fromUtf8(label);
        option.afterStandard = true;
        option.enabled = idleAndMarked;
        option.action = [self, act](ZuvTableRow) -> QCoro::Task<void> {
            if (self)
                act(*self);
            return nothingToDo();
        };
        return option;
    };
    const ZuvTableOption clear = marksEntry("Poništi sve označene redove", [](EmailReadingForm& form) {
        // Assigning an empty selection drops all marks along with the anchor, including the marks
        // on messages that the filters hide.
        form.m_selection = {};
        form.redraw();
    });
    const ZuvTableOption hide = marksEntry("Obriši označene iz lokalne evidencije", [](EmailReadingForm& form) { form.hideMarked(); });
    config.options = {one, clear, hide};

    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = current;
    // Selection changes that come up while the table is being built are ignored. Without the
    // m_drawing test, a build that reports its selection would call redraw, which builds again.
    params.onSelectionChanged = [self](int index) {
        if (!self || self->m_drawing || self->m_busy || index < 0)
            return;
        const QStringList ids = self->visibleIds();
        self->m_currentId = ids.value(index);
        // After a Ctrl+click the marks are left to onMark; selecting here as well would replace
        // them and move the anchor.
        if (!self->m_keepAnchor)
            self->m_selection.select(ids, index, self->m_extend);
        // The flags hold for one change only. Cleared here, they cannot turn a later change that
        // came without a press into a range.
        self->m_extend = false;
        self->m_keepAnchor = false;
        self->redraw();
    };
    // Space and a Ctrl+click on a cell of text mark or unmark the row; the anchor stays.
    params.onMark = [self](int index) {
        if (!self || self->m_busy)
            return;
        // An index past the end gives an empty id, which is not marked.
        if (const QString id = self->visibleIds().value(index); !id.isEmpty()) {
            self->m_selection.toggle(id);
            self->redraw();
        }
    };
    // Enter, or a double click, opens the items of the message.
    params.onActivate = [self](int index) {
        if (self)
            self->openDetails(index);
    };
    // Called for the grid's own delete. The message is looked up by id among the visible rows, and
    // a failure of the store goes back to the grid through the returned task.
    params.onDeleteRow = [self](ZuvTableRow row) -> QCoro::Task<void> {
        if (!self)
            return nothingToDo();
        for (const EmailMessage& message : self->visibleRows())
            if (message.id == row.value(QStringLiteral("id")).toString())
                return self->deleteMessages({message.toMap()});
        return nothingToDo();
    };
    params.isHighlighted = [self](const ZuvTableRow& row) -> std::optional<bool> {
        return self && self->m_selection.isMarked(row.value(QStringLiteral("id")).toString());
    };
    // Set around the build alone, for the test in onSelectionChanged.
    m_drawing = true;
    m_table->build(std::move(rows), std::move(config), std::move(params));
    m_drawing = false;
}

// Brings the screen in line with m_messages, the filters and the marks without reading the store:
// first the firm list, then the texts, the box in the header and the table. It ends with refresh,
// which shows the labels according to the texts set here.
void EmailReadingForm::redraw()
{
    // The firm filter offers every firm of the period's items, and the stored choice even when none has it.
    QStringList firms;
    if (!m_firmFilter.isEmpty())
        firms << m_firmFilter;
    for (const EmailMessage& message : m_messages)
        for (const EmailItem& child : message.children)
            if (!child.firmId.isEmpty() && !firms.contains(child.firmId))
                firms << child.firmId;
    {
        const QSignalBlocker quiet(m_firm);
        m_firm->clear();
        m_firm->addItem(QStringLiteral("Sve pronađene firme"), QString());
        // "id — name" for a firm of the session, the id alone for another.
        QHash<QString, QString> names;
        for (const AppFirmAccess& f : m_appSession.accessibleFirmsWithCurrent())
            names.insert(f.firmId, f.naziv.trimmed());
        // A firm whose name is missing or blank after trimming is shown by its id alone. The id is
        // also the entry's data, so the filter does not depend on the name.
        for (const QString& firm : firms)
            m_firm->addItem(names.value(firm).isEmpty() ? firm : firm + QStringLiteral(" — ") + names.value(firm), firm);
        // When the filter is empty or not found, the index falls back to 0, the entry for all
        // firms.
        m_firm->setCurrentIndex(std::max(0, m_firm->findData(m_firmFilter)));
    }
    const QList<EmailMessage> visible = visibleRows();
    QString empty;
    // The text tells three cases apart: messages are loaded but the filters hide them, the store
    // has messages only outside the period, or it has none to show. Nothing is said before the
    // first successful load or during a run, when an empty list proves nothing yet.
    if (m_loaded && !m_busy && visible.isEmpty())
        empty = !m_messages.isEmpty() ? QStringLiteral("Nema poruka za izabrane filtere.")
                : m_hasVisibleItems   ? QStringLiteral("U izabranom periodu nema lokalno preuzetih poruka. Promenite period ili izaberite „Preuzmi nove”.")
                                      : QStringLiteral("U lokalnoj evidenciji nema vidljivih poruka. Izaberite period i „Preuzmi nove”. Otvaranje "
                                                       "pregleda ne preuzima poštu.");
    m_empty->setText(empty);
    // The second number counts marks on filtered-out messages as well, so it can be higher than
    // the first: with 10 messages marked and a search that leaves 3, it reads 3 and 10.
    m_count->setText(QStringLiteral("Poruka: %1 · Označeno: %2 · Shift+klik / Shift+strelice označavaju raspon.")
                         .arg(visible.size())
                         .arg(m_selection.size()));
    {
        int marked = 0;
        for (const EmailMessage& message : visible)
            marked += m_selection.isMarked(message.id) ? 1 : 0;
        // With 5 visible rows, 5 marks give a checked box, 2 a partial one and 0 an empty one. An
        // empty list does not count as all marked.
        const bool all = !visible.isEmpty() && marked == visible.size();
        const QSignalBlocker quiet(m_markAll);
        m_markAll->setCheckState(all ? Qt::Checked : marked > 0 ? Qt::PartiallyChecked : Qt::Unchecked);
        m_markAll->setToolTip(all ? QStringLiteral("Poništi oznake prikazanih poruka") : QStringLiteral("Označi sve prikazane poruke"));
        m_markAll->setEnabled(!m_busy && !visible.isEmpty());
    }
    fillTable(visible);
    refresh();
}

EmailReadingForm::~EmailReadingForm()
{
    // The run notices at its next check point; nothing touches this screen afterwards.
    if (m_operation)
        m_operation->cancel();
}

namespace {

// Mail of this century, up to today.
QDate periodBound(const QDate& date)
{
    // A date in 1999 becomes 1 January 2000, and tomorrow becomes today. The result is returned by
    // value because clamp gives back a reference that may point to a temporary of this statement.
    return std::clamp(date, QDate(2000, 1, 1), QDate::currentDate());
}

} // namespace

// Sets both dates from outside the picker, brought into the allowed range. An unchanged period
// neither saves nor reloads. The order of the two dates is not tested here; runAction does that
// before a download.
void EmailReadingForm::setPeriod(const QDate& from, const QDate& to)
{
    const QDate first = periodBound(from), last = periodBound(to);
    if (first == m_fromDate && last == m_toDate)
        return;
    // Has to be worked out before m_fromDate is overwritten two lines below.
    const bool keep = first != m_fromDate;
    m_fromDate = first;
    m_toDate = last;
    showPeriod();
    // "Od" is kept for the next opening.
    if (keep)
        saveFilters();
    auto running = reload();
}

void EmailReadingForm::showPeriod()
{
    m_fromButton->setText(QStringLiteral("Od: ") + m_fromDate.toString(QStringLiteral("dd.MM.yyyy")));
    m_toButton->setText(QStringLiteral("Do: ") + m_toDate.toString(QStringLiteral("dd.MM.yyyy")));
}

// Lets the user pick one end of the period: "Od" when from is true, otherwise "Do". Only a new
// "Od" is saved, as "Do" is not a stored filter.
QCoro::Task<void> EmailReadingForm::pickDate(bool from)
{
    if (m_busy)
        co_return;
    QPointer<EmailReadingForm> guard(this);
    ZuvDatePickerDialog::Options options;
    options.initialDate = from ? m_fromDate : m_toDate;
    options.firstDate = QDate(2000, 1, 1);
    options.lastDate = QDate::currentDate();
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(this, options);
    // A run can start while the picker is open, so m_busy is tested again after this wait and not
    // only at the top.
    const std::optional<QDate> chosen = co_await std::move(picking);
    // A dismissed picker changes nothing; the two dates are not compared here.
    if (!guard || !chosen || m_busy)
        co_return;
    (from ? m_fromDate : m_toDate) = *chosen;
    showPeriod();
    if (from)
        saveFilters();
    (from ? m_fromButton : m_toButton)->setFocus();
    QCoro::Task<void> reloading = reload();
    co_await std::move(reloading);
}

// Checks the device, reads the period from the store, groups the items into messages and redraws.
// It neither tests nor sets m_busy, because a run calls it while holding that flag. A failure does
// not reach the caller: it is shown in the error line and the list is drawn from what was loaded
// before.
QCoro::Task<void> EmailReadingForm::reload()
{
    const QString from = EmailReadingStore::dateTimeText(QDateTime(m_fromDate, QTime(0, 0)));
    // Midnight after the last day, the same upper bound that visibleRows and downloadStep use; the
    // three have to agree, or messages of the last day would be downloaded but not listed.
    const QString to = EmailReadingStore::dateTimeText(QDateTime(m_toDate.addDays(1), QTime(0, 0)));
    QPointer<EmailReadingForm> guard(this);
    try {
        // Every load asks again: a grant withdrawn while the list is open stops it here.
        EmailReadingService service(identityOf(m_session), *m_worker);
        // An operation of its own, since a reload also happens outside a run, when m_operation is
        // null. Stopping a run therefore does not cancel this check.
        EmailOperation asking;
        QCoro::Task<void> device = service.requireDevice(asking);
        co_await std::move(device);
        if (!guard)
            co_return;
        // One job returns the rows together with the flag for the store as a whole, which redraw
        // needs to choose the text for an empty list.
        QCoro::Task<std::pair<QList<EmailItem>, bool>> reading = awaitedPlain(m_worker->run([from, to](EmailReadingStore& store) {
            QList<EmailItem> rows = store.itemRows(from, to);
            return std::pair{std::move(rows), store.hasVisibleItems()};
        }));
        auto [items, anyVisible] = co_await std::move(reading);
        if (!guard)
            co_return;
        m_hasVisibleItems = anyVisible;
        m_messages = emailMessages(std::move(items), m_session.posGod);
        m_loaded = true;
        // The ids of the new list prune the selection, so marks from an earlier period do not stay
        // in the counts.
        QStringList ids;
        for (const EmailMessage& message : m_messages)
            ids << message.id;
        m_selection.keepOnly(ids);
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        // The previous list stays.
        m_error->setText(emailErrorText(e));
    }
    redraw();
}

// The one way into work that can be stopped: it takes the m_busy flag, performs the action, shows
// a failure, reloads and frees the flag. A second call during a run returns at once. The given
// messages are used by Run::One only; the other kinds take theirs from the list.
QCoro::Task<void> EmailReadingForm::run(Run kind, QList<QVariantMap> given)
{
    if (m_busy)
        co_return;
    QPointer<EmailReadingForm> guard(this);
    // Created before the refresh below, which enables the stop button only when there is an
    // operation to cancel.
    m_operation = std::make_unique<EmailOperation>();
    m_busy = true;
    m_error->clear();
    m_progress->clear();
    refresh();
    QString failure;
    try {
        QCoro::Task<void> working = runAction(kind, *m_operation, std::move(given));
        // Exceptions of the whole run end here and become text, so the reload and the release of
        // m_busy below happen after a failure as after a success.
        co_await std::move(working);
    } catch (const EmailOperationCancelled& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = emailErrorText(e);
    }
    if (!guard)
        co_return;
    // An empty text clears the line. It is set before the reload, so that a failure of the reload
    // itself replaces it and is not wiped out.
    m_error->setText(failure);
    QCoro::Task<void> reloading = reload();
    co_await std::move(reloading);
    if (!guard)
        co_return;
    // Released only after the reload: were it freed earlier, a new run could start and the reset
    // below would destroy that run's operation.
    m_busy = false;
    m_progress->clear();
    m_operation.reset();
    // The redraw inside reload still saw m_busy set. This one enables the controls again and lets
    // the text for an empty list appear.
    redraw();
}

// One and Check go straight to processMessages, while Download and Repeat hand a set of steps to
// emailDownloadAndProcess. Exceptions are left to run.
QCoro::Task<void> EmailReadingForm::runAction(Run kind, EmailOperation& operation, QList<QVariantMap> given)
{
    if (kind == Run::One) {
        QCoro::Task<void> checking = processMessages(operation, std::move(given));
        co_await std::move(checking);
        co_return;
    }
    if (kind == Run::Check) {
        QSet<QString> marked = m_selection.markedSet();
        // The candidates are the visible rows, so a marked message that the filters hide is not
        // handed to this check.
        QCoro::Task<void> checking = processMessages(operation, emailMessagesForProcessing(visibleMessages(), marked));
        co_await std::move(checking);
        co_return;
    }
    // Equal dates pass and mean a single day. Reading a reversed period only gives an empty list,
    // so the order is refused here, where a download would start.
    if (m_toDate < m_fromDate)
        throw AppError(QStringLiteral("Neispravan period."));
    m_message->clear();
    QPointer<EmailReadingForm> guard(this);
    const bool repeat = kind == Run::Repeat;
    EmailCombinedSteps steps;
    // The steps are functions and not values because the rows change on the way: the visible
    // messages and the marks have to be read when the step is called, after the download and the
    // reload. The operation is captured by reference and belongs to run, which keeps it until the
    // action has ended.
    steps.download = [this, &operation, repeat] { return downloadStep(operation, repeat); };
    steps.reload = [this] { return reload(); };
    steps.visible = [this] { return visibleMessages(); };
    steps.selection = [this] { return m_selection.markedSet(); };
    steps.check = [this, &operation](QList<QVariantMap> messages) { return processMessages(operation, std::move(messages)); };
    QCoro::Task<int> running = emailDownloadAndProcess(operation, std::move(steps));
    const int taken = co_await std::move(running);
    if (guard)
        m_message->setText(QStringLiteral("Uspešno preuzeto poruka: %1. Provera vidljivih redova je završena.").arg(taken));
}

// Downloads the chosen period and gives back how many messages were taken. The progress callback
// holds the guard instead of this, so a report that arrives after the form has closed is dropped.
QCoro::Task<int> EmailReadingForm::downloadStep(EmailOperation& operation, bool repeat)
{
    QPointer<EmailReadingForm> guard(this);
    EmailReadingService service(identityOf(m_session), *m_worker);
    QCoro::Task<int> running = service.download(QDateTime(m_fromDate, QTime(0, 0)), QDateTime(m_toDate.addDays(1), QTime(0, 0)),
                                                operation, [guard](const QString& text) {
                                                    if (guard)
                                                        guard->m_progress->setText(text);
                                                },
                                                repeat);
    const int taken = co_await std::move(running);
    co_return taken;
}

namespace {

// Decides which items of a message are worked on: one of the listed kinds, unless its status is
// CONTAINER or DUPLICATE. A BANK item in REVIEW passes, a BANK item marked DUPLICATE does not.
bool processable(const QVariantMap& item)
{
    static const QStringList kinds{"BANK", "FISK", "BANK_DATA", "COMPANION", "RIZUZ"};
    const QString status = item.value("status").toString();
    return kinds.contains(item.value("candidate_kind").toString()) && status != u"CONTAINER" && status != u"DUPLICATE";
}

// Statements first, so a receipt never waits on a statement of the same run; receipts last.
int rank(const QVariantMap& item)
{
    // Items in the order FISK, BANK, RIZUZ get 2, 0 and 1 and so are worked on as BANK, RIZUZ,
    // FISK.
    const QString kind = item.value("candidate_kind").toString();
    return kind == u"BANK" ? 0 : kind == u"FISK" ? 2 : 1;
}

} // namespace

// Works in two passes. The first flattens the messages into items, orders them and processes them
// without decisions; the second processes the receipts that were left for review, with the
// decisions the user gave. A failure or a stop in the first pass leaves by exception, so the
// review is not opened then.
QCoro::Task<void> EmailReadingForm::processMessages(EmailOperation& operation, QList<QVariantMap> messages)
{
    QPointer<EmailReadingForm> guard(this);
    QList<QVariantMap> items;
    for (const QVariantMap& message : messages) {
        for (const QVariant& child : message.value("children").toList()) {
            if (processable(child.toMap()))
                items.append(child.toMap());
        }
    }
    // The sort has to be stable, so that items of equal rank keep the order of the list.
    std::stable_sort(items.begin(), items.end(), [](const QVariantMap& a, const QVariantMap& b) { return rank(a) < rank(b); });
    EmailReadingService service(identityOf(m_session), m_appSession, *m_worker);
    EmailReadingService::ChooseFirm choose = [guard](QString pib, QString letter) -> QCoro::Task<std::optional<QString>> {
        // Not a coroutine itself: the form's own call is started and handed back.
        return guard ? guard->chooseFirm(std::move(pib), std::move(letter)) : QCoro::Task<std::optional<QString>>(nothingChosen());
    };
    QList<Step> steps;
    for (const QVariantMap& item : items)
        steps.append({item, std::nullopt});
    QCoro::Task<bool> checking = processSteps(service, operation, std::move(steps), choose);
    // False means the form went away during the pass, so there is no list to look through and no
    // window to ask in.
    if (!co_await std::move(checking))
        co_return;

    // The receipts these messages left for review, asked about at once, in list order.
    QSet<QString> keys;
    for (const QVariantMap& message : messages)
        keys.insert(emailMessageKey(message));
    QList<QVariantMap> waiting;
    // The statuses are read from m_messages, which the pass has reloaded; the messages parameter
    // still shows them as they were before. The keys computed above tie the two together.
    for (const EmailMessage& message : m_messages) {
        if (!keys.contains(message.id))
            continue;
        // The maps are read by the same index as message.children, so toMap has to keep the
        // children in their order.
        const QVariantList children = message.toMap().value("children").toList();
        for (qsizetype i = 0; i < message.children.size(); ++i)
            if (message.children[i].kind == u"FISK" && message.children[i].status == u"REVIEW")
                waiting.append(children[i].toMap());
    }
    if (waiting.isEmpty() || !guard)
        co_return;
    operation.check();
    QCoro::Task<std::optional<EmailFiscalDecisions>> reviewing = showEmailFiscalReview(this, m_appSession, waiting);
    const std::optional<EmailFiscalDecisions> decisions = co_await std::move(reviewing);
    operation.check();
    if (!decisions || !guard)
        co_return;
    QList<Step> accepted;
    // Only receipts that got a decision go into the second pass. The others are not touched, and a
    // decision whose id is not among the waiting ones adds nothing.
    for (const auto& [id, decision] : *decisions) {
        for (const QVariantMap& item : waiting)
            if (item.value("id").toLongLong() == id)
                accepted.append({item, decision});
    }
    // This pass goes without a firm chooser. Its result is not needed, as nothing follows that
    // would use the form.
    QCoro::Task<bool> saving = processSteps(service, operation, std::move(accepted), {});
    co_await std::move(saving);
}

// One item at a time, its progress shown, then the list reloaded and drawn once, however the run
// ended: with thousands marked, a redraw after each item would hold the window. False when the
// form went away meanwhile.
QCoro::Task<bool> EmailReadingForm::processSteps(EmailReadingService& service, EmailOperation& operation, QList<Step> steps,
                                                 EmailReadingService::ChooseFirm choose)
{
    QPointer<EmailReadingForm> guard(this);
    // The exception is kept and not handled on the spot, because the list has to be reloaded first
    // and co_await is not allowed inside a catch handler.
    std::exception_ptr ended;
    for (qsizetype i = 0; i < steps.size() && !ended; ++i) {
        // Looked at before each item, so after a stop no further item is started. The stop is
        // stored as an exception and then takes the same way out as a failure.
        if (operation.cancelled()) {
            ended = std::make_exception_ptr(EmailOperationCancelled());
            break;
        }
        // The third of 12 items shows as 3/12. The file name is filled in last, so a sequence such
        // as %1 inside it is not taken for a place still to fill.
        if (guard)
            m_progress->setText(QStringLiteral("Provera i dodavanje %1/%2 · %3").arg(i + 1).arg(steps.size()).arg(steps[i].item.value("filename").toString()));
        try {
            QCoro::Task<void> processing = service.process(steps[i].item.value("id").toLongLong(), operation, choose, steps[i].decision);
            co_await std::move(processing);
        } catch (...) {
            // The first failing item ends the loop through the test of ended in its condition; the
            // items after it are not tried.
            ended = std::current_exception();
        }
        // With the form gone, a kept exception is dropped too, as there is nobody left to show it
        // to.
        if (!guard)
            co_return false;
    }
    // Without steps nothing in the store has changed, so the reload is spared.
    if (!steps.isEmpty()) {
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
        if (!guard)
            co_return false;
    }
    // Thrown only now, when the list already shows the items that were finished before the
    // failure.
    if (ended)
        std::rethrow_exception(ended);
    co_return true;
}

// Builds a PDF from the visible messages and opens it. It uses m_preparing instead of m_busy, so
// refresh blocks only the exit and report buttons while the filters and the list stay usable.
QCoro::Task<void> EmailReadingForm::report()
{
    if (m_busy || m_preparing)
        co_return;
    QPointer<EmailReadingForm> guard(this);
    m_preparing = true;
    m_error->clear();
    m_progress->setText(QStringLiteral("Priprema u toku…"));
    refresh();
    // The texts are made before the wait, so a period changed while the report is being built does
    // not get into its heading or file name. A start on 5 March 2024 gives email-2024-03-05.pdf.
    const QString period = m_fromDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" — ") + m_toDate.toString(QStringLiteral("dd.MM.yyyy"));
    const QString fileName = QStringLiteral("email-") + m_fromDate.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".pdf");
    QString failure;
    try {
        QCoro::Task<QByteArray> building = buildEmailReadingReport(visibleMessages(), period);
        const QByteArray pdf = co_await std::move(building);
        if (!guard)
            co_return;
        // Cleared before the dialog opens and not after it, so the form does not look as if it
        // were still preparing while the PDF is on screen. The same lines after the try block
        // serve the case of a failure.
        m_preparing = false;
        m_progress->clear();
        refresh();
        ZuvPdfOpenOptions options;
        options.session = m_session;
        QCoro::Task<void> opening = ZuvPdfDialog::open(pdf, this, fileName, QStringLiteral("Email — izveštaj obrade"), options);
        co_await std::move(opening);
    } catch (const std::exception& e) {
        failure = emailErrorText(e);
    }
    if (!guard)
        co_return;
    m_preparing = false;
    m_progress->clear();
    if (!failure.isEmpty())
        m_error->setText(failure);
    refresh();
}

// Finds the firm for an item from the tax number and letter it is given. Exactly one candidate is
// taken without a question; otherwise the user chooses in a dialog, which has one action for each
// candidate.
QCoro::Task<std::optional<QString>> EmailReadingForm::chooseFirm(QString pib, QString letter)
{
    const QList<AppFirmAccess> candidates = emailTargetFirms(m_appSession, letter, pib);
    if (candidates.size() == 1)
        co_return candidates.front().firmId;
    ZuvDialogOptions options;
    // Over the intake, which stands on the root navigator.
    options.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [pib, candidates](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Izaberite firmu — PIB ") + pib);
        dialog->setKeyboardActions(true);
        bool first = true;
        for (const AppFirmAccess& firm : candidates) {
            dialog->addCloseAction(firm.firmId + QStringLiteral(" — ") + firm.naziv, firm.firmId, ZuvConfirmDialog::ActionStyle::Text, first);
            first = false;
        }
        return dialog;
    }, options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // A dialog closed without a choice gives nullopt, so the caller can tell it from a firm id.
    if (!answer.isValid() || answer.toString().isEmpty())
        co_return std::nullopt;
    co_return answer.toString();
}

// The button in focus gets the key first; only a key it does not use goes to QWidget, which by
// default passes it on to the parent.
void EmailReadingForm::keyPressEvent(QKeyEvent* event)
{
    if (!pressFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

// Only asks for the stop; the run ends by itself when its work notices, and m_busy stays set until
// then. A second press, or one without a run, does nothing.
void EmailReadingForm::stop()
{
    if (!m_operation || m_operation->cancelled())
        return;
    // Set before the refresh at the end, which hides this label when it has no text.
    m_progress->setText(QStringLiteral("Zaustavljanje… Čeka se završetak eventualnog tekućeg upisa."));
    m_operation->cancel();
    refresh();
}

// "Izlaz" and "Izveštaj" left, the downloads centred and the runs right: on one line where the
// area is wide enough and no run is under way, else each group on a row of its own.
void EmailReadingForm::arrangeActions()
{
    // An area 1250 wide gives one line when idle and separate rows during a run, when the stop
    // button joins its group.
    const bool oneLine = m_actions->width() >= 1200 && !m_busy;
    auto* grid = static_cast<QGridLayout*>(m_actions->layout());
    // Called on every resize and every refresh, so an unchanged arrangement is left alone. The
    // count is zero only on the first call, which has to place the groups in any case.
    if (grid->count() > 0 && m_actionsOnOneLine == oneLine)
        return;
    m_actionsOnOneLine = oneLine;
    const Qt::Alignment places[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    // All groups are taken out before the first is put back, so that no two share a cell on the
    // way. On one line the three columns stretch equally; in rows only the first column is used,
    // so it alone stretches.
    for (int i = 0; i < 3; ++i) {
        grid->removeWidget(m_actionGroups[i]);
        grid->setColumnStretch(i, oneLine || i == 0 ? 1 : 0);
    }
    for (int i = 0; i < 3; ++i)
        grid->addWidget(m_actionGroups[i], oneLine ? 0 : i, oneLine ? i : 0, places[i]);
}

// Derives the visible and enabled states from m_busy, m_preparing, m_operation, the marks and the
// label texts, and changes none of them. It has to be called after a change to one of these, or
// the controls show the old state.
void EmailReadingForm::refresh()
{
    arrangeActions();
    m_progressBar->setRunning(m_busy);
    // A label without text is hidden, so that it takes no height from the table.
    for (QLabel* l : {m_progress, m_message, m_empty, m_error})
        l->setVisible(!l->text().isEmpty());
    m_recognition->setEnabled(!m_busy);
    m_firm->setEnabled(!m_busy);
    m_search->setEnabled(!m_busy);
    m_fromButton->setEnabled(!m_busy);
    m_toButton->setEnabled(!m_busy);
    m_exit->setEnabled(!m_busy && !m_preparing);
    m_report->setEnabled(!m_busy && !m_preparing);
    m_download->setEnabled(!m_busy);
    m_repeat->setEnabled(!m_busy);
    m_check->setEnabled(!m_busy);
    m_check->setText(m_selection.isEmpty() ? QStringLiteral("Proveri i dodaj prikazane")
                                                  : QStringLiteral("Proveri i dodaj označene (%1)").arg(m_selection.size()));
    m_stop->setVisible(m_busy);
    // After a stop the button stays visible but disabled until the run has ended.
    m_stop->setEnabled(m_operation && !m_operation->cancelled());
}

// The topic is built at the first call and lives until the program ends, so the reference stays
// valid. Its id also names the stored dialog size, and a changed id would lose the size that was
// kept.
const ZuvHelpTopic& emailReadingHelpTopic()
{
    static const ZuvHelpTopic topic{QStringLiteral("eknjizenje.email_reading"), QStringLiteral("Email — lokalno očitavanje")};
    return topic;
}

// Opens the form in a dialog of its own and completes when that closes, so a caller can wait for
// the end of the intake. A click outside does not close it; the exit button and Escape both lead
// to exitRequested, which finishes the surface.
QCoro::Task<void> showEmailReading(QWidget* context, ZuvDesktopSession session, AppSession appSession)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.constrainToParent = false;
    options.useRootNavigator = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [session, appSession](ZuvDialogSurface* surface) -> QWidget* {
            auto* form = new EmailReadingForm(session, emailReadingBaseDir(), appSession);
            ZuvResizableAlertConfig config;
            config.session = session;
            // The size the user gave it (closing with Ctrl held) is kept under the help topic's id.
            config.geometryId = emailReadingHelpTopic().rawId;
            config.title = QStringLiteral("Email — prijem i obrada dokumenata");
            config.size = QSizeF(1380, 720);
            // Escape closes it like "Izlaz", never during a run.
            config.onEscape = [form] {
                if (!form->isBusy())
                    emit form->exitRequested();
            };
            auto* dialog = new ZuvResizableAlertDialog(surface, config, form);
            ZuvHelpScope::set(dialog, emailReadingHelpTopic(), 9);
            QObject::connect(form, &EmailReadingForm::exitRequested, surface, [surface] { surface->finish(); });
            return dialog;
        },
        options);
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await std::move(closing);
}

namespace {

// The button shows only where this device may take mail in; asked again after each intake.
QCoro::Task<void> showIfAllowed(QPointer<QAbstractButton> button, ZuvDesktopSession session)
{
    const EmailReadingAccess access(session.masterServerUrl, session.token);
    QFuture<QJsonObject> asking = access.call(QStringLiteral("access"), {{"device_id", session.deviceId}});
    // Stays false unless the reply holds the boolean true: a missing field, the text "true" or the
    // number 1 does not count.
    bool allowed = false;
    try {
        QCoro::Task<QJsonObject> waiting = zuvAwaited(asking);
        const QJsonObject reply = co_await std::move(waiting);
        // Whether this very device may read is the dialog's own check, at every load.
        allowed = reply.value(QStringLiteral("enabled")) == QJsonValue(true);
    } catch (...) {
        // No answer: the button stays away.
    }
    if (button)
        button->setVisible(allowed);
}

// Shows the intake, tells the caller that it has closed and then asks again whether the button may
// stay. The callback may be empty, and the toolbar with its button may be gone by the end, so both
// are tested after the wait.
QCoro::Task<void> openIntake(QPointer<QAbstractButton> button, ZuvDesktopSession session, AppSession appSession, std::function<void()> closed)
{
    QCoro::Task<void> showing = showEmailReading(button, session, appSession);
    co_await std::move(showing);
    if (closed)
        closed();
    if (button) {
        QCoro::Task<void> asking = showIfAllowed(button, session);
        co_await std::move(asking);
    }
}

} // namespace

// Returns the factory that makes the button. The button starts hidden and appears only when
// showIfAllowed gets a positive answer, so a device without access does not see it flash up.
AutoPostingServices::EmailReading emailReadingButton()
{
    return [](QWidget* parent, AppSession appSession, std::function<void()> closed) -> QWidget* {
        const ZuvDesktopSession session = zuvDesktopSession(appSession);
        // The toolbar's own kind of button, as its neighbours are; it opens the intake from itself.
        auto self = std::make_shared<QPointer<QAbstractButton>>();
        // The click handler needs the button it belongs to, which does not exist yet while the
        // handler is being made. It therefore shares a slot that is filled right after the
        // construction, and the QPointer in it turns null when the button is destroyed.
        auto* button = new ZuvToolbarAction(
            QStringLiteral("Email"), QStringLiteral("Email — prijem izvoda i fiskalnih računa"), zuvIcon(ZuvIcon::Email),
            [self, session, appSession, closed] {
                if (*self)
                    auto running = openIntake(*self, session, appSession, closed);
            },
            parent);
        *self = button;
        button->setObjectName(QStringLiteral("emailReadingButton"));
        button->hide();
        auto asking = showIfAllowed(button, session);
        return button;
    };
}

} // namespace zuv::mail
