// The three grids of the finance window: their columns and rules, the checks of every item cell as
// it is typed, and the callbacks that write kinds, orders and items to the server.

#include "finance/finansijsko_app.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "finance/fin_item_rules.h"
#include "finance/fin_open_items_dialog.h"
#include "finance/fin_sef_document_dialog.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_balance.h"
#include "ui/table/zuv_table_controller.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace zuv {

namespace {

// Fills just the key, the title and the width. Everything else in ZuvTableColumn keeps its default
// until the caller sets it, so a column made here still needs its editing flag, its checks and its
// display.
ZuvTableColumn column(const QString& key, const QString& title, double width)
{
    ZuvTableColumn c;
    c.key = key;
    c.title = title;
    c.width = width;
    return c;
}

// A column's value as text. A key the row doesn't hold goes through the same path, as the empty
// QVariant that row.value gives for it.
QString cell(const ZuvTableRow& row, const QString& key)
{
    return zuvFieldText(row.value(key));
}

// Tells a row still being created from one that came from the server. The mark must be present and
// not null, so a row that carries the key with a null value counts as an existing one. The choice
// between add and edit in the save methods rests on this.
bool fresh(const ZuvTableRow& row)
{
    return row.contains(kZuvCreateMode) && !row.value(kZuvCreateMode).isNull();
}

// Keeps every field of the server's object, including those without a column, such as BANK_PDFS,
// SEF_LINKS and ID, which later steps read back from the row.
ZuvTableRow toRow(const QJsonObject& object)
{
    return ZuvTableRow(object.toVariantMap());
}

QJsonObject toJson(const ZuvTableRow& row)
{
    QJsonObject object;
    for (auto it = row.begin(); it != row.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return object;
}

// Turns a cell into what the server is sent. The order of the tests matters: truth values stay
// JSON booleans and dates take the window's format before the general text conversion could touch
// them. A date of 5 March 2024 becomes "05.03.2024", and a null or missing value becomes an empty
// text, not a JSON null.
QJsonValue wireValue(const QVariant& value)
{
    // Amounts and every other value travel as text, dates as the window shows them.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (!value.isValid() || value.isNull())
        return QString();
    return zuvFieldText(value);
}

// The item fields that itemColumns places by hand. A field definition with one of these keys must
// not add the column a second time.
const QStringList kFixedItemKeys{"KONTO", "SIFOJ", "SUBANAL", "DUG", "POT", "BRDOK", "VK", "DATUM", "DATVAL"};

} // namespace

// Proposes the highest numeric order number plus one. Numbers that don't parse are passed over:
// with "3", "12" and "A7" in the list the proposal is "13", and an empty list gives "1". It looks
// just at the orders loaded now, so saveTop still takes over the number in the server's reply.
ZuvTableRow FinansijskoApp::newHeaderRow() const
{
    qint64 highest = 0;
    for (const QJsonObject& h : m_headers) {
        bool ok = false;
        const qint64 n = finText(h, QStringLiteral("NALOG")).trimmed().toLongLong(&ok);
        if (ok && n > highest)
            highest = n;
    }
    bool yearOk = false;
    const int year = m_session.posGod.trimmed().toInt(&yearOk);
    const QDate today = QDate::currentDate();
    // The date has to fall in the business year or the grid's own check would refuse it. In the
    // current year it is today; for another year, say 2023 while the calendar shows 2024, it is
    // 01.01.2023. When the year can't be read as a number, it is 1 January of the calendar year.
    const QDate date = !yearOk ? QDate(today.year(), 1, 1) : year == today.year() ? today : QDate(year, 1, 1);
    return ZuvTableRow{{QStringLiteral("NALOG"), QString::number(highest + 1)},
                       {QStringLiteral("DATUM"), date.toString(QStringLiteral("dd.MM.yyyy"))},
                       {QStringLiteral("STATUS"), QString()},
                       {QStringLiteral("DATOBR"), QString()}};
}

// Builds the column order in three steps: the row number and the account, then the fixed fields,
// then whatever else the order kind defines, in the order of its definitions. rebuildItems makes
// one column for each key returned.
QStringList FinansijskoApp::itemColumns() const
{
    QStringList keys{QStringLiteral("RBR"), QStringLiteral("KONTO")};
    bool unit = false;
    // SIFOJ is shown when the kind defines it, and its place right after the account is fixed,
    // wherever the definition stands in the list.
    for (const QJsonObject& f : m_fields)
        unit = unit || finText(f, QStringLiteral("key")) == u"SIFOJ";
    if (unit)
        keys << QStringLiteral("SIFOJ");
    keys << QStringLiteral("SUBANAL") << QStringLiteral("DUG") << QStringLiteral("POT") << QStringLiteral("BRDOK") << QStringLiteral("VK")
         << QStringLiteral("DATUM") << QStringLiteral("DATVAL");
    for (const QJsonObject& f : m_fields) {
        const QString key = finText(f, QStringLiteral("key"));
        // Leaves out empty keys, the keys already placed above and repeated definitions. A kind
        // that defines DUG, OBJ and OBJ again gains one extra column, OBJ.
        if (!key.isEmpty() && key != u"RBR" && !kFixedItemKeys.contains(key) && !keys.contains(key))
            keys << key;
    }
    return keys;
}

// Gives a grid its columns, rules, rows and callbacks anew from the window's present state. The
// rights are worked out here and copied into the lambdas, so a change of m_busy, m_modal, the
// selection or the rights has no effect on them until the grid is built again.
void FinansijskoApp::rebuildGrid(int grid)
{
    if (grid == Items) {
        rebuildItems();
        return;
    }
    // The callbacks below are kept by the table and may run or resume after the window is gone, so
    // they hold this guarded pointer and test it instead of capturing the raw one.
    QPointer<FinansijskoApp> self(this);
    ZuvTableConfig config;
    ZuvTableParams params;
    QList<ZuvTableRow> rows;
    const bool idle = !m_busy && !m_modal;
    if (grid == Types) {
        // Order kinds may be changed by a supervisor alone, while the orders grid below asks just
        // for a selected kind. Both need a window that is not read-only, not busy and has no
        // dialog open.
        const bool may = !m_readonly && m_supervisor && idle;
        ZuvTableColumn vnal = column(QStringLiteral("VNAL"), QStringLiteral("Oznaka"), 70);
        ZuvTableColumn naziv = column(QStringLiteral("NAZIV"), QStringLiteral("Opis"), 312.5);
        vnal.editable = naziv.editable = true;
        // The code identifies the kind on the server, so it can be typed while the row is new and
        // stays fixed afterwards. The name can be changed later.
        vnal.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(fresh(row)); };
        // One check serves both columns and tells them apart by key. Lengths are counted after
        // trimming, so " 10 " counts as two characters and passes, while a code of blanks counts
        // as zero and is refused.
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
        const bool shownKind = !m_loading[0] && !m_loading[1] && m_headersVnal.has_value();
        const QString shown = m_headersVnal.value_or(QString());
        config.rowDeletable = [may, shownKind, shown](const ZuvTableRow& row) {
            return std::optional<bool>(may && shownKind && cell(row, QStringLiteral("VNAL")).trimmed() == shown.trimmed());
        };
        config.newRowDefaults = [] { return ZuvTableRow{{QStringLiteral("VNAL"), QString()}, {QStringLiteral("NAZIV"), QString()}}; };
        for (const QJsonObject& t : m_types)
            rows.append(toRow(t));
        params.editable = may;
        // The callback is set when adding is allowed and does no work of its own. The starting
        // values of the new row come from newRowDefaults and the writing is done by onSaveRow.
        if (may)
            params.onAdd = []() -> QCoro::Task<void> { co_return; };
    } else {
        // An order belongs to a kind, so without a selected kind there is nothing to add to and
        // the grid stays closed to changes.
        const bool may = !m_readonly && row(Types).has_value() && idle;
        ZuvTableColumn nalog = column(QStringLiteral("NALOG"), QStringLiteral("Broj"), 90);
        ZuvTableColumn datum = column(QStringLiteral("DATUM"), QStringLiteral("Datum knjiženja"), 150);
        ZuvTableColumn status = column(QStringLiteral("STATUS"), QStringLiteral("Status"), 70);
        ZuvTableColumn datobr = column(QStringLiteral("DATOBR"), QStringLiteral("Datum obrade"), 150);
        datum.date = datobr.date = true;
        nalog.editable = datum.editable = true;
        // saveTop sends the stored number as the identity of an edited order, so the number can be
        // typed in a new row alone.
        nalog.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(fresh(row)); };
        // Adds "PDF" after the number when the order has bank statements attached, so order 15
        // shows as "15  PDF". This changes the displayed text alone; NALOG in the row keeps the
        // bare number for saving.
        nalog.display = [](const ZuvTableRow& row) -> std::optional<QString> {
            const QVariant pdfs = row.value(QStringLiteral("BANK_PDFS"));
            const bool has = pdfs.typeId() == QMetaType::QVariantList && !pdfs.toList().isEmpty();
            return cell(row, QStringLiteral("NALOG")).trimmed() + (has ? QStringLiteral("  PDF") : QString());
        };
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
        // The year is compared as text with the trimmed business year. For 2024 the date
        // 31.12.2023 is refused, and so is any text that doesn't parse as a date.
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
        // An empty STATUS means the order is still open to change. A new row is let through by its
        // creation mark without looking at its status.
        config.rowEditable = [may](const ZuvTableRow& row) {
            return std::optional<bool>(may && (fresh(row) || cell(row, QStringLiteral("STATUS")).trimmed().isEmpty()));
        };
        // Deletion is not narrowed by status here. An officialised order gets as far as deleteTop,
        // which refuses it with a message that tells the operator why.
        config.rowDeletable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
        // Asked of the window when a row is created, not when the grid is built, so the proposed
        // number follows the orders loaded at that moment.
        config.newRowDefaults = [self] { return self ? self->newHeaderRow() : ZuvTableRow(); };
        // The key differs for each kind, because this one table shows the orders of whichever kind
        // is selected.
        config.memoryKey = selectedVnal();
        for (const QJsonObject& h : m_headers)
            rows.append(toRow(h));
        params.editable = may;
        if (may)
            params.onAdd = []() -> QCoro::Task<void> { co_return; };
        params.onActivate = [self](int index) {
            if (self)
                self->openBankPdf(index);
        };
    }
    // From here on the settings are shared by the kinds and the orders. Both save and delete
    // through saveTop and deleteTop, which choose the path by the grid number captured here.
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    config.enterEditsRow = false;
    config.rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit, ZuvTableRowAction::Insert, ZuvTableRowAction::Delete};
    params.controller = m_controllers[grid];
    params.focusNode = m_focus[grid];
    // No selection is held as a negative number, and the table is then given the first row
    // instead.
    params.selectedIndex = m_selected[grid] < 0 ? 0 : m_selected[grid];
    params.onSaveRow = [self, grid](ZuvTableRow stored, ZuvTableRow working) -> QCoro::Task<void> {
        if (self)
            co_await self->saveTop(grid, stored, working);
    };
    params.onDeleteRow = [self, grid](ZuvTableRow r) -> QCoro::Task<void> {
        if (self)
            co_await self->deleteTop(grid, r);
    };
    params.onSelectionChanged = [self, grid](int index) {
        if (self)
            self->select(grid, index);
    };
    params.onWorkingRowChanged = [self, grid](const std::optional<ZuvTableRow>& working) {
        if (self)
            self->editing(grid, working);
    };
    params.onKey = [self, grid](QKeyEvent* e) -> std::optional<bool> { return self ? self->keys(grid, e) : std::nullopt; };
    params.arrowsNavigate = true;
    // Left and right move the keyboard to the neighbouring grid by its number. A step past the
    // first or the last grid is ignored, so the focus doesn't wrap around.
    params.onHorizontalArrow = [self, grid](int step) {
        if (!self)
            return;
        const int next = grid + step;
        if (next >= 0 && next < 3)
            self->m_focus[next]->requestFocus();
    };
    m_tables[grid]->build(rows, config, params);
}

