/*
 * Keeps the rows of a section's tables, shows them in grids and carries edits back into the shared
 * draft. sync() comes first: it takes definitions and rows from the schema, the draft and the
 * settings, and control() and buildGrid() then draw from them. A grid hands a finished row to
 * saveRow() or deleteRow(), which change the rows and end in tableChanged(), where the draft is
 * updated and the grid rebuilt. The user's recognition rules run through the same path but stay
 * out of the firm's draft. Grid callbacks and coroutines hold guarded pointers, because the dialog
 * can close while they wait.
 */
#include "auto_posting/auto_posting_setup_tables.h"

#include "auto_posting/auto_posting_setup_state.h"
#include "auto_posting/auto_posting_setup_support.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "bank/readers/bank_statement.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Invalid and null values both become an empty text, so that missing and empty cells compare as
// equal.
QString textOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// The row as the schema's columns hold it, each value as text.
QVariantMap schemaRow(const AutoPostingSetupTable& table, const QVariantMap& row)
{
    // Keys outside the schema are dropped, among them the older bank keys and the grid's
    // __ZUV_CREATE_MODE mark.
    QVariantMap clean;
    for (const AutoPostingSetupColumn& column : table.columns)
        clean.insert(column.key, textOf(row.value(column.key)));
    return clean;
}

// Compared as text over the schema's columns only: the number 10 equals "10", and a row taken back
// from the grid matches the stored one that has additional keys. Two rows with equal cells cannot
// be told apart.
bool sameContent(const AutoPostingSetupTable& table, const QVariantMap& a, const QVariantMap& b)
{
    return schemaRow(table, a) == schemaRow(table, b);
}

ZuvTableRow gridRow(const AutoPostingSetupTable& table, const QVariantMap& row)
{
    ZuvTableRow shown;
    for (const AutoPostingSetupColumn& column : table.columns)
        shown.insert(column.key, textOf(row.value(column.key)));
    return shown;
}

// All keys are carried over, not just the schema's, because saveRow() needs the __ZUV_CREATE_MODE
// mark the grid may have put in the row.
QVariantMap mapOf(const ZuvTableRow& row)
{
    QVariantMap map;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// The bank posting reads an account's customer and supplier accounts under their older keys too;
// a row keeps both in step so that a statement posts as the setup shows.
const QPair<const char*, const char*> kBankAliases[] = {{"customer_account", "customer_ledger"}, {"supplier_account", "supplier_ledger"}};

// The newer key always overwrites the older one, even with an empty value. A row that has only the
// older key must therefore have it copied to the newer one before this call, as sync() does.
QVariantMap withBankAliases(QVariantMap row)
{
    for (const auto& [key, alias] : kBankAliases)
        row.insert(QLatin1String(alias), row.value(QLatin1String(key)));
    return row;
}

} // namespace

// A limit of zero or less means no limit. With a limit of 10, ten characters pass and eleven give
// the message; an empty result means no problem.
QString autoPostingSetupLengthProblem(const AutoPostingSetupColumn& column, const QString& value)
{
    if (column.limit > 0 && value.size() > column.limit)
        return QStringLiteral("Najviše ") + QString::number(column.limit) + QStringLiteral(" znakova.");
    return {};
}

// An empty answer means the column has no code list: buildGrid() then gives it no lookup and
// validateValue() checks only its length.
QString autoPostingSetupTableEntity(const QString& columnKey)
{
    if (columnKey == u"ledger" || columnKey == u"customer_account" || columnKey == u"supplier_account")
        return QStringLiteral("konta");
    if (columnKey == u"partner")
        return QStringLiteral("partneri");
    if (columnKey == u"vnal")
        return QStringLiteral("f_vnal");
    return {};
}

// Equal texts match before any parsing, so two empty or malformed texts are the same account.
// Otherwise the normalised forms are compared, which lets two spellings of one account match.
bool autoPostingSameBankAccount(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    try {
        return BankStatement::normalizeAccount(a) == BankStatement::normalizeAccount(b);
    } catch (const std::exception&) {
        return false; // a text that is no account is another account
    }
}

