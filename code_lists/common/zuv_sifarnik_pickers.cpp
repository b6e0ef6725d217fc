/*
 * Opens a code-list picker for an entity and hands back the row the user chose, or nothing when
 * the user cancels, access is refused or the calling widget is gone. The two entity pickers check
 * the operator's access first; all three openers then prefer the dialog registered for the window
 * and otherwise load rows through pickerRows and show them in ZuvSifarnikRowsDialog. They are
 * coroutines, and the calling widget can be destroyed during any co_await, so it is held in a
 * QPointer and tested again before the plain dialog is built on it.
 */
#include "code_lists/common/zuv_sifarnik_pickers.h"

#include "app/desktop/zuv_dictionary_access.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_dictionary_layout.h"
#include "code_lists/common/zuv_row_picker.h"
#include "finance/code_lists/zuv_financial_dictionary_specs.h"
#include "ui/desktop/zuv_services.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// The rows a picker offers: the table made ready, master rows only where the list keeps detail
// rows beside them, limited to the allowed codes.
QCoro::Task<QList<QVariantMap>> pickerRows(AppSession session, QString table, std::optional<QSet<QString>> allowedCodes)
{
    const SifarnikRepository repository(session);
    // Has to finish before ramAlias is asked for, since the columns and the size are read from
    // that table at once.
    co_await repository.prepareLookup(table);
    const auto ram = repository.ramAlias(table);
    const bool masterOnly = ZuvSifarnik::isMasterRowTable(table);
    // A list without a tip column gives a negative index; the loop then keeps its rows instead of
    // reading a column that does not exist.
    const int tip = ram->column(QStringLiteral("tip"));
    QList<QVariantMap> rows;
    rows.reserve(ram->size());
    for (qsizetype i = 0; i < ram->size(); ++i) {
        // Tested before rowMap, so that no map is built for a detail row. A tip of blanks only
        // still counts as a master row.
        if (masterOnly && tip >= 0 && !ram->value(i, tip).trimmed().isEmpty())
            continue;
        QVariantMap row = ram->rowMap(i);
        // Allowed codes come in the list's stored form, or trimmed as the start lists of the
        // report pages give them while the list keeps its codes right-aligned.
        const QString code = ZuvSifarnik::rowCode(row);
        // Only the row's code is trimmed, not the allowed ones: stored "   12" passes for an
        // allowed "   12" or "12", but stored "12" does not pass for an allowed "   12". No set
        // means no limit, while an empty set leaves no rows at all.
        if (allowedCodes && !allowedCodes->contains(code) && !allowedCodes->contains(code.trimmed()))
            continue;
        rows.append(std::move(row));
    }
    co_return rows;
}

} // namespace

const ZuvCodeListDialogs* zuvWindowCodeListDialogs(QObject* from)
{
    if (const auto* dialogs = ZuvServices::find<ZuvCodeListDialogs>(from))
        return dialogs;
    // Said once a window: every field of it falls back alike.
    QObject* window = from;
    // The mark is kept on the topmost parent, so that fields at different depths of one window
    // share it.
    while (window && window->parent())
        window = window->parent();
    static const char* const kSaid = "zuvCodeListDialogsMissingSaid";
    // With no object to start from there is nowhere to keep the mark, and the message is given on
    // every call.
    if (!window || !window->property(kSaid).toBool()) {
        if (window)
            window->setProperty(kSaid, true);
        (void)ZuvServices::missing(from, QStringLiteral("Šifarnički dijalozi"));
    }
    return nullptr;
}