// Builds the items grid from the fields of the selected order's kind. It needs its own method
// because the columns vary with the kind, and because marking a document redraws this grid alone.
void FinansijskoApp::rebuildItems()
{
    const bool may = editable() && !m_busy && !m_modal;
    QMap<QString, QJsonObject> definitions;
    // Where a key is defined twice, the later definition is the one kept. A fixed column without a
    // definition gets an empty object below, and itemColumn then uses the key as its title.
    for (const QJsonObject& f : m_fields)
        definitions.insert(finText(f, QStringLiteral("key")), f);
    ZuvTableConfig config;
    config.columns.append(sefLinkColumn());
    for (const QString& key : itemColumns())
        config.columns.append(itemColumn(key, definitions.value(key)));
    setItemRules(config, may);
    config.options = itemOptions(may);
    QList<ZuvTableRow> rows;
    for (const QJsonObject& item : m_items)
        rows.append(toRow(item));
    m_tables[Items]->build(rows, config, itemParams(may));
}

// The first column: a mark on an item linked to the documents it came from (an e-invoice, a fiscal
// receipt…); a double click opens them.
ZuvTableColumn FinansijskoApp::sefLinkColumn()
{
    QPointer<FinansijskoApp> self(this);
    ZuvTableColumn link = column(QStringLiteral("__SEF_LINK"), QStringLiteral("SEF"), 38);
    link.display = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QVariant links = row.value(QStringLiteral("SEF_LINKS"));
        return links.typeId() == QMetaType::QVariantList && !links.toList().isEmpty() ? QStringLiteral("\u25CF") : QString();
    };
    link.tooltip = [](const ZuvTableRow& row) -> std::optional<QString> {
        const QVariant links = row.value(QStringLiteral("SEF_LINKS"));
        if (links.typeId() == QMetaType::QVariantList && !links.toList().isEmpty())
            return QStringLiteral("Dupli klik — otvori povezani eRačun / fiskalni račun / PE");
        return std::nullopt;
    };
    // Reads the window's state at the moment of the double click. An open cell editor, a running
    // operation or another dialog makes the click do nothing.
    link.onDoubleTap = [self](const ZuvTableRow& row) {
        if (!self || self->m_busy || self->m_modal || self->editorOpen())
            return;
        const QList<QJsonObject> links = finRows(QJsonValue::fromVariant(row.value(QStringLiteral("SEF_LINKS"))));
        if (links.isEmpty())
            return;
        // Set before the dialog starts, so a second double click is turned away by the test above
        // while the first dialog is being shown.
        self->m_modal = true;
        // The coroutine takes what it needs as parameters and captures nothing. Parameters are
        // copied into the coroutine's own frame, whereas captures would live in this temporary
        // lambda, which is gone once the statement ends, long before the dialog closes.
        [](QPointer<FinansijskoApp> self, QJsonObject item, QList<QJsonObject> links) -> QCoro::Task<void> {
            auto showing = showFinSefDocument(self, self->m_session, self->m_api, item, links, self->selectedNalog(), self->selectedVnal());
            co_await showing;
            if (self)
                self->m_modal = false;
        }(self, toJson(row), links);
    };
    return link;
}

