/*
 * Turns the finance window's state into three linked tables: the kinds, the orders of a kind and
 * the items of an order. A rebuild reads FinansijskoData, works out what the operator may change,
 * and passes rows, column rules and handlers to the attached table. What the operator does comes
 * back through those handlers: saving and deleting go to FinansijskoWrites, while selection, keys
 * and the item menu go to the window's own handlers. Checks and look-ups of single cells are
 * answered here, from the code lists and the open items. The handlers reach this object through a
 * QPointer, because a table or an open dialog may still call or resume after it is gone.
 */
#include "finance/finansijsko_grids.h"

#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "finance/fin_item_rules.h"
#include "finance/fin_open_items_dialog.h"
#include "finance/fin_sef_document_dialog.h"
#include "finance/finansijsko_data.h"
#include "finance/finansijsko_rows.h"
#include "finance/finansijsko_writes.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_balance.h"
#include "ui/table/zuv_table_controller.h"

#include <QDate>
#include <QPointer>

#include <set>

namespace zuv {

namespace {

constexpr int Types = FinansijskoData::Types;
constexpr int Orders = FinansijskoData::Orders;
constexpr int Items = FinansijskoData::Items;

ZuvTableColumn column(const QString& key, const QString& title, double width)
{
    ZuvTableColumn c;
    c.key = key;
    c.title = title;
    c.width = width;
    return c;
}

// These keys have their place set by itemColumns(), so a field definition with one of them does
// not add a second column at the end. A key put here must also be placed there, or it is never
// shown.
const QStringList kFixedItemKeys{"KONTO", "SIFOJ", "SUBANAL", "DUG", "POT", "BRDOK", "VK", "DATUM", "DATVAL"};

} // namespace

// The focus nodes, the controllers and the copy memory are made once here and handed over again at
// each rebuild, so they outlast the configurations built around them. m_api is made from
// m_session, which must therefore be declared before it in the class.
FinansijskoGrids::FinansijskoGrids(QWidget* owner, FinansijskoData& data, AppSession session, FinansijskoWrites& writes,
                                   FinansijskoGridHandlers handlers)
    : m_owner(owner)
    , m_data(data)
    , m_session(std::move(session))
    , m_api(m_session)
    , m_writes(writes)
    , m_handlers(std::move(handlers))
    , m_copyMemory(std::make_shared<ZuvRowCopyMemory>())
{
    for (int grid = 0; grid < 3; ++grid) {
        m_focus[grid] = new ZuvFocusNode(QStringLiteral("fin-") + QString::number(grid), owner);
        m_controllers[grid] = new ZuvTableController(owner);
    }
}

// Each grid needs its table attached before its first rebuild, because the rebuilds use the
// pointer without checking it.
void FinansijskoGrids::attach(int grid, ZuvTable* table)
{
    m_tables[grid] = table;
}

// Proposes the number after the highest one among the loaded orders. Numbers that are not plain
// integers are passed over: "3", "12" and "A7" give 13, and a kind without orders gives 1.
ZuvTableRow FinansijskoGrids::newHeaderRow() const
{
    qint64 highest = 0;
    for (const QJsonObject& h : m_data.headers) {
        bool ok = false;
        const qint64 n = finText(h, QStringLiteral("NALOG")).trimmed().toLongLong(&ok);
        if (ok && n > highest)
            highest = n;
    }
    bool yearOk = false;
    const int year = m_session.posGod.trimmed().toInt(&yearOk);
    const QDate today = QDate::currentDate();
    // The proposed date stays inside the business year, as the date check of the orders demands.
    // With posGod 2025, an order made during 2025 gets today's date, and one made in 2026 gets
    // 01.01.2025. If posGod is not a number, 1 January of the current year is used.
    const QDate date = !yearOk ? QDate(today.year(), 1, 1) : year == today.year() ? today : QDate(year, 1, 1);
    return ZuvTableRow{{QStringLiteral("NALOG"), QString::number(highest + 1)},
                       {QStringLiteral("DATUM"), date.toString(QStringLiteral("dd.MM.yyyy"))},
                       {QStringLiteral("STATUS"), QString()},
                       {QStringLiteral("DATOBR"), QString()}};
}

// The fixed columns come first, with SIFOJ after KONTO only when the kind defines it; the other
// defined fields follow in their own order. Definitions for KONTO, SIFOJ and OSN_POR give RBR,
// KONTO, SIFOJ, SUBANAL, DUG, POT, BRDOK, VK, DATUM, DATVAL, OSN_POR.
QStringList FinansijskoGrids::itemColumns() const
{
    QStringList keys{QStringLiteral("RBR"), QStringLiteral("KONTO")};
    bool unit = false;
    for (const QJsonObject& f : m_data.fields)
        unit = unit || finText(f, QStringLiteral("key")) == u"SIFOJ";
    if (unit)
        keys << QStringLiteral("SIFOJ");
    keys << QStringLiteral("SUBANAL") << QStringLiteral("DUG") << QStringLiteral("POT") << QStringLiteral("BRDOK") << QStringLiteral("VK")
         << QStringLiteral("DATUM") << QStringLiteral("DATVAL");
    for (const QJsonObject& f : m_data.fields) {
        const QString key = finText(f, QStringLiteral("key"));
        // Empty keys are dropped, and a key defined twice gets one column, since columns are
        // addressed by key.
        if (!key.isEmpty() && key != u"RBR" && !kFixedItemKeys.contains(key) && !keys.contains(key))
            keys << key;
    }
    return keys;
}

// The permissions are worked out during the rebuild and captured by value in the table's rules.
// After a change of readonly, busy, modal, the selection or the rows, the grid must be rebuilt, or
// it goes on answering with the old permissions.
void FinansijskoGrids::rebuild(int grid)
{
    if (grid == Items)
        rebuildItems();
    else
        rebuildTop(grid);
}

// The kinds: a code of one or two characters and a description, changed by a supervisor only.
void FinansijskoGrids::setTypesRules(ZuvTableConfig& config, ZuvTableParams& params, QList<ZuvTableRow>& rows)
{
    const bool may = !m_data.readonly && m_data.supervisor && !m_data.busy && !m_data.modal;
    ZuvTableColumn vnal = column(QStringLiteral("VNAL"), QStringLiteral("Oznaka"), 70);
    ZuvTableColumn naziv = column(QStringLiteral("NAZIV"), QStringLiteral("Opis"), 312.5);
    vnal.editable = naziv.editable = true;
    // The code identifies a stored kind, so it can be typed only while the row is new; the
    // description stays open on stored rows too.
    vnal.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(finFreshRow(row)); };
    // One check serves both columns and picks its rule by the key. Lengths are taken without
    // surrounding spaces, so a code of two spaces counts as empty and is refused. A returned text
    // is the refusal, and nullopt accepts the value.
    const auto check = [](ZuvTableRow&, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
        const qsizetype n = zuvFieldText(value).trimmed().size();
        if (key == u"VNAL" && (n < 1 || n > 2))
            co_return QStringLiteral("Oznaka mora imati 1–2 znaka.");
        if (key == u"NAZIV" && (n < 1 || n > 60))
            co_return QStringLiteral("Naziv mora imati 1–60 znakova.");
        co_return std::nullopt;
    };
    vnal.onCommit = naziv.onCommit = check;
    config.columns = {vnal, naziv};
    config.searchKey = QStringLiteral("VNAL");
    config.searchWidth = 2;
    config.allowInsert = may;
    config.allowDelete = may;
    config.rowEditable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    // A kind whose orders are shown may be asked to go; one that has orders is refused with
    // the server's own words.
    const bool shownKind = !m_data.loading[0] && !m_data.loading[1] && m_data.headersVnal.has_value();
    const QString shown = m_data.headersVnal.value_or(QString());
    // The row is compared with the kind whose orders are loaded, not with the selected row. With
    // the orders of "10" on screen, "10" may be asked to go, while "20" must wait until its own
    // orders have arrived. Both codes are trimmed, so padding does not matter.
    config.rowDeletable = [may, shownKind, shown](const ZuvTableRow& row) {
        return std::optional<bool>(may && shownKind && finCell(row, QStringLiteral("VNAL")).trimmed() == shown.trimmed());
    };
    config.newRowDefaults = [] { return ZuvTableRow{{QStringLiteral("VNAL"), QString()}, {QStringLiteral("NAZIV"), QString()}}; };
    for (const QJsonObject& t : m_data.types)
        rows.append(finTableRow(t));
    params.editable = may;
    // The handler does no work of its own: the values of a new row come from newRowDefaults, and
    // the row is stored through onSaveRow.
    if (may)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
}

