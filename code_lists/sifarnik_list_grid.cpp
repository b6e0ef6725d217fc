/*
 * Builds the table of a code list page and carries out what the user does in it: editing, adding,
 * deleting, searching and choosing. rebuild() turns the page's columns, rights and mode into a
 * table configuration whose callbacks lead back here. A typed value goes through the column's
 * parse, then checkCell(), and the finished row reaches saveRow(), which sends it to the server
 * before the page's rows or the local copy change. Rows, selection, rights and search text belong
 * to the page; the grid itself keeps the price cache and a flag, shared with running coroutines,
 * that tells them whether the grid still exists.
 */
#include "code_lists/sifarnik_list_grid.h"

#include "code_lists/sifarnik_list_page.h"

#include "app/local_db/sifarnik_rights.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/sifarnici_api_client.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_code_rules.h"
#include "app/desktop/zuv_native_preview.h"
#include "code_lists/common/goods_tariffs.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_export.h"
#include "code_lists/sifarnik_async.h"
#include "goods/roba_details_dialog.h"
#include "platform/app_error.h"
#include "code_lists/common/sef_unit_picker.h"
#include "code_lists/common/zuv_dictionary_preferences.h"
#include "code_lists/common/zuv_search_text.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_controller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <vector>

namespace zuv {

using sifarnik_ui::awaited;
using sifarnik_ui::errorText;

using namespace SifarnikListRules;

namespace {

// The price column of a goods picker; its cells come from the caller's price loader.
const QString kPosPriceField = QStringLiteral("__ZUV_POS_PRICE");

// The goods article of a linked-code row, chosen in the goods list; its code as stored.
QCoro::Task<ZuvLookupAnswer> linkedGoodsLookup(QWidget* anchor, QString text, AppSession session)
{
    // The text already in the cell becomes the picker's initial code. Closing the picker without a
    // choice gives nullopt, which is kept apart from a chosen article.
    ZuvSifarnikPickerOptions options;
    options.initialCode = text;
    QCoro::Task<std::optional<QVariantMap>> picking =
        openSifarnikPicker(anchor, QStringLiteral("roba"), session, QStringLiteral("Šifarnik robe"), options);
    const std::optional<QVariantMap> chosen = co_await picking;
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvLookupResult::plain(zuvFieldText(chosen->value(QStringLiteral("sifra"))));
}

// A coroutine of its own, so that nothing it needs lives in the column's lambda while it waits.
QCoro::Task<ZuvLookupAnswer> goodsUnitLookup(QWidget* anchor, QString text, AppSession session)
{
    ZuvDesktopSession desktop = zuvDesktopSession(session);
    // The label loader takes its own copy of the session, so it does not depend on this
    // coroutine's parameters when the picker calls it.
    SefUnitPickerOptions options{false, [session] { return zuvGoodsUnitLabels(session); }};
    QCoro::Task<std::optional<QString>> picking =
        openSefUnitPicker(anchor, std::move(text), true, std::move(desktop), std::move(options));
    const std::optional<QString> chosen = co_await picking;
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvLookupResult::plain(*chosen);
}

// The tariff list of the first tariff table, the typed code's entry first in focus; a digit
// typed in the list takes the tariff of that code.
QCoro::Task<ZuvLookupAnswer> tariffLookup(QWidget* anchor, QString text, SifarnikRepository repo)
{
    // The cell's widget can be destroyed while the tariff table is being prepared. The guard is
    // read after that wait, before the widget is used to place the list.
    QPointer<QWidget> guard(anchor);
    QCoro::Task<void> preparing = awaited(repo.prepareLookup(QStringLiteral("s_tbr")));
    co_await preparing;
    if (!guard)
        co_return std::nullopt;
    // Read only after prepareLookup has finished, because the choices are built from the
    // repository's in-memory copy of the table.
    const ZuvOrderedTexts choices = zuvGoodsTariffChoices(*repo.ramAlias(QStringLiteral("s_tbr")));
    if (choices.isEmpty())
        throw AppError(QStringLiteral("Prva tabela tarifnih brojeva je prazna."));
    // Text that resolves to a tariff puts that tariff in focus; text that does not is passed on as
    // typed.
    const QString current = zuvResolveTariff(choices, text).value_or(text);
    QCoro::Task<std::optional<QString>> picking = ZuvTableChoiceField::pick(anchor, choices, 320, current, false, {}, true);
    const std::optional<QString> chosen = co_await picking;
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvLookupResult::plain(*chosen);
}

// Compares the text forms, not the QVariant types, so a value that only changed its type on the
// way through an editor does not count as an edit. saveRow() relies on this to find the changed
// fields.
bool sameText(const QVariant& a, const QVariant& b)
{
    return zuvFieldText(a) == zuvFieldText(b);
}

// Accepts a decimal comma as well as a point: " 12,5 " becomes the number 12.5. Text that is no
// number, such as "abc" or "1.234,5" (two points after the replacement), comes back exactly as
// typed, so that checkCell() can refuse it with a message instead of it turning into 0.
QVariant numberOrText(const QString& typed)
{
    QString t = typed.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? QVariant(d) : QVariant(typed);
}

// The first of each pair is the stored value, the second the label. checkCell() has its own list
// of the same four values, so a new kind must be added in both places.
const ZuvOrderedTexts& accountAnalytics()
{
    static const ZuvOrderedTexts analytics{{"1", "1 - Konto bez subanalitike (moguće OJ)"},
                                           {"2", "2 - Konto sa subanalitikom (moguće OJ)"},
                                           {"3", "3 - Konto bez subanalitike (isključene OJ)"},
                                           {"4", "4 - Konto sa subanalitikom (isključene OJ)"}};
    return analytics;
}

// Stored letter and label of each warehouse type. checkCell() tests against this same list, so a
// type added here is accepted there too; the one-character limit set in rebuild() still applies to
// the letter.
const ZuvOrderedTexts& warehouseTypes()
{
    static const ZuvOrderedTexts types{{"V", "V — Velikoprodaja"}, {"M", "M — Maloprodaja"},   {"K", "K — Konsignacija"},
                                       {"N", "N — Komision"},      {"S", "S — Sirovine"},       {"P", "P — Gotovi proizvodi"},
                                       {"O", "O — Osnovna sredstva"}, {"I", "I — Sitan inventar"}};
    return types;
}

} // namespace

// Only a reference to the page is kept, so the page has to outlive the grid.
SifarnikListGrid::SifarnikListGrid(SifarnikListPage& page)
    : m_page(page)
{}

// Coroutines waiting on the server hold their own pointer to this flag. Once it is false they must
// stop without touching the grid or the page, since the flag itself outlives both.
SifarnikListGrid::~SifarnikListGrid()
{
    *m_alive = false;
}

// ---- grid ----

const SifarnikListGrid::Price& SifarnikListGrid::priceOf(const QVariantMap& row)
{
    // The article's code is the cache key, so rows with the same code share one price.
    const QString code = zuvFieldText(row.value(QStringLiteral("sifra")));
    auto it = m_prices.find(code);
    if (it == m_prices.end()) {
        // One request per article until the next load: a redraw never asks again.
        Price price;
        try {
            price.text = m_page.options().priceLoader ? m_page.options().priceLoader(row) : QString();
        } catch (const std::exception& e) {
            // A failure is cached like a price, with the error text in place of the price. The
            // cell then shows a dash and its tooltip the reason, and the loader is not called
            // again at each redraw.
            price.failed = true;
            price.text = errorText(e);
        }
        it = m_prices.insert(code, price);
    }
    return it.value();
}

// The columns this firm can really use, which may be fewer than the page declares. saveRow() takes
// its fields from here too, so a column left out is neither shown nor sent.
QList<SifarnikGridColumn> SifarnikListGrid::columns() const
{
    if (m_page.entity() == u"magacini") {
        // A firm whose warehouse table keeps no type has no Tip to show: the server would refuse
        // every type typed there.
        const auto snapshot = m_page.repository().ramAlias(m_page.cachedTable());
        QList<SifarnikGridColumn> kept = m_page.columns();
        // An empty column list in the snapshot says nothing about what the firm keeps, so the type
        // column is dropped only when the snapshot has columns and konto_k is not among them.
        if (!snapshot->columns().isEmpty() && snapshot->column(QStringLiteral("konto_k")) < 0)
            kept.removeIf([](const SifarnikGridColumn& c) { return c.field == u"konto_k"; });
        return kept;
    }
    if (m_page.entity() != u"konta")
        return m_page.columns();
    // The chart of accounts draws its own columns, those the firm's local chart keeps.
    const QList<SifarnikGridColumn> all{{"Konto", "sifra", 140}, {"Naziv konta", "naziv", 440}, {"Analitika", "fax", 110},
                                        {"Grupa subanalitike", "amg", 165}, {"Valuta", "rvg", 100}};
    // As with the warehouses, a snapshot without columns hides nothing: all five columns stay.
    // Otherwise a column stays only if the snapshot has it.
    const auto snapshot = m_page.repository().ramAlias(m_page.cachedTable());
    QList<SifarnikGridColumn> kept;
    for (const SifarnikGridColumn& c : all) {
        if (snapshot->columns().isEmpty() || snapshot->column(c.field) >= 0)
            kept.append(c);
    }
    return kept;
}

// Builds the whole table anew from the page's present state. Rights, sort field and selection mode
// are read here once and copied into the configuration, so a change in any of them shows only
// after another rebuild. Callbacks hold a QPointer to the grid and do nothing once it is gone.
void SifarnikListGrid::rebuild()
{
    ZuvTableConfig config;
    const QList<SifarnikGridColumn> cols = columns();
    const bool editable = !m_page.options().selectionMode;
    for (const SifarnikGridColumn& c : cols) {
        ZuvTableColumn col;
        col.key = c.field;
        col.title = c.label;
        if (m_page.sortField() == c.field)
            col.headerMark = ZuvIcon::ArrowUp;
        col.width = c.width;
        if (c.numeric)
            col.align = Qt::AlignRight | Qt::AlignVCenter;
        // Columns whose field starts with the marker prefix carry the program's own values. They
        // stay read-only here, and saveRow() leaves them out of what it sends.
        col.editable = editable && !c.field.startsWith(kZuvMarkerPrefix);
        const QString field = c.field;
        const QString entity = m_page.entity();
        // The code identifies the record, so its cell opens only in a row that is being created.
        // saveRow() checks the same rule again before sending.
        if (field == u"sifra")
            col.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(row.contains(kZuvCreateMode)); };
        col.display = [entity, field](const ZuvTableRow& row) { return std::optional(displayValue(entity, row, field)); };
        // Replaces the display set just above: the price is not read as a field of the row but
        // comes through priceOf(). A dash means the loader failed, an ellipsis that there is no
        // price text.
        if (field == kPosPriceField) {
            QPointer<SifarnikListGrid> owner(this);
            col.display = [owner](const ZuvTableRow& row) {
                if (!owner)
                    return std::optional<QString>();
                const Price& price = owner->priceOf(row);
                if (price.failed)
                    return std::optional<QString>(QStringLiteral("—"));
                return std::optional<QString>(price.text.isEmpty() ? QStringLiteral("…") : price.text);
            };
            col.tooltip = [owner](const ZuvTableRow& row) {
                if (!owner || !owner->priceOf(row).failed)
                    return std::optional<QString>(QString());
                return std::optional<QString>(QStringLiteral("Cena nije učitana: ") + owner->priceOf(row).text);
            };
        }
        // The warehouse type is held to one character here; every other field takes its limit, if
        // it has one, from SifarnikRights.
        const std::optional<int> limit = (entity == u"magacini" && field == u"konto_k")
                                             ? std::optional(1)
                                             : SifarnikRights::fieldLimit(entity, field);
        if (limit)
            col.inputFormatters.append([max = *limit](const ZuvEditValue& previous, const ZuvEditValue& proposed) {
                // A text over the limit is refused whole and not cut. With a limit of 8, a paste
                // that would make 9 characters leaves the cell as it was.
                return proposed.text.size() > max ? previous : proposed;
            });
        // Goods are left out, so their cells keep the typed text. For other lists this runs before
        // checkCell(), which reports whatever did not become a number.
        if (c.numeric && entity != u"roba")
            col.parse = [](const QString& t) { return numberOrText(t); };
        if (entity == u"konta" && field == u"fax") {
            col.choices = accountAnalytics();
            col.choiceWidth = 400;
        }
        if (entity == u"roba_pp" && field == u"sifra") {
            // The goods code of a new linked row is picked from the goods list, which opens as
            // soon as the cell is entered.
            const AppSession session = m_page.session();
            col.lookup = [session](QWidget* anchor, ZuvTableRow&, QString, QString text) {
                return linkedGoodsLookup(anchor, std::move(text), session);
            };
            col.choiceOnEdit = true;
        }
        // Upper case is applied before the check, which accepts only A to Z: "eur" is checked as
        // "EUR".
        if (entity == u"konta" && field == u"rvg")
            col.parse = [](const QString& t) { return QVariant(t.toUpper()); };
        if (entity == u"magacini" && field == u"konto_k") {
            // Trimmed and put in upper case so that a typed "v " matches the stored key "V".
            col.parse = [](const QString& t) { return QVariant(t.trimmed().toUpper()); };
            col.choices = warehouseTypes();
            col.choiceWidth = 280;
            col.letterChoice = true;
            col.choiceKeyShortcuts = true;
        }
        QPointer<SifarnikListGrid> self(this);
        // The returned text is the refusal shown for the cell; nullopt accepts the value.
        col.onCommit = [self](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await self->checkCell(row, key, value);
        };
        config.columns.append(col);
    }
    // Has to come after the loop, because it adjusts the finished columns and overwrites some of
    // their settings.
    if (m_page.entity() == u"roba")
        addGoodsColumns(config);
    config.allowInsert = editable && m_page.canAdd();
    config.allowInsertBefore = false;
    config.allowDelete = editable && m_page.canDelete();
    QPointer<SifarnikListGrid> page(this);
    // A key typed over an editable list while no cell is in edit starts a new search: it never
    // lands in a cell of the selected record.
    config.scanKeyHandler = [page](QKeyEvent* e) {
        if (!page || e->type() != QEvent::KeyPress)
            return false;
        ZuvTable* grid = page->m_page.table();
        // Tested before the modifier check below, which would otherwise turn Alt+Down away. It
        // applies only while a cell with choices or a lookup has its editor open.
        if (grid->editColumn() >= 0 && grid->cellEditor() && e->key() == Qt::Key_Down
            && (e->modifiers() & Qt::AltModifier)
            && (grid->config().columns.value(grid->editColumn()).hasChoices() || grid->config().columns.value(grid->editColumn()).lookup)) {
            // Alt+Down opens a cell's drop-down or list, as F2 does.
            QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
            QCoreApplication::sendEvent(grid->cellEditor(), &f2);
            return true;
        }
        // Shortcuts are not search text and go on to the table's own handling.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        // While a cell or row is in edit, a new row is open or the table is busy, typed keys stay
        // with the table.
        if (grid->editColumn() >= 0 || grid->isRowEditing() || grid->hasNewRow() || grid->isBusy())
            return false;
        const QString typed = e->text();
        // Arrows and function keys carry no text, and Enter or Tab carry an unprintable one, so
        // none of them starts a search. A space does not start one either.
        if (typed.isEmpty() || !typed.at(0).isPrint() || typed.at(0).isSpace())
            return false;
        // A picker edits nothing: a digit keeps the grid's own jump to a typed code, a name typed
        // there goes to the search, so that Enter takes what it found and not the first row.
        if (page->m_page.options().selectionMode && typed.at(0).isDigit())
            return false;
        page->m_page.searchField()->setFocus(Qt::ShortcutFocusReason);
        // The typed character replaces the earlier search text, and further typing continues in
        // the field that now has the focus.
        page->m_page.searchField()->setText(typed);
        return true;
    };
    const bool add = m_page.canAdd();
    const bool edit = m_page.canEdit();
    // A row in creation follows the right to add and an existing row the right to edit, so an
    // operator with only one of them can still use that one.
    config.rowEditable = [add, edit](const ZuvTableRow& row) {
        return std::optional<bool>(row.contains(kZuvCreateMode) ? add : edit);
    };
    config.readOnlyMessage = QStringLiteral("Izmena ovog šifarnika nije dozvoljena (prava operatera ili zaključana polja).");
    config.searchKey = m_page.sortField();
    // Over a list ordered by code a typed name still finds its record.
    if (m_page.sortField() != u"naziv")
        config.searchFallbackKey = QStringLiteral("naziv");
    config.minEditKey = QStringLiteral("naziv");
    config.enterEditsRow = editable;
    config.gutterWidth = 18;
    QPointer<SifarnikListGrid> self(this);
    if (m_page.entity() == u"konta") {
        // Analytics starts at "1" because checkCell() refuses an empty one; the other cells start
        // empty.
        config.newRowDefaults = [] {
            return ZuvTableRow{{"sifra", QString()}, {"naziv", QString()}, {"fax", QStringLiteral("1")},
                               {"amg", QString()}, {"rvg", QString()}};
        };
    } else if (m_page.entity() == u"roba") {
        // The goods row starts with text values only and needs no server. Its tariff is empty on
        // purpose here: saveRow() refuses a new article until one is chosen.
        config.newRowDefaults = [] {
            ZuvTableRow r;
            for (const char* k : {"sifra", "naziv", "tel", "fax", "zirorac", "matbr"})
                r.insert(QLatin1StringView(k), QString());
            return r;
        };
    } else {
        // The remaining lists build their row in a coroutine, because some of them must first ask
        // the server for the next code.
        config.newRowFromOwner = [self]() -> QCoro::Task<ZuvTableRow> {
            if (!self)
                co_return ZuvTableRow();
            co_return co_await self->newRowValues();
        };
    }