// An item's column as the order kind's field definition describes it: its type, its check as it
// is typed and its look-up.
ZuvTableColumn FinansijskoApp::itemColumn(const QString& key, const QJsonObject& def)
{
    QPointer<FinansijskoApp> self(this);
    static const QStringList truthTypes{"bool", "boolean", "logical", "l", "checkbox"};
    static const QStringList dateKeys{"DATUM", "DATVAL", "DATPRIJ", "DATPL"};
    const QString type = finText(def, QStringLiteral("type")).toLower();
    const QString lookup = finText(def, QStringLiteral("lookup")).trimmed();
    const double width = key == u"RBR" ? 55 : key == u"VK" ? 210 : key == u"BRDOK" ? 150 : 110;
    QString title = finText(def, QStringLiteral("label"));
    if (key == u"RBR")
        title = QStringLiteral("R.br.");
    ZuvTableColumn c = column(key, title.isEmpty() ? key : title, width);
    // The row number returns early, before the column is made editable or given a check. It is
    // shown with a full stop, so 3 appears as "3.".
    if (key == u"RBR") {
        c.numeric = true;
        c.display = [](const ZuvTableRow& row) -> std::optional<QString> {
            return QString::number(row.value(QStringLiteral("RBR")).toLongLong()) + u'.';
        };
        c.picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral(".")); };
        return c;
    }
    c.editable = true;
    // A field is a date when its definition says so or when its key is one of the known date keys.
    // The second test covers the fixed date columns even when the kind's definition gives no type.
    c.date = type == u"date" || dateKeys.contains(key);
    // These two dates may be left blank. DATVAL may be blank as well, but by another way:
    // dateCheck accepts it and saveItem replaces it with 01.01.1900.
    c.allowEmptyDate = key == u"DATPRIJ" || key == u"DATPL";
    c.numeric = type == u"number" || key == u"DUG" || key == u"POT";
    c.logical = truthTypes.contains(type);
    // The two amounts count as numbers whatever type their definition gives. Typed text is parsed
    // by finParseNumber with the key, and the shown text is made from the row's value without
    // changing it.
    if (type == u"number" || key == u"DUG" || key == u"POT") {
        c.parse = [key](const QString& typed) { return QVariant(finParseNumber(key, typed)); };
        c.display = [key](const ZuvTableRow& row) -> std::optional<QString> { return finAmountText(row.value(key)); };
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    }
    c.picture = [self, key](const ZuvTableRow& row) -> std::optional<QString> {
        return self ? self->picture(key, row) : QStringLiteral("@K");
    };
    // This test comes before the look-up test, so the two dates keep their check against the order
    // even if the definition names a look-up for them.
    if (key == u"DATUM" || key == u"DATVAL") {
        c.onCommit = [self](ZuvTableRow& row, QString k, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return self->dateCheck(row, k, value);
        };
    } else if (!lookup.isEmpty() || key == u"SUBANAL" || key == u"SIFOJ") {
        // Goes to codeCheck for every field with a look-up, and for SUBANAL and SIFOJ even without
        // one, because whether they may stay empty depends on the account.
        c.onCommit = [self, lookup](ZuvTableRow& row, QString k, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await self->codeCheck(row, k, value, lookup);
        };
    }
    // BRDOK is left out because its choices are open items and not codes from a list; it gets its
    // own look-up further down.
    if (!lookup.isEmpty() && key != u"BRDOK") {
        // For these four keys the column is told not to show the commit error. codeCheck still
        // returns its refusal for them, so the value is not accepted either way.
        c.showCommitError = !(key == u"KONTO" || key == u"SIFOJ" || key == u"SUBANAL" || key == u"SIFPP");
        c.lookup = [self, lookup](QWidget* anchor, ZuvTableRow& row, QString k, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
            if (!self)
                co_return std::nullopt;
            const std::optional<QString> entity = finSifarnikEntity(k, lookup);
            if (!entity)
                co_return std::nullopt;
            std::optional<QVariantMap> chosen;
            // The choice for these two keys depends on the account already typed in the row, so
            // the list is opened with that account as well as the text typed so far. Other keys
            // open the picker of their entity with the typed text alone.
            if (k == u"SUBANAL" || k == u"SIFPP") {
                ZuvSifarnikOpenOptions options;
                options.accountCode = cell(row, QStringLiteral("KONTO")).trimmed();
                options.initialCode = typed;
                auto opening = ZuvSifarnik::open(anchor, SifarnikRepository(self->m_session), QStringLiteral("s_pp"), options);
                chosen = co_await opening;
            } else {
                ZuvSifarnikPickerOptions options;
                options.initialCode = typed;
                auto opening = openSifarnikPicker(anchor, *entity, self->m_session, finSifarnikTitle(*entity, self->m_financialDetails), options);
                chosen = co_await opening;
            }
            if (!chosen)
                co_return std::nullopt;
            // Just the code of the chosen row goes back to the cell.
            co_return ZuvLookupResult::plain(ZuvSifarnik::rowCode(*chosen));
        };
    }
    if (key == u"BRDOK") {
        c.lookup = [self](QWidget*, ZuvTableRow& row, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
            // editable() is asked when the look-up is called and not when the grid is built, so an
            // order that was closed to changes in the meantime gives no choice.
            if (!self || !self->editable())
                co_return std::nullopt;
            auto picking = self->pickOpenItem(typed, row);
            const std::optional<QJsonObject> chosen = co_await picking;
            if (!chosen)
                co_return std::nullopt;
            // The answer is built from the row being edited together with the chosen open item, so
            // it can take the values already typed into account. The browsing look-up below
            // returns the document number alone.
            co_return ZuvLookupResult::selection(finOpenItemChoice(toJson(row), *chosen));
        };
        c.advanceAfterLookup = false;
        c.browseLookup = [self](QWidget*, ZuvTableRow row, QString, QVariant value) -> QCoro::Task<std::optional<QVariant>> {
            if (!self || !self->editable())
                co_return std::nullopt;
            auto picking = self->pickOpenItem(zuvFieldText(value), row);
            const std::optional<QJsonObject> chosen = co_await picking;
            if (!chosen)
                co_return std::nullopt;
            co_return QVariant(finText(chosen, QStringLiteral("BRDOK")));
        };
    }
    return c;
}

