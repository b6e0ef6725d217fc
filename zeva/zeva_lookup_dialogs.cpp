/*
 * Shows look-up windows for a partner's branches, for vehicles with drivers and for persons, and
 * lets their rows be added, changed and, for some, deleted. pick() opens a picker; its constructor
 * starts load(), which fills the tables from read(), and choose() or the exit button ends it
 * through onFinished. Two bases carry the shared work, one for a single searchable table and one
 * for a pair of tables. Editors are row forms that return a map of texts, which the pickers write
 * to the local list or to the server before loading again.
 */
#include "zeva/zeva_lookup_dialogs.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table_navigation.h"
#include "zeva/zeva_dialogs.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_picker_dialog.h"
#include "zeva/zeva_row.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_icon.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QScrollArea>
#include <QToolButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace zuv {

namespace {

// Each column has a caption and the row keys tried for it in order. ZevaBranchEditor builds its
// form from the same list and takes the first key, which must therefore be one of kBranchKeys.
const QList<std::pair<QString, QStringList>>& columns()
{
    static const QList<std::pair<QString, QStringList>> c{
        {QStringLiteral("Šifra"), {"sifra"}},       {QStringLiteral("Naziv"), {"naziv"}},     {QStringLiteral("Pošta"), {"posta"}},
        {QStringLiteral("Adresa"), {"adresa"}},     {QStringLiteral("GLN broj"), {"gln"}},    {QStringLiteral("Telefon"), {"tel"}},
        {QStringLiteral("Ime"), {"ime"}},           {QStringLiteral("šifra objekta partnera"), {"sifpar"}},
        {QStringLiteral("Interni broj za rutiranje"), {"intbrr", "intbr"}}};
    return c;
}

// The expiry date is read from telefon, the key under which the vehicle form of ZevaVozEditor
// stores it.
const QList<std::pair<QString, QStringList>>& vehicleColumns()
{
    static const QList<std::pair<QString, QStringList>> c{{QStringLiteral("Naziv vozila"), {"naziv"}},
                                                          {QStringLiteral("Registarski broj"), {"reg_broj", "reg_br"}},
                                                          {QStringLiteral("Datum isteka registracije"), {"telefon"}}};
    return c;
}

const QList<std::pair<QString, QStringList>>& driverColumns()
{
    static const QList<std::pair<QString, QStringList>> c{
        {QStringLiteral("Ime"), {"ime"}},           {QStringLiteral("Prezime"), {"prezime"}}, {QStringLiteral("Vozačka dozvola"), {"reg_broj", "reg_br"}},
        {QStringLiteral("Email"), {"email"}},       {QStringLiteral("Telefon"), {"telefon"}}, {QStringLiteral("JMBG"), {"jmbg"}},
        {QStringLiteral("Lična karta"), {"lk"}}};
    return c;
}

const QList<std::pair<QString, QStringList>>& personColumns()
{
    static const QList<std::pair<QString, QStringList>> c{
        {QStringLiteral("Ime"), {"ime"}},     {QStringLiteral("Prezime"), {"prezime"}}, {QStringLiteral("Lična karta"), {"lk"}},
        {QStringLiteral("Telefon"), {"telefon"}}, {QStringLiteral("EMail"), {"email"}},   {QStringLiteral("JMBG"), {"jmbg"}}};
    return c;
}

// Writes the rows in list order, and selectedRow() relies on that: table row 3 is rows[3], so the
// tables must not be sorted. Selecting the first row raises itemSelectionChanged, so the caller
// stores the new rows before calling this.
void fillTable(QTableWidget* table, const QList<std::pair<QString, QStringList>>& cols, const QList<QVariantMap>& rows)
{
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < cols.size(); ++c) {
            QString text;
            for (const QString& key : cols[c].second) {
                // The first key with text wins: with intbrr empty and intbr "5" the cell shows 5;
                // when all are empty, so is the cell.
                text = ZevaRow::text(rows[r].value(key));
                if (!text.isEmpty())
                    break;
            }
            table->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    table->resizeColumnsToContents();
    if (!rows.isEmpty())
        table->selectRow(0);
}

// The rows of a look-up by keys: Home and Ctrl+PgUp the first, End and Ctrl+PgDn the last (the
// table's own keys would move between columns or a page).
class TableKeys : public QObject
{
public:
    using QObject::QObject;
    // Installed on both the table and its viewport: wheel events arrive at the viewport, whose
    // parent is the table, and key presses at the table itself. Returning true keeps the event
    // from the table's own handling.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A wheel notch over the rows moves the selection by one, within the list.
        if (event->type() == QEvent::Wheel) {
            auto* table = qobject_cast<QTableWidget*>(watched->parent());
            if (!table || table->rowCount() == 0)
                return false;
            const auto step = [table](int delta) {
                // With no current row (-1) a step down gives -1 + 1 = 0 and a step up 0 - 1,
                // clamped to 0, so both start at the first row. In a table of 10, a step down from
                // row 9 stays at 9.
                const int row = std::clamp(std::max(table->currentRow(), delta > 0 ? -1 : 0) + delta, 0, table->rowCount() - 1);
                table->selectRow(row);
                table->scrollToItem(table->item(row, 0));
            };
            return zuvResolveTableWheel(static_cast<QWheelEvent*>(event), table, [step] { step(1); }, [step] { step(-1); });
        }
        auto* table = qobject_cast<QTableWidget*>(watched);
        if (!table || event->type() != QEvent::KeyPress || table->rowCount() == 0)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        int row = -1;
        if (key->key() == Qt::Key_Home || (ctrl && key->key() == Qt::Key_PageUp))
            row = 0;
        else if (key->key() == Qt::Key_End || (ctrl && key->key() == Qt::Key_PageDown))
            row = table->rowCount() - 1;
        else if (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) {
            // A page: the rows the table shows (a 48-pixel row, 1 to 200), or 8 before it has a size.
            const int height = table->viewport()->height();
            // A viewport of 480 pixels gives 10 rows; one of 40 gives 0, raised to 1 so that the
            // key still moves.
            const int page = height > 0 ? std::clamp(height / 48, 1, 200) : 8;
            const int from = table->currentRow() < 0 ? 0 : table->currentRow();
            // From row 3 a page of 10 up gives -7, clamped to 0. Ctrl with these keys was taken by
            // the branches above, so their order matters.
            row = std::clamp(from + (key->key() == Qt::Key_PageDown ? page : -page), 0, table->rowCount() - 1);
        }
        if (row < 0)
            return false;
        table->selectRow(row);
        table->scrollToItem(table->item(row, 0));
        return true;
    }
};