AutoPostingSetupTables::AutoPostingSetupTables(AutoPostingSetupState& state, QWidget* owner)
    : QObject(owner)
    , m_state(state)
    , m_owner(owner)
{
}

// The pointer leads into the hash and holds only until the definitions change. Code that waits
// must copy the table first, as saveRow() does.
const AutoPostingSetupTable* AutoPostingSetupTables::definition(const QString& key) const
{
    const auto it = m_definitions.constFind(key);
    return it == m_definitions.cend() ? nullptr : &it.value();
}

// Changes only the copy kept here; the next sync() puts the schema's label back. A grid already
// built shows the new label after it is built again.
void AutoPostingSetupTables::setLabel(const QString& key, const QString& label)
{
    if (m_definitions.contains(key))
        m_definitions[key].label = label;
}

ZuvTable* AutoPostingSetupTables::grid(const QString& key) const
{
    return m_grids.value(key);
}

// Drops only the pointers to grids and titles. Rows, selections and controllers stay, so grids
// made afterwards continue where the old ones were.
void AutoPostingSetupTables::forgetGrids()
{
    m_grids.clear();
    m_titles.clear();
}

// The way out for the user's rules: tableChanged() does not write them to the draft, so a save has
// to fetch them here.
QVariantList AutoPostingSetupTables::userRules() const
{
    QVariantList rules;
    for (const QVariantMap& row : m_rows.value(QStringLiteral("recognition_user")))
        rules.append(row);
    return rules;
}

// Replaces the rows held here with those of the draft and settings, so it must run before
// control() and after each replacement of the draft. Controllers and selected rows are made once
// per key and survive later calls. Grids already on screen are not rebuilt.
void AutoPostingSetupTables::sync()
{
    // Taken once before the loop, so the lists written back to the draft below do not affect the
    // tables that follow.
    const QVariantMap shown = m_state.values();
    const AutoPostingSetupSection& section = autoPostingSetupSection(m_state.section);
    QList<AutoPostingSetupTable> tables = section.tables;
    if (m_state.section == u"BANK") {
        if (const AutoPostingSetupTable* rules = section.table(QStringLiteral("recognition"))) {
            // The user's rules have the same columns as the firm's; a copy under its own key gives
            // them separate rows, selection, controller and right to edit.
            AutoPostingSetupTable user = *rules;
            user.key = QStringLiteral("recognition_user");
            user.label = QStringLiteral("Prepoznavanje — sve firme (opšta pravila)");
            tables.append(user);
        }
    }
    for (const AutoPostingSetupTable& table : tables) {
        m_definitions.insert(table.key, table);
        if (!m_controllers.contains(table.key))
            m_controllers.insert(table.key, new ZuvTableController(this));
        if (!m_selectedRows.contains(table.key))
            m_selectedRows.insert(table.key, 0);
        QVariantList source;
        if (table.key == u"recognition_user") {
            // The bank store's USER list decides if it was sent, even when empty; otherwise the
            // user's stored values are used.
            const QVariant userRules = m_state.settings.value(QStringLiteral("bank_recognition")).toMap().value(QStringLiteral("USER"));
            source = userRules.isValid()
                ? userRules.toList()
                : autoPostingSetupOverrides(m_state.settings, QStringLiteral("USER"), m_state.section).value(QStringLiteral("recognition")).toList();
        } else {
            // A "conditions" table shows only the rows in the draft itself; other tables may also
            // show the section's default rows through values().
            source = table.merge == u"conditions" ? m_state.draft.value(table.key).toList() : shown.value(table.key).toList();
        }
        QList<QVariantMap> rows;
        for (const QVariant& value : source) {
            const QVariantMap stored = value.toMap();
            QVariantMap row;
            if (m_state.section == u"BANK" && table.key == u"accounts") {
                // An account row without its own posting accounts and descriptions shows the section's.
                for (const AutoPostingSetupColumn& column : table.columns)
                    row.insert(column.key, shown.contains(column.key) ? shown.value(column.key) : QVariant(column.defaultValue));
            }
            // Stored cells go over the section's values put in above. Keys the schema does not
            // know are kept as well.
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                row.insert(it.key(), it.value());
            // A cell a stored row leaves out reads as empty, as the grid shows it.
            for (const AutoPostingSetupColumn& column : table.columns) {
                if (!row.contains(column.key))
                    row.insert(column.key, QString());
            }
            if (m_state.section == u"BANK" && table.key == u"accounts") {
                for (const auto& [key, alias] : kBankAliases) {
                    // With only customer_ledger "X" stored, customer_account so far holds the
                    // section's value. It must become "X" here, or withBankAliases() would
                    // overwrite the stored "X" with the section's account. If both keys are
                    // stored, the newer one wins.
                    if (!stored.contains(QLatin1String(key)) && stored.contains(QLatin1String(alias)))
                        row.insert(QLatin1String(key), stored.value(QLatin1String(alias)));
                }
                row = withBankAliases(row);
            }
            rows.append(row);
        }
        m_rows.insert(table.key, rows);
        // The completed rows go back to the draft, so a save sends what the grid shows. The dirty
        // flag is left alone, as the user has changed nothing. The user's rules are kept out
        // because the draft belongs to the firm.
        if (m_state.section == u"BANK" && table.key != u"recognition_user") {
            QVariantList list;
            for (const QVariantMap& row : rows)
                list.append(row);
            m_state.draft.insert(table.key, list);
        }
    }
}

