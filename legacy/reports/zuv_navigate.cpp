/*
 * Walks from an entry file through nested menus, taking one chosen item id per level, and answers
 * with the menu or report it arrives at. Each round of the loop resolves a name, reads the menu
 * text into items, evaluates their labels, conditions and targets, and then either lists them or
 * follows the next choice. No position is kept between calls: the caller passes the full path of
 * ids each time and the menus are read and evaluated again. An item that fails to evaluate stays
 * in the list as disabled, while a broken title, file or path ends the walk with an error.
 */
#include "legacy/reports/zuv_navigate.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_sources.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QRegularExpression>

namespace zuv {

namespace {

// The texts start as written in the menu file; prepare() replaces label and target by their
// evaluated form and sets the state flags. The id is the item's place among all items read, hidden
// ones included, so it stays the same when a condition changes.
struct Item
{
    qint64 id = 0;
    QString label;
    QString target;
    QString param;
    QString condition;
    int line = 0;
    bool enabled = true;
    QString reason;
    bool separator = false;
    bool hidden = false;
};

struct Menu
{
    QString title = QStringLiteral("Izbor izveštaja");
    QList<Item> items;
};

// A name without a dot is returned whole in upper case: "a.mnu" gives "MNU", "glavni" gives
// "GLAVNI".
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.mid(dot + 1)).toUpper();
}

QString label(ZuvRuntime& rt, const QString& text)
{
    if (text.startsWith(QLatin1Char('&')))
        return zuvDisplay(zuvValueText(rt.expression(text.mid(1))));
    return zuvDisplay(text);
}

// An empty label without a target counts as a separator too, since the loop then finds nothing
// against it.
bool isSeparator(const Item& item)
{
    if (!item.target.isEmpty())
        return false;
    for (const QChar c : item.label)
        if (c != u'-' && c != u' ' && c != u'=' && c != u'_')
            return false;
    return true;
}

// Joins continued lines into statements and collects them into items without evaluating them; the
// title alone is evaluated here, so its failure refuses the whole menu.
Menu readMenu(ZuvRuntime& rt, const QString& text, bool ich)
{
    // The keyword may stand in brackets: "[TITLE] = Izbor" gives TITLE and "Izbor".
    static const QRegularExpression kLine(QStringLiteral("^\\[?([A-Za-z]+)\\]?\\s*=\\s*(.*)$"));
    Menu menu;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString pending;
    bool continued = false;
    qint64 nextId = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Blank and comment lines are skipped before the joining, so they may stand inside a
        // continued statement without ending it. The trimming above also removes the carriage
        // return of CRLF files.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("//")) || line.startsWith(QLatin1Char('*')))
            continue;
        // Parts are joined with nothing between them. "PROMPT = Dokumenti ;" followed by "za
        // kupce" keeps its space because that stands before the semicolon.
        pending += line;
        if (pending.endsWith(QLatin1Char(';'))) {
            pending.chop(1);
            continued = true;
            continue;
        }
        continued = false;
        const QString joined = pending;
        pending.clear();
        const auto m = kLine.match(joined);
        if (!m.hasMatch())
            continue;
        const QString keyword = m.captured(1).toUpper();
        const QString value = m.captured(2);
        const bool starts = ich ? (keyword == QLatin1String("FAJL") || keyword == QLatin1String("FILE")) : keyword == QLatin1String("PROMPT");
        if (keyword == QLatin1String("TITLE")) {
            menu.title = label(rt, value);
        } else if (starts) {
            Item item;
            item.id = nextId++;
            (ich ? item.target : item.label) = value;
            item.line = i + 1;
            menu.items.append(item);
        } else if (!menu.items.isEmpty()) {
            Item& item = menu.items.back();
            if (!ich && keyword == QLatin1String("CALL"))
                item.target = value;
            else if (!ich && keyword == QLatin1String("IF"))
                item.condition = value;
            else if (ich && (keyword == QLatin1String("OPIS") || keyword == QLatin1String("TEXT")))
                item.label = value;
            else if (ich && (keyword == QLatin1String("PARM") || keyword == QLatin1String("PARAM")))
                item.param = value;
        }
    }
    if (continued)
        throw ZuvError(QStringLiteral("Nedovršen nastavak reda u meniju"));
    return menu;
}