// The orders of the selected kind: a number and a posting date in the business year; an official
// order is no longer changed.
void FinansijskoGrids::setOrdersRules(ZuvTableConfig& config, ZuvTableParams& params, QList<ZuvTableRow>& rows)
{
    QPointer<FinansijskoGrids> self(this);
    // An order belongs to a kind, so nothing can be added or changed until a kind is selected and
    // its row exists.
    const bool may = !m_data.readonly && m_data.row(Types).has_value() && !m_data.busy && !m_data.modal;
    ZuvTableColumn nalog = column(QStringLiteral("NALOG"), QStringLiteral("Broj"), 90);
    ZuvTableColumn datum = column(QStringLiteral("DATUM"), QStringLiteral("Datum knjiženja"), 150);
    ZuvTableColumn status = column(QStringLiteral("STATUS"), QStringLiteral("Status"), 70);
    ZuvTableColumn datobr = column(QStringLiteral("DATOBR"), QStringLiteral("Datum obrade"), 150);
    datum.date = datobr.date = true;
    nalog.editable = datum.editable = true;
    nalog.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(finFreshRow(row)); };
    nalog.display = [](const ZuvTableRow& row) -> std::optional<QString> { return finCell(row, QStringLiteral("NALOG")).trimmed(); };
    // A bank statement's PDF attached to the order: its mark after the number.
    nalog.cellMark = [](const ZuvTableRow& row) -> std::optional<ZuvIcon> {
        // A row without the field gives an invalid variant, and only a list with at least one
        // entry earns the mark.
        const QVariant pdfs = row.value(QStringLiteral("BANK_PDFS"));
        if (pdfs.typeId() == QMetaType::QVariantList && !pdfs.toList().isEmpty())
            return ZuvIcon::Pdf;
        return std::nullopt;
    };
    // The test is the same as for the mark, so the hint appears exactly on the rows that show it;
    // keep the two alike.
    nalog.tooltip = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QVariant pdfs = row.value(QStringLiteral("BANK_PDFS"));
        if (pdfs.typeId() == QMetaType::QVariantList && !pdfs.toList().isEmpty())
            return QStringLiteral("Dupli klik — PDF izvoda");
        return std::nullopt;
    };
    const QString year = m_session.posGod.trimmed();
    nalog.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        const qsizetype n = zuvFieldText(value).trimmed().size();
        if (n < 1 || n > 5)
            co_return QStringLiteral("Broj naloga mora imati 1–5 znakova.");
        co_return std::nullopt;
    };
    // The year is compared as text with the trimmed business year: in 2026, 31.12.2025 is refused
    // and 01.01.2026 passes. A date that cannot be parsed gets the same message.
    datum.onCommit = [year](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        const std::optional<QDate> d = zuvParseDateOnly(zuvDateOnly(value));
        if (!d || QString::number(d->year()) != year)
            co_return QStringLiteral("Datum mora biti u poslovnoj godini (dd.MM.yyyy).");
        co_return std::nullopt;
    };
    config.columns = {nalog, datum, status, datobr};
    config.searchKey = QStringLiteral("NALOG");
    config.searchWidth = 5;
    config.allowInsert = may;
    config.allowDelete = may;
    // A stored order can be edited only while its status is blank, so one with "O" is closed. A
    // new row is let through without looking at the status.
    config.rowEditable = [may](const ZuvTableRow& row) {
        return std::optional<bool>(may && (finFreshRow(row) || finCell(row, QStringLiteral("STATUS")).trimmed().isEmpty()));
    };
    config.rowDeletable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    config.deleteRefusedMessage = QStringLiteral("Ozvaničen nalog se ne može obrisati.");
    config.newRowDefaults = [self] { return self ? self->newHeaderRow() : ZuvTableRow(); };
    // The kind's code is the key, so what the table remembers for the orders of "10" is kept apart
    // from those of "20".
    config.memoryKey = m_data.selectedVnal();
    for (const QJsonObject& h : m_data.headers)
        rows.append(finTableRow(h));
    params.editable = may;
    if (may)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onActivate = [self](int index) {
        if (self)
            self->m_handlers.openBankPdf(index);
    };
}