    ZuvTableParams params;
    params.controller = m_page.tableController();
    // With nothing selected the table starts on its first row.
    params.selectedIndex = m_page.selected().value_or(0);
    params.editable = editable;
    // Errors thrown by saveRow() are not caught here; they pass to the table that awaits this
    // task.
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveRow(stored, edited);
    };
    // The page asks itself, naming the record, with "Ne" first: Delete pressed by mistake loses nothing.
    params.onDelete = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->confirmAndDeleteSelected();
    };
    if (config.allowInsert)
        params.onAdd = []() -> QCoro::Task<void> { co_return; }; // the grid appends its inline row itself
    params.onSelectionChanged = [self](int index) {
        // The table reports "no row" as a negative index, while the page keeps it as an empty
        // optional.
        if (self)
            self->m_page.setSelected(index < 0 ? std::nullopt : std::optional(index));
    };
    params.onActivate = [self](int index) {
        if (self)
            self->m_page.activateRow(index);
    };
    // Returning true marks the key as used up; nullopt leaves it to the table's usual handling.
    params.onKey = [self](QKeyEvent* e) -> std::optional<bool> {
        if (!self || e->type() != QEvent::KeyPress)
            return std::nullopt;
        if (e->key() == Qt::Key_Escape) {
            self->m_page.closePage();
            return true;
        }
        if (self->m_page.opensDetails(e)) {
            self->m_page.showSelectedDetails();
            return true;
        }
        // Alt+I prints the list from the grid, as the "Print" action does.
        if (e->key() == Qt::Key_I && (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier)) {
            if (!e->isAutoRepeat() && !self->m_page.isBusy() && !self->m_page.rows().isEmpty())
                self->m_page.printList();
            return true;
        }
        return std::nullopt;
    };
    params.onSearch = [self]() -> QCoro::Task<void> {
        if (self)
            self->m_page.searchField()->setFocus();
        co_return;
    };
    m_page.table()->build(m_page.rows(), std::move(config), std::move(params));
}