// Evaluates one item in a fixed order: separator test on the raw label, label, condition, target.
// A failure stops at that step, so an item with a broken label is listed as disabled without its
// condition being looked at.
void prepare(ZuvRuntime& rt, Item& item)
{
    item.separator = isSeparator(item);
    try {
        item.label = label(rt, item.label);
        // The target is still unevaluated here, so an item without a label whose target is a macro
        // shows the macro's text.
        if (item.label.isEmpty())
            item.label = item.target;
        if (!item.condition.isEmpty()) {
            const ZuvValue shown = rt.expression(item.condition);
            // A condition such as IF = 1 does not hide the item; it is listed as disabled with
            // this reason.
            if (!shown.isLogical())
                throw ZuvError(QStringLiteral("IF u meniju nije logički izraz"));
            if (!shown.logical()) {
                // Returning here keeps the target of a hidden item from being evaluated.
                item.hidden = true;
                return;
            }
        }
        if (item.target.startsWith(QLatin1Char('&')))
            item.target = zuvValueText(rt.expression(item.target.mid(1)));
        // Separators end up here as well, as their target is empty, and so can never be chosen.
        if (item.target.isEmpty() || item.target.startsWith(QLatin1Char('{')))
            throw ZuvError(QStringLiteral("Nije naveden fajl ili poziv bloka nije podržan u ovom meniju."));
    } catch (const ZuvCancelled&) {
        // This handler stands first so that a cancelled run leaves the walk instead of becoming an
        // item's reason.
        throw;
    } catch (const ZuvError& e) {
        item.enabled = false;
        item.reason = e.message();
    } catch (const ZuvNumberError& e) {
        item.enabled = false;
        item.reason = e.message();
    }
}

ZuvValue texts(const QStringList& list)
{
    ZuvList items;
    for (const QString& s : list)
        items.emplace_back(s);
    return ZuvValue(zuvNewArray(std::move(items)));
}

} // namespace