// Each kind of grid fills its own columns, rows and permissions first; what the two upper grids
// share is then set once for both.
void FinansijskoGrids::rebuildTop(int grid)
{
    QPointer<FinansijskoGrids> self(this);
    ZuvTableConfig config;
    ZuvTableParams params;
    QList<ZuvTableRow> rows;
    if (grid == Types)
        setTypesRules(config, params, rows);
    else
        setOrdersRules(config, params, rows);
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    // Enter does not open a row for editing in the kinds and orders, unlike in the items grid.
    config.enterEditsRow = false;
    config.rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit, ZuvTableRowAction::Insert, ZuvTableRowAction::Delete};
    params.controller = m_controllers[grid];
    params.focusNode = m_focus[grid];
    // With nothing selected (-1) the table is put on its first row; m_data itself keeps the -1, so
    // the selection there changes only through onSelectionChanged.
    params.selectedIndex = m_data.selected[grid] < 0 ? 0 : m_data.selected[grid];
    // The stored row goes along with the edited one, so the write can tell what the row was before
    // the change. Nothing of this object is read after the wait, since it may be gone by then.
    params.onSaveRow = [self, grid](ZuvTableRow stored, ZuvTableRow working) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> saving = self->m_writes.saveTop(grid, stored, working);
        co_await saving;
    };
    params.onDeleteRow = [self, grid](ZuvTableRow r) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> deleting = self->m_writes.deleteTop(grid, r);
        co_await deleting;
    };
    params.onSelectionChanged = [self, grid](int index) {
        if (self)
            self->m_handlers.select(grid, index);
    };
    params.onWorkingRowChanged = [self, grid](const std::optional<ZuvTableRow>& working) {
        if (self)
            self->m_handlers.editing(grid, working);
    };
    params.onKey = [self, grid](QKeyEvent* e) -> std::optional<bool> { return self ? self->m_handlers.keys(grid, e) : std::nullopt; };
    params.arrowsNavigate = true;
    params.onHorizontalArrow = [self, grid](int step) {
        if (!self)
            return;
        // The grids stand in the order 0, 1, 2. A step of 1 from the orders (1) reaches the items
        // (2), while a step of -1 from the kinds (0) falls outside and leaves the focus where it
        // is.
        const int next = grid + step;
        if (next >= 0 && next < 3)
            self->m_focus[next]->requestFocus();
    };
    m_tables[grid]->build(rows, config, params);
}