// Makes an empty table with one row selected at a time and no editing in place. The key filter is
// the table's child and is deleted with it.
QTableWidget* pickTable(const QList<std::pair<QString, QStringList>>& cols, const QString& name)
{
    auto* t = new QTableWidget(0, int(cols.size()));
    auto* keys = new TableKeys(t);
    t->installEventFilter(keys);
    t->viewport()->installEventFilter(keys);
    t->setObjectName(name);
    QStringList headers;
    for (const auto& [title, keys] : cols)
        headers.append(title);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    // Rows 48 px high: the page the keys move by is counted in them.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // TableKeys divides by the same 48 for its page, so the two numbers change together.
    t->verticalHeader()->setDefaultSectionSize(48);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

// One table with its caption and buttons in a row above it ("Vozila:", "Vozači:").
QTableWidget* tableSection(QVBoxLayout* v, const QString& caption, const QList<std::pair<QString, QStringList>>& cols,
                           const QString& name, const QList<QPushButton*>& buttons)
{
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(caption)));
    head->addStretch(1);
    for (QPushButton* b : buttons)
        head->addWidget(b);
    v->addLayout(head);
    QTableWidget* table = pickTable(cols, name);
    v->addWidget(table, 1);
    return table;
}

// Table 0 holds the vehicles and table 1 the drivers in the arrays of the pair pickers; persons
// have the kind L and do not pass through here.
QString kindOf(int table)
{
    return table == 0 ? QStringLiteral("V") : QStringLiteral("S");
}

// The selected row of a table, or none.
std::optional<QVariantMap> selectedRow(const QTableWidget* table, const QList<QVariantMap>& rows)
{
    // The row is checked against the list because a refill can report a selection while the table
    // still has its old rows: with 3 new rows and row 7 current, nothing counts as selected.
    const int r = table->currentRow();
    if (r < 0 || r >= rows.size())
        return std::nullopt;
    return rows[r];
}


// Enter or the keypad's Enter pressed on the table.
bool enterOn(const QTableWidget* table, const QObject* watched, const QEvent* event)
{
    if (watched != table || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void showFailure(QLabel* error, const QString& failure)
{
    error->setText(failure);
    error->setVisible(!failure.isEmpty());
}

// What a write ended with: empty, or its failure's text.
QCoro::Task<QString> failureOf(QFuture<void> write)
{
    // Turns an exception into text, so that callers can wait for further work after a failure: a
    // catch handler cannot contain co_await.
    try {
        co_await zeva::awaited(std::move(write));
    } catch (const std::exception& e) {
        co_return zeva::failureText(e);
    }
    co_return QString();
}

// "Dodaj" (no row) or "Izmeni" of a picker whose rows live on this device: the form, then the
// row written to the local list and the picker read again; a failure stays in its error line.
template <typename Picker>
QCoro::Task<void> editOnDevice(Picker* picker, AppSession session, QLabel* error, QString kind, std::optional<QVariantMap> row)
{
    // The session, kind and row are taken by value because they must survive the waits. The error
    // label belongs to the picker, so the checks of self cover it too.
    QPointer<Picker> self(picker);
    const std::optional<QVariantMap> saved = co_await ZevaVozEditor::edit(picker, session, kind, row);
    if (!self || !saved)
        co_return;
    picker->setEnabled(false);
    QFuture<void> written = SifarnikRepository(session).saveLocalRow(*saved);
    const QString failure = co_await failureOf(std::move(written));
    if (!self)
        co_return;
    picker->setEnabled(true);
    showFailure(error, failure);
    if (failure.isEmpty())
        co_await picker->load();
}

// One write of a picker on the server under its busy state; then, after the local copy when the
// picker lists one (sync), the list is read again. A refused write keeps the list as it was and
// its failure stays in the error line.
template <typename Picker>
QCoro::Task<void> writeAndReload(Picker* picker, QLabel* error, QFuture<void> request, std::function<QFuture<void>()> sync)
{
    // The picker may be closed during the request. The sync still runs then, as self is checked
    // only after it, so the local copy follows the server anyway; sync must therefore not use the
    // picker.
    QPointer<Picker> self(picker);
    picker->setWriting(true);
    QString failure = co_await failureOf(std::move(request));
    if (failure.isEmpty() && sync) {
        QFuture<void> synced = sync();
        // A failed sync counts as a failure as well: it is shown and the list is not read again.
        failure = co_await failureOf(std::move(synced));
    }
    if (!self)
        co_return;
    picker->setWriting(false);
    showFailure(error, failure);
    if (failure.isEmpty())
        co_await picker->load();
}

// The partner picker's failures: plain red text above its tables.
QLabel* partnerError()
{
    auto* l = new QLabel;
    l->setObjectName(QStringLiteral("zevaPartnerVehicleError"));
    l->setStyleSheet(QStringLiteral("color: #b71c1c;"));
    l->setWordWrap(true);
    l->hide();
    return l;
}

QLabel* errorStrip()
{
    auto* l = new QLabel;
    l->setStyleSheet(QStringLiteral("background: #fdecea; color: #b71c1c; padding: 4px;"));
    l->setWordWrap(true);
    l->hide();
    return l;
}

// "Izlaz" (ends the picker without a result) and "Odaberi" at the right; "Odaberi" starts disabled.
template <typename Picker>
QPushButton* pickButtons(QVBoxLayout* v, Picker* picker)
{
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* exit = new QPushButton(QStringLiteral("Izlaz"));
    // onFinished is looked up at the click, so it may be set after the picker is built. An empty
    // optional means that nothing was chosen.
    QObject::connect(exit, &QPushButton::clicked, picker, [picker] {
        if (picker->onFinished)
            picker->onFinished(std::nullopt);
    });
    bottom->addWidget(exit);
    auto* pick = new QPushButton(QStringLiteral("Odaberi"));
    pick->setEnabled(false);
    QObject::connect(pick, &QPushButton::clicked, picker, [picker] { picker->choose(); });
    bottom->addWidget(pick);
    v->addLayout(bottom);
    return pick;
}


} // namespace

// Does not load by itself: load() calls read(), which the derived pickers supply, and a base
// constructor cannot reach a derived class's override. The derived pickers call updateButtons()
// and load() at the end of their own constructors.
ZevaListPicker::ZevaListPicker(const AppSession& session, const Columns& columns, const QString& tableName, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_columns(columns)
{
    auto* v = new QVBoxLayout(this);
    m_top = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Pretraga"));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { load(); });
    // The search runs from the magnifier at the field's end, as Enter in the field does.
    QAction* find = m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::TrailingPosition);
    find->setObjectName(QStringLiteral("zevaPickerFind"));
    find->setToolTip(QStringLiteral("Traži"));
    connect(find, &QAction::triggered, this, [this] { load(); });
    m_top->addWidget(m_search, 1);
    m_top->setSpacing(8);
    v->addLayout(m_top);
    v->addSpacing(8);
    m_error = errorStrip();
    v->addWidget(m_error);
    auto* busy = new ZuvBusyPage(this);
    busy->setShownWhileRunning(true);
    m_busy = busy->indicator();
    m_busy->setObjectName(QStringLiteral("zevaPickerBusy"));
    v->addWidget(busy, 1);
    m_table = pickTable(m_columns, tableName);
    // Installed after the filter of pickTable(), so it runs first, as Qt calls the newest filter
    // first. Keys it does not take still reach TableKeys.
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { choose(); });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    v->addWidget(m_table, 1);
    m_choose = pickButtons(v, this);
}