// Makes sure the account the dialog was opened for has a row, and selects a row it adds. Needs
// sync() first, for the definition and the rows. No grid is rebuilt here, so one that already
// exists does not show the new row until buildGrid() runs.
void AutoPostingSetupTables::addBankAccountRow()
{
    // Set before the checks, so the tab with the accounts opens even when nothing may be added.
    m_state.bankTab = 1;
    if (!m_state.canSave())
        return;
    QList<QVariantMap>& rows = m_rows[QStringLiteral("accounts")];
    for (const QVariantMap& row : rows) {
        // Accounts are compared in normalised form, so a different spelling of the same account
        // does not produce a second row.
        if (autoPostingSameBankAccount(textOf(row.value(QStringLiteral("account"))), m_state.bankAccount))
            return;
    }
    const AutoPostingSetupTable* table = definition(QStringLiteral("accounts"));
    if (!table)
        return;
    QVariantMap row;
    for (const AutoPostingSetupColumn& column : table->columns)
        row.insert(column.key, column.defaultValue);
    // The account goes in after the column defaults, which would otherwise overwrite it.
    row.insert(QStringLiteral("account"), m_state.bankAccount);
    rows.append(withBankAliases(row));
    m_selectedRows.insert(QStringLiteral("accounts"), int(rows.size()) - 1);
    QVariantList list;
    for (const QVariantMap& r : rows)
        list.append(r);
    m_state.draft.insert(QStringLiteral("accounts"), list);
    m_state.dirty = true;
}

// The user's rules depend on the user right, the other tables on the firm right. An inactive table
// is read-only, with separate_partners as the exception.
bool AutoPostingSetupTables::isEditable(const AutoPostingSetupTable& table) const
{
    const bool right = table.key == u"recognition_user" ? m_state.canSaveUser() : m_state.canSave();
    return right && (table.isActive() || table.key == u"separate_partners");
}

// Commits the open row of each grid in the order the tables were first shown. The first refusal
// ends it with false, and the caller should then leave the page as it is. It also returns false
// when the dialog has gone meanwhile.
QCoro::Task<bool> AutoPostingSetupTables::finishEdits()
{
    const QPointer<AutoPostingSetupTables> self(this);
    // A copy, because the list itself could change or vanish while a grid is finishing.
    const QStringList order = m_order;
    for (const QString& key : order) {
        if (!self)
            co_return false;
        ZuvTableController* controller = m_controllers.value(key);
        // Controllers outlive their grids, so one without a grid at the moment has nothing open
        // and is skipped.
        if (!controller || !controller->isBound())
            continue;
        auto finishing = controller->finishEditing();
        if (!co_await finishing)
            co_return false;
    }
    co_return bool(self);
}