// How the items grid numbers, inserts, deletes and fills its rows while the order may be changed.
void FinansijskoApp::setItemRules(ZuvTableConfig& config, bool may)
{
    QPointer<FinansijskoApp> self(this);
    // Read once for this build. The dates proposed for new items are those of the order selected
    // now, so the items grid must be built again when another order is selected or its date
    // changes.
    const QString orderDate = zuvDateOnly(finText(row(Orders), QStringLiteral("DATUM")));
    config.numberKey = QStringLiteral("RBR");
    config.searchKey = QStringLiteral("RBR");
    config.searchWidth = 0;
    // Kind and number together name the order, since the same number can occur under two kinds:
    // order 5 of kind 10 gives "10/5".
    config.memoryKey = selectedVnal() + u'/' + selectedNalog();
    config.allowInsert = may;
    config.allowInsertBefore = true;
    config.allowDelete = may;
    config.rowEditable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    config.rowDeletable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    config.lastGridKey = QStringLiteral("DATVAL");
    config.verticalOrder = finDetailFields(m_financialDetails, m_financialObject);
    config.verticalLabels = {{QStringLiteral("OSN_POR"), QStringLiteral("Osnovica opšta")}, {QStringLiteral("OSN_PORP"), QStringLiteral("Osnovica posebna")}};
    // The kind's own labels are inserted last and replace the two general ones above when the keys
    // are the same.
    for (auto it = m_financialDetails.begin(); it != m_financialDetails.end(); ++it)
        config.verticalLabels.insert(it.key(), it.value());
    // A new item goes on with the document of the item before it: the items of one document are
    // typed one after another.
    const QString lastDocument = m_items.isEmpty() ? QString() : finText(m_items.last(), QStringLiteral("BRDOK"));
    // Both dates start as the order's date, which dateCheck accepts, and both amounts start at
    // zero. The document number comes from the last item of the order, also when the new row is
    // inserted higher up. The values are captured at build time, so the reload after each save
    // brings the next ones.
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
    // The other callbacks quietly do nothing when the window is gone. This one owes the table an
    // amount, so it throws rather than hand back an empty value that could be taken for a balance.
    balance.cardBalance = [self](ZuvTableRow r) -> QCoro::Task<QVariant> {
        if (!self)
            throw AppError(QStringLiteral("Nalog nije dostupan za izmenu."));
        co_return co_await self->cardBalance(r);
    };
    config.balanceShortcut = balance;
    // The memory is a member of the window and the config is made anew on each build, so what was
    // remembered doesn't depend on the life of one config.
    config.rowCopyMemory = m_copyMemory;

}

// The items' extra row menu: copying across and giving documents back to the container.
QList<ZuvTableOption> FinansijskoApp::itemOptions(bool may)
{
    QPointer<FinansijskoApp> self(this);
    ZuvTableOption copy;
    copy.label = QStringLiteral("Kopiranje");
    copy.afterStandard = true;
    // Copying rewrites other items of the order, so it also waits until no cell editor is open.
    // copyAcrossItems tests the same conditions again when it runs, because this value dates from
    // the last build.
    const bool quiet = may && !editorOpen();
    copy.enabled = [quiet](const ZuvTableRow&) { return std::optional<bool>(quiet); };
    copy.action = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (self)
            co_await self->copyAcrossItems(r);
    };
    ZuvTableOption one;
    one.label = QStringLiteral("Vrati dokument u kontejner");
    one.rowSpecific = true;
    // Decided for each row: an item whose source finReturnableSource doesn't recognise has nothing
    // to give back.
    one.enabled = [may](const ZuvTableRow& r) { return std::optional<bool>(may && finReturnableSource(toJson(r)).has_value()); };
    one.action = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (self)
            co_await self->returnDocuments(r, false);
    };
    ZuvTableOption all;
    all.label = QStringLiteral("Vrati sva dokumenta u kontejner");
    all.rowSpecific = true;
    // Counts different documents and not items. Three items from one document leave this choice
    // disabled, since the single return above already covers that case.
    const bool several = returnableDocuments().size() > 1;
    all.enabled = [may, several](const ZuvTableRow&) { return std::optional<bool>(may && several); };
    all.action = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (self)
            co_await self->returnDocuments(r, true);
    };
    return {copy, one, all};

}

// The items grid's answers to the operator: saving, deleting, the selection and the keys.
ZuvTableParams FinansijskoApp::itemParams(bool may)
{
    QPointer<FinansijskoApp> self(this);
    ZuvTableParams params;
    params.controller = m_controllers[Items];
    params.focusNode = m_focus[Items];
    params.selectedIndex = m_selected[Items] < 0 ? 0 : m_selected[Items];
    params.editable = may;
    if (may)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow working) -> QCoro::Task<void> {
        if (self)
            co_await self->saveItem(stored, working);
    };
    params.onDeleteRow = [self](ZuvTableRow r) -> QCoro::Task<void> {
        if (self)
            co_await self->deleteItem(r);
    };
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->select(Items, index);
    };
    params.onWorkingRowChanged = [self](const std::optional<ZuvTableRow>& working) {
        if (self)
            self->editing(Items, working);
    };
    params.onKey = [self](QKeyEvent* e) -> std::optional<bool> { return self ? self->keys(Items, e) : std::nullopt; };
    params.arrowsNavigate = true;
    // The items are the last grid, so just a step to the left has somewhere to go.
    params.onHorizontalArrow = [self](int step) {
        if (self && step < 0)
            self->m_focus[Orders]->requestFocus();
    };
    params.onOpenDocument = [self](const QString& document) {
        if (!self)
            return;
        const QString number = document.trimmed();
        if (number.isEmpty())
            return;
        // Works as a switch: opening the marked document again takes the mark off, and opening
        // another one moves the mark to it. With "F-12" marked, "F-12" clears it and "F-13"
        // replaces it.
        if (self->m_markedDocument && *self->m_markedDocument == number)
            self->m_markedDocument.reset();
        else
            self->m_markedDocument = number;
        // The mark reaches the table through the parameters of a build, so changing the member
        // alone would show nothing.
        self->rebuildItems();
    };
    params.markedDocument = m_markedDocument;
    params.showFooter = true;
    params.balanceFooter = true;
    params.footerLabelKey = QStringLiteral("SUBANAL");
    return params;
}