QPushButton* ZevaListPicker::addTopButton(const QString& text)
{
    auto* b = new QPushButton(text);
    m_top->addWidget(b);
    return b;
}

QString ZevaListPicker::errorText() const
{
    // isHidden() tells whether the label itself was hidden, so the answer holds even while the
    // whole picker is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void ZevaListPicker::showError(const QString& failure)
{
    showFailure(m_error, failure);
}

std::optional<QVariantMap> ZevaListPicker::selected() const
{
    return selectedRow(m_table, m_rows);
}

void ZevaListPicker::updateButtons()
{
    m_choose->setEnabled(selected().has_value());
}

// Each call reads with the present search text and refills the table when it is done. After a
// failure the earlier rows stay and are shown again under the error.
QCoro::Task<void> ZevaListPicker::load()
{
    QPointer<ZevaListPicker> self(this);
    // A second search can start while the first is running. The first then finds 1 where the
    // counter says 2 and leaves the table, the rows and the circle to the second.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // While the list is read the circle stands in the table's place.
    m_table->hide();
    m_busy->start();
    QString failure;
    QList<QVariantMap> rows;
    try {
        QFuture<QList<QVariantMap>> loaded = read(m_search->text());
        rows = co_await zeva::awaited(std::move(loaded));
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!self || generation != m_generation)
        co_return;
    m_loading = false;
    m_busy->stop();
    m_table->show();
    showFailure(m_error, failure);
    if (failure.isEmpty())
        m_rows = rows;
    // Follows the assignment of m_rows, because filling the table changes the selection and so
    // runs updateButtons(), which looks into m_rows.
    fillTable(m_table, m_columns, m_rows);
    updateButtons();
    // With the focus on the rows, Enter takes the selected one; the table could not keep the focus
    // while it was hidden.
    m_table->setFocus();
}

void ZevaListPicker::choose()
{
    if (const std::optional<QVariantMap> row = selected(); row && onFinished)
        onFinished(*row);
}

bool ZevaListPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (enterOn(m_table, watched, event)) {
        choose();
        return true;
    }
    // Letters typed over the rows are the search, never a jump to a row: Enter in the search then
    // reads what matches and the next Enter takes it.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QString typed = key->text();
        // Shift is not among the modifiers that stop this, so capitals count as typing. Space and
        // control characters are left to the table.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !typed.isEmpty()
            && typed.at(0).isPrint() && !typed.at(0).isSpace()) {
            m_search->setFocus(Qt::OtherFocusReason);
            // The typed character goes to the end of the search: with "ab" there, c makes "abc".
            // The event is consumed, so without this line the character would be lost.
            m_search->setText(m_search->text() + typed);
            m_search->setCursorPosition(int(m_search->text().size()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ZevaBranchPicker::ZevaBranchPicker(const AppSession& session, QString partnerCode, QJsonObject rights, QWidget* parent)
    : ZevaListPicker(session, columns(), QStringLiteral("zevaBranches"), parent)
    , m_partnerCode(std::move(partnerCode))
    , m_rights(std::move(rights))
{
    setObjectName(QStringLiteral("ZevaBranchPicker"));
    setMinimumSize(980, 600);
    m_add = addTopButton(QStringLiteral("Dodaj"));
    m_edit = addTopButton(QStringLiteral("Izmeni"));
    m_delete = addTopButton(QStringLiteral("Obriši"));
    m_add->setIcon(zuvIcon(ZuvIcon::Add));
    m_edit->setIcon(zuvIcon(ZuvIcon::Edit));
    m_delete->setIcon(zuvIcon(ZuvIcon::Delete));
    connect(m_add, &QPushButton::clicked, this, [this] { editRow(false); });
    connect(m_edit, &QPushButton::clicked, this, [this] { editRow(true); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteRow(); });
    updateButtons();
    load();
}

// Reads the local copy of the branches, which write() brings up to date after a change on the
// server.
QFuture<QList<QVariantMap>> ZevaBranchPicker::read(const QString& search) const
{
    return SifarnikRepository(m_session).loadPoslovnice(search, m_partnerCode);
}

void ZevaBranchPicker::updateButtons()
{
    ZevaListPicker::updateButtons();
    const bool isSelected = selected().has_value();
    const QString table = QStringLiteral("s_pp_posl");
    m_add->setEnabled(zevaCodeListRight(m_rights, table, QStringLiteral("add")));
    m_edit->setEnabled(isSelected && zevaCodeListRight(m_rights, table, QStringLiteral("edit")));
    m_delete->setEnabled(isSelected && zevaCodeListRight(m_rights, table, QStringLiteral("delete")));
}

// Names a row for the server. The row's number is enough when it has one; otherwise the key is the
// partner's code and the branch's code. A row without a number, with a blank sifpp and the sifra "
// 1", gives the picker's partner code and "    1" with its spaces.
QJsonObject ZevaBranchPicker::rowKey(const QVariantMap& row, const QString& partnerCode)
{
    if (const QString number = ZevaRow::text(row.value(QStringLiteral("auto"))); !number.isEmpty())
        return {{"auto", number}};
    // Codes go back as the list keeps them: their blanks are part of the code.
    const QString partner = row.value(QStringLiteral("sifpp")).toString();
    return {{"sifpp", partner.trimmed().isEmpty() ? partnerCode : partner}, {"sifra", row.value(QStringLiteral("sifra")).toString()}};
}

// Checks the right and the selection itself, besides the disabled buttons. The row is a copy taken
// before the form opens, so the key names the stored row even when the form changes its code or
// the selection moves.
QCoro::Task<void> ZevaBranchPicker::editRow(bool existing)
{
    QPointer<ZevaBranchPicker> self(this);
    const std::optional<QVariantMap> row = existing ? selected() : std::nullopt;
    const QString right = existing ? QStringLiteral("edit") : QStringLiteral("add");
    if (m_writing || (existing && !row) || !zevaCodeListRight(m_rights, QStringLiteral("s_pp_posl"), right))
        co_return;
    const std::optional<QVariantMap> saved = co_await ZevaBranchEditor::edit(this, m_session, m_partnerCode, row);
    // m_writing is asked again because another write may have begun while the form was open.
    if (!self || !saved || m_writing)
        co_return;
    server::SifarniciApiClient::SaveOptions options;
    options.key = row ? rowKey(*row, m_partnerCode) : QJsonObject();
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
    QFuture<void> written = api.sifarniciSave(QStringLiteral("poslovnice"), m_session.firmId(), m_session.displayPosGod(),
                                              QJsonObject::fromVariantMap(*saved),
                                              m_session.bearerToken(), options);
    co_await write(std::move(written));
}

// The key is made before the question is asked, so the answer applies to the row that was selected
// then, whatever is selected later.
QCoro::Task<void> ZevaBranchPicker::deleteRow()
{
    QPointer<ZevaBranchPicker> self(this);
    const std::optional<QVariantMap> row = selected();
    if (m_writing || !row || !zevaCodeListRight(m_rights, QStringLiteral("s_pp_posl"), QStringLiteral("delete")))
        co_return;
    const QJsonObject key = rowKey(*row, m_partnerCode);
    const bool agreed = co_await zevaAsk(this, QStringLiteral("Brisanje poslovnice"),
                                         QStringLiteral("Da li sigurno želite da obrišete izabranu poslovnicu?"), QStringLiteral("Ne"),
                                         QStringLiteral("Da"));
    if (!self || !agreed || m_writing)
        co_return;
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
    QFuture<void> deleted = api.sifarniciDelete(QStringLiteral("poslovnice"), m_session.firmId(), key, m_session.displayPosGod(),
                                                m_session.bearerToken());
    co_await write(std::move(deleted));
}

QCoro::Task<void> ZevaBranchPicker::write(QFuture<void> request)
{
    // Written on the server: the local copy follows before the list is read again.
    const AppSession session = m_session;
    // Holds a copy of the session, not the picker, because writeAndReload() may run it after the
    // picker is gone. The empty continuation turns the result into a QFuture<void>; an exception
    // passes through it to the caller.
    const std::function<QFuture<void>()> sync = [session] {
        return SifarnikRepository(session).syncTable(QStringLiteral("s_pp_posl"), true).then([](SifarnikSyncResult) {});
    };
    co_await writeAndReload(this, errorLine(), std::move(request), sync);
}

// The flag is kept besides the disabled state because editRow() and deleteRow() resume after a
// dialog and must see it then.
void ZevaBranchPicker::setWriting(bool writing)
{
    m_writing = writing;
    setEnabled(!writing);
}

QCoro::Task<std::optional<QVariantMap>> ZevaBranchPicker::pick(QWidget* context, AppSession session, QString partnerCode,
                                                               QJsonObject rights)
{
    const std::function<ZevaBranchPicker*()> make = [session, partnerCode, rights] {
        return new ZevaBranchPicker(session, partnerCode, rights);
    };
    // The code is trimmed for the title only; the picker gets it with its blanks, which belong to
    // the code.
    const ZevaPickerFrame frame{QStringLiteral("Poslovnice partnera ") + partnerCode.trimmed(), QStringLiteral("sifarnik.poslovnice.picker"),
                                QSizeF(980, 600)};
    co_return co_await zevaShowPicker<QVariantMap, ZevaBranchPicker>(context, session, frame, make);
}

// Index 0 is the vehicles and 1 the drivers in the arrays here. The error label is made by the
// derived class, which chooses its look, and gets its owner when it enters the layout. An empty
// extra leaves out the third button of each section. An empty prefix gives the tables their plain
// names, while zevaPartner gives zevaPartnerVehicles and zevaPartnerDrivers.
ZevaPairPicker::ZevaPairPicker(const AppSession& session, const QString& namePrefix, const QString& extra, QLabel* error,
                               QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_error(error)
{
    setMinimumSize(980, 640);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_error);
    // The two sections, or the circle while their lists are read.
    auto* busy = new ZuvBusyPage(this);
    busy->setShownWhileRunning(true);
    m_busy = busy->indicator();
    m_busy->setObjectName(QStringLiteral("zevaPickerBusy"));
    outer->addWidget(busy, 1);
    m_sections = new QWidget(this);
    outer->addWidget(m_sections, 1);
    auto* v = new QVBoxLayout(m_sections);
    v->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        m_add[i] = new QPushButton(QStringLiteral("Dodaj"));
        m_edit[i] = new QPushButton(QStringLiteral("Izmeni"));
        connect(m_add[i], &QPushButton::clicked, this, [this, i] { editRow(i, false); });
        connect(m_edit[i], &QPushButton::clicked, this, [this, i] { editRow(i, true); });
        QList<QPushButton*> buttons{m_add[i], m_edit[i]};
        if (!extra.isEmpty())
            buttons.append(m_extra[i] = new QPushButton(extra));
        if (i == 1)
            v->addSpacing(12);
        const QString name = namePrefix.isEmpty() ? (i == 0 ? QStringLiteral("zevaVehicles") : QStringLiteral("zevaDrivers"))
                                                  : namePrefix + (i == 0 ? QStringLiteral("Vehicles") : QStringLiteral("Drivers"));
        m_tables[i] = tableSection(v, i == 0 ? QStringLiteral("Vozila:") : QStringLiteral("Vozači:"),
                                   i == 0 ? vehicleColumns() : driverColumns(), name, buttons);
        connect(m_tables[i], &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    }
    m_choose = pickButtons(outer, this);
}

QString ZevaPairPicker::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

std::optional<QVariantMap> ZevaPairPicker::selected(int table) const
{
    return selectedRow(m_tables[table], m_rows[table]);
}

void ZevaPairPicker::updateButtons()
{
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        const bool isSelected = selected(i).has_value();
        m_edit[i]->setEnabled(isSelected);
        any = any || isSelected;
    }
    m_choose->setEnabled(any);
}

// Reads both lists as one: if either fails, both keep their earlier rows. The tables are refilled
// in either case, which selects their first rows again.
QCoro::Task<void> ZevaPairPicker::load()
{
    QPointer<ZevaPairPicker> self(this);
    m_loading = true;
    m_sections->hide();
    m_busy->start();
    QString failure;
    Lists lists;
    try {
        QCoro::Task<Lists> reading = read();
        lists = co_await reading;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (!self)
        co_return;
    m_loading = false;
    m_busy->stop();
    m_sections->show();
    showFailure(m_error, failure);
    if (failure.isEmpty()) {
        m_rows[0] = lists[0];
        m_rows[1] = lists[1];
    }
    fillTable(m_tables[0], vehicleColumns(), m_rows[0]);
    fillTable(m_tables[1], driverColumns(), m_rows[1]);
    updateButtons();
    m_tables[0]->setFocus();
}

void ZevaPairPicker::choose()
{
    // A choice may have one half empty: with vehicles but no drivers listed, vozilo is set and
    // vozac is not. When both lists have rows, fillTable() has already selected one in each, so
    // both halves go out.
    const Choice c{selected(0), selected(1)};
    if ((c.vozilo || c.vozac) && onFinished)
        onFinished(c);
}

ZevaVehiclePicker::ZevaVehiclePicker(const AppSession& session, QWidget* parent)
    : ZevaPairPicker(session, {}, {}, errorStrip(), parent)
{
    setObjectName(QStringLiteral("ZevaVehiclePicker"));
    updateButtons();
    load();
}

// Both lists come from the local repository, one after the other. An exception from either reaches
// load(), which then keeps neither of the new lists.
QCoro::Task<ZevaPairPicker::Lists> ZevaVehiclePicker::read()
{
    const SifarnikRepository repo(m_session);
    Lists lists;
    QFuture<QList<QVariantMap>> v = repo.loadZevaVoz(QStringLiteral("V"), {});
    lists[0] = co_await zeva::awaited(std::move(v));
    QFuture<QList<QVariantMap>> d = repo.loadZevaVoz(QStringLiteral("S"), {});
    lists[1] = co_await zeva::awaited(std::move(d));
    co_return lists;
}

QCoro::Task<void> ZevaVehiclePicker::editRow(int table, bool existing)
{
    const std::optional<QVariantMap> row = selected(table);
    if (existing && !row)
        co_return;
    const QString kind = kindOf(table);
    const std::optional<QVariantMap> start = existing ? row : std::nullopt;
    co_await editOnDevice(this, m_session, m_error, kind, start);
}

QCoro::Task<std::optional<ZevaVehiclePicker::Choice>> ZevaVehiclePicker::pick(QWidget* context, AppSession session)
{
    const std::function<ZevaVehiclePicker*()> make = [session] { return new ZevaVehiclePicker(session); };
    const ZevaPickerFrame frame{QStringLiteral("Vozila i vozači"), QStringLiteral("sifarnik.voziloVozac.picker"), QSizeF(980, 640)};
    co_return co_await zevaShowPicker<Choice, ZevaVehiclePicker>(context, session, frame, make);
}

namespace {

// The keys that a form carries, shown or not. Those without a visible field, such as auto and
// aktivan, travel through hidden fields and come back in the result.
const QStringList& vozKeys()
{
    static const QStringList k{"auto", "tip", "sifra", "naziv", "ime", "prezime", "reg_broj",
                               "dat_ireg", "telefon", "email", "pib", "jmbg", "lk", "aktivan"};
    return k;
}

} // namespace

// Grants a right only on the JSON value true. With {"s_pp_posl": {"add": true, "edit": 1}} under
// sif_prava, add is granted and edit is not; a missing table or name also means no.
bool zevaCodeListRight(const QJsonObject& rights, const QString& table, const QString& name)
{
    const QJsonValue prava = rights.value(QStringLiteral("sif_prava"));
    if (!prava.isObject())
        return false;
    const QJsonValue entry = prava.toObject().value(table);
    return entry.isObject() && entry.toObject().value(name) == QJsonValue(true);
}

// Makes a hidden field for every key, so that sifarnikValues() and result() cover the unseen ones
// too. A derived form then calls showField() for what the user may see and finishForm() at the
// end, which puts the body into this widget.
ZevaRowForm::ZevaRowForm(const QList<std::pair<QString, QString>>& texts, QWidget* parent)
    : QWidget(parent)
    , ZuvSifarnikExitGuard(this)
{
    setMinimumWidth(520);
    for (const auto& [key, text] : texts) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(key);
        edit->hide();
        m_fields.insert(key, edit);
    }
    m_body = new QWidget;
    auto* v = new QVBoxLayout(m_body);
    // The fields, 10 px apart, scroll in their column when the window is lower than they are.
    m_fieldsBox = new QWidget;
    m_form = new QFormLayout(m_fieldsBox);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setVerticalSpacing(10);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("zevaRowFormFields"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(m_fieldsBox);
    v->addWidget(scroll, 1);
}

// Adds up the parts instead of asking the scroll area, whose own hint is limited and would cut a
// long form. Margins of 9, fields of 300, a spacing of 6 and buttons of 24 give 9 + 300 + 6 + 24 +
// 9 = 348. Before finishForm() there is no button, which counts as 0.
QSize ZevaRowForm::sizeHint() const
{
    const QVBoxLayout* v = static_cast<QVBoxLayout*>(m_body->layout());
    const QMargins margins = v->contentsMargins();
    const int buttons = m_save ? m_save->sizeHint().height() : 0;
    return {std::max(520, QWidget::sizeHint().width()),
            margins.top() + m_fieldsBox->sizeHint().height() + v->spacing() + buttons + margins.bottom()};
}

// The key must be one the constructor received, as the field is used without a check. show() is
// needed because the constructor hid the field, and a layout does not bring back a widget hidden
// that way.
void ZevaRowForm::showField(const QString& key, const QString& label)
{
    QLineEdit* e = m_fields.value(key);
    e->show();
    m_form->addRow(label, e);
}

// Call it once, after the last showField(). The buttons stand below the scrolling fields and so do
// not scroll away with them.
void ZevaRowForm::finishForm()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Odustani"));
    connect(cancel, &QPushButton::clicked, this, [this] { requestSifarnikExit(); });
    m_save = new QPushButton(QStringLiteral("Sačuvaj"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (onFinished)
            onFinished(result());
    });
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    static_cast<QVBoxLayout*>(m_body->layout())->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(guardSifarnikExit(m_body));
}

// Gives the texts as they stand, blanks at the ends included; result() gives them trimmed.
QVariantMap ZevaRowForm::sifarnikValues() const
{
    QVariantMap values;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        values.insert(it.key(), it.value()->text());
    return values;
}

// Trimming also takes the padding off codes, so ZevaBranchEditor puts the partner's code back
// afterwards, and the pickers make row keys from the stored row instead.
QVariantMap ZevaRowForm::result() const
{
    QVariantMap values;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
        values.insert(it.key(), it.value()->text().trimmed());
    return values;
}

namespace {

// The starting texts of a vehicle, driver or person: the kind when the row has none, the licence
// also under its older key, active unless it says otherwise.
QList<std::pair<QString, QString>> vozTexts(const QString& kind, const QVariantMap& row)
{
    QList<std::pair<QString, QString>> texts;
    for (const QString& key : vozKeys()) {
        // A new driver (kind S, empty row) gets tip S, aktivan D and empty texts elsewhere. A row
        // with only reg_br filled has that text under reg_broj, the one licence key the form
        // returns.
        QString text = ZevaRow::text(row.value(key));
        if (key == u"tip" && text.isEmpty())
            text = kind;
        else if (key == u"reg_broj" && text.isEmpty())
            text = ZevaRow::text(row.value(QStringLiteral("reg_br")));
        else if (key == u"aktivan" && text.isEmpty())
            text = QStringLiteral("D");
        texts.append({key, text});
    }
    return texts;
}

} // namespace

// The base is built before m_kind, so kind is still whole when vozTexts() reads it and is moved
// only afterwards. The kind V gives the vehicle fields; any other kind gives the fields shared by
// drivers and persons.
ZevaVozEditor::ZevaVozEditor(QString kind, const QVariantMap& row, QWidget* parent)
    : ZevaRowForm(vozTexts(kind, row), parent)
    , m_kind(std::move(kind))
{
    setObjectName(QStringLiteral("ZevaVozEditor"));
    if (m_kind == u"V") {
        showField(QStringLiteral("naziv"), QStringLiteral("Naziv vozila"));
        showField(QStringLiteral("reg_broj"), QStringLiteral("Registarski broj"));
        // The expiry date lives under telefon. The field is read-only, so the user changes its
        // text only through pickDate(), which writes one fixed format.
        QLineEdit* date = m_fields.value(QStringLiteral("telefon"));
        date->setReadOnly(true);
        // A click on the field opens the picker, as its calendar button does.
        date->installEventFilter(this);
        auto* pick = new QToolButton;
        pick->setObjectName(QStringLiteral("pickDate"));
        pick->setIcon(zuvIcon(ZuvIcon::Calendar));
        pick->setToolTip(QStringLiteral("Izaberite datum"));
        connect(pick, &QToolButton::clicked, this, [this] { pickDate(); });
        auto* row = new QHBoxLayout;
        // Shown by hand, because the field shares its row with the button and does not pass
        // through showField().
        date->show();
        row->addWidget(date, 1);
        row->addWidget(pick);
        form()->addRow(QStringLiteral("Datum isteka registracije"), row);
    } else {
        const std::pair<const char*, const char*> shown[] = {{"ime", "Ime"},         {"prezime", "Prezime"}, {"reg_broj", "Vozačka dozvola"},
                                                             {"email", "Email"},     {"telefon", "Telefon"}, {"jmbg", "JMBG"},
                                                             {"lk", "Lična karta"}};
        for (const auto& [key, label] : shown)
            showField(QString::fromLatin1(key), QString::fromUtf8(label));
    }
    finishForm();
}

// The form's own kind replaces whatever tip the row came with, so a row is stored under the kind
// it was edited as.
QVariantMap ZevaVozEditor::result() const
{
    QVariantMap values = ZevaRowForm::result();
    values.insert(QStringLiteral("tip"), m_kind);
    return values;
}

// Reads the date on which the calendar opens. It takes "05.03.2024" by its dots and "2024-03-05"
// by positions 0, 5 and 8, where a time may follow. Text under 10 characters, such as "5.3.2024"
// with 8, gives today.
QDate ZevaVozEditor::readDate(const QString& text, QDate today)
{
    const QString t = text.trimmed();
    int day = 0;
    int month = 0;
    int year = 0;
    // A part that is no number takes today's: "xx.03.2024" keeps March 2024 with today's day.
    const auto number = [](const QString& part, int fallback) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        return ok ? n : fallback;
    };
    if (t.size() >= 10 && t.contains(u'.') && t.split(u'.').size() >= 3) {
        const QStringList parts = t.split(u'.');
        day = number(parts[0], today.day());
        month = number(parts[1], today.month());
        year = number(parts[2], today.year());
    } else if (t.size() >= 10 && t.contains(u'-')) {
        year = number(t.mid(0, 4), today.year());
        month = number(t.mid(5, 2), today.month());
        day = number(t.mid(8, 2), today.day());
    } else {
        return today;
    }
    // Parts beyond their range carry on: month 13 is January of the next year, day 32 the 1st.
    const QDate first = QDate(year, 1, 1).addMonths(month - 1);
    // Counting from the first of the month turns "31.02.2024" into 1 February plus 30 days, 2
    // March 2024. A year QDate does not know, such as 0, makes the date invalid and gives today.
    return first.isValid() ? first.addDays(day - 1) : today;
}

bool ZevaVozEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Only the vehicle form has a date in telefon; for a driver or person the same key is typed
    // text, and the click must reach it.
    if (m_kind == u"V" && watched == m_fields.value(QStringLiteral("telefon")) && event->type() == QEvent::MouseButtonPress) {
        pickDate();
        return true;
    }
    return ZevaRowForm::eventFilter(watched, event);
}