// Adjusts the goods columns already in the configuration. In selection mode a double click opens
// neither the lists nor the details, which leaves it free for choosing the article.
void SifarnikListGrid::addGoodsColumns(ZuvTableConfig& config)
{
    (void)zuvGoodsUnitLabels(m_page.session()); // the units arrive while the user reads the list
    for (ZuvTableColumn& col : config.columns) {
        // The code is text here, written where the name is: at the left of its cell.
        if (col.key == u"sifra")
            col.align = Qt::AlignLeft | Qt::AlignVCenter;
        if (col.key == u"fax") {
            // The tariff is typed ("3" stands for its stored code) or chosen from its list by F2
            // or a double click; the list opens beside the cell.
            col.align = Qt::AlignRight | Qt::AlignVCenter;
            // The lookup keeps its own copy of the repository and so needs neither the grid nor
            // the page when it runs.
            const SifarnikRepository repo = m_page.repository();
            col.lookup = [repo](QWidget* anchor, ZuvTableRow&, QString, QString text) { return tariffLookup(anchor, std::move(text), repo); };
            col.lookupFromCell = true;
            col.lookupOnDoubleClick = !m_page.options().selectionMode;
        } else if (col.key == u"tel" || col.key == u"jm") {
            // F2 in the unit column: the SEF units with the goods' labels, from the units the page holds.
            const AppSession session = m_page.session();
            col.lookup = [session](QWidget* anchor, ZuvTableRow&, QString, QString text) {
                return goodsUnitLookup(anchor, std::move(text), session);
            };
            col.lookupFromCell = true;
            col.lookupOnDoubleClick = !m_page.options().selectionMode;
        } else if (col.key == u"zirorac") {
            col.lookupOnDoubleClick = !m_page.options().selectionMode;
            // The stored value is "D" for yes and an empty text for no; checkCell() refuses
            // anything else.
            col.parse = [](const QString& t) { return QVariant(zuvGoodsGpValue(t)); };
            col.choices = {{QStringLiteral("D"), QStringLiteral("Da")}, {QString(), QStringLiteral("Ne")}};
            col.choiceWidth = 120;
            col.letterChoice = true;
            col.choiceKeyShortcuts = true;
        }
        // Code and name have no list of their own here, so a double click on them opens the
        // article's details.
        if (!m_page.options().selectionMode && (col.key == u"sifra" || col.key == u"naziv")) {
            QPointer<SifarnikListGrid> self(this);
            col.onDoubleTap = [self](const ZuvTableRow&) {
                if (self)
                    self->m_page.showSelectedDetails();
            };
        }
    }
}