// All columns, rules and rows are made anew from m_data, because the set of columns depends on the
// fields of the selected kind.
void FinansijskoGrids::rebuildItems()
{
    const bool may = m_data.editable() && !m_data.busy && !m_data.modal;
    QMap<QString, QJsonObject> definitions;
    // If a key is defined twice, the later definition replaces the earlier. A fixed column without
    // a definition gets an empty object below, and itemColumn() then falls back on the key.
    for (const QJsonObject& f : m_data.fields)
        definitions.insert(finText(f, QStringLiteral("key")), f);
    ZuvTableConfig config;
    config.columns.append(sefLinkColumn());
    for (const QString& key : itemColumns())
        config.columns.append(itemColumn(key, definitions.value(key)));
    setItemRules(config, may);
    config.options = itemOptions(may);
    QList<ZuvTableRow> rows;
    for (const QJsonObject& item : m_data.items)
        rows.append(finTableRow(item));
    m_tables[Items]->build(rows, config, itemParams(may));
}

// The first column: a mark on an item linked to the documents it came from (an e-invoice, a fiscal
// receipt…); a double click opens them.
ZuvTableColumn FinansijskoGrids::sefLinkColumn()
{
    QPointer<FinansijskoGrids> self(this);
    ZuvTableColumn link = column(QStringLiteral("__SEF_LINK"), QStringLiteral("SEF"), 38);
    // The column's key is not a field of the item, so the cell's text is always empty and only the
    // mark shows.
    link.display = [](const ZuvTableRow&) -> std::optional<QString> { return QString(); };
    link.cellMark = [](const ZuvTableRow& row) -> std::optional<ZuvIcon> {
        const QVariant links = row.value(QStringLiteral("SEF_LINKS"));
        if (links.typeId() == QMetaType::QVariantList && !links.toList().isEmpty())
            return ZuvIcon::Link;
        return std::nullopt;
    };
    link.tooltip = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QVariant links = row.value(QStringLiteral("SEF_LINKS"));
        if (links.typeId() == QMetaType::QVariantList && !links.toList().isEmpty())
            return QStringLiteral("Dupli klik — otvori povezani eRačun / fiskalni račun / PE");
        return std::nullopt;
    };
    link.onDoubleTap = [self](const ZuvTableRow& row) {
        // The state is read at the moment of the click, not at the rebuild, so a dialog or an
        // editor opened since then also holds the click back.
        if (!self || self->m_data.busy || self->m_data.modal || self->m_data.anyEditorOpen())
            return;
        const QList<QJsonObject> links = finRows(QJsonValue::fromVariant(row.value(QStringLiteral("SEF_LINKS"))));
        if (links.isEmpty())
            return;
        // The flag is set before the dialog starts, so a second double click is turned away above
        // while the first document is still open.
        self->m_data.modal = true;
        // The lambda is a temporary and is destroyed while its coroutine may still be waiting.
        // Everything it needs is therefore passed as a parameter, which the coroutine keeps, and
        // not captured, which would be lost with the lambda. After the wait, self is checked again
        // before the flag is cleared.
        [](QPointer<FinansijskoGrids> self, QWidget* context, QJsonObject item, QList<QJsonObject> links) -> QCoro::Task<void> {
            auto showing = showFinSefDocument(context, self->m_session, self->m_api, item, links, self->m_data.selectedNalog(), self->m_data.selectedVnal());
            co_await showing;
            if (self)
                self->m_data.modal = false;
        }(self, self->m_owner, finRowJson(row), links);
    };
    return link;
}