QCoro::Task<void> ZevaVozEditor::pickDate()
{
    QPointer<ZevaVozEditor> self(this);
    ZuvDatePickerDialog::Options options;
    options.firstDate = QDate(2000, 1, 1);
    options.lastDate = QDate(2100, 1, 1);
    options.initialDate = readDate(m_fields.value(QStringLiteral("telefon"))->text());
    const std::optional<QDate> chosen = co_await showZuvDatePicker(this, options);
    // Cancelling leaves the text as it was. dd.MM.yyyy gives 10 characters with two dots, which
    // readDate() can read back.
    if (self && chosen)
        m_fields.value(QStringLiteral("telefon"))->setText(chosen->toString(QStringLiteral("dd.MM.yyyy")));
}

// L is a person; everything other than V and L gets the driver's title. The kind is part of the
// frame's key, so the forms of different kinds have separate ones. Without a row the form starts
// from an empty map.
QCoro::Task<std::optional<QVariantMap>> ZevaVozEditor::edit(QWidget* context, AppSession session, QString kind, std::optional<QVariantMap> row)
{
    const QString title = kind == u"V" ? QStringLiteral("Vozilo") : kind == u"L" ? QStringLiteral("Lice") : QStringLiteral("Vozač");
    const std::function<ZevaVozEditor*()> make = [kind, row] { return new ZevaVozEditor(kind, row.value_or(QVariantMap())); };
    // 520 wide, as high as its fields.
    const ZevaPickerFrame frame{title, QStringLiteral("sifarnik.zevaVoz.") + kind + QStringLiteral(".editor"), QSizeF(520, 0)};
    co_return co_await zevaShowPicker<QVariantMap, ZevaVozEditor>(context, session, frame, make);
}

