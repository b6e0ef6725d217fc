/*
 * Shows the cash register workspace as three linked lists, day orders, registers and receipts, and
 * turns the operator's actions into calls of the point-of-sale service. The state object holds the
 * last workspace read, the selection, the busy flag and the error; when it reports a change,
 * redraw() sets the buttons and fills the lists from it. Selections and the results of operations
 * go into the state, not straight into the lists. Steps that wait for the service or a dialog are
 * coroutines that the page may not outlive, so they hold a QPointer to it and test it after
 * waiting. The page is registered under the module code "K".
 */
#include "pos/screens/pos_workspace_page.h"

#include "app/desktop/zuv_module_registry.h"
#include "pos/pos_http_transport.h"
#include "pos/pos_workspace_state.h"
#include "pos/screens/pos_receipt_dialog.h"
#include "pos/screens/pos_screen_support.h"
#include "pos/screens/pos_settings_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_chip.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zuv::pos {

namespace {

// A missing, invalid or null value becomes an empty string, so an absent cell and an empty one
// compare as equal in indexOf() and in the checks of saveSummary().
QString text(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// The result is none when the cell is absent or holds no whole number, which keeps such a row
// apart from one whose number is 0. saveDay() takes none as a sign that the day does not exist yet
// at the service.
std::optional<qint64> autoOf(const ZuvTableRow& row)
{
    bool ok = false;
    const qint64 value = row.value(QStringLiteral("auto")).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QLabel* title(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}

QFrame* line(QFrame::Shape shape, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// The index of the row whose key holds the value, 0 when none does.
int indexOf(const QList<ZuvTableRow>& rows, const QString& key, const QString& value)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (text(rows[i].value(key)) == value)
            return i;
    }
    // An empty list gives 0 as well, so the result is a starting selection and no proof that the
    // row exists. With "auto" values 5, 8 and 9, a search for "8" gives 1 and a search for "7"
    // gives 0.
    return 0;
}

// One entry of the choice that createReceipt() offers: the two numbers go to the service as
// fisk_tip and trans_tip, the label is what the operator reads.
struct ReceiptKind
{
    int fiskTip;
    int transTip;
    const char* label;
};

// The position in this array is the answer of the choice dialog: createReceipt() builds its labels
// from the same array and reads the entry back by the chosen index. Choosing the fourth label
// gives index 3, so the service gets fisk_tip 4 and trans_tip 1. The labels hold letters outside
// ASCII and are read as UTF-8.
const ReceiptKind kKinds[] = {{0, 0, "Promet — prodaja"}, {0, 1, "Promet — refundacija"}, {4, 0, "Avans — prodaja"},
                              {4, 1, "Avans — refundacija"}, {1, 0, "Predračun"}};

} // namespace

// The session is passed on as a copy, not moved, because the same argument list still reads its
// address and token and C++ does not fix the order in which arguments are evaluated.
PosWorkspacePage::PosWorkspacePage(AppSession session, QWidget* parent)
    : PosWorkspacePage(session, std::make_shared<PosHttpTransport>(session.workServerUrl, session.token), parent)
{}

// Members are initialised in the order the class declares them, not in the order written here. The
// repository is built from both the session and the transport, so these two must stay declared
// before it.
PosWorkspacePage::PosWorkspacePage(AppSession session, std::shared_ptr<PosTransport> transport, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_transport(std::move(transport))
    , m_repository(*m_transport, m_session.firmId(), m_session.displayPosGod())
{
    setObjectName(QStringLiteral("posWorkspacePage"));
    m_state = new PosWorkspaceState(m_repository, this);
    // The index is the list's place on the screen and is used throughout the page: 0 for the day
    // orders, 1 for the registers, 2 for the receipts. navigate() relies on this order.
    for (int i = 0; i < 3; ++i) {
        m_controllers[i] = new ZuvTableController(this);
        m_focus[i] = new ZuvFocusNode(QString(), this);
    }
    // The order of the next steps matters: redraw() uses the widgets without testing most of them
    // for null, so they must exist before the signal is connected. The first redraw shows the
    // empty state, and the read starts last so that its changes find the page connected.
    buildScreen();
    connect(m_state, &PosWorkspaceState::changed, this, &PosWorkspacePage::redraw);
    redraw();
    m_state->refresh();
}

void PosWorkspacePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The button appears only where neither a desktop window nor a workspace scope surrounds the
    // page. This is tested on showing and not in the constructor, because the page may get its
    // place among the parents only after it is made.
    m_back->setVisible(!ZuvWindowNavigator::of(this) && !ZuvWorkspaceScope::maybeOf(this));
    // In a window of the desktop there is no way back on the page: Esc closes the window, as the
    // way back leaves the page elsewhere.
    if (!m_back->isVisible() && ZuvWindowNavigator::of(this))
        ZuvWindowNavigator::setEscapeCloses(this);
    // The page opens with the keyboard on its day orders, never on the way back (where Enter
    // would leave the register).
    QTimer::singleShot(0, this, [self = QPointer<PosWorkspacePage>(this)] {
        // The zero timer runs this on a later turn of the event loop, when the page may already be
        // hidden or deleted.
        if (!self || !self->isVisible())
            return;
        const QWidget* focused = QApplication::focusWidget();
        // A control of the page that already has the keyboard keeps it. The day orders take it
        // when nothing has the focus, when it lies outside the page's children, or when it landed
        // on the way back.
        if (!focused || !self->isAncestorOf(focused) || focused == self->m_back)
            self->m_days->setFocus(Qt::OtherFocusReason);
    });
}

// Qt passes a key up to the page only when the focused child did not accept it, so an Escape used
// by a table, such as one that ends an edit there, need not be handled here.
void PosWorkspacePage::keyPressEvent(QKeyEvent* event)
{
    // The page closes itself only under a visible way back, for plain Escape, and never while a
    // receipt is open. In a desktop window the button is hidden, so the key goes on to QWidget and
    // from there to the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_back->isVisible() && !m_receiptOpen) {
        close();
        return;
    }
    // While a receipt is open its window stays: the Esc is the receipt's, not the window's.
    if (event->key() == Qt::Key_Escape && m_receiptOpen) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

PosWorkspacePage::~PosWorkspacePage()
{
    // The lists let go of their controllers and focus handles, which are children made before them.
    delete m_days;
    // Deleting a child also takes it out of its parent's list, so the destructor of QWidget does
    // not delete these tables a second time.
    delete m_cashes;
    delete m_receipts;
}

// The session's write right is only one input; the state combines it with what it knows and gives
// the final answer. The buttons, the editable cells and the receipt dialog all ask here, so a
// change of the rule belongs in the state.
bool PosWorkspacePage::writable() const
{
    return m_state->writable(m_session.canWriteApplication());
}

// Only creates and arranges the widgets. Captions that depend on the mode, enabled states and rows
// are left to redraw(), which the constructor calls right after.
void PosWorkspacePage::buildScreen()
{
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* heading = new QLabel(QStringLiteral("Kasa (POS)"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(heading, 21);
    bar->addWidget(heading);
    bar->addStretch(1);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(zuvIcon(ZuvIcon::Refresh));
    m_refresh->setToolTip(QStringLiteral("Osveži"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_state->refresh(); });
    bar->addWidget(m_refresh);
    // For other operators the button is not made and m_settings stays null, which is why redraw()
    // tests the pointer first.
    if (m_session.operId == u"00") {
        m_settings = new QPushButton(QStringLiteral("Podešavanja"), this);
        connect(m_settings, &QPushButton::clicked, this, [this] { openSettings(); });
        bar->addWidget(m_settings);
    }
    m_back = new QPushButton(QStringLiteral("Vrati se unazad"), this);
    m_back->setObjectName(QStringLiteral("posBack"));
    // Hidden until showEvent() has found out where the page stands.
    m_back->hide();
    connect(m_back, &QPushButton::clicked, this, [this] { close(); });
    bar->addWidget(m_back);
    layout->addLayout(bar);

    m_progress = posProgressBar(this);
    layout->addWidget(m_progress);
    m_error = posErrorLine(this);
    layout->addWidget(m_error);
    m_notice = new QLabel(QStringLiteral("Nemate dodeljeno prodajno mesto. Supervizor treba da vam dodeli najmanje jednu kasu u "
                                         "Podešavanjima."),
                          this);
    m_notice->setWordWrap(true);
    layout->addWidget(m_notice);

    auto* actions = new QHBoxLayout;
    m_newDay = new QPushButton(QStringLiteral("Novi dnevni nalog"), this);
    connect(m_newDay, &QPushButton::clicked, this, [this] { newDay(); });
    m_newReceipt = new QPushButton(this);
    connect(m_newReceipt, &QPushButton::clicked, this, [this]() -> QCoro::Task<void> {
        // The error line already shows a failure.
        try {
            co_await createReceipt(true);
        } catch (const std::exception&) {
            // the error line already shows it
        }
    });
    m_filter = new ZuvChip(QStringLiteral("Rezervacije"), this);
    connect(m_filter, &ZuvChip::toggled, this, [this](bool on) {
        // The state is told only of a real difference, so a toggle that merely repeats the current
        // mode starts nothing.
        if (on != m_state->reservations())
            m_state->showReservations(on);
    });
    actions->addWidget(m_newDay);
    actions->addWidget(m_newReceipt);
    actions->addWidget(m_filter);
    actions->addStretch(1);
    layout->addLayout(actions);

    auto* upper = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(title(QStringLiteral("Dnevni nalozi"), this));
    m_days = new ZuvTable(this);
    m_days->setObjectName(QStringLiteral("posDays"));
    left->addWidget(m_days, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(title(QStringLiteral("Prodajno mesto"), this));
    m_cashes = new ZuvTable(this);
    m_cashes->setObjectName(QStringLiteral("posCashes"));
    right->addWidget(m_cashes, 1);
    upper->addLayout(left, 1);
    upper->addWidget(line(QFrame::VLine, this));
    upper->addLayout(right, 1);
    layout->addLayout(upper, 1);
    layout->addWidget(line(QFrame::HLine, this));
    m_receiptsTitle = title(QString(), this);
    layout->addWidget(m_receiptsTitle);
    m_receipts = new ZuvTable(this);
    m_receipts->setObjectName(QStringLiteral("posReceipts"));
    layout->addWidget(m_receipts, 1);
}

// Brings the whole page in line with the state and can run at any time after buildScreen(). It
// keeps no memory of the former look, so a new control that depends on the state needs its line
// here.
void PosWorkspacePage::redraw()
{
    const bool busy = m_state->busy();
    const bool write = writable();
    const bool reservations = m_state->reservations();
    m_refresh->setEnabled(!busy);
    if (m_settings)
        m_settings->setEnabled(!busy);
    m_progress->setRunning(busy);
    posShowError(m_error, m_state->error());
    const QJsonObject& view = m_state->workspace();
    // The workspace is still empty before the first successful read. Without the test for that,
    // the page would tell the operator that no register is assigned when in fact nothing is known
    // yet.
    m_notice->setVisible(!busy && !view.isEmpty() && posRows(view.value(QStringLiteral("cashes"))).isEmpty());
    m_newDay->setEnabled(write && !busy);
    m_newReceipt->setText(reservations ? QStringLiteral("Nova rezervacija") : QStringLiteral("Novi fiskalni račun"));
    // createReceipt() sends the selection of the state to the service, so both a day and a
    // register must be chosen before the button can be used.
    m_newReceipt->setEnabled(write && !busy && m_state->dayAuto() && m_state->cashAuto());
    m_filter->setEnabled(!busy);
    {
        // setChecked() would otherwise emit toggled, as if the operator had pressed the chip.
        const QSignalBlocker block(m_filter);
        m_filter->setChecked(reservations);
    }
    m_receiptsTitle->setText(reservations ? QStringLiteral("Rezervacije") : QStringLiteral("Fiskalni računi"));
    // A list in edit keeps its working row; it is filled again when the edit ends.
    if (!m_days->isRowEditing())
        fillDays();
    // No test for a running edit is needed here, because fillCashes() builds this list as read
    // only.
    fillCashes();
    if (!m_receipts->isRowEditing())
        fillReceipts();
}

void PosWorkspacePage::fillDays()
{
    const QList<ZuvTableRow> rows = posGridRows(m_state->workspace().value(QStringLiteral("days")));
    // The table and the coroutines it starts keep these closures, so they hold a guarded pointer
    // and test it instead of capturing the page itself.
    QPointer<PosWorkspacePage> self(this);
    ZuvTableConfig config;
    ZuvTableColumn nalog = posColumn("nalog", "Nalog", 100);
    ZuvTableColumn datum = posColumn("datum", "Radni datum", 140);
    datum.date = true;
    datum.editable = true;
    config.columns = {nalog, datum};
    config.searchKey = QStringLiteral("nalog");
    config.rowActions = {ZuvTableRowAction::Edit};
    config.enterEditsRow = true;
    // A day can be edited only while its status is blank, spaces included, with the write right
    // and no operation running. The rule is a function, so it is worked out when the table asks
    // and not fixed at the time of filling.
    config.rowEditable = [self](const ZuvTableRow& row) {
        return std::optional<bool>(self && self->writable() && !self->m_state->busy()
                                   && text(row.value(QStringLiteral("status"))).trimmed().isEmpty());
    };
    config.memoryKey = QStringLiteral("days");
    ZuvTableParams params;
    params.controller = m_controllers[0];
    params.focusNode = m_focus[0];
    // The comparison in indexOf() is between texts, so the number is turned into text first. A day
    // that is no longer in the list falls back to the first row.
    params.selectedIndex = m_state->dayAuto() ? indexOf(rows, QStringLiteral("auto"), QString::number(*m_state->dayAuto())) : 0;
    params.onSaveRow = [self](ZuvTableRow row, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveDay(std::move(row), std::move(edited));
    };
    // The rows are captured by value: the index belongs to the list the table was built with,
    // while the workspace in the state may have been read anew since then.
    params.onSelectionChanged = [self, rows](int index) {
        if (!self || self->m_state->busy() || index < 0 || index >= rows.size())
            return;
        const auto day = autoOf(rows[index]);
        // Filling the list also sets its selection. The comparison with the state keeps such a
        // repeated choice of the same day from starting another selection and redraw.
        if (day && day != self->m_state->dayAuto())
            self->m_state->selectDay(day);
    };
    params.arrowsNavigate = true;
    params.onHorizontalArrow = [self](int delta) {
        if (self)
            self->navigate(0, delta);
    };
    m_days->build(rows, std::move(config), std::move(params));
}

// Built like the day orders but only for choosing: there are no row actions, no row may be edited
// and the table as a whole is switched to read only. The choice of a register follows the same
// guards as the choice of a day.
void PosWorkspacePage::fillCashes()
{
    const QList<ZuvTableRow> rows = posGridRows(m_state->workspace().value(QStringLiteral("cashes")));
    QPointer<PosWorkspacePage> self(this);
    ZuvTableConfig config;
    config.columns = {posColumn("kasa_id", "Kasa", 120), posColumn("naziv", "Naziv", 260), posColumn("sifoj", "Objekat", 90)};
    config.searchKey = QStringLiteral("kasa_id");
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.memoryKey = QStringLiteral("cashes");
    ZuvTableParams params;
    params.controller = m_controllers[1];
    params.focusNode = m_focus[1];
    params.editable = false;
    params.selectedIndex = m_state->cashAuto() ? indexOf(rows, QStringLiteral("auto"), QString::number(*m_state->cashAuto())) : 0;
    params.onSelectionChanged = [self, rows](int index) {
        if (!self || self->m_state->busy() || index < 0 || index >= rows.size())
            return;
        const auto cash = autoOf(rows[index]);
        if (cash && cash != self->m_state->cashAuto())
            self->m_state->selectCash(cash);
    };
    params.arrowsNavigate = true;
    params.onHorizontalArrow = [self](int delta) {
        if (self)
            self->navigate(1, delta);
    };
    m_cashes->build(rows, std::move(config), std::move(params));
}

void PosWorkspacePage::fillReceipts()
{
    const QList<ZuvTableRow> rows = posGridRows(m_state->workspace().value(QStringLiteral("receipts")));
    QPointer<PosWorkspacePage> self(this);
    ZuvTableConfig config;
    ZuvTableColumn status = posColumn("status", "Status", 130);
    // Only the shown text changes; the row keeps the raw code, which the other code reads.
    status.display = [](const ZuvTableRow& row) {
        return std::optional<QString>(posStatusText(text(row.value(QStringLiteral("status")))));
    };
    ZuvTableColumn kind = posColumn("document_type", "Vrsta dokumenta", 140);
    kind.display = [](const ZuvTableRow& row) {
        return std::optional<QString>(posDocumentType(QJsonObject::fromVariantMap(row.toMap())));
    };
    ZuvTableColumn buyer = posColumn("kupac", "Kupac", 320);
    buyer.editable = true;
    // Every row may open, so the write right is tested at this cell instead. Without the right the
    // buyer is read only, yet the receipt can still be opened.
    buyer.canEdit = [self](const ZuvTableRow&) { return std::optional<bool>(self && self->writable()); };
    ZuvTableColumn total = posColumn("ukupno", "Ukupno", 140);
    total.align = Qt::AlignRight | Qt::AlignVCenter;
    total.display = [](const ZuvTableRow& row) { return std::optional<QString>(posMoneyText(row.value(QStringLiteral("ukupno")))); };
    config.columns = {posColumn("broj", "Broj", 80), status, kind, buyer, total};
    config.searchKey = QStringLiteral("broj");
    config.rowActions = {ZuvTableRowAction::Edit};
    // Enter opens the receipt; every receipt opens, also without the write right.
    config.enterRequestsEdit = true;
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(true); };
    // Receipts and reservations share one table widget but get separate keys, "receipts:false" and
    // "receipts:true", so what the table remembers for one is kept apart from the other.
    config.memoryKey = QStringLiteral("receipts:") + (m_state->reservations() ? QStringLiteral("true") : QStringLiteral("false"));
    ZuvTableParams params;
    params.controller = m_controllers[2];
    params.focusNode = m_focus[2];
    params.selectedIndex = m_state->selectedPosId() ? indexOf(rows, QStringLiteral("pos_id"), *m_state->selectedPosId()) : 0;
    params.onSaveRow = [self](ZuvTableRow row, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveSummary(std::move(row), std::move(edited));
    };
    params.onSelectionChanged = [self, rows](int index) {
        if (self && index >= 0 && index < rows.size())
            self->m_state->selectReceipt(text(rows[index].value(QStringLiteral("pos_id"))));
    };
    // The edit request carries no row number, so openSelected() falls back on the receipt
    // remembered in the state. Activation below passes the index of the row itself.
    params.onEdit = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->openSelected(std::nullopt);
    };
    params.onActivate = [self](int index) {
        if (self && !self->m_state->busy())
            self->openSelected(index);
    };
    params.arrowsNavigate = true;
    params.onHorizontalArrow = [self](int delta) {
        if (self)
            self->navigate(2, delta);
    };
    m_receipts->build(rows, std::move(config), std::move(params));
}

// The lists do not wrap around: from the day orders, a step of -1 gives target -1 and nothing
// happens, while from the registers a step of 1 gives 2, the receipts.
void PosWorkspacePage::navigate(int list, int delta)
{
    if (m_state->busy())
        return;
    const int target = list + delta;
    if (target >= 0 && target <= 2)
        m_focus[target]->requestFocus();
}

// Date values are written in ISO form; of a date with time only the first ten characters stay, so
// 2024-03-05T10:20:00 gives 2024-03-05. Typed text is only rearranged, not checked against the
// calendar: 05.03.2024 becomes 2024-03-05, while 5.3.2024 lacks the two-digit parts and goes on as
// typed.
QString PosWorkspacePage::serverDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate).left(10);
    const QString typed = text(value);
    static const QRegularExpression local(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"));
    if (const auto match = local.match(typed); match.hasMatch())
        return match.captured(3) + u'-' + match.captured(2) + u'-' + match.captured(1);
    return typed;
}

QCoro::Task<void> PosWorkspacePage::newDay()
{
    if (m_state->busy())
        co_return;
    QPointer<PosWorkspacePage> self(this);
    const int year = m_session.displayPosGod().toInt();
    const QDate today = QDate::currentDate();
    // The day must lie in the business year of the session, not in the current one. If that year
    // is 2024 and today falls in 2025, the picker starts on 1 January 2024.
    auto* picker = new ZuvKeyboardDatePicker(today.year() == year ? today : QDate(year, 1, 1));
    picker->setRange(QDate(year, 1, 1), QDate(year, 12, 31));
    QCoro::Task<std::optional<QDate>> choosing = zuvChooseInDialog<QDate>(picker, this, [picker] { return picker->result(); });
    const std::optional<QDate> chosen = co_await choosing;
    if (!self || !chosen || chosen->year() != year)
        co_return;
    const QString date = chosen->toString(Qt::ISODate);
    // The closure is a local on purpose: a coroutine lambda reads its captures from the closure
    // object, so that object must live until run() has finished waiting for it.
    const std::function<QCoro::Task<void>()> make = [self, date]() -> QCoro::Task<void> {
        const QJsonObject arguments{{QStringLiteral("date"), date}};
        const QJsonObject reply = co_await self->m_repository.call(QStringLiteral("day/new"), arguments);
        if (!self)
            co_return;
        // JSON numbers arrive as doubles. A reply without a number gives none, and the state then
        // gets no particular day to select.
        const QJsonValue day = reply.value(QStringLiteral("day_auto"));
        const std::optional<qint64> chosen = day.isDouble() ? std::optional<qint64>(qint64(day.toDouble())) : std::nullopt;
        co_await self->m_state->takeDay(chosen);
    };
    co_await m_state->run(make);
}

// Both rows are taken by value, so they stay valid while the coroutine waits. The call does not go
// through the state's run(); a failure passes as an exception to the table that awaits the save.
QCoro::Task<void> PosWorkspacePage::saveDay(ZuvTableRow row, ZuvTableRow edited)
{
    QPointer<PosWorkspacePage> self(this);
    const auto day = autoOf(row);
    // The former date comes from the row as it was before the edit and goes along with the new
    // one.
    QJsonObject arguments{{QStringLiteral("date"), serverDate(edited.value(QStringLiteral("datum")))},
                          {QStringLiteral("previous_date"), serverDate(row.value(QStringLiteral("datum")))}};
    if (day)
        arguments.insert(QStringLiteral("auto"), *day);
    const QString operation = day ? QStringLiteral("day/update") : QStringLiteral("day/new");
    const QJsonObject reply = co_await m_repository.call(operation, arguments);
    if (!self)
        co_return;
    const QJsonValue saved = reply.value(QStringLiteral("day_auto"));
    // When the reply names no day, the edited day stays the chosen one.
    const std::optional<qint64> chosen = saved.isDouble() ? std::optional<qint64>(qint64(saved.toDouble())) : day;
    co_await m_state->takeDay(chosen);
}

// The list shows only part of a receipt, so the save first reads the whole receipt, compares it
// with the row, and sends the untouched header fields back together with the edited buyer.
QCoro::Task<void> PosWorkspacePage::saveSummary(ZuvTableRow row, ZuvTableRow edited)
{
    QPointer<PosWorkspacePage> self(this);
    const QString posId = text(row.value(QStringLiteral("pos_id")));
    const QJsonObject which{{QStringLiteral("pos_id"), posId}};
    const QJsonObject view = co_await m_repository.call(QStringLiteral("receipt/read"), which);
    if (!self)
        co_return;
    const QJsonObject document = view.value(QStringLiteral("document")).toObject();
    const QJsonObject header = view.value(QStringLiteral("header")).toObject();
    // If the revision, the buyer or the "sto" value differs from the row, someone changed the
    // receipt after the list was read. The save then stops before anything is written, and the
    // operator is asked to refresh.
    if (posValueText(document.value(QStringLiteral("revizija"))) != text(row.value(QStringLiteral("revizija")))
        || posValueText(header.value(QStringLiteral("naziv"))) != text(row.value(QStringLiteral("kupac")))
        || posValueText(document.value(QStringLiteral("sto"))) != text(row.value(QStringLiteral("sto"))))
        throw AppError(QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled."));
    const auto headerText = [&header](const char* key) { return posValueText(header.value(QLatin1String(key))); };
    // The names differ between reading and saving: "posta" goes out as "mesto" and "opis" as
    // "komentar". The revision and the snapshot are those of the read just made, not of the row in
    // the list.
    const QJsonObject arguments{{QStringLiteral("pos_id"), posId},
                                {QStringLiteral("revision"), document.value(QStringLiteral("revizija"))},
                                {QStringLiteral("snapshot"), view.value(QStringLiteral("snapshot"))},
                                {QStringLiteral("sto"), text(edited.value(QStringLiteral("sto")))},
                                {QStringLiteral("kupac"), text(edited.value(QStringLiteral("kupac")))},
                                {QStringLiteral("sifpp"), headerText("sifpp")},
                                {QStringLiteral("adresa"), headerText("adresa")},
                                {QStringLiteral("mesto"), headerText("posta")},
                                {QStringLiteral("pib"), headerText("pib")},
                                {QStringLiteral("komentar"), headerText("opis")},
                                {QStringLiteral("buyer_id"), posValueText(document.value(QStringLiteral("buyer_id")))},
                                {QStringLiteral("buyer_opt"), posValueText(document.value(QStringLiteral("buyer_opt")))}};
    co_await m_repository.call(QStringLiteral("receipt/save"), arguments);
    if (self)
        co_await m_state->loadState();
}

QCoro::Task<std::optional<QString>> PosWorkspacePage::createReceipt(bool open)
{
    QPointer<PosWorkspacePage> self(this);
    QStringList labels;
    for (const ReceiptKind& kind : kKinds)
        labels.append(QString::fromUtf8(kind.label));
    const QString title = m_state->reservations() ? QStringLiteral("Nova rezervacija") : QStringLiteral("Novi fiskalni račun");
    const std::optional<int> chosen = co_await posChoose(this, title, labels);
    if (!self || !chosen)
        co_return std::nullopt;
    const ReceiptKind kind = kKinds[*chosen];
    std::optional<QString> made;
    // The id is returned through a reference to a local of createReceipt(), which stays alive
    // because this coroutine waits for run() below.
    const std::function<QCoro::Task<void>()> make = [self, kind, &made]() -> QCoro::Task<void> {
        QJsonObject arguments = self->m_state->selection();
        arguments.insert(QStringLiteral("fisk_tip"), kind.fiskTip);
        arguments.insert(QStringLiteral("trans_tip"), kind.transTip);
        arguments.insert(QStringLiteral("request_id"), posRequestId());
        const QJsonObject reply = co_await self->m_repository.call(QStringLiteral("receipt/new"), arguments);
        if (!self)
            co_return;
        made = reply.value(QStringLiteral("pos_id")).toString();
        // The new receipt is selected before the read, so that the list filled afterwards finds
        // its id and marks it.
        self->m_state->selectReceipt(made);
        co_await self->m_state->loadState();
    };
    co_await m_state->run(make);
    if (!self)
        co_return std::nullopt;
    // run() leaves a failure in the state instead of throwing it. It is turned into an exception
    // here, so a caller can tell a refusal from a choice that was closed, which returns none.
    if ((!made || made->isEmpty()) && m_state->error())
        throw AppError(*m_state->error());
    if (open && made && !made->isEmpty())
        co_await openReceipt(*made);
    co_return made;
}

// Looks for the receipt in a fixed order: the given row, then the one remembered in the state,
// then the first of the list. An index outside the list counts as none given, and an empty list
// opens nothing.
QCoro::Task<void> PosWorkspacePage::openSelected(std::optional<int> index)
{
    const QList<ZuvTableRow> rows = posGridRows(m_state->workspace().value(QStringLiteral("receipts")));
    if (rows.isEmpty())
        co_return;
    QString posId;
    if (index && *index >= 0 && *index < rows.size()) {
        posId = text(rows[*index].value(QStringLiteral("pos_id")));
        m_state->selectReceipt(posId);
    } else if (m_state->selectedPosId() && !m_state->selectedPosId()->isEmpty()) {
        posId = *m_state->selectedPosId();
    } else {
        posId = text(rows.first().value(QStringLiteral("pos_id")));
    }
    co_await openReceipt(posId);
}

QCoro::Task<void> PosWorkspacePage::openReceipt(QString posId)
{
    // The flag is set before the first wait, so a second Enter or double click cannot open another
    // dialog. It also stays set during the refresh after closing.
    if (m_state->busy() || m_receiptOpen)
        co_return;
    QPointer<PosWorkspacePage> self(this);
    m_receiptOpen = true;
    const bool write = writable();
    PosReceiptDialogInputs inputs;
    inputs.session = m_session;
    inputs.writable = write;
    inputs.posId = posId;
    // The dialog gets a function and not a list, so each call reads the current workspace,
    // including a receipt made while the dialog is open.
    inputs.receiptList = [self]() {
        return self ? posRows(self->m_state->workspace().value(QStringLiteral("receipts"))) : QList<QJsonObject>();
    };
    // Without the write right the function stays unset. With it, createReceipt() is called with
    // false, because a dialog is already open and openReceipt() would return at once.
    if (write) {
        inputs.newReceipt = [self]() -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await self->createReceipt(false);
        };
    }
    try {
        co_await showPosReceiptDialog(this, m_repository, std::move(inputs));
        if (self)
            co_await m_state->refresh();
    } catch (const std::exception& failure) {
        if (self)
            m_state->setError(posFailureText(failure));
    }
    // Reached after success and after a caught failure alike; if it were skipped, no receipt could
    // be opened again and Escape would stay blocked.
    if (self)
        m_receiptOpen = false;
}

QCoro::Task<void> PosWorkspacePage::openSettings()
{
    QPointer<PosWorkspacePage> self(this);
    // An edit still open in a list is finished first. If one of them refuses, the settings do not
    // open and the operator stays with that edit.
    for (ZuvTableController* controller : m_controllers) {
        if (!co_await controller->finishEditing() || !self)
            co_return;
    }
    const PosRepository repository = m_repository;
    co_await showPosSettings(this, m_session, repository);
    if (self)
        co_await m_state->refresh();
}

namespace {

// The value itself has no use: the comma expression exists so that the page is registered while
// static objects are initialised, before main() runs.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("K"),
                                                          [](const AppSession& session, bool) -> QWidget* {
                                                              return new PosWorkspacePage(session);
                                                          }),
                          true);

} // namespace

} // namespace zuv::pos