// ---- item checks ----

QString FinansijskoApp::picture(const QString& key, const ZuvTableRow& row) const
{
    // The account decides which cells must be filled. "." is the answer for a cell that codeCheck
    // lets stay empty, and "@K" for one that is typed normally.
    if (key == u"RBR")
        return QStringLiteral(".");
    if (key != u"SUBANAL" && key != u"SIFOJ")
        return QStringLiteral("@K");
    // The account is looked up in the rows held in memory, because this method answers at once and
    // can't wait for a load. An account that isn't found gives "." for both dependent fields.
    const SifarnikRow account = SifarnikRepository(m_session).rowInRam(QStringLiteral("s_kp"), cell(row, QStringLiteral("KONTO")).trimmed());
    if (!account)
        return QStringLiteral(".");
    QString fax = account.value(QStringLiteral("fax")).trimmed();
    if (fax.isEmpty())
        fax = account.value(QStringLiteral("FAX")).trimmed();
    // The first character of the account's fax field is used as its kind. With '1' SUBANAL gets
    // "."; with '4' SIFOJ does; with '3' both do; with any other character, or an empty field,
    // neither does.
    const QChar kind = fax.isEmpty() ? QChar() : fax.at(0);
    if (key == u"SUBANAL")
        return kind == u'1' || kind == u'3' ? QStringLiteral(".") : QStringLiteral("@K");
    return kind == u'3' || kind == u'4' ? QStringLiteral(".") : QStringLiteral("@K");
}

// Checks a typed code and, when it exists, writes the stored form of it into the row. The row is a
// reference used after the wait, so the caller has to keep it alive until the check has finished.
QCoro::Task<std::optional<QString>> FinansijskoApp::codeCheck(ZuvTableRow& row, QString key, QVariant value, QString lookup)
{
    const std::optional<QString> entity = finSifarnikEntity(key, lookup);
    if (!entity)
        co_return std::nullopt;
    const QString typed = zuvFieldText(value);
    if (!typed.trimmed().isEmpty()) {
        // The same code may be valid under one account and not under another for these two keys,
        // so the account goes along. Other codes are resolved with an empty account.
        const QString account = key == u"SUBANAL" || key == u"SIFPP" ? cell(row, QStringLiteral("KONTO")).trimmed() : QString();
        auto resolving = ZuvSifarnik::resolve(SifarnikRepository(m_session), finSifarnikTable(*entity), typed, account);
        const std::optional<QString> stored = co_await resolving;
        if (!stored)
            co_return QStringLiteral("Šifra ") + typed + QStringLiteral(" ne postoji u šifarniku ") + finSifarnikTitle(*entity, m_financialDetails)
                + QStringLiteral(". Pritisnite F2 za izbor.");
        // What was typed is replaced by the code as the list holds it, so the save sends the
        // list's own form.
        row[key] = *stored;
        co_return std::nullopt;
    }
    // An empty cell is accepted when the account doesn't use the field. This must come before the
    // test for required fields, or an account of kind '1' would still demand a SUBANAL.
    if (picture(key, row) == u".")
        co_return std::nullopt;
    // These codes may stay empty whatever the account says. Any other field that reaches this
    // point empty is refused.
    static const QStringList optional{"SIFOJ", "OBJ", "SIF_1", "SIF_2", "SIF_3"};
    if (optional.contains(key))
        co_return std::nullopt;
    co_return QStringLiteral("Polje ") + (key == u"SUBANAL" ? QStringLiteral("Subanalitika") : key) + QStringLiteral(" je obavezno.");
}

// Keeps the item's dates in line: DATUM no later than the order's date, DATVAL no earlier than
// DATUM. With an order of 31.03.2024 and an item of 15.03.2024, a DATVAL of 15.03.2024 passes,
// 10.03.2024 is refused, and so is an item dated 02.04.2024.
std::optional<QString> FinansijskoApp::dateCheck(const ZuvTableRow& row, const QString& key, const QVariant& value) const
{
    const QString shown = zuvDateOnly(value);
    // An empty DATVAL and 01.01.1900 both stand for no date. The latter has to pass here, because
    // it is what saveItem writes for a blank, and it would fail the comparison with the item's
    // date below.
    if (key == u"DATVAL" && (shown.trimmed().isEmpty() || shown == u"01.01.1900"))
        return std::nullopt;
    const std::optional<QDate> date = zuvParseDateOnly(shown);
    if (!date)
        return QStringLiteral("Datum nije ispravan (dd.MM.yyyy).");
    // The parameter row hides the window's method of the same name, hence the explicit this.
    const std::optional<QDate> order = zuvParseDateOnly(zuvDateOnly(finText(this->row(Orders), QStringLiteral("DATUM"))));
    if (!order)
        return QStringLiteral("Datum naloga nije ispravan.");
    if (key == u"DATUM" && *date > *order)
        return QStringLiteral("Datum stavke ne moze biti posle datuma naloga.");
    if (key == u"DATVAL") {
        const std::optional<QDate> itemDate = zuvParseDateOnly(zuvDateOnly(row.value(QStringLiteral("DATUM"))));
        // When the item's own date can't be read, this comparison is left out and DATVAL is
        // accepted.
        if (itemDate && *date < *itemDate)
            return QStringLiteral("Valuta ne moze biti pre datuma stavke.");
    }
    return std::nullopt;
}

// ---- writes ----

QCoro::Task<void> FinansijskoApp::saveTop(int grid, ZuvTableRow stored, ZuvTableRow working)
{
    QPointer<FinansijskoApp> self(this);
    // The mode comes from the stored row, which carries the creation mark, and not from the values
    // being typed. A failed request throws through this method to the table that called it, and
    // the reload is then not reached.
    const QString mode = fresh(stored) ? QStringLiteral("add") : QStringLiteral("edit");
    if (grid == Orders) {
        QString number = cell(working, QStringLiteral("NALOG")).trimmed();
        const QString vnal = selectedVnal();
        // The number was cleared in the new row, so the server is asked for the next one of this
        // kind.
        if (mode == u"add" && number.isEmpty()) {
            auto next = m_api.request(QStringLiteral("/next"), false, {{QStringLiteral("vnal"), vnal}});
            const QJsonObject reply = co_await next;
            number = reply.value(u"nalog").toString().trimmed();
        }
        auto saving = m_api.request(QStringLiteral("/save"), true,
                                    {{QStringLiteral("mode"), mode},
                                     {QStringLiteral("vnal"), vnal},
                                     {QStringLiteral("nalog"), mode == u"add" ? number : cell(stored, QStringLiteral("NALOG"))},
                                     {QStringLiteral("datum"), zuvDateOnly(working.value(QStringLiteral("DATUM")))}});
        const QJsonObject reply = co_await saving;
        // The server may store a new order under another number than the one sent. Taking the
        // number from the reply lets the reload select the order that was really made.
        if (mode == u"add" && reply.contains(u"nalog"))
            number = reply.value(u"nalog").toString().trimmed();
        // The window may have been closed during the request. The order is saved by then, and
        // there is no list left to load.
        if (!self)
            co_return;
        auto reload = loadHeaders(mode == u"add" ? number : cell(stored, QStringLiteral("NALOG")));
        co_await reload;
        co_return;
    }
    // Codes are written in upper case: "a1" is saved as "A1", and that same form is used
    // afterwards to select the kind in the reloaded list.
    const QString code = (mode == u"add" ? cell(working, QStringLiteral("VNAL")) : cell(stored, QStringLiteral("VNAL"))).trimmed().toUpper();
    auto saving = m_api.request(QStringLiteral("/vrste/save"), true,
                                {{QStringLiteral("mode"), mode}, {QStringLiteral("vnal"), code}, {QStringLiteral("naziv"), cell(working, QStringLiteral("NAZIV"))}});
    const QJsonObject reply = co_await saving;
    if (!self)
        co_return;
    // The kind has been saved at this point; the warning is an addition to the success. It is
    // shown in the passing notice and the reload still follows.
    if (reply.contains(u"local_sync_warning")) {
        m_flash->setText(reply.value(u"local_sync_warning").toString());
        m_flash->show();
        m_flashTimer->start();
    }
    auto reload = loadTypes(code);
    co_await reload;
}