std::optional<QString> zuvTableOfEntity(const QString& entity)
{
    // Built once, on the first call. The order matters: the names listed here go in first, so an
    // entity of the same name in the financial specs cannot replace their table.
    static const QHash<QString, QString> tables = [] {
        QHash<QString, QString> t;
        // Every name in this list must have an entity in ZuvSifarnik::entityFor, because the
        // result is dereferenced unchecked. For example "s_pp" gives "partneri", stored as
        // "partneri" -> "s_pp".
        for (const char* table :
             {"s_roba", "s_pp", "s_kp", "s_mag", "s_mag_d", "s_kom", "s_ss", "s_obj", "s_s1", "s_s2", "s_s3", "s_gs",
              "s_sub", "s_sd", "s_kl", "s_ks", "s_zr", "s_aop", "s_gr", "s_tbr", "s_rn", "s_amg", "s_rvg"})
            t.insert(*ZuvSifarnik::entityFor(QString::fromLatin1(table)), QString::fromLatin1(table));
        t.insert(QStringLiteral("cenovnik"), QStringLiteral("s_cen"));
        // The child lists of the financial table share their parent's table ("kursevi" in s_kl).
        const QJsonObject specs = zuvFinancialDictionarySpecs();
        for (auto it = specs.constBegin(); it != specs.constEnd(); ++it) {
            if (!t.contains(it.key()))
                t.insert(it.key(), it.value().toObject().value(QLatin1String("table")).toString());
        }
        return t;
    }();
    // The match is case-sensitive, unlike entityFor, which lower-cases its table name.
    const auto it = tables.constFind(entity);
    if (it == tables.constEnd())
        return std::nullopt;
    return *it;
}

bool zuvIsFinancialDictionary(const QString& entity)
{
    return zuvIsFinancialEntity(entity);
}

// Takes the first route that fits: financial picker, the module's own list page, plain row picker.
// The financial branch leaves before the access check because openFinancialDictionaryPicker makes
// the same check itself.
QCoro::Task<std::optional<QVariantMap>> openSifarnikPicker(QWidget* context, QString entity, AppSession session,
                                                           QString title, ZuvSifarnikPickerOptions options)
{
    QPointer<QWidget> guard(context);
    if (zuvIsFinancialDictionary(entity)) {
        ZuvFinancialPickerOptions financial;
        financial.title = title;
        financial.allowedCodes = options.allowedCodes;
        co_return co_await openFinancialDictionaryPicker(context, entity, options.initialCode, session, financial);
    }
    if (!co_await zuvCheckDictionaryAccess(guard, session, entity, title))
        co_return std::nullopt;
    // The module's list page shows prices in the goods picker only: another list asked with prices
    // keeps the plain picker.
    ZuvSifarnikPickerOpener opener;
    if (const ZuvCodeListDialogs* dialogs = zuvWindowCodeListDialogs(guard))
        opener = dialogs->lists;
    // An opener without a serves function counts as serving every entity. With a price loader
    // "roba" can still go to the module's page, while "partneri" falls through to the plain
    // picker, which shows the price as extra text.
    if (opener.open && (!options.priceLoader || entity == u"roba") && (!opener.serves || opener.serves(entity))) {
        co_return co_await opener.open(guard, entity, session, title, std::move(options));
    }
    const std::optional<QString> table = zuvTableOfEntity(entity);
    ZuvSifarnikRowsOptions picker;
    picker.title = title;
    picker.session = zuvDesktopSession(session);
    picker.geometryId = QStringLiteral("sifarnik.") + entity + QStringLiteral(".picker");
    // An entity without a table still opens the picker, with no rows in it.
    if (table)
        picker.rows = co_await pickerRows(session, *table, options.allowedCodes);
    if (!guard)
        co_return std::nullopt;
    picker.initialCode = options.initialCode;
    QSizeF size = zuvDictionaryInitialSize(entity);
    if (options.priceLoader) {
        // Room for the extra text, added to the entity's usual width so that the other columns
        // keep theirs.
        size.setWidth(size.width() + 140);
        picker.extraText = options.priceLoader;
    }
    picker.size = size;
    co_return co_await ZuvSifarnikRowsDialog::pick(guard, std::move(picker), false);
}