// An item's column as the order kind's field definition describes it: its type, its check as it
// is typed and its look-up.
ZuvTableColumn FinansijskoGrids::itemColumn(const QString& key, const QJsonObject& def)
{
    QPointer<FinansijskoGrids> self(this);
    static const QStringList truthTypes{"bool", "boolean", "logical", "l", "checkbox"};
    static const QStringList dateKeys{"DATUM", "DATVAL", "DATPRIJ", "DATPL"};
    const QString type = finText(def, QStringLiteral("type")).toLower();
    const QString lookup = finText(def, QStringLiteral("lookup")).trimmed();
    const double width = key == u"RBR" ? 55 : key == u"VK" ? 210 : key == u"BRDOK" ? 150 : 110;
    QString title = finText(def, QStringLiteral("label"));
    if (key == u"RBR")
        title = QStringLiteral("R.br.");
    ZuvTableColumn c = column(key, title.isEmpty() ? key : title, width);
    // The item number is only displayed, as "3." for 3. Returning here leaves the column not
    // editable and without a check or a look-up.
    if (key == u"RBR") {
        c.numeric = true;
        c.display = [](const ZuvTableRow& row) -> std::optional<QString> {
            return QString::number(row.value(QStringLiteral("RBR")).toLongLong()) + u'.';
        };
        c.picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral(".")); };
        return c;
    }
    c.editable = true;
    // The known date keys are treated as dates even when their definition gives no type or is
    // missing. Only DATPRIJ and DATPL may be left empty through allowEmptyDate; an empty DATVAL is
    // accepted by dateCheck() instead.
    c.date = type == u"date" || dateKeys.contains(key);
    c.allowEmptyDate = key == u"DATPRIJ" || key == u"DATPL";
    c.numeric = type == u"number" || key == u"DUG" || key == u"POT";
    c.logical = truthTypes.contains(type);
    // Debit and credit are amounts whatever their definition says. Parsing takes the key along,
    // while the cell and the editor share finAmountText, so the text does not change when the
    // editor opens.
    if (type == u"number" || key == u"DUG" || key == u"POT") {
        c.parse = [key](const QString& typed) { return QVariant(finParseNumber(key, typed)); };
        c.display = [key](const ZuvTableRow& row) -> std::optional<QString> { return finAmountText(row.value(key)); };
        // The editor opens on the amount as the cell shows it (1.234,50, 0,00); the parse reads it back.
        c.editText = [](const QVariant& value) -> std::optional<QString> { return finAmountText(value); };
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    }
    // The picture is asked for per row, because for SUBANAL and SIFOJ it depends on the account in
    // that row's KONTO.
    c.picture = [self, key](const ZuvTableRow& row) -> std::optional<QString> {
        return self ? self->picture(key, row) : QStringLiteral("@K");
    };
    if (key == u"DATUM" || key == u"DATVAL") {
        c.onCommit = [self](ZuvTableRow& row, QString k, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return self->dateCheck(row, k, value);
        };
    } else if (!lookup.isEmpty() || key == u"SUBANAL" || key == u"SIFOJ") {
        // SUBANAL and SIFOJ are checked even without a look-up in their definition. codeCheck()
        // gets the row by reference because it writes the found code back into it.
        c.onCommit = [self, lookup](ZuvTableRow& row, QString k, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            QCoro::Task<std::optional<QString>> checking = self->codeCheck(row, k, value, lookup);
            co_return co_await checking;
        };
    }
    addItemLookup(c, key, lookup);
    return c;
}

// The look-up of an item's code (F2): its code list, or the open items for the document number.
void FinansijskoGrids::addItemLookup(ZuvTableColumn& c, const QString& key, const QString& lookup)
{
    QPointer<FinansijskoGrids> self(this);
    // BRDOK is left out even when its definition names a look-up, since its F2 opens the open
    // items further down.
    if (!lookup.isEmpty() && key != u"BRDOK") {
        // These four keys turn off the column's own display of a refused commit; codeCheck() still
        // runs for them.
        c.showCommitError = !(key == u"KONTO" || key == u"SIFOJ" || key == u"SUBANAL" || key == u"SIFPP");
        c.lookup = [self, lookup](QWidget* anchor, ZuvTableRow& row, QString k, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
            if (!self)
                co_return std::nullopt;
            const std::optional<QString> entity = finSifarnikEntity(k, lookup);
            if (!entity)
                co_return std::nullopt;
            std::optional<QVariantMap> chosen;
            // These two codes are picked from s_pp with the row's account passed along, so KONTO
            // should be filled in before F2 is pressed. The other code lists need only the typed
            // text as their starting point.
            if (k == u"SUBANAL" || k == u"SIFPP") {
                ZuvSifarnikOpenOptions options;
                options.accountCode = finCell(row, QStringLiteral("KONTO")).trimmed();
                options.initialCode = typed;
                auto opening = ZuvSifarnik::open(anchor, SifarnikRepository(self->m_session), QStringLiteral("s_pp"), options);
                chosen = co_await opening;
            } else {
                ZuvSifarnikPickerOptions options;
                options.initialCode = typed;
                auto opening = openSifarnikPicker(anchor, *entity, self->m_session, finSifarnikTitle(*entity, self->m_data.financialDetails), options);
                chosen = co_await opening;
            }
            // Closing the picker without a choice gives no answer at all, which is different from
            // answering with an empty code.
            if (!chosen)
                co_return std::nullopt;
            co_return ZuvLookupResult::plain(ZuvSifarnik::rowCode(*chosen));
        };
    }
    if (key == u"BRDOK") {
        // While the row is being edited, the chosen open item is combined with the whole row by
        // finOpenItemChoice, so the answer can fill more fields than the document number. Whether
        // the order may be changed is asked again at the key press, because it may have changed
        // since the rebuild.
        c.lookup = [self](QWidget*, ZuvTableRow& row, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
            if (!self || !self->m_data.editable())
                co_return std::nullopt;
            auto picking = self->pickOpenItem(typed, row);
            const std::optional<QJsonObject> chosen = co_await picking;
            if (!chosen)
                co_return std::nullopt;
            co_return ZuvLookupResult::selection(finOpenItemChoice(finRowJson(row), *chosen));
        };
        c.advanceAfterLookup = false;
        // This variant works on a copy of the row and hands back only the document number of the
        // chosen open item, so other fields are not touched.
        c.browseLookup = [self](QWidget*, ZuvTableRow row, QString, QVariant value) -> QCoro::Task<std::optional<QVariant>> {
            if (!self || !self->m_data.editable())
                co_return std::nullopt;
            auto picking = self->pickOpenItem(zuvFieldText(value), row);
            const std::optional<QJsonObject> chosen = co_await picking;
            if (!chosen)
                co_return std::nullopt;
            co_return QVariant(finText(chosen, QStringLiteral("BRDOK")));
        };
    }
}