QCoro::Task<void> FinansijskoApp::deleteTop(int grid, ZuvTableRow r)
{
    QPointer<FinansijskoApp> self(this);
    if (grid == Orders) {
        // The orders grid offers deletion whatever the status, so this is where an officialised
        // order is stopped. The thrown text is what tells the operator the reason.
        if (!cell(r, QStringLiteral("STATUS")).trimmed().isEmpty())
            throw AppError(QStringLiteral("Ozvaničen nalog se ne može obrisati."));
        const QString vnal = selectedVnal();
        const QString nalog = cell(r, QStringLiteral("NALOG"));
        const QVariant pdfs = r.value(QStringLiteral("BANK_PDFS"));
        // Notes from the row whether bank statements were attached. It serves as a second sign
        // beside the count in the reply, so either one is enough to announce that documents have
        // been returned.
        const bool hadPdfs = pdfs.typeId() == QMetaType::QVariantList && !pdfs.toList().isEmpty();
        auto deleting = m_api.request(QStringLiteral("/delete"), true, {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}});
        const QJsonObject reply = co_await deleting;
        if (reply.value(u"returned_bank_statements").toDouble() > 0 || hadPdfs)
            ZuvPostingRefresh::returned(zuvDesktopSession(m_session), vnal, nalog);
        if (!self)
            co_return;
        // No order is named to be kept, since the one that was selected has just been deleted.
        auto reload = loadHeaders();
        co_await reload;
        co_return;
    }
    const QString code = cell(r, QStringLiteral("VNAL")).trimmed();
    // The orders in m_headers belong to the kind m_headersVnal. For another kind an empty list
    // would prove nothing, so the request is dropped without a message.
    if (code != m_headersVnal.value_or(QString()).trimmed())
        co_return;
    if (!m_headers.isEmpty())
        throw AppError(QStringLiteral("Vrsta naloga ima naloge i ne može se obrisati."));
    if (!typeDeletable())
        co_return;
    auto deleting = m_api.request(QStringLiteral("/vrste/delete"), true, {{QStringLiteral("vnal"), code}});
    const QJsonObject reply = co_await deleting;
    if (!self)
        co_return;
    if (reply.contains(u"local_sync_warning")) {
        m_flash->setText(reply.value(u"local_sync_warning").toString());
        m_flash->show();
        m_flashTimer->start();
    }
    auto reload = loadTypes();
    co_await reload;
}

// A change of the order's items under the revision they were read at. A change the server refuses
// because the order changed meanwhile (a conflict) reads the order again, so that the operator sees
// what it holds now; any other refusal leaves the row being edited as it is.
QCoro::Task<QJsonObject> FinansijskoApp::itemChange(QString path, server::JsonFields body)
{
    QPointer<FinansijskoApp> self(this);
    // The revision says which state of the order the change was based on. It is added here so that
    // saving and deleting an item can't leave it out.
    body.append({QStringLiteral("revision"), m_itemsRevision});
    // The refusal is kept and dealt with after the catch block, because C++ doesn't allow co_await
    // inside a handler. It is stored as a plain AppError, so that is the type the callers receive
    // when it is thrown again.
    std::optional<AppError> stale;
    QJsonObject reply;
    try {
        auto request = m_api.request(path, true, body);
        reply = co_await request;
    } catch (const FinConflictError& e) {
        stale = e;
    }
    if (stale) {
        if (self) {
            // Reads the items again silently, with no row named to be kept, before the refusal
            // goes on to the caller. The change itself is not sent a second time.
            auto reload = loadItems(std::nullopt, true);
            co_await reload;
        }
        throw *stale;
    }
    co_return reply;
}

// Sends a new item whole and an existing one as its changed fields alone, then reads the items
// again with the saved one selected.
QCoro::Task<void> FinansijskoApp::saveItem(ZuvTableRow stored, ZuvTableRow working)
{
    // The rights the grid was built with may have changed since, so they are asked for again
    // before anything is sent.
    if (!editable())
        throw AppError(QStringLiteral("Nalog nije dostupan za izmenu."));
    QPointer<FinansijskoApp> self(this);
    const QString vnal = selectedVnal();
    const QString nalog = selectedNalog();
    QJsonObject values;
    std::optional<qint64> keep;
    QString mode;
    QJsonValue rbr;
    if (fresh(stored)) {
        // The mark holds the way the row was created, and that text is sent on as the mode. The
        // number belonging to it comes from kZuvCreateRbr further down.
        mode = zuvFieldText(stored.value(kZuvCreateMode));
        for (auto it = working.begin(); it != working.end(); ++it) {
            // The table's own marks, the row number and the ID are not item fields. The number
            // travels beside the values, and a new item has no ID to send.
            if (it.key().startsWith(u"__ZUV_") || it.key().toUpper() == u"RBR" || it.key().toUpper() == u"ID")
                continue;
            values.insert(it.key(), wireValue(it.value()));
        }
        // An item without a date takes the order's date, so a blank DATUM is never sent for a new
        // item unless the order itself has none.
        if (!values.contains(u"DATUM") || values.value(u"DATUM").toString().isEmpty())
            values.insert(QStringLiteral("DATUM"), zuvDateOnly(finText(row(Orders), QStringLiteral("DATUM"))));
        // The server is sent 01.01.1900 for a missing DATVAL, the value dateCheck knows as no
        // date.
        if (values.value(u"DATVAL").toString().trimmed().isEmpty())
            values.insert(QStringLiteral("DATVAL"), QStringLiteral("01.01.1900"));
        rbr = QJsonValue::fromVariant(stored.value(kZuvCreateRbr));
    } else {
        mode = QStringLiteral("edit");
        keep = stored.value(QStringLiteral("RBR")).toLongLong();
        for (auto it = working.begin(); it != working.end(); ++it) {
            if (it.key().startsWith(u"__ZUV_"))
                continue;
            const QVariant before = stored.value(it.key());
            // The second comparison catches values that differ in type but read the same, such as
            // an amount held as a number before and as text after. Without it such a field would
            // be sent as changed although nobody touched it.
            if (before == it.value() || zuvFieldText(before) == zuvFieldText(it.value()))
                continue;
            values.insert(it.key(), wireValue(it.value()));
        }
        // In an edit this applies just when DATVAL was emptied now. An untouched DATVAL is not
        // among the values and stays as the server has it.
        if (values.contains(u"DATVAL") && values.value(u"DATVAL").toString().trimmed().isEmpty())
            values.insert(QStringLiteral("DATVAL"), QStringLiteral("01.01.1900"));
        // Nothing differs, so there is neither a request nor a reload.
        if (values.isEmpty())
            co_return;
        rbr = QJsonValue(double(*keep));
    }
    server::JsonFields body{{QStringLiteral("vnal"), vnal},
                            {QStringLiteral("nalog"), nalog},
                            {QStringLiteral("mode"), mode},
                            {QStringLiteral("rbr"), rbr},
                            {QStringLiteral("values"), values}};
    // An existing item is named by its ID as well as by its row number.
    if (!fresh(stored))
        body.append({QStringLiteral("id"), QJsonValue::fromVariant(stored.value(QStringLiteral("ID")))});
    auto saving = itemChange(QStringLiteral("/stavka/save"), body);
    const QJsonObject reply = co_await saving;
    if (fresh(stored)) {
        bool ok = false;
        // Goes through text so that the reply may hold the number either way: 7 and "7" both give
        // 7. If it can't be read, no row is named for the reload.
        const qint64 n = reply.value(u"rbr").toVariant().toString().toLongLong(&ok);
        keep = ok ? std::optional(n) : std::nullopt;
    }
    if (!self)
        co_return;
    auto reload = loadItems(keep, true);
    co_await reload;
}