ZuvValue zuvNavigate(ZuvRuntime& rt, ZuvSources& sources, const QString& entry, const QList<qint64>& choices,
                     const QString& operatorCode)
{
    // Checked before any source is touched; 16 choices pass, 17 do not.
    if (choices.size() > 16)
        throw ZuvError::budget(QStringLiteral("Previše ugnježdenih menija"));
    // Null when the sources offer no batch request; the names are then resolved one at a time
    // below.
    auto* batch = dynamic_cast<ZuvBatchResolve*>(&sources);
    QString current = entry;
    // Counts the choices already used. The walk has arrived when it equals the number of choices.
    int depth = 0;
    QStringList chain;
    QStringList parameters;
    auto variant = [&](const QString& target) -> std::optional<QString> {
        if (operatorCode.isEmpty() || target.isEmpty())
            return std::nullopt;
        return sources.resolve(operatorCode + QLatin1Char('_') + target);
    };
    for (;;) {
        const std::optional<QString> resolved = sources.resolve(current);
        if (!resolved)
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + current);
        // Resolved names are compared regardless of case, so a menu reached again under another
        // spelling is still caught and the loop must end.
        for (const QString& visited : std::as_const(chain))
            if (visited.toUpper() == resolved->toUpper())
                throw ZuvError(QStringLiteral("Kružni poziv menija: ") + *resolved);
        chain.append(*resolved);
        const QString extension = extensionOf(*resolved);
        const bool ich = extension == QLatin1String("ICH");
        if (!ich && extension != QLatin1String("MNU")) {
            // Choices left over at a report mean that the path was made for a different menu.
            if (depth != choices.size())
                throw ZuvError(QStringLiteral("Izbor više ne odgovara meniju"));
            return ZuvValue(zuvNewRecord({
                {QStringLiteral("ok"), ZuvValue(true)},
                {QStringLiteral("kind"), ZuvValue(QStringLiteral("report"))},
                {QStringLiteral("file"), ZuvValue(*resolved)},
                {QStringLiteral("chain"), texts(chain)},
                {QStringLiteral("parameters"), texts(parameters)},
                {QStringLiteral("pdf_available"),
                 ZuvValue(extension == QLatin1String("CMD") || extension == QLatin1String("FRP") || extension == QLatin1String("IO"))},
                {QStringLiteral("message"), ZuvValue(QStringLiteral("Izabrana forma: ") + *resolved)},
            }));
        }
        Menu menu = readMenu(rt, sources.read(*resolved), ich);
        for (Item& item : menu.items)
            prepare(rt, item);
        if (depth == choices.size()) {
            if (batch) {
                // Has to name whatever the listing below resolves, operator variants included, or
                // those lookups miss the cache and go out singly.
                QStringList names;
                for (const Item& item : std::as_const(menu.items)) {
                    if (item.hidden)
                        continue;
                    names.append(item.target);
                    if (ich && !operatorCode.isEmpty() && !item.target.isEmpty())
                        names.append(operatorCode + QLatin1Char('_') + item.target);
                }
                batch->resolveMany(names);
            }
            ZuvList entries;
            for (const Item& item : std::as_const(menu.items)) {
                if (item.hidden)
                    continue;
                // Falls back in steps: the operator's variant, then the name the sources find for
                // the target, then the target as written.
                QString file = item.target;
                if (ich) {
                    if (const std::optional<QString> own = variant(item.target))
                        file = *own;
                }
                if (!file.isEmpty()) {
                    if (const std::optional<QString> found = sources.resolve(file))
                        file = *found;
                }
                entries.emplace_back(zuvNewRecord({
                    {QStringLiteral("id"), ZuvValue(ZuvNumber::fromInt(item.id))},
                    {QStringLiteral("label"), ZuvValue(item.label)},
                    {QStringLiteral("target"), ZuvValue(item.target)},
                    {QStringLiteral("param"), ZuvValue(item.param)},
                    {QStringLiteral("condition"), ZuvValue(item.condition)},
                    {QStringLiteral("line"), ZuvValue(item.line)},
                    {QStringLiteral("enabled"), ZuvValue(item.enabled)},
                    {QStringLiteral("reason"), ZuvValue(item.reason)},
                    {QStringLiteral("separator"), ZuvValue(item.separator)},
                    {QStringLiteral("resolved_file"), ZuvValue(file)},
                }));
            }
            return ZuvValue(zuvNewRecord({
                {QStringLiteral("ok"), ZuvValue(true)},
                {QStringLiteral("kind"), ZuvValue(QStringLiteral("menu"))},
                {QStringLiteral("title"), ZuvValue(menu.title)},
                {QStringLiteral("file"), ZuvValue(*resolved)},
                {QStringLiteral("chain"), texts(chain)},
                {QStringLiteral("entries"), ZuvValue(zuvNewArray(std::move(entries)))},
            }));
        }
        const qint64 choice = choices[depth];
        const Item* chosen = nullptr;
        for (const Item& item : std::as_const(menu.items)) {
            // Compared by id and not by place in the visible list: with item 1 hidden, the second
            // visible item has id 2.
            if (!item.hidden && item.id == choice) {
                chosen = &item;
                break;
            }
        }
        if (!chosen || !chosen->enabled)
            throw ZuvError(QStringLiteral("Izabrana opcija nije dostupna"));
        // Collected as unevaluated text, in the order of the levels.
        if (!chosen->param.isEmpty())
            parameters.append(chosen->param);
        // Just the name is set; the next round resolves it and checks it against the chain.
        current = chosen->target;
        if (ich) {
            if (variant(chosen->target))
                current = operatorCode + QLatin1Char('_') + chosen->target;
        }
        ++depth;
    }
}

} // namespace zuv
