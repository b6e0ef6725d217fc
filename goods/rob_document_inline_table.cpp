/*
 * Turns a goods document's detail into an editable item grid and checks what the operator enters
 * in it. Each build stores the setup first, because the column configuration, the new-row defaults
 * and the later checks read it, then hands rows, configuration and callbacks to the table widget.
 * Committed cells come back to validate, which may also write resolved codes, names and the tax
 * rate into the working row; F2-style picks come back to lookup. Saving and deleting are left to
 * the callbacks of the setup. Code that resumes after a server reply first checks that the widget
 * still lives.
 */
#include "goods/rob_document_inline_table.h"

#include "app/local_db/sifarnik_repository.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_decimal.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Deletes the grid's selected item once the operator confirms. A coroutine of its own: the grid is
// rebuilt by the reload the deletion starts, which drops the lambda that called it.
QCoro::Task<void> askAndDeleteItem(QPointer<ZuvTable> grid, QPointer<ZuvTableController> controller,
                                   std::function<QCoro::Task<void>(ZuvTableRow)> remove)
{
    // With no rows the upper bound below would be -1, which is no valid range for qBound.
    if (!grid || grid->displayedCount() == 0)
        co_return;
    // The selection may lie outside the rows shown: with 4 rows, -1 becomes 0 and 7 becomes 3.
    const int index = qBound(0, grid->selectedIndex(), grid->displayedCount() - 1);
    // The row is copied before the question is asked, so the deletion acts on the item the
    // operator was asked about, whatever the grid shows by then.
    const ZuvTableRow row = grid->displayedRow(index);
    QCoro::Task<bool> asking = ZuvConfirmDialog::askTitled(grid, QStringLiteral("robItemDelete"), QStringLiteral("Brisanje?"), QString(), false);
    // The grid can be destroyed while the dialog is open; the QPointer is then null and nothing is
    // deleted, even after a "Da".
    if (!co_await asking || !grid)
        co_return;
    // The pending delete tells the reload which row to select afterwards.
    if (controller)
        controller->beginDelete(index);
    // Runs however the coroutine ends, also when the removal throws, so no pending delete stays
    // behind in the controller. The controller itself may be gone by then, hence the check.
    const auto clear = qScopeGuard([controller] {
        if (controller)
            controller->clearPending();
    });
    QCoro::Task<void> removing = remove(row);
    co_await removing;
}

// Missing and null values both read as an empty string, so callers need only one test for "nothing
// entered".
QString text(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Fields that hold a mark, not text. The defaults, the stored rows and the column type all ask
// here, so a mark is a bool in each of them.
bool isCheckField(const QString& name)
{
    return name == u"niv_no" || name.startsWith(u"lkp_");
}

// The row key of a field: the item's own description is shown under its own key.
QString gridKey(const QString& field)
{
    return field == u"opis" ? QStringLiteral("stavka_opis") : field;
}

// The way back from gridKey: the field definitions are kept under "opis", while the grid reports
// the cell as "stavka_opis".
QString actual(const QString& key)
{
    return key == u"stavka_opis" ? QStringLiteral("opis") : key;
}

} // namespace

// The goods screens' one truth rule for stored marks: the number 1 too.
bool RobDocumentInlineTable::storedTruth(const QVariant& v)
{
    // For these number types only exactly 1 is true; 0, 2 and -1 are false. Values of other types
    // are left to robCheckboxTrue.
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return v.toDouble() == 1;
    return robCheckboxTrue(v);
}

namespace {

} // namespace

// Finds the row a typed code means, in two passes: first the code as the table's own rules resolve
// it, then the typed text itself. The result is one of the given rows or nothing, so an empty list
// gives nothing.
std::optional<RobLookupRow> robResolveLookup(const AppSession& session, const QString& table, const QList<RobLookupRow>& rows,
                                             const QString& typed)
{
    QList<QVariantMap> codes;
    for (const RobLookupRow& r : rows)
        codes.append({{QStringLiteral("sifra"), r.sifra}});
    std::optional<QString> resolved;
    try {
        // When this throws, resolved stays empty, the first loop below matches nothing and the
        // plain comparison decides.
        resolved = ZuvSifarnik::resolveRows(SifarnikRepository(session), table, codes, typed);
    } catch (const std::exception&) {
        // A code the table's format refuses may still be a stored code as typed.
    }
    for (const RobLookupRow& r : rows) {
        if (resolved && r.sifra == *resolved)
            return r;
    }
    // Only outer blanks are ignored here: " 12" finds a stored "12  " but not "0012".
    for (const RobLookupRow& r : rows) {
        if (r.sifra.trimmed() == typed.trimmed())
            return r;
    }
    return std::nullopt;
}