// Makes the widget for one table: the grid alone in the document layout, otherwise with a title
// and a hint above it. The key must be known from sync(); for an unknown one the holder comes back
// with a grid that is neither registered nor filled.
QWidget* AutoPostingSetupTables::control(const QString& key, bool documentLayout, bool fill, QWidget* parent)
{
    const AutoPostingSetupTable* table = definition(key);
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new ZuvTable(holder);
    grid->setObjectName(QStringLiteral("table_") + key);
    // Kept on the grid because buildGrid() runs again after each change and has only the key to go
    // by.
    grid->setProperty("documentLayout", documentLayout);
    if (!table)
        return holder;
    // The key is added once even if the control is made again, so finishEdits() visits each table
    // a single time.
    if (!m_order.contains(key))
        m_order.append(key);
    if (!documentLayout) {
        auto* title = new QLabel(holder);
        title->setObjectName(QStringLiteral("tableTitle_") + key);
        layout->addWidget(title);
        m_titles.insert(key, title);
        QString hint;
        if (m_state.section == u"BANK")
            hint = key == u"accounts" ? QStringLiteral("Svaki račun ima svoju vrstu naloga, konta i opise knjiženja.")
                                      : QStringLiteral("Poslednje podudarno pravilo ima prednost. Zbirni * sabira isti konto i partnera.");
        else
            hint = table->merge == u"conditions"
                ? QStringLiteral("Pravila ovog opsega. Globalna pravila se nasleđuju; pravilo firme ima prednost za isti uslov.")
                : QStringLiteral("USER: globalno; FIRMA: zamenjuje globalnu tabelu.");
        auto* hintLabel = new QLabel(hint, holder);
        hintLabel->setWordWrap(true);
        hintLabel->setStyleSheet(QStringLiteral("color: palette(mid);"));
        layout->addWidget(hintLabel);
        layout->addSpacing(8);
    }
    // Only a grid that neither fills its page nor stands in the document layout gets a fixed
    // height.
    if (!fill && !documentLayout)
        grid->setFixedHeight(260);
    layout->addWidget(grid, 1);
    // Must come before buildGrid(), which finds the grid by its key.
    m_grids.insert(key, grid);
    holder->setFocusProxy(grid);
    buildGrid(key);
    return holder;
}

