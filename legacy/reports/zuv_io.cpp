#include "legacy/reports/zuv_io.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace zuv {

namespace {

QString chopOne(QString value)
{
    while (!value.isEmpty() && value.back().isSpace())
        value.chop(1);
    if (value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
}

// A REPL of nothing but RBR on a table walked by TIP+DTOS(DAT_NAL)+BRDOK leaves its walk order
// valid: the numbering pass of a calculation then does not sort the table again for every record.
bool changesOnlyNumbering(const ZuvValue& pairs)
{
    if (!pairs.isArray())
        return false;
    const ZuvList& items = pairs.array()->items;
    if (!items.empty() && items[0].isText())
        return items[0].text().toUpper() == QLatin1String("RBR");
    for (const ZuvValue& pair : items) {
        if (!pair.isArray() || pair.array()->items.empty() || zuvValueText(pair.array()->items[0]).toUpper() != QLatin1String("RBR"))
            return false;
    }
    return true;
}

bool numberedByDocument(const ZuvDbf::Meta& meta)
{
    if (meta.activeKey < 1 || meta.activeKey > meta.keys.size())
        return false;
    QString key;
    for (const QChar c : meta.keys[meta.activeKey - 1])
        if (!c.isSpace())
            key.append(c.toUpper());
    return key == QLatin1String("TIP+DTOS(DAT_NAL)+BRDOK");
}

struct Loop
{
    bool isFor = false;
    int start = 0;
    QString variable;
    ZuvValue end;
    ZuvValue condition;
    std::optional<QString> saved;
};

} // namespace

ZuvIo::ZuvIo(ZuvRuntime& runtime, ZuvDbf& dbf, OnCommand onCommand, RunProgram runProgram, OnPrint onPrint,
             Options options)
    : m_runtime(runtime)
    , m_dbf(dbf)
    , m_onCommand(std::move(onCommand))
    , m_runProgram(std::move(runProgram))
    , m_onPrint(std::move(onPrint))
    , m_options(options)
{}

std::vector<ZuvIo::Statement> ZuvIo::read(const QString& text)
{
    static const QRegularExpression kStatement(QStringLiteral("^\\s*<([A-Za-z_]+)>\\s*(?:=\\s*(.*))?$"));
    std::vector<Statement> statements;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Files written on Windows end their lines with CR LF; the CR is no part of a value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const auto m = kStatement.match(line);
        if (m.hasMatch()) {
            statements.push_back({m.captured(1).toUpper(), i + 1, chopOne(m.captured(2))});
            continue;
        }
        const QString stripped = line.trimmed().isEmpty() ? QString() : line.mid(line.indexOf(QRegularExpression(QStringLiteral("\\S"))));
        if (stripped.startsWith(QLatin1Char('=')) && !stripped.startsWith(QLatin1String("=="))) {
            if (statements.empty())
                throw ZuvError(QStringLiteral("IO nastavak bez naredbe"));
            statements.back().value += chopOne(stripped.mid(1));
            continue;
        }
        // Everything else is no statement: blank lines, comments, "==" rules, and tag lines whose
        // value is not introduced by "=" (old scripts use those as notes).
    }
    return statements;
}

void ZuvIo::changeRecords(ZuvRuntime& rt, ZuvDbf& dbf, const QString& table, const ZuvValue& pairs, bool append,
                          bool keepNumberingOrder)
{
    const std::optional<QString> before = rt.selectedAlias();
    auto selectBefore = [&] {
        if (!before || !rt.hasArea(*before))
            return;
        if (dbf.table(*before))
            dbf.select(*before);
        else
            rt.select(ZuvValue(*before));
    };
    dbf.select(table);
    if (!keepNumberingOrder) {
        dbf.modify(pairs, append);
        if (before && *before != table)
            selectBefore();
        return;
    }
    ZuvDbf::Meta* meta = dbf.table(table);
    const bool keepOrder = !append && meta && numberedByDocument(*meta) && changesOnlyNumbering(pairs);
    const std::shared_ptr<ZuvDbf::Meta::Order> order = keepOrder ? meta->cachedOrder : nullptr;
    try {
        dbf.modify(pairs, append);
    } catch (...) {
        selectBefore();
        throw;
    }
    if (keepOrder)
        meta->cachedOrder = order;
    selectBefore();
}