RobDocumentInlineTable::RobDocumentInlineTable(RobApi api, AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("robDocumentItems"));
    layout->addWidget(m_table);
}

// A header without the extra fields, or with another type in their place, gives an empty map, so
// the loops over it simply do nothing.
QVariantMap RobDocumentInlineTable::extras(const RobDocumentDetail& detail)
{
    const QVariant v = detail.header.value(QStringLiteral("item_extra_fields"));
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

// The mode a new item starts with, read from the document definition. Positions count from 1, so
// "tip_cen" at 3 reads defUs[2]. An unknown field or a definition too short gives a blank, and so
// does 'C', because the blank is the key of the first mode offered in config.
QString RobDocumentInlineTable::defaultTip(const QString& defUs, const QString& tipField)
{
    static const QMap<QString, int> positions{{"tip_cen", 3}, {"tip_tro", 10},   {"tip_rab", 12},  {"tip_oldmar", 16},
                                              {"tip_cen1", 18}, {"tip_mar", 20}, {"tip_cen2", 22}, {"tip_rab2", 29}};
    const int at = positions.value(tipField, 0);
    if (at == 0 || defUs.size() < at)
        return QStringLiteral(" ");
    const QChar mode = defUs[at - 1];
    return mode == u'C' ? QStringLiteral(" ") : QString(mode);
}

// Builds the values of a new item. Later steps overwrite earlier ones, so the quantity must be
// emptied after the loop that sets the numeric columns to 0.
ZuvTableRow RobDocumentInlineTable::defaults(const RobDocumentDetail& detail)
{
    ZuvTableRow row;
    row[QStringLiteral("sifra")] = QString();
    row[QStringLiteral("opis")] = QString();
    row[QStringLiteral("naziv")] = QString();
    for (const RobDynamicColumn& c : detail.columns) {
        if (c.numeric && c.field != u"rbr")
            row[c.field] = 0;
    }
    // A new item's quantity is the operator's to give: it opens empty, so that Enter on it is
    // refused in words instead of storing an item of no quantity.
    if (row.contains(QStringLiteral("kolicina")))
        row[QStringLiteral("kolicina")] = QVariant();
    for (const RobDynamicColumn& c : detail.columns) {
        if (!c.tipField.isEmpty())
            row[c.tipField] = defaultTip(detail.defUs, c.tipField);
    }
    const QVariantMap fields = extras(detail);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key() != u"opis")
            row[it.key()] = isCheckField(it.key()) ? QVariant(false) : QVariant(QString());
    }
    row[QStringLiteral("stavka_opis")] = QString();
    return row;
}

// Reads a number as typed. With a comma present, points are thousands marks: "1.234,56" becomes
// 1234.56. Without one, a point is the decimal mark: "1.234" stays 1.234. Blanks are dropped,
// empty input is 0, and anything unreadable throws an AppError.
QVariant RobDocumentInlineTable::number(const QString& typed)
{
    QString t = typed.trimmed();
    t.remove(u' ');
    if (t.isEmpty())
        return 0;
    if (t.contains(u',')) {
        t.remove(u'.');
        t.replace(u',', u'.');
    }
    const std::optional<ZuvNumber> n = zuvTryParseNumber(t);
    if (!n)
        throw AppError(QStringLiteral("Neispravan broj."));
    // The exact decimal travels as its text: no binary fraction on the way to the server.
    return n->toString();
}

