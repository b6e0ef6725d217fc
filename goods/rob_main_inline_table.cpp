/*
 * Shows one of three levels of goods records, kinds, orders or documents, in a grid edited in
 * place. build() stores the page's setup and hands the grid a fresh configuration, whose callbacks
 * lead back to choose() for pickers and validate() for typed cells. Both rest on meta(), which
 * asks the server for the settings of a row's warehouse and document kind and keeps the reply in
 * the row itself. Row keys that begin with an underscore carry such working values beside the
 * stored fields. Saving and deleting are left to the handlers in the setup.
 */
#include "goods/rob_main_inline_table.h"

#include "app/desktop/zuv_native_preview.h"
#include "code_lists/common/zuv_row_picker.h"
#include "reports/screens/zuv_parameter_lookup.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_table.h"

#include <QCoro/QCoroFuture>
#include <QDate>
#include <QJsonArray>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Trimmed, so fit for comparing and showing; where a warehouse code goes to the server, raw() is
// used because its blanks count.
QString cell(const ZuvTableRow& row, const QString& key)
{
    return zuvFieldText(row.value(key)).trimmed();
}

// A new row not yet stored. The key's presence decides, whatever its value.
bool fresh(const ZuvTableRow& row)
{
    return row.contains(kZuvCreateMode);
}

// SIFOJ as typed, its blanks kept: warehouse codes are stored right-aligned.
QString raw(const ZuvTableRow& row)
{
    return zuvFieldText(row.value(QStringLiteral("SIFOJ")));
}

// Fills in only key, title and width; config() adds the rights and callbacks.
ZuvTableColumn column(const QString& key, const QString& title, double width)
{
    ZuvTableColumn c;
    c.key = key;
    c.title = title;
    c.width = width;
    return c;
}

} // namespace

// The grid is a child of this widget and goes with it. It has nothing to show until build() is
// called.
RobMainInlineTable::RobMainInlineTable(RobApi api, AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new ZuvTable(this);
    layout->addWidget(m_table);
}