// Sets the grid up anew from the rows, the definition and the current rights. It is called for the
// first display and after each accepted change, so the row count in the title, the cells and the
// selection follow the stored rows. Without a registered grid it does nothing.
void AutoPostingSetupTables::buildGrid(const QString& key)
{
    ZuvTable* grid = m_grids.value(key);
    const AutoPostingSetupTable* table = definition(key);
    if (!grid || !table)
        return;
    const QList<QVariantMap>& rows = m_rows[key];
    if (QLabel* title = m_titles.value(key))
        title->setText(table->label + QStringLiteral(" — redova: ") + QString::number(rows.size()));
    const bool editable = isEditable(*table);
    const bool documentLayout = grid->property("documentLayout").toBool();
    // The callbacks below may be called after this object is gone; each one tests the guarded
    // pointer before using it.
    const QPointer<AutoPostingSetupTables> self(this);

    ZuvTableConfig config;
    for (const AutoPostingSetupColumn& schema : table->columns) {
        ZuvTableColumn column;
        column.key = schema.key;
        column.title = documentLayout && schema.key == u"amount" ? QStringLiteral("Izraz") : schema.label;
        if (documentLayout) {
            static const QHash<QString, int> widths{{QStringLiteral("mode"), 65},    {QStringLiteral("category"), 90},
                                                    {QStringLiteral("rate"), 80},    {QStringLiteral("ledger"), 105},
                                                    {QStringLiteral("account"), 105}, {QStringLiteral("side"), 65},
                                                    {QStringLiteral("amount"), 180}, {QStringLiteral("condition"), 180},
                                                    {QStringLiteral("description"), 180}};
            column.width = widths.value(schema.key, 140);
        } else {
            static const QStringList wide{QStringLiteral("description"), QStringLiteral("name"), QStringLiteral("account"),
                                          QStringLiteral("customer_description"), QStringLiteral("supplier_description")};
            column.width = wide.contains(schema.key) ? 240 : 140;
        }
        // In OUT the side's choices are set here, and the schema's own choices are used for the
        // other columns.
        if (m_state.section == u"OUT" && schema.key == u"side") {
            column.choices = {{QStringLiteral("D"), QStringLiteral("D - duguje")}, {QStringLiteral("P"), QStringLiteral("P - potražuje")}};
            column.choiceWidth = 180;
            column.choiceKeyShortcuts = true;
            column.letterChoice = true;
        } else {
            for (const AutoPostingSetupChoice& choice : schema.choices)
                column.choices.append(choice);
        }
        column.editable = editable;
        column.defaultValue = schema.defaultValue;
        // The schema column is captured by value, so the check does not rely on the definitions
        // staying unchanged. No value means the cell is accepted; a text is the reason it is
        // refused.
        column.onCommit = [self, schema](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            auto checking = self->validateValue(schema, textOf(value));
            co_return co_await checking;
        };
        // Only columns backed by a code list get a lookup. Closing the picker without a choice
        // answers with no value.
        if (!autoPostingSetupTableEntity(schema.key).isEmpty()) {
            column.lookup = [self, schema](QWidget* anchor, ZuvTableRow&, QString, QString text) -> QCoro::Task<ZuvLookupAnswer> {
                if (!self)
                    co_return std::nullopt;
                auto looking = self->lookupCode(anchor, schema, text);
                const std::optional<QString> code = co_await looking;
                if (!code)
                    co_return std::nullopt;
                co_return ZuvLookupResult::plain(*code);
            };
        }
        config.columns.append(column);
    }
    config.allowInsert = editable;
    config.allowDelete = editable;
    config.enterEditsRow = true;
    config.rowEditable = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
    config.rowDeletable = [editable](const ZuvTableRow&) { return std::optional<bool>(editable); };
    // The closure outlives this call, while the table pointer may not stay valid, so it works from
    // a copy.
    const AutoPostingSetupTable definition = *table;
    config.newRowDefaults = [definition] {
        ZuvTableRow row;
        for (const AutoPostingSetupColumn& column : definition.columns)
            row.insert(column.key, column.defaultValue);
        return row;
    };

    QList<ZuvTableRow> shown;
    for (const QVariantMap& row : rows)
        shown.append(gridRow(*table, row));
    ZuvTableParams params;
    params.controller = m_controllers.value(key);
    const int selected = m_selectedRows.value(key, 0);
    // The selection is brought into range for the rows there are now: with 3 rows, 5 becomes 2 and
    // -1 becomes 0. An empty table uses 0.
    params.selectedIndex = rows.isEmpty() ? 0 : std::clamp(selected < 0 ? 0 : selected, 0, int(rows.size()) - 1);
    params.editable = editable;
    params.onSaveRow = [self, key](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto saving = self->saveRow(key, mapOf(stored), mapOf(edited));
        co_await saving;
    };
    params.onDeleteRow = [self, key](ZuvTableRow row) -> QCoro::Task<void> {
        if (self)
            self->deleteRow(key, mapOf(row));
        co_return;
    };
    // The callback itself does nothing: a new row enters the stored rows only when it reaches
    // saveRow(). Without the right to edit it is not set at all.
    if (editable)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onSelectionChanged = [self, key](int index) {
        if (!self)
            return;
        const int count = int(self->m_rows.value(key).size());
        // An index outside the stored rows, such as that of a new row not yet saved, is kept as
        // -1. saveRow() and deleteRow() then search by content.
        self->m_selectedRows.insert(key, index >= 0 && index < count ? index : -1);
    };
    grid->build(shown, config, params);
}