ZuvValue ZuvIo::run(const QString& fileName, const QString& text, const ZuvList& args)
{
    ZuvRuntime& rt = m_runtime;
    const std::vector<Statement> statements = read(text);
    const int count = int(statements.size());
    std::vector<int> partner(size_t(count), -1);
    std::vector<int> stack;
    std::vector<bool> hasElse(size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const QString& tag = statements[size_t(i)].tag;
        if (tag == QLatin1String("IF") || tag == QLatin1String("DO") || tag == QLatin1String("FOR")) {
            stack.push_back(i);
        } else if (tag == QLatin1String("ELSE")) {
            if (stack.empty() || statements[size_t(stack.back())].tag != QLatin1String("IF") || hasElse[size_t(stack.back())])
                throw ZuvError(QStringLiteral("IO ELSE bez IF"));
            hasElse[size_t(stack.back())] = true;
            partner[size_t(stack.back())] = i;
        } else if (tag == QLatin1String("ENDIF") || tag == QLatin1String("ENDDO") || tag == QLatin1String("NEXT")) {
            const QString opener = tag == QLatin1String("ENDIF") ? QStringLiteral("IF")
                                   : tag == QLatin1String("ENDDO") ? QStringLiteral("DO")
                                                                  : QStringLiteral("FOR");
            if (stack.empty() || statements[size_t(stack.back())].tag != opener)
                throw ZuvError(QStringLiteral("IO ") + tag + QStringLiteral(" bez ") + opener);
            const int open = stack.back();
            stack.pop_back();
            const int from = hasElse[size_t(open)] ? partner[size_t(open)] : open;
            partner[size_t(from)] = i;
            partner[size_t(i)] = open;
        }
    }
    if (!stack.empty())
        throw ZuvError(QStringLiteral("IO: nedostaje kraj bloka"));

    rt.context().pushFrame();
    rt.context().declarePrivate(QStringLiteral("IZV_PARAM"), ZuvValue(zuvNewArray(args)));
    const std::optional<QString> savedAlias = rt.selectedAlias();
    const ZuvRecord savedRow = rt.currentRow();
    std::vector<Loop> loops;
    ZuvDbf& dbf = m_dbf;
    // Temporary tables this script opened, in opening order, and the one its statements work on.
    QStringList opened;
    std::optional<QString> current;
    auto selectAlias = [&](const QString& alias) {
        if (dbf.table(alias))
            dbf.select(alias);
        else
            rt.select(ZuvValue(alias));
    };
    auto restoreSelection = [&] {
        if (savedAlias && rt.hasArea(*savedAlias))
            selectAlias(*savedAlias);
        else if (!rt.aliases().isEmpty())
            selectAlias(rt.aliases().first());
    };
    auto currentTable = [&](const char* missing) {
        if (!current)
            throw ZuvError(QString::fromUtf8(missing));
        return *current;
    };
    // Closes every table still open, all of them even when one fails; the first failure is given.
    auto cleanup = [&]() -> std::optional<ZuvError> {
        std::optional<ZuvError> failure;
        for (const QString& alias : std::as_const(opened)) {
            try {
                dbf.close(ZuvValue(alias));
            } catch (const ZuvError& e) {
                if (!failure)
                    failure = e;
            }
        }
        opened.clear();
        current.reset();
        restoreSelection();
        rt.setCurrentRow(savedRow);
        rt.context().popFrame();
        return failure;
    };
    auto condition = [&rt](const ZuvValue& c) {
        if (c.isText())
            return ZuvRuntime::truth(rt.expression(c.text()));
        return ZuvRuntime::truth(c);
    };
    auto optionalCondition = [&](const QString& value) { return value.trimmed().isEmpty() || condition(ZuvValue(value)); };
    std::int64_t counter = 0;
    const bool yieldByTime = m_options.compiledSliceMs && rt.compiledExpressions;
    QElapsedTimer slice;
    slice.start();
    int pc = 0;
    std::optional<ZuvValue> result;
    try {
        auto nextPass = [&](const QString& tag) {
            if (loops.empty())
                throw ZuvError(tag + QStringLiteral(" van petlje"));
            Loop& loop = loops.back();
            bool again;
            if (loop.isFor) {
                const ZuvValue current = rt.context().get(loop.variable);
                const ZuvNumber next = zuvNumber(current) + ZuvNumber::fromInt(1);
                rt.context().put(loop.variable, ZuvValue(next));
                again = next.compareTo(zuvNumber(loop.end)) <= 0 && condition(loop.condition);
            } else {
                rt.call(QStringLiteral("DBSKIP"), {});
                again = !rt.area().eof() && condition(loop.condition);
            }
            if (again) {
                pc = loop.start + 1;
                return;
            }
            const Loop done = loop;
            loops.pop_back();
            if (!done.isFor && done.saved && rt.hasArea(*done.saved))
                rt.select(ZuvValue(*done.saved));
            pc = partner[size_t(done.start)] + 1;
        };
        while (pc < count) {
            const Statement& s = statements[size_t(pc)];
            rt.throwIfCancelled();
            if (++counter > m_options.statementLimit)
                throw ZuvError(QStringLiteral("%1:%2: IO: prekoračen limit naredbi").arg(fileName).arg(s.line));
            if (yieldByTime) {
                if (slice.elapsed() > *m_options.compiledSliceMs) {
                    rt.yieldToHost();
                    slice.restart();
                }
            } else if (counter % 256 == 0) {
                rt.yieldToHost();
            }
            if (rt.stepHook)
                rt.stepHook(fileName, s.line, QLatin1Char('<') + s.tag + QStringLiteral("> ") + s.value, rt);
            try {
                const QString& tag = s.tag;
                const int at = pc;
                ++pc;
                if (tag == QLatin1String("FN")) {
                    for (const QString& piece : zuvSplit(s.value, QLatin1Char(';')))
                        if (!piece.trimmed().isEmpty())
                            rt.expression(piece);
                } else if (tag == QLatin1String("IF")) {
                    if (!condition(ZuvValue(s.value)))
                        pc = partner[size_t(at)] + 1;
                } else if (tag == QLatin1String("ELSE")) {
                    pc = partner[size_t(at)] + 1;
                } else if (tag == QLatin1String("ENDIF")) {
                } else if (tag == QLatin1String("FOR") || tag == QLatin1String("DO")) {
                    const ZuvValue v = rt.expression(s.value);
                    if (!v.isArray() || v.array()->items.size() < 2)
                        throw ZuvError(tag + QStringLiteral(" zahteva niz"));
                    ZuvList e = v.array()->items;
                    e.resize(std::max<size_t>(e.size(), 4));
                    Loop loop;
                    loop.start = at;
                    loop.condition = e[3].isNil() ? ZuvValue(".T.") : e[3];
                    bool enter;
                    if (tag == QLatin1String("FOR")) {
                        loop.isFor = true;
                        loop.variable = zuvValueText(e[0]).toUpper();
                        loop.end = e[2];
                        rt.context().put(loop.variable, e[1]);
                        enter = zuvNumber(e[1]).compareTo(zuvNumber(e[2])) <= 0 && condition(loop.condition);
                    } else {
                        loop.saved = rt.selectedAlias();
                        if (!e[0].isNil()) {
                            rt.selectAsync(e[0]);
                            rt.call(QStringLiteral("DBGOTOP"), {});
                        }
                        if (!e[1].isNil()) {
                            const std::int64_t index = zuvInteger(e[1]);
                            if (index != 0 && index != 1)
                                throw ZuvError(QStringLiteral("IO DO: indeks nije dostupan"));
                        }
                        if (ZuvRuntime::truth(e[2]) && !(e[2].isText() && e[2].text().trimmed().isEmpty()))
                            rt.call(QStringLiteral("DBSEEK"), {e[2].isText() ? rt.expression(e[2].text()) : e[2]});
                        enter = !rt.area().eof() && condition(loop.condition);
                    }
                    if (enter) {
                        loops.push_back(loop);
                    } else {
                        if (!loop.isFor && loop.saved && rt.hasArea(*loop.saved))
                            rt.select(ZuvValue(*loop.saved));
                        pc = partner[size_t(at)] + 1;
                    }
                } else if (tag == QLatin1String("NEXT") || tag == QLatin1String("ENDDO")) {
                    nextPass(tag);
                } else if (tag == QLatin1String("LOOP")) {
                    if (loops.empty())
                        throw ZuvError(tag + QStringLiteral(" van petlje"));
                    if (optionalCondition(s.value))
                        nextPass(tag);
                } else if (tag == QLatin1String("EXIT")) {
                    if (loops.empty())
                        throw ZuvError(tag + QStringLiteral(" van petlje"));
                    if (optionalCondition(s.value)) {
                        const Loop done = loops.back();
                        loops.pop_back();
                        if (!done.isFor && done.saved && rt.hasArea(*done.saved))
                            rt.select(ZuvValue(*done.saved));
                        pc = partner[size_t(done.start)] + 1;
                    }
                } else if (tag == QLatin1String("RETURN")) {
                    result = s.value.trimmed().isEmpty() ? ZuvValue() : rt.expression(s.value);
                    break;
                } else if (tag == QLatin1String("STOP")) {
                    if (optionalCondition(s.value))
                        throw ZuvCancelled();
                } else if (tag == QLatin1String("STATUS")) {
                    rt.call(QStringLiteral("SAYWND"), {s.value.trimmed().isEmpty() ? ZuvValue(QString()) : rt.expression(s.value)});
                } else if (tag == QLatin1String("MONITOR")) {
                    m_onCommand(tag, {s.value.trimmed().isEmpty() ? ZuvValue(zuvNewArray()) : rt.expression(s.value)});
                } else if (tag == QLatin1String("CALL_IZV")) {
                    const QString value = s.value.trimmed();
                    ZuvValue target = ZuvValue(value);
                    if (value.startsWith(QLatin1Char('{')) || value.startsWith(QLatin1Char('\'')) || value.startsWith(QLatin1Char('"'))
                        || value.startsWith(QLatin1Char('&')))
                        target = rt.expression(value);
                    if (target.isArray()) {
                        const ZuvList& items = target.array()->items;
                        for (size_t k = 1; k < items.size(); ++k)
                            if (!items[k].isNil())
                                throw ZuvError(QStringLiteral("CALL_IZV dodatni argumenti nisu podržani"));
                        target = items.empty() ? ZuvValue() : items[0];
                    }
                    if (!target.isText())
                        throw ZuvError(QStringLiteral("CALL_IZV očekuje naziv programa"));
                    m_runProgram(target.text(), {});
                } else if (tag == QLatin1String("OPEN_BASE")) {
                    ZuvValue v = rt.expression(s.value);
                    if (v.isText())
                        v = ZuvValue(zuvNewArray({v}));
                    if (!v.isArray() || v.array()->items.size() < 3 || !v.array()->items[1].isLogical()
                        || !v.array()->items[1].logical())
                        throw ZuvError(QStringLiteral("OPEN_BASE zahteva .T. i strukturu"));
                    const ZuvList items = v.array()->items;
                    static const QRegularExpression kPlainName(QStringLiteral("^[A-Z_]\\w*$"));
                    const QString name = zuvValueText(items[0]).toUpper();
                    if (!kPlainName.match(name).hasMatch())
                        throw ZuvError(QStringLiteral("IO OPEN_BASE zahteva virtuelni naziv"));
                    ZuvList definitions(items.begin() + 2, items.end());
                    if (definitions.size() == 1 && definitions[0].isArray() && !definitions[0].array()->items.empty()
                        && definitions[0].array()->items[0].isArray()) {
                        const ZuvList inner = definitions[0].array()->items;
                        definitions = inner;
                    }
                    for (const ZuvValue& definition : definitions)
                        ZuvField::from(definition);
                    dbf.open(ZuvValue(zuvNewArray({ZuvValue(name), ZuvValue(true), ZuvValue(zuvNewArray(definitions))})));
                    opened.append(name);
                    current = name;
                } else if (tag == QLatin1String("CLOSE_BASE")) {
                    const std::optional<QString> closing = current;
                    current.reset();
                    std::optional<ZuvError> failure;
                    if (closing) {
                        opened.removeOne(*closing);
                        try {
                            dbf.close(ZuvValue(*closing));
                        } catch (const ZuvError& e) {
                            failure = e;
                        }
                    }
                    restoreSelection();
                    if (failure)
                        throw *failure;
                } else if (tag == QLatin1String("ADD_REC") || tag == QLatin1String("REPL")) {
                    const QString table = currentTable("ADD_REC/REPL zahteva OPEN_BASE");
                    const bool append = tag == QLatin1String("ADD_REC");
                    const ZuvValue pairs = append && s.value.trimmed().isEmpty() ? ZuvValue(zuvNewArray()) : rt.expression(s.value);
                    // The script's own selection comes back afterwards, so that a record loop over
                    // another table that fills this one goes on walking its own table.
                    changeRecords(rt, dbf, table, pairs, append, m_options.keepNumberingOrder);
                } else if (tag == QLatin1String("ZAP")) {
                    const QString table = currentTable("ZAP zahteva privremenu tabelu");
                    if (condition(ZuvValue(s.value))) {
                        ZuvDbf::Meta* meta = dbf.table(table);
                        if (!meta || !rt.hasArea(table))
                            throw ZuvError(QStringLiteral("DBF: alias nije otvoren"));
                        ZuvArea& area = rt.area(ZuvValue(table));
                        area.rows.clear();
                        area.recno = 1;
                        area.bof = true;
                        meta->dropOrder();
                    }
                } else if (tag == QLatin1String("INDEX")) {
                    const QString table = currentTable("INDEX zahteva privremenu tabelu");
                    const std::optional<QString> before = rt.selectedAlias();
                    dbf.select(table);
                    dbf.index(ZuvValue(s.value.trimmed()));
                    dbf.top();
                    if (before && rt.hasArea(*before))
                        selectAlias(*before);
                } else if (tag == QLatin1String("ORDER")) {
                    const ZuvValue v = rt.expression(s.value);
                    if (!v.isNumber() || !v.number().isInteger())
                        throw ZuvError(QStringLiteral("Očekivan ceo broj"));
                    if (!v.number().isZero() && v.number().compareTo(ZuvNumber::fromInt(1)) != 0)
                        throw ZuvError(QStringLiteral("Podržan je jedan INDEX"));
                } else if (tag == QLatin1String("DBF_NAME")) {
                    const QString variable = s.value.trimmed().toUpper();
                    if (variable.isEmpty())
                        throw ZuvError(QStringLiteral("DBF_NAME zahteva naziv promenljive"));
                    rt.context().put(variable, current ? ZuvValue(*current) : ZuvValue());
                } else if (tag == QLatin1String("PRINT")) {
                    ZuvValue v = rt.expression(s.value);
                    if (v.isArray()) {
                        const ZuvList& items = v.array()->items;
                        if (items.size() > 1 && !items[1].isNil() && !(items[1].isNumber() && items[1].number().isZero()))
                            throw ZuvError(QStringLiteral("IO PRINT: font indeks nije podržan"));
                        v = items.empty() ? ZuvValue() : items[0];
                    }
                    m_onPrint(zuvValueText(v));
                } else if (tag == QLatin1String("EJECT")) {
                    if (optionalCondition(s.value))
                        m_onPrint(QStringLiteral("\f"));
                } else if (tag == QLatin1String("PRINT_YX") || tag == QLatin1String("IZV_START") || tag == QLatin1String("IZV_END")) {
                    ZuvList commandArgs;
                    if (!s.value.trimmed().isEmpty())
                        commandArgs.push_back(rt.expression(s.value));
                    m_onCommand(tag, commandArgs);
                } else {
                    throw ZuvError(QStringLiteral("Nepodržana IO naredba: ") + tag);
                }
            } catch (const ZuvCancelled&) {
                throw;
            } catch (const ZuvError& e) {
                throw ZuvError(QStringLiteral("%1:%2: %3").arg(fileName).arg(s.line).arg(e.message()));
            } catch (const ZuvNumberError& e) {
                throw ZuvError(QStringLiteral("%1:%2: %3").arg(fileName).arg(s.line).arg(e.message()));
            }
        }
    } catch (...) {
        cleanup();
        throw;
    }
    if (const std::optional<ZuvError> failure = cleanup())
        throw ZuvError(fileName + QStringLiteral(": ") + failure->message());
    return result ? *result : ZuvValue(true);
}

} // namespace zuv