// Builds the columns of the current level first, then gives them their rights and callbacks in one
// loop. It reads m_setup, so build() must have stored the setup before.
ZuvTableConfig RobMainInlineTable::config() const
{
    ZuvTableConfig config;
    QList<ZuvTableColumn> columns;
    switch (m_setup.level) {
    case RobMainInlineSetup::Kinds:
        columns = {column(QStringLiteral("VNAL"), QStringLiteral("Oznaka"), 85), column(QStringLiteral("NAZIV"), QStringLiteral("Opis"), 260),
                   column(QStringLiteral("VNAL_GLK"), QStringLiteral("Vrsta naloga u GLK"), 150)};
        config.searchKey = QStringLiteral("VNAL");
        // The same limit validate() sets for VNAL.
        config.searchWidth = 2;
        break;
    case RobMainInlineSetup::Orders:
        columns = {column(QStringLiteral("NALOG"), QStringLiteral("Broj"), 100), column(QStringLiteral("DATUM"), QStringLiteral("Datum"), 125),
                   column(QStringLiteral("STATUS"), QStringLiteral("Status"), 80)};
        config.searchKey = QStringLiteral("NALOG");
        // The same limit validate() sets for NALOG.
        config.searchWidth = 5;
        break;
    default: {
        ZuvTableColumn erac = column(QStringLiteral("_eracMark"), QStringLiteral("eRačun"), 85);
        ZuvTableColumn zeva = column(QStringLiteral("_zevaMark"), QStringLiteral("eOtpremnica"), 95);
        ZuvTableColumn fiscal = column(QStringLiteral("_fiscalMark"), QStringLiteral("Fiskalni"), 90);
        fiscal.tooltip = [](const ZuvTableRow& row) { return std::optional(cell(row, QStringLiteral("_fiscalNumber"))); };
        ZuvTableColumn sef = column(QStringLiteral("_fiscalSalesId"), QStringLiteral("SEF"), 50);
        // The cell shows that there is something to open, not the id itself.
        sef.display = [](const ZuvTableRow& row) {
            return std::optional(cell(row, QStringLiteral("_fiscalSalesId")).isEmpty() ? QString() : QStringLiteral("JSON"));
        };
        // The handler is copied into the callback, which then does not depend on the setup being
        // the same when it runs. Without a handler the column takes no taps.
        if (const auto open = m_setup.onFiscalSales)
            sef.onTap = [open](const ZuvTableRow& row) {
                // A row without an id ignores the tap.
                if (const QString id = cell(row, QStringLiteral("_fiscalSalesId")); !id.isEmpty())
                    open(id);
            };
        columns = {erac, zeva, fiscal, sef,
                   column(QStringLiteral("SIFOJ"), QStringLiteral("Magacin"), 100), column(QStringLiteral("VRSTA"), QStringLiteral("Dokument"), 150),
                   column(QStringLiteral("BROJ"), QStringLiteral("Broj"), 85),
                   column(QStringLiteral("SIFPP"), QStringLiteral("Pos.Partner/Mag."), 310),
                   column(QStringLiteral("DATUM"), QStringLiteral("Datum"), 120),
                   column(QStringLiteral("BRDOK"), QStringLiteral("Vezni dokument"), 200)};
        // Documents are searched by a value of the row that has no column of its own.
        config.searchKey = QStringLiteral("_search");
        break;
    }
    }
    static const QStringList marks{"_eracMark", "_zevaMark", "_fiscalMark", "_fiscalSalesId"};
    // The fields that identify a stored record, by level. They can be typed in a new row but not
    // changed afterwards.
    static const QStringList ownKeys[] = {{"VNAL"}, {"NALOG"}, {"SIFOJ", "VRSTA", "BROJ"}};
    // The list is indexed by the level's number, so the order of the three sets must follow the
    // enum. A number outside 0 to 2 takes the nearest set.
    const QStringList& own = ownKeys[qBound(0, m_setup.level, 2)];
    const bool canAdd = m_setup.canAdd;
    const bool editable = m_setup.editable;
    // The grid keeps the callbacks after this method ends, so they hold a guarded pointer that
    // turns null with the widget. The cast is needed because this method is const while choose()
    // and validate() are called on a non-const object.
    QPointer<RobMainInlineTable> self(const_cast<RobMainInlineTable*>(this));
    for (ZuvTableColumn& c : columns) {
        // Marks and the status are for reading only, so they skip the rights, pickers and checks
        // set up below.
        if (marks.contains(c.key) || c.key == u"STATUS") {
            c.editable = false;
            config.columns.append(c);
            continue;
        }
        c.editable = true;
        c.date = c.key == u"DATUM";
        const bool ownKey = own.contains(c.key);
        // A new row asks only canAdd, a stored one asks editable and keeps its own keys shut: in a
        // stored document DATUM can be changed, BROJ cannot.
        c.canEdit = [canAdd, editable, ownKey](const ZuvTableRow& row) {
            return std::optional<bool>(fresh(row) ? canAdd : editable && !ownKey);
        };
        if (m_setup.level == RobMainInlineSetup::Documents) {
            if (c.key == u"SIFOJ" || c.key == u"VRSTA" || c.key == u"SIFPP") {
                const QString key = c.key;
                // Prefers the text validate() wrote, code and name together, and falls back on the
                // bare code where there is none.
                c.display = [key](const ZuvTableRow& row) {
                    const QString shown = cell(row, QStringLiteral("_display_") + key);
                    return std::optional(shown.isEmpty() ? cell(row, key) : shown);
                };
            }
            if (c.key == u"SIFOJ")
                // The document's status in a box of its own, so that the warehouse codes stand
                // one under the other whether a document is officialized or not.
                c.richText = [](const ZuvTableRow& row) {
                    // Not taken through cell(), which would trim the blanks that align the code.
                    // Zero characters are removed before it is drawn.
                    QString warehouse = row.value(QStringLiteral("SIFOJ")).toString();
                    warehouse.remove(QChar(0));
                    ZuvTextSpan status{row.value(QStringLiteral("STATUS")).toString(), {}};
                    status.boxWidth = 40;
                    return std::optional(ZuvTextSpans{status, ZuvTextSpan{warehouse, {}}});
                };
            if (c.key == u"VRSTA")
                c.picture = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("!")); };
            if (c.key == u"SIFPP")
                c.picture = [](const ZuvTableRow& row) -> std::optional<QString> {
                    // Decided from the settings already kept in the row, since drawing cannot wait
                    // for the server. Until they have been read, no picture is given.
                    const QVariant meta = row.value(QStringLiteral("_meta"));
                    if (meta.typeId() == QMetaType::QJsonObject && meta.toJsonObject().value(u"partner_mode").toString().trimmed().isEmpty())
                        return QStringLiteral(".");
                    return std::nullopt;
                };
            // The four document columns that choose() and lookupRows() know how to offer values
            // for.
            if (c.key == u"SIFOJ" || c.key == u"VRSTA" || c.key == u"SIFPP" || c.key == u"BRDOK") {
                c.lookup = [self](QWidget* anchor, ZuvTableRow& row, QString key, QString text) -> QCoro::Task<ZuvLookupAnswer> {
                    if (!self)
                        co_return std::nullopt;
                    co_return co_await self->choose(anchor, row, key, text);
                };
                // A failed check of a code opens the picker instead of showing its text.
                c.showCommitError = c.key == u"BRDOK";
            }
        }
        // If the widget is gone there is nothing left to check against, and the value is let
        // through.
        c.onCommit = [self](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await self->validate(row, key, value);
        };
        config.columns.append(c);
    }
    config.allowInsert = canAdd;
    config.allowInsertBefore = false;
    config.allowDelete = m_setup.canDelete;
    config.rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit, ZuvTableRowAction::Insert, ZuvTableRowAction::Delete};
    // With canAdd but not editable a stored row still counts as editable, while canEdit refuses
    // each of its cells.
    config.rowEditable = [canAdd, editable](const ZuvTableRow& row) {
        return std::optional<bool>(fresh(row) ? canAdd : (canAdd || editable));
    };
    const bool canDelete = m_setup.canDelete;
    config.rowDeletable = [canDelete](const ZuvTableRow&) { return std::optional<bool>(canDelete); };
    config.readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    config.enterEditsRow = canAdd || editable;
    config.memoryKey = m_setup.scope;
    // Without a handler the configuration keeps its own default for new rows.
    if (m_setup.newRow)
        config.newRowDefaults = m_setup.newRow;
    config.options = m_setup.options;
    return config;
}