// How the items grid numbers, inserts, deletes and fills its rows while the order may be changed.
void FinansijskoGrids::setItemRules(ZuvTableConfig& config, bool may)
{
    QPointer<FinansijskoGrids> self(this);
    const QString orderDate = zuvDateOnly(finText(m_data.row(Orders), QStringLiteral("DATUM")));
    config.numberKey = QStringLiteral("RBR");
    config.searchKey = QStringLiteral("RBR");
    config.searchWidth = 0;
    // An order number is unique only within its kind, so both go into the key: order 2 of kind 10
    // gives "10/2".
    config.memoryKey = m_data.selectedVnal() + u'/' + m_data.selectedNalog();
    config.allowInsert = may;
    config.allowInsertBefore = true;
    config.allowDelete = may;
    config.rowEditable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    config.rowDeletable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    config.lastGridKey = QStringLiteral("DATVAL");
    config.verticalOrder = finDetailFields(m_data.financialDetails, m_data.financialObject);
    config.verticalLabels = {{QStringLiteral("OSN_POR"), QStringLiteral("Osnovica opšta")}, {QStringLiteral("OSN_PORP"), QStringLiteral("Osnovica posebna")}};
    // Inserted after the two fixed labels, so a name from financialDetails for OSN_POR or OSN_PORP
    // replaces the one set above.
    for (auto it = m_data.financialDetails.begin(); it != m_data.financialDetails.end(); ++it)
        config.verticalLabels.insert(it.key(), it.value());
    // A new item goes on with the document of the item before it: the items of one document are
    // typed one after another.
    const QString lastDocument = m_data.items.isEmpty() ? QString() : finText(m_data.items.last(), QStringLiteral("BRDOK"));
    // The defaults are captured during the rebuild: both dates start as the order's date, both
    // amounts as 0, and the document is that of the last loaded item. A blank document is not set
    // at all. A newly saved item affects the next defaults only after its row is in m_data and the
    // grid has been rebuilt.
    config.newRowDefaults = [orderDate, lastDocument] {
        ZuvTableRow values{{QStringLiteral("DATUM"), orderDate}, {QStringLiteral("DATVAL"), orderDate}, {QStringLiteral("DUG"), 0},
                           {QStringLiteral("POT"), 0}};
        if (!lastDocument.trimmed().isEmpty())
            values[QStringLiteral("BRDOK")] = lastDocument;
        return values;
    };
    // Enter on an item opens it for editing, as Shift+Enter does.
    config.enterEditsRow = true;
    config.minEditKey = QStringLiteral("BRDOK");
    config.swapFields = QPair<QString, QString>(QStringLiteral("DUG"), QStringLiteral("POT"));
    ZuvTableBalanceShortcut balance;
    balance.cardKey = QStringLiteral("VK");
    balance.accountKey = QStringLiteral("KONTO");
    balance.debitKey = QStringLiteral("DUG");
    balance.creditKey = QStringLiteral("POT");
    // A missing window is reported by throwing, because any returned value would be taken for a
    // balance and could end up as an amount.
    balance.cardBalance = [self](ZuvTableRow r) -> QCoro::Task<QVariant> {
        if (!self)
            throw AppError(QStringLiteral("Nalog nije dostupan za izmenu."));
        QCoro::Task<QVariant> balance = self->m_writes.cardBalance(r);
        co_return co_await balance;
    };
    config.balanceShortcut = balance;
    // The memory is shared between rebuilds and not tied to one order, so a copied row is still
    // there after another order has been opened.
    config.rowCopyMemory = m_copyMemory;

}