namespace {

const char* const kBranchKeys[] = {"auto", "sifpp", "sifra", "naziv", "posta", "adresa", "gln", "tel", "ime", "sifpar", "intbrr"};

QList<std::pair<QString, QString>> branchTexts(const QString& partnerCode, const QVariantMap& row)
{
    QList<std::pair<QString, QString>> texts;
    for (const char* k : kBranchKeys) {
        const QString key = QString::fromLatin1(k);
        // A new branch starts with the partner's code as sifpp, and a row that has only intbr
        // shows it under intbrr, the key of the visible field.
        QString text = ZevaRow::text(row.value(key));
        if (key == u"sifpp" && text.isEmpty())
            text = partnerCode;
        else if (key == u"intbrr" && text.isEmpty())
            text = ZevaRow::text(row.value(QStringLiteral("intbr")));
        texts.append({key, text});
    }
    return texts;
}

} // namespace

// Takes captions and keys from the columns of the branch table, so a column added there also
// becomes a field here and needs its key in kBranchKeys. The partner's code is moved only after
// the base has used it.
ZevaBranchEditor::ZevaBranchEditor(QString partnerCode, const std::optional<QVariantMap>& row, QWidget* parent)
    : ZevaRowForm(branchTexts(partnerCode, row.value_or(QVariantMap())), parent)
    , m_partnerCode(std::move(partnerCode))
{
    setObjectName(QStringLiteral("ZevaBranchEditor"));
    for (const auto& [title, keys] : columns())
        showField(keys.first(), title);
    finishForm();
}