// Gives the reason a quantity is refused, or nothing. An empty one is refused under every
// definition; the sign is checked only when the first character is 'D'. The second then sets the
// limit: with "DD" 0 passes and -1 does not, with "D " 0 is refused too, and with "D-" any sign
// passes. Text that is no number is not refused here.
std::optional<QString> RobDocumentInlineTable::quantityRefusal(const QString& defUs, const QVariant& value)
{
    const QString typed = text(value).trimmed();
    if (typed.isEmpty())
        return QStringLiteral("Unesite količinu.");
    const QChar entered = defUs.size() >= 1 ? defUs.at(0) : QChar(u' ');
    const QChar zero = defUs.size() >= 2 ? defUs.at(1) : QChar(u' ');
    const std::optional<ZuvNumber> quantity = zuvTryParseNumber(typed);
    if (entered != u'D' || zero == u'-' || !quantity)
        return std::nullopt;
    const bool refused = zero == u'D' ? quantity->sign() < 0 : quantity->sign() <= 0;
    if (refused)
        return QStringLiteral("Količina nije dozvoljena definicijom dokumenta.");
    return std::nullopt;
}

ZuvTableConfig RobDocumentInlineTable::config() const
{
    // This reference holds only during the call. The closures below outlive it, so they copy what
    // they need: the column, the editable flag, the detail.
    const RobDocumentDetail& d = m_setup.detail;
    const bool editable = m_setup.editable;
    // The grid keeps these callbacks, so they hold a guarded pointer; once the widget is gone they
    // answer with nothing. The cast is needed because validate and lookup are not const.
    QPointer<RobDocumentInlineTable> self(const_cast<RobDocumentInlineTable*>(this));
    const auto check = [self](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->validate(row, key, value);
    };
    const auto pick = [self](QWidget* anchor, ZuvTableRow&, QString key, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->lookup(anchor, key, typed);
    };
    ZuvTableConfig config;
    QStringList shownFields;
    for (const RobDynamicColumn& rc : d.columns) {
        ZuvTableColumn c;
        // The description column is keyed by the article code: the operator sees the description
        // but edits the code, and validate receives "sifra".
        c.key = rc.field == u"opis" ? QStringLiteral("sifra") : rc.field;
        c.title = rc.title;
        c.width = rc.width;
        c.editable = rc.field != u"rbr";
        c.canEdit = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
        c.onCommit = check;
        c.numeric = rc.numeric;
        if (rc.field == u"kolicina")
            // An emptied quantity stays empty, so that its check can refuse it instead of a silent 0.
            c.parse = [](const QString& t) { return t.trimmed().isEmpty() ? QVariant() : number(t); };
        else if (rc.numeric)
            c.parse = [](const QString& t) { return number(t); };
        c.format = [rc](const QVariant& v) { return std::optional<QString>(rc.format(v)); };
        if (rc.field == u"opis") {
            // Until an article has been resolved there is no description, and the bare code is
            // shown.
            c.display = [](const ZuvTableRow& row) {
                const QString opis = text(row.value(QStringLiteral("opis")));
                return std::optional<QString>(opis.isEmpty() ? text(row.value(QStringLiteral("sifra"))) : opis);
            };
            c.lookup = pick;
            // A code that is not found opens the article picker instead of showing a message.
            c.showCommitError = false;
        } else if (!rc.tipField.isEmpty()) {
            // The text depends on the mode as well as the amount, so it is formatted from the
            // whole row instead of the single value.
            c.display = [rc](const ZuvTableRow& row) { return std::optional<QString>(rc.formatRow(row.toMap())); };
            c.modeKey = rc.tipField;
            c.modes.append({QStringLiteral(" "), QStringLiteral("Cena po JM")});
            c.modes.append({QStringLiteral("T"), QStringLiteral("Ukupan iznos")});
            if (rc.tipModes.contains(u'%'))
                c.modes.append({QStringLiteral("%"), QStringLiteral("Procenat")});
        }
        // The field name is recorded, not the column key, since the extra fields below are
        // compared by field name.
        shownFields.append(rc.field);
        config.columns.append(c);
    }
    const QVariantMap fields = extras(d);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QString name = it.key();
        // A field already shown as a column is not repeated. "opis" is the exception: that column
        // shows the article, while the item's own description gets a column of its own under
        // "stavka_opis".
        if (name != u"opis" && shownFields.contains(name))
            continue;
        ZuvTableColumn c;
        c.key = gridKey(name);
        const QString label = it.value().toMap().value(QStringLiteral("label")).toString();
        c.title = label.isEmpty() ? name : label;
        c.width = 120;
        c.editable = true;
        c.canEdit = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
        c.onCommit = check;
        if (name == u"stbr")
            c.lookup = pick;
        if (name.startsWith(u"nkp_")) {
            c.numeric = true;
            c.parse = [](const QString& t) { return number(t); };
        }
        if (name == u"rok_upot") {
            c.date = true;
            c.allowEmptyDate = true;
        }
        c.logical = isCheckField(name);
        config.columns.append(c);
    }
    config.numberKey = QStringLiteral("rbr");
    config.allowInsert = editable;
    config.allowDelete = editable;
    config.rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit, ZuvTableRowAction::Insert, ZuvTableRowAction::Delete};
    config.rowEditable = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
    config.rowDeletable = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
    config.enterEditsRow = editable;
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    config.searchKey = QStringLiteral("sifra");
    config.searchWidth = 13;
    config.minEditKey = QStringLiteral("sifra");
    // Names the last of the document's own columns, not of the extra fields appended after them.
    // It must be a column key, so "opis" is translated to "sifra" as above.
    if (!d.columns.isEmpty()) {
        const QString last = d.columns.last().field;
        config.lastGridKey = last == u"opis" ? QStringLiteral("sifra") : last;
    }
    config.memoryKey = m_setup.document.vrsta + u'|' + m_setup.document.sifoj + u'|' + m_setup.document.broj;
    // Copied because the defaults are asked for after this call has returned, when a later build
    // may have replaced the setup.
    const RobDocumentDetail detail = d;
    config.newRowDefaults = [detail] { return defaults(detail); };
    config.options = m_setup.options;
    return config;
}