// The items' extra row menu: copying across and giving documents back to the container.
QList<ZuvTableOption> FinansijskoGrids::itemOptions(bool may)
{
    QPointer<FinansijskoGrids> self(this);
    ZuvTableOption copy;
    copy.label = QStringLiteral("Kopiranje");
    copy.afterStandard = true;
    // Copying changes many items at once, so it waits until no editor is open in any grid; an edit
    // in progress would otherwise still hold the old values.
    const bool quiet = may && !m_data.anyEditorOpen();
    copy.enabled = [quiet](const ZuvTableRow&) { return std::optional<bool>(quiet); };
    copy.action = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> copying = self->m_handlers.copyAcross(r);
        co_await copying;
    };
    ZuvTableOption one;
    one.label = QStringLiteral("Vrati dokument u kontejner");
    one.rowSpecific = true;
    // This is decided row by row: only an item for which finReturnableSource finds a source
    // document can be given back.
    one.enabled = [may](const ZuvTableRow& r) { return std::optional<bool>(may && finReturnableSource(finRowJson(r)).has_value()); };
    one.action = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> returning = self->m_handlers.returnDocuments(r, false);
        co_await returning;
    };
    ZuvTableOption all;
    all.label = QStringLiteral("Vrati sva dokumenta u kontejner");
    all.rowSpecific = true;
    // Returning all is offered from two different documents on. Ten items that came from one
    // document count as one, and the single return above covers that case.
    const bool several = returnableDocuments().size() > 1;
    all.enabled = [may, several](const ZuvTableRow&) { return std::optional<bool>(may && several); };
    all.action = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> returning = self->m_handlers.returnDocuments(r, true);
        co_await returning;
    };
    return {copy, one, all};

}

// The items grid's answers to the operator: saving, deleting, the selection and the keys.
ZuvTableParams FinansijskoGrids::itemParams(bool may)
{
    QPointer<FinansijskoGrids> self(this);
    ZuvTableParams params;
    params.controller = m_controllers[Items];
    params.focusNode = m_focus[Items];
    params.selectedIndex = m_data.selected[Items] < 0 ? 0 : m_data.selected[Items];
    params.editable = may;
    if (may)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow working) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> saving = self->m_writes.saveItem(stored, working);
        co_await saving;
    };
    params.onDeleteRow = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> deleting = self->m_writes.deleteItem(r);
        co_await deleting;
    };
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_handlers.select(Items, index);
    };
    params.onWorkingRowChanged = [self](const std::optional<ZuvTableRow>& working) {
        if (self)
            self->m_handlers.editing(Items, working);
    };
    params.onKey = [self](QKeyEvent* e) -> std::optional<bool> { return self ? self->m_handlers.keys(Items, e) : std::nullopt; };
    params.arrowsNavigate = true;
    params.onHorizontalArrow = [self](int step) {
        // The items are the last grid, so only a step to the left moves the focus, back to the
        // orders.
        if (self && step < 0)
            self->m_focus[Orders]->requestFocus();
    };
    params.onOpenDocument = [self](const QString& document) {
        if (!self)
            return;
        const QString number = document.trimmed();
        if (number.isEmpty())
            return;
        // Opening the document that is already marked takes the mark off, and another number moves
        // it. The mark reaches the table only as a build parameter, hence the rebuild that
        // follows.
        if (self->m_data.markedDocument && *self->m_data.markedDocument == number)
            self->m_data.markedDocument.reset();
        else
            self->m_data.markedDocument = number;
        self->rebuildItems();
    };
    params.markedDocument = m_data.markedDocument;
    params.showFooter = true;
    params.balanceFooter = true;
    params.footerLabelKey = QStringLiteral("SUBANAL");
    return params;
}

// ---- item checks ----

QString FinansijskoGrids::picture(const QString& key, const ZuvTableRow& row) const
{
    // Decides from the row's account whether SUBANAL and SIFOJ are to be filled in: "@K" for a
    // field that takes a code and "." for one that codeCheck() lets stay empty. The first
    // character of the account's fax field rules: 1 gives "." for SUBANAL only, 4 for SIFOJ only,
    // 3 for both, and anything else for neither. An account that is not found gives "." for both.
    if (key == u"RBR")
        return QStringLiteral(".");
    if (key != u"SUBANAL" && key != u"SIFOJ")
        return QStringLiteral("@K");
    // The account is read from the rows held in memory, because the picture must be answered at
    // once and cannot wait for a query.
    const SifarnikRow account = SifarnikRepository(m_session).rowInRam(QStringLiteral("s_kp"), finCell(row, QStringLiteral("KONTO")).trimmed());
    if (!account)
        return QStringLiteral(".");
    QString fax = account.value(QStringLiteral("fax")).trimmed();
    if (fax.isEmpty())
        fax = account.value(QStringLiteral("FAX")).trimmed();
    // An empty field gives a null character, which matches none of the digits, so both columns
    // then take a code.
    const QChar kind = fax.isEmpty() ? QChar() : fax.at(0);
    if (key == u"SUBANAL")
        return kind == u'1' || kind == u'3' ? QStringLiteral(".") : QStringLiteral("@K");
    return kind == u'3' || kind == u'4' ? QStringLiteral(".") : QStringLiteral("@K");
}