// Checks one cell before its value is accepted: nullopt passes it, a text refuses it and is the
// message for the user. Goods and accounts have complete branches that return early, so the rules
// further down apply only to the other lists. A rule meant for every list has to be added in all
// three places.
QCoro::Task<std::optional<QString>> SifarnikListGrid::checkCell(QVariantMap row, QString key, QVariant value)
{
    const AppSession& session = m_page.session();
    const QString& entity = m_page.entity();
    const QString text = zuvFieldText(value);
    // The column's label serves the messages: a column labelled "Naziv" gives "Unesite naziv.". A
    // field without a column falls back to its key.
    const QString title = [&] {
        for (const SifarnikGridColumn& c : m_page.columns()) {
            if (c.field == key)
                return c.label;
        }
        return key;
    }();
    if (entity == u"roba") {
        if (key == u"zirorac" && !text.isEmpty() && text != u"D")
            co_return QStringLiteral("Izaberite Da ili Ne.");
        // An empty unit passes without a lookup; a filled one must be among the known units, which
        // are awaited first because they may still be loading.
        if ((key == u"tel" || key == u"jm") && !text.trimmed().isEmpty()) {
            QCoro::Task<QMap<QString, QString>> loading = awaited(zuvGoodsUnitLabels(session));
            const QMap<QString, QString> units = co_await loading;
            if (!zuvGoodsUnitListed(text, units))
                co_return QStringLiteral("Izaberite postojeću jedinicu mere.");
        }
        // An article without a tariff cannot be sold or taxed: an empty cell is refused too.
        if (key == u"fax") {
            const SifarnikRepository repo = m_page.repository();
            QCoro::Task<void> preparing = awaited(repo.prepareLookup(QStringLiteral("s_tbr")));
            co_await preparing;
            const std::optional<QString> stored = zuvResolveTariff(zuvGoodsTariffChoices(*repo.ramAlias(QStringLiteral("s_tbr"))), text);
            if (!stored)
                co_return QStringLiteral("Izaberite postojeći tarifni broj.");
            row.insert(key, *stored);
        }
        if ((key == u"sifra" || key == u"naziv") && text.trimmed().isEmpty())
            co_return QStringLiteral("Unesite ") + title.toLower() + u'.';
        // Only a new row is asked about, since the code of an existing article would always be
        // found.
        if (key == u"sifra" && row.contains(kZuvCreateMode)) {
            const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
            QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(
                QStringLiteral("roba"), session.firmId(), session.displayPosGod(), text, session.bearerToken()));
            const QJsonObject reply = co_await checking;
            // Only a JSON true counts as "exists"; a reply without the field lets the code
            // through. The linked goods check below compares the other way round, so there a
            // missing field refuses the code.
            if (reply.value(QStringLiteral("exists")) == QJsonValue(true))
                co_return QStringLiteral("Roba sa ovom šifrom već postoji.");
        }
        co_return std::nullopt;
    }
    if (entity == u"konta") {
        if (key == u"sifra") {
            // The length is taken with any spaces included, unlike the name below, which is
            // trimmed before it is measured.
            if (text.trimmed().isEmpty() || text.size() > 8)
                co_return QStringLiteral("Unesite konto do 8 znakova.");
            if (row.contains(kZuvCreateMode)) {
                const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
                QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(
                    QStringLiteral("konta"), session.firmId(), session.displayPosGod(), text, session.bearerToken()));
                const QJsonObject reply = co_await checking;
                if (reply.value(QStringLiteral("exists")) == QJsonValue(true)) {
                    // The local chart is behind the server: refresh it and show the existing account.
                    QTimer::singleShot(0, &m_page, [page = &m_page, text] { page->refreshFromServer(text); });
                    co_return QStringLiteral("Konto ") + text + QStringLiteral(" već postoji. Osvežavam kontni plan...");
                }
            }
        } else if (key == u"naziv" && (text.trimmed().isEmpty() || text.trimmed().size() > 60)) {
            co_return QStringLiteral("Unesite naziv do 60 znakova.");
        } else if (key == u"fax" && !QStringList{"1", "2", "3", "4"}.contains(text)) {
            co_return QStringLiteral("Analitika mora biti 1, 2, 3 ili 4.");
        } else if (key == u"amg" && text.size() > 1) {
            co_return QStringLiteral("Grupa subanalitike: jedna oznaka ili prazno.");
        } else if (key == u"rvg" && !QRegularExpression(QStringLiteral("^[A-Z]{0,4}$")).match(text).hasMatch()) {
            co_return QStringLiteral("Valuta: do četiri velika slova.");
        }
        co_return std::nullopt;
    }
    // A warehouse of older data may have no type yet: walking its row past the empty cell saves it.
    if (entity == u"magacini" && key == u"konto_k" && !text.trimmed().isEmpty()) {
        bool known = false;
        for (const auto& t : warehouseTypes())
            known = known || t.first == text;
        if (!known)
            co_return QStringLiteral("Izaberite postojeći tip magacina.");
    }
    if (key == u"sifra" && text.trimmed().isEmpty())
        co_return QStringLiteral("Unesite šifru.");
    // A partner without a name is a record nobody can find or print again.
    if (entity == u"partneri" && key == u"naziv" && text.trimmed().isEmpty())
        co_return QStringLiteral("Unesite naziv.");
    // A linked row must point to an article that exists, so here the server's answer is needed as
    // a yes, where the goods list needs a no.
    if (entity == u"roba_pp" && key == u"sifra") {
        const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
        QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(
            QStringLiteral("roba"), session.firmId(), session.displayPosGod(), text, session.bearerToken()));
        const QJsonObject reply = co_await checking;
        if (reply.value(QStringLiteral("exists")) != QJsonValue(true))
            co_return QStringLiteral("Šifra robe mora postojati u ZUV šifarniku robe.");
    }
    for (const SifarnikGridColumn& c : m_page.columns()) {
        // Uses the comma rule of numberOrText(), so "12,5" passes. An empty cell is no number and
        // is refused; zero has to be typed.
        if (c.field == key && c.numeric && entity != u"roba") {
            QString t = text.trimmed();
            t.replace(u',', u'.');
            bool ok = false;
            t.toDouble(&ok);
            if (!ok)
                co_return QStringLiteral("Unesite broj.");
        }
    }
    co_return std::nullopt;
}