// Called again whenever the page's data or rights change; the grid object stays and gets new rows,
// configuration and handlers.
void RobMainInlineTable::build(RobMainInlineSetup setup)
{
    // Must come first: config() below reads the setup, and so do the checks that run later.
    m_setup = std::move(setup);
    ZuvTableParams params;
    params.controller = m_setup.controller;
    params.focusNode = m_setup.focusNode;
    // A negative index means no selection and becomes the first row.
    params.selectedIndex = m_setup.selectedIndex < 0 ? 0 : m_setup.selectedIndex;
    // The right to add is enough to make the grid editable, as new rows are typed in place; the
    // single cells are then ruled by canEdit.
    params.editable = m_setup.canAdd || m_setup.editable;
    params.onSaveRow = m_setup.onSave;
    params.onDeleteRow = m_setup.onDelete;
    if (m_setup.canAdd)
        params.onAdd = []() -> QCoro::Task<void> { co_return; }; // the grid opens its inline row itself
    // A page that has its own way of adding gets a button for it, and the actions are shown only
    // then.
    if (m_setup.onAdd) {
        params.onAddButton = m_setup.onAdd;
        params.showActions = true;
    }
    params.onSelectionChanged = m_setup.onSelectIndex;
    params.onWorkingRowChanged = m_setup.onSelectRow;
    params.onKey = m_setup.onKey;
    params.onHorizontalArrow = m_setup.onNavigate;
    params.arrowsNavigate = true;
    if (m_setup.onOpen) {
        const auto open = m_setup.onOpen;
        // The index is dropped: the page learns of the selected row through the selection
        // handlers.
        params.onActivate = [open](int) { open(); };
    }
    m_table->build(m_setup.rows, config(), std::move(params));
}

// Gives the server's settings for the row's warehouse and, if asked for, its document kind. The
// row is held by reference across the wait, so the caller must keep it alive until the task ends.
QCoro::Task<QJsonObject> RobMainInlineTable::meta(ZuvTableRow& row, bool withKind)
{
    const QString sifoj = raw(row);
    const QString vrsta = withKind ? cell(row, QStringLiteral("VRSTA")) : QString();
    // Names what the kept reply belongs to. With warehouse 01 and kind AB the key is "01/AB",
    // without the kind "01/", so a change of either one asks the server again.
    const QString key = sifoj + u'/' + vrsta;
    const QVariant cached = row.value(QStringLiteral("_meta"));
    // Both must hold: the key says the reply is for this warehouse and kind, the type that there
    // is a reply at all.
    if (row.value(QStringLiteral("_meta_key")).toString() == key && cached.typeId() == QMetaType::QJsonObject)
        co_return cached.toJsonObject();
    auto naloziMetaReply = robAwait(m_api.naloziMeta(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), sifoj, vrsta));
    const QJsonObject reply = co_await naloziMetaReply;
    // A row keeps one reply at a time, so settings read without the kind replace those read with
    // it, and the other way round.
    row[QStringLiteral("_meta_key")] = key;
    row[QStringLiteral("_meta")] = reply;
    co_return reply;
}