QCoro::Task<std::optional<QString>> FinansijskoGrids::codeCheck(ZuvTableRow& row, QString key, QVariant value, QString lookup)
{
    // A field that belongs to no code list has nothing to be checked against, so any value passes,
    // a blank one included.
    const std::optional<QString> entity = finSifarnikEntity(key, lookup);
    if (!entity)
        co_return std::nullopt;
    const QString typed = zuvFieldText(value);
    if (!typed.trimmed().isEmpty()) {
        // SUBANAL and SIFPP are resolved together with the account in the row, the same account
        // their look-up uses; the other codes are resolved on their own.
        const QString account = key == u"SUBANAL" || key == u"SIFPP" ? finCell(row, QStringLiteral("KONTO")).trimmed() : QString();
        auto resolving = ZuvSifarnik::resolve(SifarnikRepository(m_session), finSifarnikTable(*entity), typed, account);
        const std::optional<QString> stored = co_await resolving;
        if (!stored)
            co_return QStringLiteral("Šifra ") + typed + QStringLiteral(" ne postoji u šifarniku ") + finSifarnikTitle(*entity, m_data.financialDetails)
                + QStringLiteral(". Pritisnite F2 za izbor.");
        // The code is written back in the form the code list holds, which may differ from what was
        // typed. This happens after a wait, so the caller must keep the row alive until the task
        // has finished.
        row[key] = *stored;
        co_return std::nullopt;
    }
    // A blank code passes when the account does not ask for it. With an account whose kind is 1,
    // an empty SUBANAL is accepted here; with kind 4 it goes on and is refused as mandatory.
    if (picture(key, row) == u".")
        co_return std::nullopt;
    static const QStringList optional{"SIFOJ", "OBJ", "SIF_1", "SIF_2", "SIF_3"};
    if (optional.contains(key))
        co_return std::nullopt;
    co_return QStringLiteral("Polje ") + (key == u"SUBANAL" ? QStringLiteral("Subanalitika") : key) + QStringLiteral(" je obavezno.");
}

std::optional<QString> FinansijskoGrids::dateCheck(const ZuvTableRow& row, const QString& key, const QVariant& value) const
{
    const QString shown = zuvDateOnly(value);
    // An empty value date and 01.01.1900 both stand for no value date, so they must be let through
    // before the parsing and the comparisons below.
    if (key == u"DATVAL" && (shown.trimmed().isEmpty() || shown == u"01.01.1900"))
        return std::nullopt;
    const std::optional<QDate> date = zuvParseDateOnly(shown);
    if (!date)
        return QStringLiteral("Datum nije ispravan (dd.MM.yyyy).");
    // The order's date is read when the check runs, so it follows the selected order. Without a
    // readable one, neither item date can be accepted.
    const std::optional<QDate> order = zuvParseDateOnly(zuvDateOnly(finText(m_data.row(Orders), QStringLiteral("DATUM"))));
    if (!order)
        return QStringLiteral("Datum naloga nije ispravan.");
    // With an order dated 15.03.2026, an item of 15.03.2026 passes and one of 16.03.2026 is
    // refused. The value date has no such upper limit and may fall after the order.
    if (key == u"DATUM" && *date > *order)
        return QStringLiteral("Datum stavke ne moze biti posle datuma naloga.");
    if (key == u"DATVAL") {
        // The value date is compared with the item's own date: 10.03.2026 is refused for an item
        // of 12.03.2026, and the same day passes. If the item's date cannot be read, this
        // comparison is skipped and the refusal is left to the check of DATUM.
        const std::optional<QDate> itemDate = zuvParseDateOnly(zuvDateOnly(row.value(QStringLiteral("DATUM"))));
        if (itemDate && *date < *itemDate)
            return QStringLiteral("Valuta ne moze biti pre datuma stavke.");
    }
    return std::nullopt;
}

QList<std::pair<QString, QString>> FinansijskoGrids::returnableDocuments() const
{
    // The set only remembers which sources were already met; the list keeps them in the order of
    // the items. Three items with the sources A, A and B give A, B.
    std::set<std::pair<QString, QString>> seen;
    QList<std::pair<QString, QString>> out;
    for (const QJsonObject& item : m_data.items) {
        if (const auto source = finReturnableSource(item); source && seen.insert(*source).second)
            out.append(*source);
    }
    return out;
}

// The text and the row are taken by value, so the coroutine holds its own copies while the dialog
// is open, even if the table changes its row meanwhile. An empty result means that nothing was
// chosen.
QCoro::Task<std::optional<QJsonObject>> FinansijskoGrids::pickOpenItem(QString typed, ZuvTableRow r)
{
    auto showing = showFinOpenItems(m_owner, m_api, typed, m_data.selectedVnal(), m_data.selectedNalog(), finRowJson(r));
    co_return co_await showing;
}
} // namespace zuv