// The base trims every text, so sifpp is put back untrimmed: "   12" became "12" and is "   12"
// again. The routing number goes out under both keys, so that intbr cannot keep an older value
// beside intbrr.
QVariantMap ZevaBranchEditor::result() const
{
    QVariantMap values = ZevaRowForm::result();
    values.insert(QStringLiteral("sifpp"), m_partnerCode);
    values.insert(QStringLiteral("intbr"), values.value(QStringLiteral("intbrr")));
    return values;
}

QCoro::Task<std::optional<QVariantMap>> ZevaBranchEditor::edit(QWidget* context, AppSession session, QString partnerCode,
                                                               std::optional<QVariantMap> row)
{
    const QString title = row ? QStringLiteral("Izmena poslovnice") : QStringLiteral("Nova poslovnica");
    const std::function<ZevaBranchEditor*()> make = [partnerCode, row] { return new ZevaBranchEditor(partnerCode, row); };
    // 520 wide, as high as its fields and its own buttons.
    const ZevaPickerFrame frame{title, QStringLiteral("sifarnik.poslovnice.editor"), QSizeF(520, 0)};
    co_return co_await zevaShowPicker<QVariantMap, ZevaBranchEditor>(context, session, frame, make);
}

ZevaPartnerVehiclePicker::ZevaPartnerVehiclePicker(const AppSession& session, QString partnerCode, QString partnerName,
                                                   QString partnerPib, QJsonObject rights, QWidget* parent)
    : ZevaPairPicker(session, QStringLiteral("zevaPartner"), QStringLiteral("Obriši"), partnerError(), parent)
    , m_partnerCode(std::move(partnerCode))
    , m_rights(std::move(rights))
{
    Q_UNUSED(partnerName);
    Q_UNUSED(partnerPib);
    setObjectName(QStringLiteral("ZevaPartnerVehiclePicker"));
    for (int i = 0; i < 2; ++i)
        connect(deleteButton(i), &QPushButton::clicked, this, [this, i] { deleteRow(i); });
    updateButtons();
    load();
}