// Checks an edited or new row and puts it in its place among the rows. stored is the row as it was
// before the edit, used to find it again; edited is what the user left in the cells. Any objection
// is thrown as an AppError before the rows are touched.
QCoro::Task<void> AutoPostingSetupTables::saveRow(QString key, QVariantMap stored, QVariantMap edited)
{
    const QPointer<AutoPostingSetupTables> self(this);
    const AutoPostingSetupTable* found = definition(key);
    if (!found)
        co_return;
    // Copied because the checks below wait, and the definitions may change in that time.
    const AutoPostingSetupTable table = *found;
    QVariantMap row = schemaRow(table, edited);
    // The whole row is checked, including cells the user never opened, such as a default whose
    // code is not in the code list. For other sections validateValue() is not called here.
    if (m_state.section == u"BANK" || m_state.section == u"OUT") {
        for (const AutoPostingSetupColumn& column : table.columns) {
            auto checking = validateValue(column, row.value(column.key).toString());
            const std::optional<QString> problem = co_await checking;
            if (!self)
                co_return;
            if (problem)
                throw AppError(column.label + QStringLiteral(": ") + *problem);
        }
    }
    if (key == u"accounts") {
        // validateValue() accepts an empty cell, so the cells an account cannot do without are
        // tested separately; blanks alone count as empty.
        for (const char* required : {"account", "vnal", "ledger", "customer_account", "supplier_account"}) {
            if (row.value(QLatin1String(required)).toString().trimmed().isEmpty())
                throw AppError(QStringLiteral("Unesite račun, vrstu naloga i sva tri konta."));
        }
    }
    // schemaRow() has dropped the older keys, so they are written again from the cells just
    // edited.
    if (key == u"accounts")
        row = withBankAliases(row);
    // The reference is taken after the last wait, so nothing can replace the list while it is in
    // use.
    QList<QVariantMap>& rows = m_rows[key];
    const int selected = m_selectedRows.value(key, -1);
    int at = -1;
    // The selected row is tried first because several rows may have equal content and the first
    // match could be the wrong one.
    if (selected >= 0 && selected < rows.size() && sameContent(table, rows.at(selected), stored))
        at = selected;
    for (int i = 0; at < 0 && i < rows.size(); ++i) {
        if (sameContent(table, rows.at(i), stored))
            at = i;
    }
    const QString mode = textOf(stored.value(QStringLiteral("__ZUV_CREATE_MODE")));
    // Without a create mode the row found is replaced. In a table of 3 rows "append" inserts at 3,
    // while any other mode inserts at the selected position: with 1 selected the new row becomes 1
    // and the old one moves to 2. With nothing selected it goes to the top.
    if (at >= 0 && mode.isEmpty()) {
        rows[at] = row;
    } else if (!mode.isEmpty()) {
        if (mode == u"append")
            at = int(rows.size());
        else
            at = std::clamp(selected < 0 ? 0 : selected, 0, int(rows.size()));
        rows.insert(at, row);
    } else {
        co_return; // the row left the table meanwhile
    }
    // The selection is set first, as tableChanged() rebuilds the grid from it.
    m_selectedRows.insert(key, at);
    tableChanged(key);
}

// Finds the row as saveRow() does, the selected one before the first of equal content. A row no
// longer in the table is ignored, and nothing is marked as changed.
void AutoPostingSetupTables::deleteRow(const QString& key, const QVariantMap& row)
{
    const AutoPostingSetupTable* table = definition(key);
    if (!table)
        return;
    QList<QVariantMap>& rows = m_rows[key];
    const int selected = m_selectedRows.value(key, -1);
    int at = selected >= 0 && selected < rows.size() && sameContent(*table, rows.at(selected), row) ? selected : -1;
    for (int i = 0; at < 0 && i < rows.size(); ++i) {
        if (sameContent(*table, rows.at(i), row))
            at = i;
    }
    if (at < 0)
        return;
    rows.removeAt(at);
    // Gets the position removed and the count after the removal, so the next selection is chosen
    // among the rows that remain.
    m_selectedRows.insert(key, zuvSelectionAfterDelete(at, int(rows.size())));
    tableChanged(key);
}

// The common end of each accepted change to the rows. User rules raise only their own flag, and
// userRules() supplies them later; other tables are written whole into the draft, which then
// counts as changed.
void AutoPostingSetupTables::tableChanged(const QString& key)
{
    if (m_state.section == u"OUT") {
        ++m_state.draftRevision;
        emit outRowsChanged();
    }
    if (key == u"recognition_user") {
        m_state.userRulesDirty = true;
    } else {
        QVariantList list;
        for (const QVariantMap& row : m_rows.value(key))
            list.append(row);
        m_state.draft.insert(key, list);
        m_state.dirty = true;
    }
    // The grid holds its own copy of the rows, so it and the count in its title are renewed here.
    buildGrid(key);
}