// The first values of a new row in the lists without fixed defaults. Numbers start at 0, which
// passes the number check, and texts start empty.
QCoro::Task<QVariantMap> SifarnikListGrid::newRowValues()
{
    const AppSession& session = m_page.session();
    const QString& entity = m_page.entity();
    QVariantMap row;
    for (const SifarnikGridColumn& c : m_page.columns())
        row.insert(c.field, c.numeric ? QVariant(0) : QVariant(QString()));
    if (entity == u"partneri" || entity == u"poslovnice" || entity == u"komercijalisti") {
        // These three lists get a proposed code from the server. The parent code goes with the
        // request, and the user can still change the proposal, because the code cell is open in a
        // new row.
        const server::SifarniciApiClient api(session.displayWorkServerUrl());
        QCoro::Task<QJsonObject> asking = awaited(api.sifarniciNextCode(
            entity, session.firmId(), session.displayPosGod(), session.bearerToken(), m_page.options().parentCode));
        const QJsonObject reply = co_await asking;
        row.insert(QStringLiteral("sifra"), reply.value(QStringLiteral("sifra")).toVariant());
    }
    // Ties the new row to the record whose list is open.
    if (entity == u"poslovnice" || entity == u"roba_pp")
        row.insert(QStringLiteral("sifpp"), m_page.options().parentCode);
    co_return row;
}