// Gives the kind of list to search on the server and the partner group that narrows it. VRSTA does
// not come this way: lookupRows() answers it from the settings.
QCoro::Task<std::pair<QString, QString>> RobMainInlineTable::lookupKind(ZuvTableRow& row, QString key)
{
    // Comes before the settings are read, since a warehouse must be choosable in a row that has
    // none yet.
    if (key == u"SIFOJ")
        co_return std::pair{QStringLiteral("MAG"), QString()};
    const QJsonObject settings = co_await meta(row);
    // The other side of a document may be a warehouse instead of a partner: mode "M" searches the
    // warehouses, any other mode the partners.
    if (key == u"SIFPP")
        co_return std::pair{settings.value(u"partner_mode").toString() == u"M" ? QStringLiteral("MAG") : QStringLiteral("PP"),
                            settings.value(u"partner_group").toString()};
    // What is left is BRDOK: mode "R" searches "RN", any other mode "DOC".
    co_return std::pair{settings.value(u"brdok_mode").toString() == u"R" ? QStringLiteral("RN") : QStringLiteral("DOC"), QString()};
}

// The rows offered for a column. For VRSTA the query is ignored and the whole list comes back; for
// the others the server does the search.
QCoro::Task<QList<RobLookupRow>> RobMainInlineTable::lookupRows(ZuvTableRow& row, QString key, QString query)
{
    if (key == u"VRSTA") {
        // The allowed kinds depend on the warehouse, so without one there are none to offer.
        if (raw(row).trimmed().isEmpty())
            co_return {};
        // Read without the kind: the kind is what is being chosen, and the one now in the row must
        // not affect the list.
        const QJsonObject settings = co_await meta(row, false);
        QList<RobLookupRow> rows;
        for (const QJsonValue& v : settings.value(u"allowed_docs").toArray()) {
            const QJsonObject d = v.toObject();
            rows.append({d.value(u"vrsta").toString(), d.value(u"naziv").toString(), QString()});
        }
        co_return rows;
    }
    const auto [kind, group] = co_await lookupKind(row, key);
    auto lookupReply = robAwait(m_api.lookup(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), kind, query, group));
    co_return co_await lookupReply;
}

namespace {

// One search of a F2 picker on the server: the first rows found and whether there are more.
QCoro::Task<ZuvLookupPage> serverLookupPage(RobApi api, AppSession session, QString kind, QString group, QString search)
{
    // The arguments are taken by value, so the running search has its own copies and does not
    // depend on the table that began it.
    auto lookupReply = robAwait(api.lookup(session.firmId(), session.displayPosGod(), session.bearerToken(), kind, search, group));
    const QList<RobLookupRow> found = co_await lookupReply;
    ZuvLookupPage page;
    for (const RobLookupRow& r : found) {
        // One row beyond the limit shows that there are more. Exactly kPickerRows found leaves the
        // mark unset.
        if (page.rows.size() == RobMainInlineTable::kPickerRows) {
            page.more = true;
            break;
        }
        page.rows.append({r.sifra, r.naziv, QString()});
    }
    co_return page;
}

// The last title serves SIFPP, the remaining column that has a picker.
QString pickerTitle(const QString& key)
{
    return key == u"VRSTA"   ? QStringLiteral("Dokumenta")
           : key == u"BRDOK" ? QStringLiteral("Vezni dokument")
           : key == u"SIFOJ" ? QStringLiteral("Magacini")
                             : QStringLiteral("Poslovni partneri");
}

} // namespace