QCoro::Task<void> FinansijskoApp::deleteItem(ZuvTableRow r)
{
    // Asked again here because the deletion rule in the grid is a value copied at the last build.
    if (!editable())
        throw AppError(QStringLiteral("Ozvaničen nalog se ne može menjati."));
    QPointer<FinansijskoApp> self(this);
    auto deleting = itemChange(QStringLiteral("/stavka/delete"),
                               {{QStringLiteral("vnal"), selectedVnal()},
                                {QStringLiteral("nalog"), selectedNalog()},
                                {QStringLiteral("id"), QJsonValue::fromVariant(r.value(QStringLiteral("ID")))},
                                {QStringLiteral("rbr"), QJsonValue::fromVariant(r.value(QStringLiteral("RBR")))}});
    co_await deleting;
    if (!self)
        co_return;
    // The deleted row can't be selected again, so none is named. The reload is silent, as after a
    // save.
    auto reload = loadItems(std::nullopt, true);
    co_await reload;
}

// ---- item operations ----

QCoro::Task<void> FinansijskoApp::showTotal()
{
    // Needs a quiet window and items that have finished loading, since the sums are taken from the
    // list in memory.
    if (m_busy || m_modal || editorOpen() || m_loading[2] || !row(Orders))
        co_return;
    const int index = m_selected[Items];
    // The selection can be negative or point past the end of a list that has become shorter, and
    // the loop below reads by this index.
    if (index < 0 || index >= m_items.size())
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_modal = true;
    // The error text is kept until after the try block, because the message has to be awaited and
    // that isn't possible inside a catch.
    QString failure;
    try {
        QList<ZuvTableRow> upTo;
        // The selected item is included. With debit 100, credit 40 and debit 30, and the second
        // row selected, the sums are debit 100 and credit 40; the third row is left out.
        for (int i = 0; i <= index; ++i)
            upTo.append(toRow(m_items[i]));
        const ZuvTableAmounts sums = ZuvTableAmounts::fromRows(upTo);
        const QString title = QStringLiteral("Kumulativni total do stavke ") + finText(m_items[index], QStringLiteral("RBR"));
        const QStringList amounts{ZuvTableAmounts::format(sums.debit), ZuvTableAmounts::format(sums.credit),
                                  ZuvTableAmounts::format(sums.balance())};
        QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, amounts](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(title);
            auto* box = new QWidget();
            box->setObjectName(QStringLiteral("finTotal"));
            auto* grid = new QGridLayout(box);
            const QStringList labels{QStringLiteral("Duguje"), QStringLiteral("Potražuje"), QStringLiteral("Saldo")};
            QFont figures = box->font();
            figures.setStyleHint(QFont::Monospace);
            figures.setFamily(QStringLiteral("monospace"));
            for (int i = 0; i < 3; ++i) {
                grid->addWidget(new QLabel(labels[i]), i, 0);
                auto* amount = new QLabel(amounts[i]);
                amount->setObjectName(QStringLiteral("finTotal") + labels[i]);
                amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                amount->setFont(figures);
                grid->addWidget(amount, i, 1);
            }
            dialog->setContent(box);
            dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            dialog->setKeyboardActions(true);
            return dialog;
        });
        co_await zuvDialogResult(surface);
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    if (self && !failure.isEmpty()) {
        auto showing = message(failure);
        co_await showing;
    }
    if (!self)
        co_return;
    // Cleared after a possible error message has been closed too, so nothing else can start while
    // either dialog is on the screen.
    m_modal = false;
    m_focus[Items]->requestFocus();
}

// Asks the server for the balance of the row's account and SUBANAL at the row's date. Each missing
// condition is thrown as its own message, because the caller expects an amount and an empty result
// would explain nothing.
QCoro::Task<QVariant> FinansijskoApp::cardBalance(ZuvTableRow r)
{
    if (!editable())
        throw AppError(QStringLiteral("Nalog nije dostupan za izmenu."));
    const QString konto = cell(r, QStringLiteral("KONTO"));
    if (konto.trimmed().isEmpty())
        throw AppError(QStringLiteral("Unesite konto pre preuzimanja salda."));
    const QString datum = zuvDateOnly(r.value(QStringLiteral("DATUM")));
    const std::optional<QDate> d = zuvParseDateOnly(datum);
    // A business year that isn't a number reads as 0 and matches no entered date, so the request
    // is refused in that case too.
    if (!d || d->year() != m_session.posGod.trimmed().toInt())
        throw AppError(QStringLiteral("Datum dokumenta mora biti u poslovnoj godini."));
    auto request = m_api.request(QStringLiteral("/stavka/saldo-kartice"), true,
                                 {{QStringLiteral("vnal"), selectedVnal()},
                                  {QStringLiteral("nalog"), selectedNalog()},
                                  {QStringLiteral("konto"), konto},
                                  {QStringLiteral("subanal"), QJsonValue::fromVariant(r.value(QStringLiteral("SUBANAL")))},
                                  {QStringLiteral("datum"), datum}});
    const QJsonObject reply = co_await request;
    // A reply without the balance is an error and is not taken as zero, since a zero would look
    // like a settled card.
    if (!reply.contains(u"saldo"))
        throw AppError(QStringLiteral("Server nije vratio saldo kartice."));
    co_return reply.value(u"saldo").toVariant();
}

