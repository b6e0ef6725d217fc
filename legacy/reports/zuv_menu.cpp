/*
 * Implements the legacy function IZV_MNU: it turns a menu, given as an array or as the name of a
 * text file, into a list of entries, has one chosen and carries it out. Parsing evaluates titles,
 * labels and conditions in the runtime, but leaves an entry's parameter definitions as text until
 * that entry is chosen. The choice then passes through SETPARAM_I, when the entry has parameters,
 * before its block or report runs. Errors in menu expressions are reported with the menu file and
 * line.
 */
#include "legacy/reports/zuv_menu.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QRegularExpression>

namespace zuv {

namespace {

// An item as it was read, before its condition is tested. In a text menu one keyword opens the
// item and later lines fill in the last one, so a nil field means that no line gave it.
struct RawItem
{
    ZuvValue label;
    ZuvValue call;
    ZuvValue parameters;
    ZuvValue condition;
    QString where; // the menu file and the line the item starts on, for its errors
    // Kept apart from the item's own position because the parameters are evaluated only after the
    // choice and stand on a line of their own.
    QString parametersWhere;
};

// A position past the end gives nil, so short arrays are accepted: {label, call} is an item
// without parameters or condition.
ZuvValue at(const ZuvList& list, size_t i)
{
    return i < list.size() ? list[i] : ZuvValue();
}

// An expression of a menu file evaluated: a value of the wrong type, a missing position or a bad
// number reaches the user as the menu's own error on its line, as a program's does, instead of
// the interpreter's bare failure.
template<typename Evaluate>
auto located(const QString& where, Evaluate&& evaluate)
{
    try {
        return evaluate();
    } catch (const ZuvTypeFailure& e) {
        throw ZuvError::placed(where + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (const ZuvRangeFailure& e) {
        throw ZuvError::placed(where + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    } catch (const ZuvNumberError& e) {
        throw ZuvError::placed(where + QStringLiteral(": ") + e.message());
    }
}

} // namespace

ZuvMenu::ZuvMenu(ZuvRuntime& runtime, Choose choose, ReadText readText, Decision decision)
    : m_runtime(runtime)
    , m_choose(std::move(choose))
    , m_readText(std::move(readText))
    , m_decision(std::move(decision))
{
    // The registered function holds a pointer to this menu, so the menu must exist for as long as
    // a program can call IZV_MNU.
    runtime.registerFunction(QStringLiteral("IZV_MNU"), [this](ZuvRuntime&, const ZuvArgs& a) { return call(a.list()); });
}

QString ZuvMenu::label(const QString& text)
{
    // Three forms are told apart: a block in {|...} is run, a text after & is evaluated as an
    // expression, and anything else is shown as it stands. "&A_RUS" shows the value of A_RUS.
    if (text.startsWith(QLatin1String("{|")) && text.endsWith(QLatin1Char('}')))
        return zuvValueText(m_runtime.evalBlock(m_runtime.expression(text)));
    if (text.startsWith(QLatin1Char('&')))
        return zuvValueText(m_runtime.expression(text.mid(1)));
    return text;
}

ZuvMenu::Parsed ZuvMenu::parse(const ZuvValue& source, bool ich, const std::optional<QString>& title)
{
    // The flag ich selects the keyword set: PROMPT and CALL without it; FAJL or FILE, OPIS or
    // TEXT, and PARM or PARAM with it. TITLE and IF belong to both.
    Parsed result;
    result.title = title.value_or(QStringLiteral("Izbor izveštaja"));
    QList<RawItem> raw;
    if (source.isArray()) {
        for (const ZuvValue& element : source.array()->items) {
            if (!element.isArray() || element.array()->items.empty())
                throw ZuvError::argument(QStringLiteral("Izv_Mnu: očekivan niz {opis,poziv,parametri,uslov}"));
            const ZuvList& e = element.array()->items;
            raw.append({at(e, 0), at(e, 1), at(e, 2), at(e, 3)});
        }
    } else {
        const std::optional<QString> text = m_readText(zuvValueText(source));
        // A menu that cannot be read is not an error here: the result has a title and no entries,
        // for which call returns an empty text.
        if (!text) {
            result.title = zuvDisplay(result.title);
            return result;
        }
        // Brackets and the equals sign are optional, so "[PROMPT] = Stanje" and "PROMPT Stanje"
        // read the same.
        static const QRegularExpression kLine(QStringLiteral("^\\[?([A-Za-z]+)\\]?\\s*=?\\s*(.*)$"));
        const QString name = zuvValueText(source);
        QString pending;
        bool continuing = false;
        QList<std::pair<int, QString>> lines; // each logical line with the number of its first line
        int number = 0;
        int first = 0;
        for (QString line : text->split(QLatin1Char('\n'))) {
            ++number;
            line = line.trimmed();
            if (continuing) {
                pending += line;
            } else {
                pending = line;
                first = number;
            }
            // A trailing semicolon joins the next line on directly. Blanks before the semicolon
            // stay and the next line's indentation is dropped, so "CALL=A;" followed by "  B"
            // gives "CALL=AB".
            if (pending.endsWith(QLatin1Char(';'))) {
                pending.chop(1);
                continuing = true;
                continue;
            }
            continuing = false;
            lines.append({first, pending});
        }
        if (continuing)
            throw ZuvError(QStringLiteral("Nedovršen nastavak reda u meniju"));
        for (const auto& [at, line] : lines) {
            if (line.startsWith(QLatin1String("//")) || line.startsWith(QLatin1Char('*')))
                continue;
            const auto m = kLine.match(line);
            if (!m.hasMatch())
                continue;
            const QString keyword = m.captured(1).toUpper();
            const QString value = m.captured(2);
            const QString where = name + QLatin1Char(':') + QString::number(at);
            // Evaluated only by the keywords that show text; CALL, IF and PARM keep their raw
            // value for later.
            const auto shown = [&] { return located(where, [&] { return label(value); }); };
            if (keyword == QLatin1String("TITLE")) {
                result.title = shown();
            } else if (!ich && keyword == QLatin1String("PROMPT")) {
                raw.append({ZuvValue(shown()), {}, {}, {}, where});
            } else if (ich && (keyword == QLatin1String("FAJL") || keyword == QLatin1String("FILE"))) {
                raw.append({ZuvValue(QString()), ZuvValue(value), {}, {}, where});
            } else if (raw.isEmpty()) {
                // Until an item has been opened there is nothing for these lines to fill in.
                continue;
            } else if (!ich && keyword == QLatin1String("CALL")) {
                raw.last().call = ZuvValue(value);
            } else if (keyword == QLatin1String("IF")) {
                raw.last().condition = ZuvValue(value);
                // From here on the item's errors point to its IF line, since the condition is
                // evaluated first.
                raw.last().where = where;
            } else if (ich && (keyword == QLatin1String("OPIS") || keyword == QLatin1String("TEXT"))) {
                raw.last().label = ZuvValue(shown());
            } else if (ich && (keyword == QLatin1String("PARM") || keyword == QLatin1String("PARAM"))) {
                raw.last().parameters = ZuvValue(value);
                raw.last().parametersWhere = where;
            }
        }
    }
    for (RawItem& item : raw) {
        const QString where = item.where.isEmpty() ? QStringLiteral("Izv_Mnu") : item.where;
        // The condition comes before the call, so an & expression belonging to a hidden item is
        // never evaluated.
        if (item.condition.isText()
            && !located(where, [&] { return ZuvRuntime::truth(m_runtime.expression(item.condition.text())); }))
            continue;
        // Items without a call are dropped as well. Choice numbers count only the entries that
        // remain: if the second of three is hidden, the third becomes number 2.
        if (item.call.isNil())
            continue;
        if (item.call.isText() && item.call.text().startsWith(QLatin1Char('&')))
            item.call = located(where, [&] { return m_runtime.expression(item.call.text().mid(1)); });
        QString shown = item.label.isText() ? item.label.text() : zuvValueText(item.label);
        if (item.label.isNil() || shown.isEmpty())
            shown = zuvValueText(item.call);
        result.entries.append({zuvDisplay(shown), item.call, item.parameters, item.parametersWhere.isEmpty() ? where : item.parametersWhere});
    }
    result.title = zuvDisplay(result.title);
    return result;
}

ZuvValue ZuvMenu::definitions(const ZuvMenuItem& item)
{
    if (!item.parameters.isText())
        return item.parameters;
    return located(item.where.isEmpty() ? QStringLiteral("Izv_Mnu") : item.where,
                   [&] { return m_runtime.expression(item.parameters.text()); });
}

ZuvValue ZuvMenu::call(const ZuvList& args)
{
    // Argument 0 is the menu and 3 its title; 1 and 2 are passed on to SETPARAM_I or to the block,
    // and 4 tells whether to run the report.
    const ZuvValue source = at(args, 0);
    const ZuvValue title = at(args, 3);
    const Parsed menu = parse(source, false, title.isNil() ? std::nullopt : std::optional<QString>(zuvValueText(title)));
    if (menu.entries.isEmpty())
        return ZuvValue(QString());
    // A single entry is taken without asking.
    std::int64_t choice = 1;
    if (menu.entries.size() > 1) {
        const auto& publics = m_runtime.context();
        // A non-nil MNU_CHOICE answers in place of the user and goes through the same range check:
        // 3 in a menu of two is an error.
        if (publics.contains(QStringLiteral("MNU_CHOICE")) && !publics.get(QStringLiteral("MNU_CHOICE")).isNil()) {
            choice = zuvInteger(publics.get(QStringLiteral("MNU_CHOICE")));
        } else {
            QStringList labels;
            for (const ZuvMenuItem& item : menu.entries)
                labels.append(item.label);
            choice = m_choose(menu.title, labels);
        }
    }
    // Reported before the checks, so the receiver also learns of a 0.
    m_decision(int(choice));
    if (choice == 0)
        return ZuvValue(QString());
    if (choice < 0 || choice > menu.entries.size())
        throw ZuvError::argument(QStringLiteral("Izv_Mnu: izbor van opsega"));
    const ZuvMenuItem& item = menu.entries[int(choice - 1)];
    if (!item.parameters.isNil()) {
        // A false result from SETPARAM_I ends the call with an empty text, and nothing is run.
        if (!ZuvRuntime::truth(m_runtime.call(QStringLiteral("SETPARAM_I"),
                                              {at(args, 1), at(args, 2), definitions(item), ZuvValue(), ZuvValue(item.label)})))
            return ZuvValue(QString());
    }
    ZuvValue target = item.call;
    if (target.isText() && target.text().trimmed().startsWith(QLatin1Char('{')))
        target = m_runtime.expression(target.text());
    // A block's result is returned directly; the run argument matters only for the other targets.
    if (target.isBlock())
        return m_runtime.evalBlock(target, {at(args, 1), at(args, 2)});
    // Left out or true, the report is run through SP_IZV; false only returns the target to the
    // caller.
    const ZuvValue run = at(args, 4);
    if (run.isNil() || ZuvRuntime::truth(run))
        m_runtime.call(QStringLiteral("SP_IZV"), {ZuvValue(zuvValueText(target).trimmed())});
    return target;
}

} // namespace zuv