QString ZevaPartnerVehiclePicker::title(const QString& code, const QString& name, const QString& pib)
{
    return QStringLiteral("Vozila i vozači partnera: (") + code.trimmed() + QStringLiteral("), ") + name.trimmed()
           + QStringLiteral(", PIB: ") + pib.trimmed();
}

bool ZevaPartnerVehiclePicker::right(const QJsonObject& rights, const QString& name)
{
    return zevaCodeListRight(rights, QStringLiteral("s_pp_voz"), name);
}

QJsonObject ZevaPartnerVehiclePicker::rowKey(const QVariantMap& row, const QString& partnerCode)
{
    // Codes go back as the server keeps them: their blanks are part of the code.
    const auto stored = [&row](const char* key) { return row.value(QString::fromLatin1(key)).toString(); };
    const QString partner = stored("sifpp").trimmed().isEmpty() ? partnerCode : stored("sifpp");
    // The partner's code goes with the number too, so that a key never reaches another
    // partner's row or the firm's own list.
    if (const QString number = ZevaRow::text(row.value(QStringLiteral("auto"))); !number.isEmpty())
        return {{"auto", number}, {"sifpp", partner}};
    // Without a number the key needs the kind as well, since a partner's vehicles and drivers come
    // in one list.
    return {{"sifpp", partner}, {"tip", ZevaRow::text(row.value(QStringLiteral("tip")))}, {"sifra", stored("sifra")}};
}

void ZevaPartnerVehiclePicker::updateButtons()
{
    // The base comes first: it enables the edit buttons by selection alone, and the loop then
    // narrows them by the rights. The other way round, a user without the edit right would get the
    // button.
    ZevaPairPicker::updateButtons();
    for (int i = 0; i < 2; ++i) {
        const bool isSelected = selected(i).has_value();
        addButton(i)->setEnabled(right(m_rights, QStringLiteral("add")));
        editButton(i)->setEnabled(isSelected && right(m_rights, QStringLiteral("edit")));
        deleteButton(i)->setEnabled(isSelected && right(m_rights, QStringLiteral("delete")));
    }
}

void ZevaPartnerVehiclePicker::setWriting(bool writing)
{
    m_writing = writing;
    setEnabled(!writing);
}