// Can be called again for each reload. The setup must be stored before config() runs, as config()
// reads it from the member.
void RobDocumentInlineTable::build(RobDocumentInlineSetup setup)
{
    m_setup = std::move(setup);
    QList<ZuvTableRow> rows;
    rows.reserve(m_setup.detail.rows.size());
    const QVariantMap fields = extras(m_setup.detail);
    QStringList checks;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (isCheckField(it.key()))
            checks.append(it.key());
    }
    // Marks are turned into real bools, also where a row lacks the field, so stored rows match the
    // form that defaults gives new ones.
    for (const QVariantMap& r : m_setup.detail.rows) {
        ZuvTableRow row(r);
        for (const QString& c : checks)
            row[c] = storedTruth(r.value(c));
        rows.append(std::move(row));
    }
    ZuvTableParams params;
    params.controller = m_setup.controller;
    params.focusNode = m_setup.focusNode;
    params.selectedIndex = m_setup.selectedIndex < 0 ? 0 : m_setup.selectedIndex;
    params.editable = m_setup.editable;
    params.onSaveRow = m_setup.onSave;
    params.onSaveFormRow = m_setup.onSaveExtras;
    // The grid's own question starts on "Da"; an item is asked about with "Ne" first, so that
    // Delete and Enter pressed in a hurry keep it.
    if (m_setup.onDelete) {
        params.onDelete = [grid = QPointer<ZuvTable>(m_table), controller = QPointer<ZuvTableController>(m_setup.controller),
                           remove = m_setup.onDelete] { return askAndDeleteItem(grid, controller, remove); };
    }
    if (m_setup.editable)
        params.onAdd = []() -> QCoro::Task<void> { co_return; }; // the new row is entered in the grid itself
    params.onSelectionChanged = m_setup.onSelectIndex;
    params.onWorkingRowChanged = m_setup.onSelectRow;
    params.onKey = m_setup.onKey;
    params.showFooter = true;
    params.footerTexts = m_setup.footerValues;
    m_table->build(std::move(rows), config(), std::move(params));
}

// Opens the tariff list for "stbr" and the article list for any other key, starting at the typed
// code. Closing it without a choice gives nothing. No member is used after the wait, so the widget
// need not be checked again.
QCoro::Task<ZuvLookupAnswer> RobDocumentInlineTable::lookup(QWidget* anchor, QString key, QString typed)
{
    ZuvSifarnikOpenOptions options;
    options.initialCode = typed;
    const QString table = key == u"stbr" ? QStringLiteral("s_tbr") : QStringLiteral("s_roba");
    QWidget* context = anchor ? anchor : this;
    const SifarnikRepository repository(m_session);
    const std::optional<QVariantMap> chosen = co_await ZuvSifarnik::open(context, repository, table, options);
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvLookupResult::plain(ZuvSifarnik::rowCode(*chosen));
}