// Saves one row in a fixed order: checks, server, page, local copy. Everything before the server
// call throws, so a refused row is still unsaved; after the server has accepted it, failures
// become messages only. Both rows are taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<> SifarnikListGrid::saveRow(QVariantMap stored, QVariantMap edited)
{
    const AppSession& session = m_page.session();
    const QString& entity = m_page.entity();
    const std::shared_ptr<bool> alive = m_alive;
    const bool creating = stored.contains(kZuvCreateMode);
    const bool goods = entity == u"roba";
    // Asked again at the moment of saving, since the table's configuration holds the rights as
    // they were at the last rebuild.
    if (creating ? !m_page.canAdd() : !m_page.canEdit())
        throw AppError(goods ? QStringLiteral("Nemate pravo izmene robe.") : QStringLiteral("Izmena nije dozvoljena."));
    if (!creating && !sameText(stored.value(QStringLiteral("sifra")), edited.value(QStringLiteral("sifra"))))
        throw AppError(QStringLiteral("Šifra postojećeg zapisa ne može da se menja."));
    // Esc finishes a row with what its cells hold; a new partner whose name cell was never
    // confirmed must not reach the server nameless.
    if (entity == u"partneri" && zuvFieldText(edited.value(QStringLiteral("naziv"))).trimmed().isEmpty()
        && (creating || !sameText(stored.value(QStringLiteral("naziv")), edited.value(QStringLiteral("naziv")))))
        throw AppError(QStringLiteral("Unesite naziv."));
    if (goods && zuvFieldText(edited.value(QStringLiteral("fax"))).trimmed().isEmpty()
        && (creating || !sameText(stored.value(QStringLiteral("fax")), edited.value(QStringLiteral("fax")))))
        throw AppError(QStringLiteral("Izaberite postojeći tarifni broj."));
    QStringList fields;
    for (const SifarnikGridColumn& c : columns()) {
        if (!c.field.startsWith(kZuvMarkerPrefix))
            fields.append(c.field);
    }
    QJsonObject body;
    for (const QString& f : fields) {
        // An edit sends only what changed: if just the name differs, the body holds just the name.
        // A new record sends every field, the empty ones too.
        if (!creating && sameText(stored.value(f), edited.value(f)))
            continue;
        body.insert(f, QJsonValue::fromVariant(edited.value(f)));
    }
    // The parent code need not be one of the shown columns, so the loop above may not have
    // included it.
    if (creating && (entity == u"poslovnice" || entity == u"roba_pp"))
        body.insert(QStringLiteral("sifpp"), m_page.options().parentCode);
    const SifarnikRepository repo = m_page.repository();
    // Only a new code is brought to the firm's code format; the code of an existing record must
    // stay as stored. Lists without a code kind, and codes that are not text, are sent unchanged.
    if (creating && body.value(QStringLiteral("sifra")).isString()) {
        if (const auto kind = ZuvCodeRules::entityKind(entity))
            body.insert(QStringLiteral("sifra"), repo.codeRules().format(*kind, body.value(QStringLiteral("sifra")).toString()));
    }
    server::SifarnikSaveOptions options;
    // An existing record is addressed by its key as it was before the edit; an empty key means a
    // new record.
    options.key = creating ? QJsonObject() : m_page.keyOf(stored);
    options.preserveSourceCode = goods;
    const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
    QCoro::Task<void> saving =
        awaited(api.sifarniciSave(entity, session.firmId(), session.displayPosGod(), body, session.bearerToken(), options));
    co_await saving;
    // The page may have been closed during the request. The record is saved on the server by then,
    // and only the screen work is skipped.
    if (!*alive)
        co_return;
    QVariantMap merged = normalizedRow(edited);
    // What was sent wins over what was typed, so the row shows the code in its formatted form.
    for (auto it = body.begin(); it != body.end(); ++it)
        merged.insert(it.key(), it.value().toVariant());
    // Only a new article clears the search; an edited one keeps the search text under which it was
    // found.
    if (creating && goods)
        m_page.searchField()->clear();
    // An edited row is placed by its old identity, and a new one has none to give.
    m_page.placeRow(merged, creating ? std::nullopt : std::optional(m_page.identityOf(stored)));
    try {
        // An edited article is written straight to the local copy, without reloading the list. New
        // articles and all other lists go through a reload that is given the saved record's
        // identity.
        if (goods && !creating) {
            QVariantMap values = merged;
            const QJsonObject key = m_page.keyOf(stored);
            // The key is handed over separately, so the values hold only the remaining fields.
            for (auto it = key.begin(); it != key.end(); ++it)
                values.remove(it.key());
            QCoro::Task<void> writing = awaited(repo.acceptConfirmedEdit(key.toVariantMap(), values));
            co_await writing;
        } else {
            auto reloadAfterWriteTask = m_page.reloadAfterWrite(m_page.identityOf(merged));
            co_await reloadAfterWriteTask;
        }
    } catch (const std::exception& e) {
        if (*alive)
            m_page.setMessage(goods ? QStringLiteral("Roba je sačuvana. Osvežavanje nije uspelo: ") + cleanError(errorText(e))
                       : entity == u"konta"
                           ? QStringLiteral("Konto je sačuvan. Osvežavanje šifarnika nije uspelo: ") + cleanError(errorText(e))
                           : QStringLiteral("Podatak je sačuvan. Osvežavanje nije uspelo: ") + errorText(e));
    }
}