QCoro::Task<std::optional<QVariantMap>> openFinancialDictionaryPicker(QWidget* context, QString entity,
                                                                      QString initialCode, AppSession session,
                                                                      ZuvFinancialPickerOptions options)
{
    QPointer<QWidget> guard(context);
    // Settled before the access check, which needs a title for its message; the same title then
    // goes on to whichever picker opens.
    const QString title = options.title.isEmpty() ? ZuvSifarnik::titleFor(entity) : options.title;
    if (!co_await zuvCheckDictionaryAccess(guard, session, entity, title))
        co_return std::nullopt;
    if (!guard)
        co_return std::nullopt;
    const ZuvCodeListDialogs* dialogs = zuvWindowCodeListDialogs(guard);
    if (const auto picker = dialogs ? dialogs->financial.picker : nullptr) {
        options.title = title;
        co_return co_await picker(guard, std::move(entity), std::move(initialCode), std::move(session), std::move(options));
    }
    // Subanalytics without a kind start one level higher, at the kinds themselves.
    QString shown = entity;
    // Only the rows change with the level: the title, the geometry id and the initial size below
    // still follow the entity that was asked for.
    QVariantMap parent = options.parent;
    if (entity == u"subanalitike" && parent.value(QStringLiteral("sifra")).toString().isEmpty())
        shown = QStringLiteral("subanalitika");
    QList<QVariantMap> rows;
    if (const std::optional<QString> table = zuvTableOfEntity(shown))
        rows = co_await pickerRows(session, *table, options.allowedCodes);
    if (!guard)
        co_return std::nullopt;
    // The kind is never empty here, since an empty one has already switched the list to the kinds.
    if (shown == u"subanalitike") {
        // The kind's rows carry its code in tip.
        const QString kind = parent.value(QStringLiteral("sifra")).toString();
        QList<QVariantMap> kept;
        for (const QVariantMap& row : std::as_const(rows)) {
            // The column may come in either letter case; the lower-case one wins when present,
            // even if its value is empty.
            const QString tip = row.contains(QStringLiteral("tip")) ? row.value(QStringLiteral("tip")).toString()
                                                                   : row.value(QStringLiteral("TIP")).toString();
            // Compared as stored, without trimming: a tip of "2 " does not belong to kind "2".
            if (tip == kind)
                kept.append(row);
        }
        rows = std::move(kept);
    }
    ZuvSifarnikRowsOptions picker;
    picker.title = title;
    picker.session = zuvDesktopSession(session);
    picker.geometryId = QStringLiteral("sifarnik.") + entity + QStringLiteral(".picker");
    picker.rows = std::move(rows);
    picker.initialCode = initialCode;
    picker.size = QSizeF(zuvDictionaryInitialSize(entity));
    co_return co_await ZuvSifarnikRowsDialog::pick(guard, std::move(picker), false);
}

// Follows the same pattern for the price list, with the module's screen first and the rows of
// s_cen as the fallback.
QCoro::Task<std::optional<QVariantMap>> openCenovnik(QWidget* context, AppSession session, QString initialCode)
{
    QPointer<QWidget> guard(context);
    const ZuvCodeListDialogs* dialogs = zuvWindowCodeListDialogs(guard);
    if (const auto pick = dialogs ? dialogs->priceList.pick : nullptr) {
        QCoro::Task<std::optional<QVariantMap>> picking = pick(context, std::move(session), std::move(initialCode));
        const std::optional<QVariantMap> chosen = co_await std::move(picking);
        co_return chosen;
    }
    ZuvSifarnikRowsOptions picker;
    picker.title = QStringLiteral("Cenovnik");
    picker.session = zuvDesktopSession(session);
    picker.geometryId = QStringLiteral("sifarnik.s_cen.picker");
    const QString table = QStringLiteral("s_cen");
    // Left without a value, which pickerRows takes as no limit on the codes.
    const std::optional<QSet<QString>> everyCode;
    picker.rows = co_await pickerRows(session, table, everyCode);
    if (!guard)
        co_return std::nullopt;
    picker.initialCode = initialCode;
    picker.size = QSizeF(1100, 750);
    co_return co_await ZuvSifarnikRowsDialog::pick(guard, std::move(picker), false);
}

} // namespace zuv