// Lets the operator choose up to four fields and has the server copy them from this row across the
// order's items. The order and the row number are noted before the dialog opens, so the request
// concerns the row the menu was opened on.
QCoro::Task<void> FinansijskoApp::copyAcrossItems(ZuvTableRow r)
{
    if (!editable() || m_busy || m_modal || editorOpen())
        co_return;
    QPointer<FinansijskoApp> self(this);
    const QString vnal = selectedVnal();
    const QString nalog = selectedNalog();
    const QVariant rbr = r.value(QStringLiteral("RBR"));
    // Shared between the dialog's check boxes, which fill it, and this coroutine, which reads it
    // after the dialog has closed. Neither has to outlive the other.
    auto choice = std::make_shared<QStringList>();
    m_modal = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [choice](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Kopiranje po svim pozicijama"));
            dialog->setMaximumDialogWidth(360);
            auto* box = new QWidget();
            auto* layout = new QVBoxLayout(box);
            QPushButton* run = nullptr;
            const std::pair<const char*, const char*> boxes[] = {
                {"Broja dokumenta", "BRDOK"}, {"Opisa knjiženja", "VK"}, {"Datuma dokumenta", "DATUM"}, {"Datuma valute", "DATVAL"}};
            QList<QCheckBox*> checks;
            for (const auto& [label, key] : boxes) {
                auto* check = new QCheckBox(QString::fromUtf8(label), box);
                check->setProperty("finKey", QString::fromLatin1(key));
                layout->addWidget(check);
                checks.append(check);
            }
            dialog->setContent(box);
            dialog->addCloseAction(QStringLiteral("Otkaži"), false);
            run = dialog->addCloseAction(QStringLiteral("Kopiraj"), true, ZuvConfirmDialog::ActionStyle::Filled);
            // There is nothing to copy until a box is ticked. The handler below switches the
            // button with each change, so it is disabled again when the last tick is removed.
            run->setEnabled(false);
            for (QCheckBox* check : checks) {
                QObject::connect(check, &QCheckBox::toggled, run, [choice, check, run](bool on) {
                    const QString key = check->property("finKey").toString();
                    // Removing the key first keeps each field in the list once, however often its
                    // box is switched on and off.
                    choice->removeAll(key);
                    if (on)
                        choice->append(key);
                    run->setEnabled(!choice->isEmpty());
                });
            }
            dialog->setKeyboardActions(true);
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!self)
        co_return;
    m_modal = false;
    // A cancelled dialog, one closed without an answer and an empty choice all end without a
    // request.
    if (answer.isValid() && answer.toBool() && !choice->isEmpty()) {
        QJsonArray fields;
        QJsonObject source;
        for (const QString& key : *choice) {
            fields.append(key);
            // The values are those of the row given to the menu action, in the same form as in a
            // save: dates as dd.MM.yyyy and blanks as empty text.
            source.insert(key, wireValue(r.value(key)));
        }
        runAction([self, vnal, nalog, rbr, fields, source]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto copying = self->m_api.request(QStringLiteral("/stavke/kopiranje"), true,
                                               {{QStringLiteral("vnal"), vnal},
                                                {QStringLiteral("nalog"), nalog},
                                                {QStringLiteral("rbr"), QJsonValue::fromVariant(rbr)},
                                                {QStringLiteral("fields"), fields},
                                                {QStringLiteral("source"), source}});
            co_await copying;
            if (!self)
                co_return;
            // The reload names the source row, so the selection stays on it while the other items
            // show their new values.
            auto reload = self->loadItems(rbr.toLongLong(), false);
            co_await reload;
        });
    }
    // The grids take their rights at build time, so they are built again now that m_modal has been
    // cleared.
    rebuild();
    m_focus[Items]->requestFocus();
}

// The set tells which documents were already met and the list keeps them in the order of the
// items. Sources A, A, B and A give A and B, so the count shown to the operator is 2.
QList<std::pair<QString, QString>> FinansijskoApp::returnableDocuments() const
{
    std::set<std::pair<QString, QString>> seen;
    QList<std::pair<QString, QString>> out;
    for (const QJsonObject& item : m_items) {
        if (const auto source = finReturnableSource(item); source && seen.insert(*source).second)
            out.append(*source);
    }
    return out;
}

QCoro::Task<void> FinansijskoApp::returnDocuments(ZuvTableRow r, bool all)
{
    QPointer<FinansijskoApp> self(this);
    const int count = int(returnableDocuments().size());
    // The same limit as in the menu, asked again because the items may have changed since the menu
    // was built.
    if (all && count <= 1)
        co_return;
    const bool yes = all ? co_await confirm(QStringLiteral("Vrati sva dokumenta u kontejner"),
                                            QStringLiteral("Vratiti ") + QString::number(count) + QStringLiteral(" dokumenata iz ovog naloga?"))
                         : co_await confirm(QStringLiteral("Vrati dokument u kontejner"), QStringLiteral("Ukloniti stavove ovog računa iz naloga?"));
    if (!self || !yes)
        co_return;
    const QString vnal = all ? selectedVnal() : cell(r, QStringLiteral("VNAL"));
    const QString nalog = all ? selectedNalog() : cell(r, QStringLiteral("NALOG"));
    server::JsonFields values{{QStringLiteral("vnal"), selectedVnal()}, {QStringLiteral("nalog"), selectedNalog()}};
    // The request carries either the mark for every document or one row number, never both; with
    // the row number the server is told one item of the document to be returned.
    if (all)
        values.append({QStringLiteral("all_documents"), true});
    else
        values.append({QStringLiteral("rbr"), cell(r, QStringLiteral("RBR"))});
    runAction([self, values, vnal, nalog]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto returning = self->m_api.request(QStringLiteral("/stavke/return-erac"), true, values);
        co_await returning;
        if (!self)
            co_return;
        // Other windows of the same session learn of the return after the server has accepted it.
        // A failed request throws before this line, so nothing is announced then.
        ZuvPostingRefresh::returned(zuvDesktopSession(self->m_session), vnal, nalog);
        auto reload = self->loadItems();
        co_await reload;
    });
}

// Both look-ups of BRDOK end here. The whole row goes along with the typed text, so the dialog can
// use the account and the other values of the item. An empty result means nothing was chosen, and
// the callers then leave the cell alone.
QCoro::Task<std::optional<QJsonObject>> FinansijskoApp::pickOpenItem(QString typed, ZuvTableRow r)
{
    auto showing = showFinOpenItems(this, m_api, typed, selectedVnal(), selectedNalog(), toJson(r));
    co_return co_await showing;
}

} // namespace zuv