// Deletes without asking; the question belongs to confirmAndDeleteSelected(). The row leaves the
// page only after the server has deleted it, so a refused deletion leaves the list unchanged.
QCoro::Task<> SifarnikListGrid::deleteRow(QVariantMap row)
{
    const AppSession& session = m_page.session();
    const QString& entity = m_page.entity();
    if (!m_page.canDelete())
        throw AppError(QStringLiteral("Brisanje nije dozvoljeno."));
    const std::shared_ptr<bool> alive = m_alive;
    const server::SifarniciApiClient api(session.displayWorkServerUrl());
    QCoro::Task<void> deleting =
        awaited(api.sifarniciDelete(entity, session.firmId(), m_page.keyOf(row), session.displayPosGod(), session.bearerToken()));
    co_await deleting;
    if (!*alive)
        co_return;
    m_page.removeRow(m_page.identityOf(row));
    try {
        co_await m_page.reloadAfterWrite();
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        // For goods a failed refresh becomes a message that still confirms the deletion. For other
        // lists the error goes on to whoever awaits this task, although the row is already gone
        // from the page.
        if (entity == u"roba")
            m_page.setMessage(QStringLiteral("Roba je obrisana. Osvežavanje nije uspelo: ") + cleanError(errorText(e)));
        else
            throw;
    }
}