// Reads from the server, not from a local copy, and sorts the one reply into the two lists. A
// reply without a data array gives two empty lists.
QCoro::Task<ZevaPairPicker::Lists> ZevaPartnerVehiclePicker::read()
{
    Lists rows;
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
    QFuture<QJsonObject> listed = api.sifarniciList(QStringLiteral("vozila_vozaci"), m_session.firmId(), m_session.displayPosGod(),
                                                    m_session.bearerToken(), m_partnerCode);
    const QJsonObject reply = co_await zeva::awaited(std::move(listed));
    for (const QJsonValue& item : reply.value(QStringLiteral("data")).toArray()) {
        if (!item.isObject())
            continue;
        QVariantMap row;
        const QJsonObject o = item.toObject();
        // Keys are put in lower case, because the tables and rowKey() look for lower-case names.
        for (auto it = o.begin(); it != o.end(); ++it)
            row.insert(it.key().toLower(), it.value().toVariant());
        // " v" counts as V; a row of a kind other than V and S is left out of both lists.
        const QString tip = row.value(QStringLiteral("tip")).toString().trimmed().toUpper();
        if (tip == u"V")
            rows[0].append(row);
        else if (tip == u"S")
            rows[1].append(row);
    }
    co_return rows;
}

QCoro::Task<void> ZevaPartnerVehiclePicker::editRow(int table, bool existing)
{
    QPointer<ZevaPartnerVehiclePicker> self(this);
    const std::optional<QVariantMap> row = existing ? selected(table) : std::nullopt;
    if (m_writing || (existing && !row) || !right(m_rights, existing ? QStringLiteral("edit") : QStringLiteral("add")))
        co_return;
    const QString kind = kindOf(table);
    const std::optional<QVariantMap> saved = co_await ZevaVozEditor::edit(this, m_session, kind, row);
    if (!self || !saved)
        co_return;
    QJsonObject sent = QJsonObject::fromVariantMap(*saved);
    // The form has no sifpp field, so the partner's code is added here, with its blanks; the kind
    // comes from the table the edit began in.
    sent.insert(QStringLiteral("sifpp"), m_partnerCode);
    sent.insert(QStringLiteral("tip"), kind);
    server::SifarniciApiClient::SaveOptions options;
    // The key comes from the row as listed, not from the edited texts, so a changed field cannot
    // point it at another row.
    options.key = row ? rowKey(*row, m_partnerCode) : QJsonObject();
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
    QFuture<void> written = api.sifarniciSave(QStringLiteral("vozila_vozaci"), m_session.firmId(), m_session.displayPosGod(), sent,
                                              m_session.bearerToken(), options);
    co_await write(std::move(written));
}

QCoro::Task<void> ZevaPartnerVehiclePicker::deleteRow(int table)
{
    QPointer<ZevaPartnerVehiclePicker> self(this);
    const std::optional<QVariantMap> row = selected(table);
    if (m_writing || !row || !right(m_rights, QStringLiteral("delete")))
        co_return;
    const QJsonObject key = rowKey(*row, m_partnerCode);
    const bool agreed = co_await zevaAsk(this, QStringLiteral("Brisanje"), QStringLiteral("Da li sigurno želite da obrišete izabrani red?"),
                                         QStringLiteral("Ne"), QStringLiteral("Da"));
    if (!self || !agreed)
        co_return;
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
    QFuture<void> deleted = api.sifarniciDelete(QStringLiteral("vozila_vozaci"), m_session.firmId(), key, m_session.displayPosGod(),
                                                m_session.bearerToken());
    co_await write(std::move(deleted));
}

// No sync is passed, since read() asks the server itself and shows the change without a local
// copy.
QCoro::Task<void> ZevaPartnerVehiclePicker::write(QFuture<void> request)
{
    co_await writeAndReload(this, m_error, std::move(request), {});
}

QCoro::Task<std::optional<ZevaPartnerVehiclePicker::Choice>> ZevaPartnerVehiclePicker::pick(QWidget* context, AppSession session,
                                                                                           QString partnerCode, QString partnerName,
                                                                                           QString partnerPib, QJsonObject rights)
{
    const std::function<ZevaPartnerVehiclePicker*()> make = [session, partnerCode, partnerName, partnerPib, rights] {
        return new ZevaPartnerVehiclePicker(session, partnerCode, partnerName, partnerPib, rights);
    };
    const ZevaPickerFrame frame{title(partnerCode, partnerName, partnerPib), QStringLiteral("sifarnik.partnerVoziloVozac.picker"),
                                QSizeF(980, 640)};
    co_return co_await zevaShowPicker<Choice, ZevaPartnerVehiclePicker>(context, session, frame, make);
}

ZevaPersonPicker::ZevaPersonPicker(const AppSession& session, QWidget* parent)
    : ZevaListPicker(session, personColumns(), QStringLiteral("zevaPersons"), parent)
{
    setObjectName(QStringLiteral("ZevaPersonPicker"));
    setMinimumSize(760, 520);
    m_add = addTopButton(QStringLiteral("Dodaj"));
    m_edit = addTopButton(QStringLiteral("Izmeni"));
    connect(m_add, &QPushButton::clicked, this, [this] { editRow(false); });
    connect(m_edit, &QPushButton::clicked, this, [this] { editRow(true); });
    updateButtons();
    load();
}

// Persons come from the same repository call as the firm's vehicles and drivers and are told apart
// by the kind L.
QFuture<QList<QVariantMap>> ZevaPersonPicker::read(const QString& search) const
{
    return SifarnikRepository(m_session).loadZevaVoz(QStringLiteral("L"), search);
}

void ZevaPersonPicker::updateButtons()
{
    ZevaListPicker::updateButtons();
    m_edit->setEnabled(selected().has_value());
}

// The change stays in the local list: editOnDevice() opens the form, stores the row and loads this
// picker again. An edit without a selected row does nothing.
QCoro::Task<void> ZevaPersonPicker::editRow(bool existing)
{
    const std::optional<QVariantMap> row = selected();
    if (existing && !row)
        co_return;
    const QString kind = QStringLiteral("L");
    const std::optional<QVariantMap> start = existing ? row : std::nullopt;
    co_await editOnDevice(this, m_session, errorLine(), kind, start);
}

QCoro::Task<std::optional<QVariantMap>> ZevaPersonPicker::pick(QWidget* context, AppSession session)
{
    const std::function<ZevaPersonPicker*()> make = [session] { return new ZevaPersonPicker(session); };
    const ZevaPickerFrame frame{QStringLiteral("Lice - lična dostava"), QStringLiteral("sifarnik.zevaVoz.L.picker"), QSizeF(760, 520)};
    co_return co_await zevaShowPicker<QVariantMap, ZevaPersonPicker>(context, session, frame, make);
}

} // namespace zuv