// Checks one committed cell: nothing means accepted, a text is the refusal. It also fills
// dependent fields of the row, which is held by reference and must outlive the waits. After each
// wait, self is tested before a member is touched; a widget that is gone ends the check without a
// refusal.
QCoro::Task<std::optional<QString>> RobDocumentInlineTable::validate(ZuvTableRow& row, QString key, QVariant value)
{
    QPointer<RobDocumentInlineTable> self(this);
    const QString firm = m_session.firmId(), year = m_session.displayPosGod(), token = m_session.bearerToken();
    if (key == u"sifra") {
        const QString code = text(value);
        if (code.trimmed().isEmpty())
            co_return QStringLiteral("Šifra robe je obavezna. Izbor: F2.");
        auto robaLookupReply = robAwait(m_api.robaLookup(firm, year, token, code));
        const QList<RobLookupRow> found = co_await robaLookupReply;
        if (!self)
            co_return std::nullopt;
        const std::optional<RobLookupRow> article = robResolveLookup(m_session, QStringLiteral("s_roba"), found, code);
        if (!article)
            co_return QStringLiteral("Šifra robe ne postoji. Izbor: F2.");
        // The stored code replaces the typed one, and the description is put together for display:
        // code "0012 " with name "Brašno" gives "0012, Brašno".
        row[QStringLiteral("sifra")] = article->sifra;
        row[QStringLiteral("naziv")] = article->naziv;
        row[QStringLiteral("jm")] = article->jm;
        row[QStringLiteral("opis")] = article->sifra.trimmed() + QStringLiteral(", ") + article->naziv;
    }
    // An emptied tariff number is not looked up, so it is no error.
    if (key == u"stbr" && !text(value).trimmed().isEmpty()) {
        auto lookupReply = robAwait(m_api.lookup(firm, year, token, QStringLiteral("TBR"), text(value)));
        const QList<RobLookupRow> found = co_await lookupReply;
        if (!self)
            co_return std::nullopt;
        const std::optional<RobLookupRow> tariff = robResolveLookup(m_session, QStringLiteral("s_tbr"), found, text(value));
        if (!tariff)
            co_return QStringLiteral("Tarifni broj ne postoji. Izbor: F2.");
        row[QStringLiteral("stbr")] = tariff->sifra;
    }
    const bool hasTax = std::any_of(m_setup.detail.columns.begin(), m_setup.detail.columns.end(),
                                    [](const RobDynamicColumn& c) { return c.field == u"porez"; });
    // Runs after both lookups, so the request carries the resolved codes from the row. A new
    // article or tariff can change the rate; without a tax column or an article no request is
    // made.
    if ((key == u"sifra" || key == u"stbr") && hasTax && !text(row.value(QStringLiteral("sifra"))).trimmed().isEmpty()) {
        auto robaPorezReply = robAwait(m_api.robaPorez(firm, year, token, text(row.value(QStringLiteral("sifra"))),
                                                                 m_setup.document.sifoj,
                                                                 text(m_setup.detail.header.value(QStringLiteral("datum"))),
                                                                 text(row.value(QStringLiteral("stbr")))));
        const ZuvNumber rate = co_await robaPorezReply;
        if (!self)
            co_return std::nullopt;
        // Kept as text, as number() does, so that the exact decimal survives.
        row[QStringLiteral("porez")] = rate.toString();
    }
    if (key == u"kolicina") {
        if (std::optional<QString> refusal = quantityRefusal(m_setup.detail.defUs, value))
            co_return refusal;
    }
    const QVariant spec = extras(m_setup.detail).value(actual(key));
    if (spec.typeId() == QMetaType::QVariantMap) {
        // A missing, unreadable or non-positive length means no limit. Characters are counted as
        // code points, so an emoji counts once although QString stores it as two units; with a
        // limit of 20, the 20th still passes.
        bool ok = false;
        const int limit = spec.toMap().value(QStringLiteral("length")).toInt(&ok);
        if (ok && limit > 0 && text(value).toUcs4().size() > limit)
            co_return QStringLiteral("Dozvoljeno je najviše ") + QString::number(limit) + QStringLiteral(" znakova.");
    }
    co_return std::nullopt;
}

} // namespace zuv