QCoro::Task<> SifarnikListGrid::confirmAndDeleteSelected()
{
    // The row is copied before the question opens, so the answer concerns the record named in it
    // even if the selection changes meanwhile.
    const std::optional<QVariantMap> row = m_page.selectedRow();
    if (!row)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QString question = m_page.deletionQuestion(*row);
    ZuvDialogOptions options;
    // A click beside the dialog does not close it; the user has to answer.
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        &m_page,
        [question](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("sifarnik-delete-confirm"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Brisanje?"));
            dialog->setText(question);
            // "Ne" first, as the program's questions read, and under the keys: a stray Enter keeps the record.
            dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, true);
            dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    // Only an explicit "Da" deletes. A dialog closed in another way gives a different value and
    // counts as "Ne".
    if (!*alive || answer != QVariant(true))
        co_return;
    co_await deleteRow(*row);
}

// Saves a whole set of values at once, for a loaded record or, without one, as a new record.
// Unlike saveRow() it sends every value, changed or not, and shows errors as a notice on the page
// instead of throwing them. Empty values end it before the page is marked busy.
QCoro::Task<> SifarnikListGrid::save(std::optional<QVariantMap> loaded, QVariantMap values)
{
    const AppSession& session = m_page.session();
    const QString& entity = m_page.entity();
    if (values.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_page.setBusy(true);
    try {
        // Thrown inside the try on purpose: the catch below shows the text, and the busy state is
        // still lifted at the end.
        if (loaded && !sameText(loaded->value(QStringLiteral("sifra")), values.value(QStringLiteral("sifra"))))
            throw AppError(QStringLiteral("Šifra postojećeg zapisa ne može da se menja."));
        QJsonObject body = QJsonObject::fromVariantMap(normalizedRow(values));
        if (!loaded && body.value(QStringLiteral("sifra")).isString()) {
            if (const auto kind = ZuvCodeRules::entityKind(entity))
                body.insert(QStringLiteral("sifra"),
                            m_page.repository().codeRules().format(*kind, body.value(QStringLiteral("sifra")).toString()));
        }
        server::SifarnikSaveOptions options;
        options.key = loaded ? m_page.keyOf(*loaded) : QJsonObject();
        const server::SifarniciApiClient api(session.displayWorkServerUrl(), SifarnikRepository::codeRulesSource());
        QCoro::Task<void> saving =
            awaited(api.sifarniciSave(entity, session.firmId(), session.displayPosGod(), body, session.bearerToken(), options));
        co_await saving;
        // Starts from the loaded record so that fields missing from the sent values, possibly
        // parts of its identity, are still there when the identity is computed for the reload.
        QVariantMap saved = loaded ? *loaded : QVariantMap();
        for (auto it = body.begin(); it != body.end(); ++it)
            saved.insert(it.key(), it.value().toVariant());
        if (*alive) {
            auto reloadAfterWriteTask = m_page.reloadAfterWrite(m_page.identityOf(saved));
            co_await reloadAfterWriteTask;
        }
    } catch (const std::exception& e) {
        if (*alive)
            m_page.showNotice(cleanError(errorText(e)));
    }
    // Reached after success and after a caught failure alike, so the page does not stay busy. If
    // the grid is gone there is nothing left to release.
    if (*alive)
        m_page.setBusy(false);
}

} // namespace zuv