// Returns the reason a cell is refused, or no value when it is fine. The length is checked in any
// section; the code must exist only in BANK and OUT, and an empty cell passes.
QCoro::Task<std::optional<QString>> AutoPostingSetupTables::validateValue(AutoPostingSetupColumn column, QString value)
{
    const QString tooLong = autoPostingSetupLengthProblem(column, value);
    if (!tooLong.isEmpty())
        co_return tooLong;
    const QString entity = autoPostingSetupTableEntity(column.key);
    if ((m_state.section != u"BANK" && m_state.section != u"OUT") || entity.isEmpty() || value.isEmpty())
        co_return std::nullopt;
    const QString table = entity == u"konta" ? QStringLiteral("s_kp") : entity == u"partneri" ? QStringLiteral("s_pp") : QStringLiteral("f_vnal");
    if (!m_codeSets.contains(table)) {
        // Each code list is read once per dialog; every later cell is checked against the set.
        const QPointer<AutoPostingSetupTables> self(this);
        // f_vnal keeps its code in the field vnal, the other two lists in sifra.
        const QString field = table == u"f_vnal" ? QStringLiteral("vnal") : QStringLiteral("sifra");
        auto reading = autoPostingLocalDictionary(m_state.session, table);
        const QList<QVariantMap> rows = co_await reading;
        if (!self)
            co_return std::nullopt;
        QSet<QString> codes;
        for (const QVariantMap& row : rows)
            codes.insert(textOf(row.value(field)));
        // Stored only after a complete read: if reading throws, no set is kept and the next check
        // tries again.
        m_codeSets.insert(table, codes);
    }
    // The match is exact, so case and surrounding blanks matter. If the list has no rows, any code
    // is refused.
    if (m_codeSets.value(table).contains(value))
        co_return std::nullopt;
    co_return QStringLiteral("Šifra ne postoji u šifarniku.");
}

// Lets the user pick a code and returns it, or no value when nothing was picked. The order kinds
// are shown from the local rows in a dialog of their own; the other lists use the common picker.
QCoro::Task<std::optional<QString>> AutoPostingSetupTables::lookupCode(QWidget* anchor, AutoPostingSetupColumn column, QString value)
{
    const QPointer<AutoPostingSetupTables> self(this);
    const QPointer<QWidget> grid(anchor);
    const QString entity = autoPostingSetupTableEntity(column.key);
    if (entity == u"f_vnal") {
        auto reading = autoPostingLocalDictionary(m_state.session, QStringLiteral("f_vnal"));
        const QList<QVariantMap> kinds = co_await reading;
        // Reading may take long enough for the table or the whole dialog to close; the picker then
        // has nothing to open over.
        if (!self || !grid)
            co_return std::nullopt;
        ZuvSifarnikRowsOptions options;
        options.title = QStringLiteral("Vrste finansijskih naloga");
        options.session = zuvDesktopSession(m_state.session);
        options.geometryId = QStringLiteral("fin.lookup.f_vnal");
        for (QVariantMap row : kinds) {
            // Each row gets its code under sifra as well, the field the other code lists use; the
            // answer is still read from vnal.
            row.insert(QStringLiteral("sifra"), row.value(QStringLiteral("vnal")));
            options.rows.append(row);
        }
        options.initialCode = value;
        auto picking = ZuvSifarnikRowsDialog::pick(grid, options);
        const std::optional<QVariantMap> row = co_await picking;
        if (!self || !row)
            co_return std::nullopt;
        co_return textOf(row->value(QStringLiteral("vnal")));
    }
    ZuvSifarnikPickerOptions options;
    options.initialCode = value;
    // If no anchor was given, the picker opens over the setup's own widget.
    auto picking = openSifarnikPicker(grid ? grid.data() : m_owner, entity, m_state.session, column.label, options);
    const std::optional<QVariantMap> row = co_await picking;
    if (!self || !row)
        co_return std::nullopt;
    // The picked row may carry its code under either spelling of the key; the lower-case one is
    // preferred.
    const QVariant code = row->contains(QStringLiteral("sifra")) ? row->value(QStringLiteral("sifra")) : row->value(QStringLiteral("SIFRA"));
    co_return textOf(code);
}

} // namespace zuv