// Opens the picker that fits the column. No value means that it was closed without a choice; a
// plain answer carries the chosen code, or the typed text back where no picker could be opened.
QCoro::Task<ZuvLookupAnswer> RobMainInlineTable::choose(QWidget* anchor, ZuvTableRow& row, QString key, QString text)
{
    // Every other column depends on the warehouse's settings, so without a warehouse the typed
    // text is returned untouched.
    if (key != u"SIFOJ" && raw(row).trimmed().isEmpty())
        co_return ZuvLookupResult::plain(text);
    // The widget can be destroyed while a reply is awaited, so this pointer is tested before
    // members are used again.
    QPointer<RobMainInlineTable> self(this);
    QWidget* const context = anchor ? anchor : this;
    if (key == u"SIFPP" || key == u"BRDOK") {
        // Partners and documents are searched on the server as the user types: a list read once
        // would hold only its first rows. Kinds and warehouses are few and listed whole.
        const auto [kind, group] = co_await lookupKind(row, key);
        if (!self)
            co_return ZuvLookupResult::plain(text);
        // Copies for the loader, which runs while the picker is open and so must not reach into
        // this widget.
        const RobApi api = m_api;
        const AppSession session = m_session;
        const ZuvLookupLoader loader = [api, session, kind, group](QString search) {
            return serverLookupPage(api, session, kind, group, std::move(search));
        };
        // The typed text is the first search, so the picker opens on rows that match it.
        const std::optional<QString> chosen = co_await showZuvParameterLookup(context, pickerTitle(key), text.trimmed(), loader);
        if (!chosen)
            co_return std::nullopt;
        co_return ZuvLookupResult::plain(*chosen);
    }
    // An empty query, as the dialog is given the whole list and only starts at the typed code.
    const QList<RobLookupRow> offered = co_await lookupRows(row, key, QString());
    if (!self)
        co_return ZuvLookupResult::plain(text);
    ZuvSifarnikRowsOptions options;
    options.title = pickerTitle(key);
    options.session = zuvDesktopSession(m_session);
    // Each column gets an id of its own, such as "rob.inline.SIFOJ".
    options.geometryId = QStringLiteral("rob.inline.") + key;
    for (const RobLookupRow& r : offered)
        options.rows.append(QVariantMap{{QStringLiteral("sifra"), r.sifra}, {QStringLiteral("naziv"), r.naziv}});
    options.initialCode = text;
    const std::optional<QVariantMap> chosen = co_await ZuvSifarnikRowsDialog::pick(context, options);
    if (!chosen)
        co_return std::nullopt;
    // Only the code is returned, its blanks kept. The text with the name is written into the row
    // by validate().
    co_return ZuvLookupResult::plain(chosen->value(QStringLiteral("sifra")).toString());
}

// Gives an error text, or nothing when the value stands. It also changes the row: an accepted code
// is replaced by its stored form, and fields that depend on it are cleared or filled in.
QCoro::Task<std::optional<QString>> RobMainInlineTable::validate(ZuvTableRow& row, QString key, QVariant value)
{
    // Lengths are measured without the outer blanks, so a cell of blanks counts as empty.
    const QString text = zuvFieldText(value).trimmed();
    const int level = m_setup.level;
    if (level == RobMainInlineSetup::Kinds) {
        if (key == u"VNAL" && (text.isEmpty() || text.size() > 2))
            co_return QStringLiteral("Oznaka mora imati 1–2 znaka.");
        if (key == u"NAZIV" && (text.isEmpty() || text.size() > 60))
            co_return QStringLiteral("Naziv mora imati 1–60 znakova.");
        // Unlike the other two fields, this one may be empty.
        if (key == u"VNAL_GLK" && text.size() > 2)
            co_return QStringLiteral("Vrsta naloga u GLK može imati najviše 2 znaka.");
        co_return std::nullopt;
    }
    if (key == u"NALOG" && (text.isEmpty() || text.size() > 5))
        co_return QStringLiteral("Broj naloga mora imati 1–5 znakova.");
    if (key == u"DATUM") {
        const std::optional<QDate> date = zuvParseDateOnly(text);
        if (!date)
            co_return QStringLiteral("Datum nije ispravan (dd.MM.yyyy).");
        // The year is compared as text: with business year 2024, 31.12.2023 is refused. Documents
        // have no such test of their own and are held to the order's date.
        if (level == RobMainInlineSetup::Orders && QString::number(date->year()) != m_session.displayPosGod().trimmed())
            co_return QStringLiteral("Datum mora biti u poslovnoj godini.");
        if (level == RobMainInlineSetup::Documents) {
            const std::optional<QDate> order = zuvParseDateOnly(m_setup.orderDate);
            // The same day passes. With an order of 04.03.2024 a document of 05.03.2024 is
            // refused; an order date that cannot be read sets no limit.
            if (order && *date > *order)
                co_return QStringLiteral("Datum dokumenta mora biti isti ili stariji od datuma naloga.");
        }
        co_return std::nullopt;
    }
    // An order's other fields have no rule, and the checks below need a document's warehouse and
    // kind.
    if (level != RobMainInlineSetup::Documents)
        co_return std::nullopt;
    if (key == u"SIFOJ" || key == u"VRSTA" || key == u"SIFPP") {
        // Has to come before the test for an empty cell: where the kind takes no partner, an empty
        // one is right and a typed one is wiped.
        if (key == u"SIFPP") {
            const QJsonObject settings = co_await meta(row);
            if (settings.value(u"partner_mode").toString().trimmed().isEmpty()) {
                row[QStringLiteral("SIFPP")] = QString();
                row[QStringLiteral("_display_SIFPP")] = QString();
                co_return std::nullopt;
            }
        }
        if (text.isEmpty())
            co_return QStringLiteral("Obavezan podatak. Izbor: F2.");
        const QList<RobLookupRow> rows = co_await lookupRows(row, key, text);
        const RobLookupRow* match = nullptr;
        for (const RobLookupRow& r : rows) {
            // The search may return rows that only resemble the text, so a whole code must match,
            // though upper and lower case are taken as equal.
            if (r.sifra.trimmed().compare(text, Qt::CaseInsensitive) == 0) {
                match = &r;
                break;
            }
        }
        if (!match)
            co_return QStringLiteral("Šifra nije dozvoljena ili ne postoji. Izbor: F2.");
        // The server's spelling replaces the typed one. A warehouse or partner code keeps the
        // blanks it is stored with; the kind is kept without them.
        row[key] = key == u"VRSTA" ? match->sifra.trimmed() : match->sifra;
        row[QStringLiteral("_display_") + key] = match->sifra.trimmed() + QStringLiteral(" — ") + match->naziv;
        if (key == u"SIFOJ") {
            // The kind, number and partner belong to the warehouse, so they are cleared when it
            // changes. Confirming the same code again leaves them alone; a row with no accepted
            // code yet counts as changed.
            if (cell(row, QStringLiteral("_accepted_mag")) != text) {
                for (const char* k : {"VRSTA", "BROJ", "SIFPP", "_display_VRSTA", "_display_SIFPP"})
                    row[QLatin1StringView(k)] = QString();
            }
            row[QStringLiteral("_accepted_mag")] = text;
            // Reads the settings of the new warehouse now, after the code was written into the
            // row, because meta() takes it from there. The list of kinds can then be offered
            // without another request.
            co_await meta(row, false);
        } else if (key == u"VRSTA") {
            // The kind is already in the row, so these are the settings of the new kind.
            const QJsonObject settings = co_await meta(row);
            // The server's next number is only a proposal: it goes into a new row that has none
            // and never replaces a typed one.
            if (fresh(row) && cell(row, QStringLiteral("BROJ")).isEmpty())
                row[QStringLiteral("BROJ")] = settings.value(u"next_broj").toVariant().toString();
            // A partner left over from the kind before must not stay on one that takes none.
            if (settings.value(u"partner_mode").toString().trimmed().isEmpty()) {
                row[QStringLiteral("SIFPP")] = QString();
                row[QStringLiteral("_display_SIFPP")] = QString();
            }
        }
        co_return std::nullopt;
    }
    if (key == u"BROJ") {
        if (text.isEmpty() || text.size() > 5)
            co_return QStringLiteral("Broj dokumenta mora imati 1–5 znakova.");
        // Asked only for a new row: a stored document would find itself.
        if (fresh(row)) {
            // The warehouse code goes out with its blanks, the form in which it is stored.
            auto dokumentExistsReply = robAwait(m_api.dokumentExists(m_session.firmId(), m_session.displayPosGod(),
                                                                      m_session.bearerToken(), cell(row, QStringLiteral("VRSTA")),
                                                                      raw(row), text));
            const bool exists = co_await dokumentExistsReply;
            if (exists)
                co_return QStringLiteral("Dokument sa tim brojem već postoji.");
        }
        co_return std::nullopt;
    }
    // An empty link is accepted and falls through to the end.
    if (key == u"BRDOK" && !text.isEmpty()) {
        const QJsonObject settings = co_await meta(row);
        // Only in this mode must the link exist; in any other the typed text stands unchecked.
        if (settings.value(u"brdok_mode").toString() == u"R") {
            const QList<RobLookupRow> orders = co_await lookupRows(row, key, text);
            // Here upper and lower case do differ, unlike in the codes above.
            const bool found = std::any_of(orders.begin(), orders.end(), [&](const RobLookupRow& r) { return r.sifra.trimmed() == text; });
            if (!found)
                co_return QStringLiteral("Radni nalog ne postoji.");
        }
    }
    // Columns without a rule of their own are accepted as typed.
    co_return std::nullopt;
}

} // namespace zuv
