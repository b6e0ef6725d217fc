// The calculation's data functions: the ledger guard (_REPL, STMT_EXEC, PDV_INIT_WORK and the rows
// USE_SQL opens), the SQL texts the working copy understands, and the look-ups in the snapshot's
// code lists and the POPDV definitions.

#include "vat/engine/pdv_calculation_ledger.h"

#include "legacy/layout/zuv_frp_prepared.h"
#include "vat/engine/pdv_calculation_run.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace zuv {

namespace {

ZuvValue array(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

bool isText(const ZuvValue* value, const QString& text)
{
    return value && value->isText() && value->text() == text;
}

QString textOf(const ZuvRecord& row, const char16_t* field)
{
    const ZuvValue* value = row->find(field);
    return value ? zuvValueText(*value) : QString();
}

// Whether `text` trimmed is `mark` (itself trimmed): most texts have no blank at either end and are
// compared as they are.
bool sameTrimmed(QStringView text, QStringView mark)
{
    if (text.size() < mark.size())
        return false;
    if (text.size() == mark.size() && (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace())))
        return text == mark;
    return text.trimmed() == mark;
}

const QStringList& permittedFields()
{
    static const QStringList fields = {QStringLiteral("IOS_DUG"), QStringLiteral("POPDV_STAV"), QStringLiteral("OSN_POR"),
                                       QStringLiteral("OSN_PORP"), QStringLiteral("SEF")};
    return fields;
}

} // namespace

std::unique_ptr<PdvExpr> pdvTextCondition(const QString& text)
{
    // "FIELD LIKE '%...%'" as the programs build it from a booking text: everything between the
    // first "'%" and the last "%'" is the text looked for, quotes included, so a quote in a booking
    // text changes nothing but its own condition.
    static const QRegularExpression like(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s+LIKE\\s+'%(.*)%'\\s*$"),
                                         QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = like.match(text);
    if (m.hasMatch())
        return PdvWhereParser(m.captured(1) + QStringLiteral(" LIKE ") + PdvLocalData::literal(ZuvValue(u'%' + m.captured(2) + u'%')))
            .parse();
    return PdvWhereParser(text).parse();
}

PdvCalculationLedger::PdvCalculationLedger(PdvCalculation::Run& run)
    : m_run(run)
{}

bool PdvCalculationLedger::hasGlkFields(const ZuvRecordData& row)
{
    return row.contains(u"VNAL") && row.contains(u"NALOG") && row.contains(u"RBR") && row.contains(u"DUG");
}

bool PdvCalculationLedger::isGlkRow(const ZuvRecord& row)
{
    if (!row)
        return false;
    const std::shared_ptr<const ZuvRecordShape>& shape = row->sharedShape();
    if (!shape)
        return hasGlkFields(*row);
    if (shape == m_glkShape)
        return true;
    if (shape == m_otherShape)
        return false;
    const bool glk = hasGlkFields(*row);
    (glk ? m_glkShape : m_otherShape) = shape;
    return glk;
}

void PdvCalculationLedger::takeKeys(const std::vector<ZuvRecord>& rows)
{
    m_keys.reserve(rows.size());
    // The places of the four fields in the last shape met: the rows of a table mostly share one.
    const ZuvRecordShape* shape = nullptr;
    int places[4] = {-1, -1, -1, -1};
    for (const ZuvRecord& row : rows) {
        if (!row)
            continue;
        const ZuvRecordShape* s = row->shape();
        if (!s) {
            if (isGlkRow(row))
                m_keys.emplace_back(ItemKey{*row->find(u"VNAL"), *row->find(u"NALOG"), *row->find(u"RBR")}, row);
            continue;
        }
        if (s != shape) {
            shape = s;
            places[0] = s->indexOf(u"VNAL");
            places[1] = s->indexOf(u"NALOG");
            places[2] = s->indexOf(u"RBR");
            places[3] = s->indexOf(u"DUG");
        }
        if (places[0] < 0 || places[1] < 0 || places[2] < 0 || places[3] < 0)
            continue;
        const ZuvRecordData::Fields fields = std::as_const(*row).fields();
        m_keys.emplace_back(ItemKey{fields[size_t(places[0])].second, fields[size_t(places[1])].second, fields[size_t(places[2])].second},
                             row);
    }
}

ZuvRecord PdvCalculationLedger::workingRow(const ZuvRecord& row)
{
    if (!m_keys.empty()) {
        // The first of equal keys keeps its row, as it did when the map was made at the start.
        m_index.reserve(m_keys.size());
        for (auto& [key, own] : m_keys)
            m_index.emplace(std::move(key), std::move(own));
        std::vector<std::pair<ItemKey, ZuvRecord>>().swap(m_keys);
    }
    const auto it = m_index.find(ItemKey{*row->find(u"VNAL"), *row->find(u"NALOG"), *row->find(u"RBR")});
    return it == m_index.end() ? nullptr : it->second;
}

void PdvCalculationLedger::install(ZuvRuntime& runtime)
{
    installWorkClearing(runtime);
    installTaxRates(runtime);
    installSelections(runtime);
    installWrites(runtime);
    installSqlTexts(runtime);
    installStatements(runtime);
    installCodeLists(runtime);
    installPopdvMarks(runtime);
}

void PdvCalculationLedger::installWorkClearing(ZuvRuntime& runtime)
{
    PdvCalculation::Run& run = m_run;
    // A long selection tests for a stop and yields as the statements do, between its rows.
    run.data->setRowCheck([&runtime] {
        runtime.throwIfCancelled();
        if (runtime.sliceOver())
            runtime.yieldToHost();
    });

    runtime.registerFunction(QStringLiteral("PDV_INIT_WORK"), [&run](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const ZuvValue clear = a.arg(3);
        if (!clear.isLogical() || !clear.logical())
            return ZuvValue(true);
        ZuvList masks;
        for (size_t i = 0; i < 2; ++i)
            if (a.arg(i).isArray())
                masks.insert(masks.end(), a.arg(i).array()->items.begin(), a.arg(i).array()->items.end());
        const QString condition = zuvValueText(r.call(QStringLiteral("SQL_ALIKE"), {ZuvValue(QStringLiteral("KONTO")), array(masks)}));
        QString exclusion;
        if (a.arg(2).isArray() && !a.arg(2).array()->items.empty()) {
            QStringList kinds;
            for (const ZuvValue& kind : a.arg(2).array()->items)
                kinds.append(PdvLocalData::literal(kind));
            exclusion = QStringLiteral(" AND VNAL NOT IN (") + kinds.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        const ZuvSqlResult result = run.data->executeSql(QStringLiteral("SELECT * FROM GLK WHERE (") + condition + QLatin1Char(')') + exclusion);
        for (const ZuvRecord& row : result.rows) {
            const ZuvValue* mark = row->find(u"POPDV_STAV");
            if (!mark || !ZuvRuntime::truth(*mark) || (mark->isText() && mark->text().trimmed().isEmpty()))
                continue;
            row->set(QStringLiteral("POPDV_STAV"), ZuvValue(QString()));
            run.data->updateGlk(row);
        }
        return ZuvValue(true);
    });

    runtime.registerFunction(QStringLiteral("D2SQLC"), [](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(PdvLocalData::literal(a.arg(0)));
    });
}

void PdvCalculationLedger::installTaxRates(ZuvRuntime& runtime)
{
    PdvCalculation::Run& run = m_run;
    runtime.registerFunction(QStringLiteral("PSTOPA"), [&run](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        ZuvValue date;
        if (a.size() >= 2) {
            date = a.arg(1);
            if (!date.isDate())
                throw ZuvError::argument(QStringLiteral("PDV: PSTOPA očekuje datum"));
        } else {
            for (const auto& [name, value] : run.input.variables)
                if (name.compare(QLatin1String("I_DOD"), Qt::CaseInsensitive) == 0)
                    date = value;
        }
        const ZuvValue tariff = a.arg(0);
        const bool numeric = tariff.isNumber();
        QString code;
        if (numeric) {
            if (tariff.number().isZero())
                throw ZuvError(QStringLiteral("PDV: numerička stopa 0 zahteva kontekst robnog dokumenta."));
            code = zuvValueText(r.call(QStringLiteral("STR"), {tariff, ZuvValue(3)}));
        } else {
            code = zuvValueText(tariff);
        }
        const QString tableName = numeric ? QStringLiteral("S_SS") : QStringLiteral("S_TBR");
        if (!run.input.tables.contains(tableName))
            throw ZuvError(numeric ? QStringLiteral("PDV: nedostaje šifarnik poreskih stopa") : QStringLiteral("PDV: nedostaju poreske tarife"));
        const std::vector<ZuvRecord>& rows = run.input.tables[tableName];
        auto matches = [&](const ZuvRecord& row, const char* type) {
            if (!isText(row->find(u"TIP"), QString::fromLatin1(type)) || !isText(row->find(u"SIFRA"), code))
                return false;
            const ZuvValue* unit = row->find(u"SIFOJ");
            return numeric || !unit || ZuvRuntime::empty(*unit);
        };
        std::optional<QDate> latest;
        for (const ZuvRecord& row : rows) {
            const ZuvValue* day = row->find(u"DATUM");
            if (matches(row, "*") && day && day->isDate() && date.isDate() && day->date() <= date.date() && (!latest || day->date() > *latest))
                latest = day->date();
        }
        ZuvNumber total = ZuvNumber::fromInt(0);
        if (!latest)
            return ZuvValue(total);
        QStringList seen;
        for (const ZuvRecord& row : rows) {
            const ZuvValue* day = row->find(u"DATUM");
            if (!matches(row, "P") || !day || !day->isDate() || day->date() != *latest)
                continue;
            const ZuvValue* rate = row->find(u"STOPA");
            if (numeric) {
                total = total + zuvNumber(rate ? *rate : ZuvValue());
                continue;
            }
            if (!rate || !rate->isNumber())
                throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(rate ? *rate : ZuvValue()));
            if (rate->number().compareTo(ZuvNumber::fromInt(0)) <= 0)
                continue;
            QString key = rate->number().toString() + QLatin1Char('|');
            for (const char16_t* account : {u"KONTO_U1", u"KONTO_I1", u"KONTO_U2", u"KONTO_I2", u"KONTO_U3", u"KONTO_I3"})
                key += textOf(row, account);
            if (seen.contains(key))
                continue;
            seen.append(key);
            total = total + rate->number();
        }
        return ZuvValue(total);
    });
}

void PdvCalculationLedger::installSelections(ZuvRuntime& runtime)
{
    PdvCalculation::Run& run = m_run;
    auto useSql = [this, &run](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // Conditions given as texts (a document's "VK LIKE '%[$12]%'") are the working copy's own:
        // the field/value pairs go to the base USE_SQL, the texts then keep the rows they select.
        // The arguments are copied only to leave such texts out.
        std::vector<std::unique_ptr<PdvExpr>> texts;
        ZuvList args;
        if (a.size() > 1 && a[1].isArray()) {
            const ZuvList& conditions = a[1].array()->items;
            if (std::any_of(conditions.begin(), conditions.end(), [](const ZuvValue& c) { return c.isText(); })) {
                ZuvList pairs;
                for (const ZuvValue& condition : conditions) {
                    if (condition.isText())
                        texts.push_back(pdvTextCondition(condition.text()));
                    else
                        pairs.push_back(condition);
                }
                args = a.list(0);
                args[1] = array(std::move(pairs));
            }
        }
        // The ledger rows the working copy selects are the run's own: the work area holds them
        // as they are, instead of copies that would each be replaced by its own row.
        run.data->keepNextRows();
        ZuvValue result;
        try {
            result = texts.empty() ? run.previousUseSql(r, a) : run.previousUseSql(r, ZuvArgs(args));
        } catch (...) {
            run.data->takeKeptRows();
            throw;
        }
        std::optional<std::vector<ZuvRecord>> ownRows = run.data->takeKeptRows();
        ZuvArea& area = r.area();
        if (ownRows) {
            area.rows = std::move(*ownRows);
            area.recno = 1;
            area.bof = area.rows.empty();
        }
        if (!texts.empty()) {
            std::vector<ZuvRecord> kept;
            for (size_t i = 0; i < area.rows.size(); ++i) {
                const ZuvRecord& row = area.rows[i];
                if (std::all_of(texts.begin(), texts.end(), [&](const auto& e) { return e->test(*row, nullptr) == PdvTruth::True; }))
                    kept.push_back(row);
            }
            area.rows = std::move(kept);
            area.recno = 1;
            area.bof = false;
        }
        for (size_t i = 0; !ownRows && i < area.rows.size(); ++i) {
            ZuvRecord& row = area.rows[i];
            if (!isGlkRow(row))
                continue;
            ZuvRecord own = workingRow(row);
            if (!own)
                throw ZuvError(QStringLiteral("PDV: nepoznata GLK stavka"));
            row = std::move(own);
        }
        return result;
    };
    runtime.registerFunction(QStringLiteral("USE_SQL"), useSql);
    runtime.registerFunction(QStringLiteral("_USE_SQL_"), useSql);
}

void PdvCalculationLedger::installWrites(ZuvRuntime& runtime)
{
    PdvCalculation::Run& run = m_run;
    // The fields _REPL writes are named by a few literals: each name string seen, held (so that its
    // address names no other text while it is here), with its upper-case name, whether it may be
    // written and its place in the rows of the shape it was last found in.
    struct WrittenName
    {
        QString given;
        QString field;
        bool permitted = false;
        std::shared_ptr<const ZuvRecordShape> shape;
        int place = -1;
    };
    auto writtenNames = std::make_shared<std::array<WrittenName, 8>>();
    auto repl = [this, &run, writtenNames](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // A current row is held only in an open selected area; without one the alias is looked up.
        const std::optional<QString>& selected = r.selectedAlias();
        if (!r.selectedRecord() && (!selected || !r.hasArea(*selected)))
            return run.previousRepl(r, a);
        // Another table's row is not held here while it is written: the only holder of a row is
        // free to change it in its place.
        if (!isGlkRow(r.area().currentRecord()))
            return run.previousRepl(r, a);
        const ZuvRecord current = r.area().currentRecord();
        // The field's place, found once: the test and the write.
        auto write = [&current, &writtenNames](const ZuvValue& name, const ZuvValue& value) {
            WrittenName* known = nullptr;
            if (name.isText()) {
                const QString& text = name.text();
                const size_t at = (reinterpret_cast<std::uintptr_t>(text.constData()) >> 4) % writtenNames->size();
                WrittenName& entry = (*writtenNames)[at];
                if (entry.given.isNull() || entry.given.constData() != text.constData() || entry.given.size() != text.size()) {
                    const QString field = zuvUpperName(text);
                    entry = {text, field, permittedFields().contains(field), nullptr, -1};
                }
                known = &entry;
            }
            const QString field = known ? QString() : zuvUpperName(zuvValueText(name));
            if (known && !known->permitted)
                throw ZuvError(QStringLiteral("PDV: nedozvoljen upis GLK.") + known->field);
            ZuvValue* place = nullptr;
            const ZuvRecordShape* shape = current->shape();
            if (known && shape && shape == known->shape.get()) {
                place = known->place < 0 ? nullptr : &current->fields()[size_t(known->place)].second;
            } else if (known) {
                place = current->find(known->field);
                if (shape) {
                    known->shape = current->sharedShape();
                    known->place = place ? shape->indexOf(known->field) : -1;
                }
            } else if (permittedFields().contains(field)) {
                place = current->find(field);
            }
            if (!place)
                throw ZuvError(QStringLiteral("PDV: nedozvoljen upis GLK.") + (known ? known->field : field));
            *place = value;
        };
        static const ZuvValue kNil;
        if (a.size() > 0 && a[0].isText()) {
            write(a[0], a.has(1) ? a[1] : kNil);
        } else if (a.size() > 0 && a[0].isArray()) {
            // The pairs as given, held for the loop: a write cannot take them away meanwhile.
            const ZuvArray given = a[0].array();
            for (const ZuvValue& pair : given->items) {
                if (!pair.isArray() || pair.array()->items.empty())
                    throw ZuvError::argument(QStringLiteral("DBF: očekivan par polje/vrednost"));
                const ZuvList& items = pair.array()->items;
                write(items[0], items.size() > 1 ? items[1] : kNil);
            }
        }
        run.data->updateGlk(current);
        return ZuvValue(true);
    };
    runtime.registerFunction(QStringLiteral("_REPL"), repl);
    runtime.registerFunction(QStringLiteral("ISLOCKREPL"), repl);
    runtime.registerFunction(QStringLiteral("REPL_DBF"), [](ZuvRuntime& r, const ZuvArgs& a) {
        // _REPL as the runtime holds it now, kept at the site while its table of functions stands.
        static thread_local ZuvCallSite site(QStringLiteral("_REPL"));
        return r.call(site, QStringLiteral("_REPL"), a);
    });
}

void PdvCalculationLedger::installSqlTexts(ZuvRuntime& runtime)
{
    runtime.registerFunction(QStringLiteral("SQL_PREP"), [](ZuvRuntime&, const ZuvArgs& a) {
        // Without a table only the conditions and the order: the passes write their own
        // "SELECT * FROM GLK, F_NALOG AS N " in front.
        QString text;
        if (!a.arg(0).isNil())
            text = QStringLiteral("SELECT * FROM ") + zuvValueText(a.arg(0));
        if (!a.arg(1).isNil())
            text += PdvLocalData::where(a.arg(1).isArray() ? a.arg(1).array()->items : ZuvList{a.arg(1)});
        if (!a.arg(2).isNil())
            text += QStringLiteral(" ORDER BY ") + zuvValueText(a.arg(2));
        return ZuvValue(text);
    });

    runtime.registerFunction(QStringLiteral("SQL_ALIKE"), [](ZuvRuntime&, const ZuvArgs& a) {
        const QString field = zuvValueText(a.arg(0));
        QStringList parts;
        if (a.arg(1).isArray()) {
            for (const ZuvValue& mask : a.arg(1).array()->items) {
                QString text = zuvValueText(mask);
                text.replace(QLatin1Char('x'), QLatin1Char('_'));
                parts.append(field + QStringLiteral(" LIKE ") + PdvLocalData::literal(ZuvValue(text + QLatin1Char('%'))));
            }
        }
        if (parts.isEmpty())
            return ZuvValue(QStringLiteral("1=2"));
        return ZuvValue(QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    });
}

void PdvCalculationLedger::installStatements(ZuvRuntime& runtime)
{
    PdvCalculation::Run& run = m_run;
    runtime.registerFunction(QStringLiteral("STMT_EXEC"), [&run](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const QString statement = zuvValueText(a.arg(0));
        static const QRegularExpression shape(QStringLiteral("^UPDATE GLK SET (.+?) (WHERE .*)$"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = shape.match(statement);
        if (statement.contains(QLatin1Char('\n')) || statement.contains(QLatin1Char('\r')) || !m.hasMatch())
            throw ZuvError(QStringLiteral("PDV: nepodržan lokalni upis ") + statement);
        static const QRegularExpression assignment(QStringLiteral("^\\s*(IOS_DUG|POPDV_STAV)\\s*=\\s*(-?[0-9]+|'')\\s*$"),
                                                   QRegularExpression::CaseInsensitiveOption);
        std::map<QString, ZuvValue> values;
        for (const QString& piece : m.captured(1).split(QLatin1Char(','))) {
            const QRegularExpressionMatch p = assignment.match(piece);
            if (!p.hasMatch())
                throw ZuvError(QStringLiteral("PDV: nepodržan lokalni izraz ") + piece.trimmed());
            const QString value = p.captured(2);
            values[p.captured(1).toUpper()] = value == QLatin1String("''") ? ZuvValue(QString()) : ZuvValue(ZuvNumber::parse(value));
        }
        const ZuvSqlResult result = run.data->executeSql(QStringLiteral("SELECT * FROM GLK ") + m.captured(2));
        for (const ZuvRecord& row : result.rows) {
            for (const auto& [field, value] : values)
                row->set(field, value);
            run.data->updateGlk(row);
        }
        return ZuvValue(true);
    });
}

void PdvCalculationLedger::installCodeLists(ZuvRuntime& runtime)
{
    PdvCalculation::Run& run = m_run;
    // Rows of a code list whose fields equal the texts given, exactly. The rows are looked up by
    // their first field's text, indexed on first use (the code lists are not written during a
    // run), and every condition is tested again on the rows found.
    struct CodeListIndex
    {
        QString table;
        QStringView field;
        QHash<QString, std::vector<ZuvRecord>> byText;
    };
    // A few tables and fields, each indexed once.
    auto indexes = std::make_shared<std::vector<CodeListIndex>>();
    auto rowsWhere = [&run, indexes](const QString& table, std::initializer_list<std::pair<const char16_t*, QString>> equal) {
        std::vector<ZuvRecord> found;
        if (equal.size() == 0)
            return found;
        const QStringView first(equal.begin()->first);
        auto known = std::find_if(indexes->begin(), indexes->end(), [&](const CodeListIndex& i) { return i.field == first && i.table == table; });
        if (known == indexes->end()) {
            CodeListIndex made{table, first, {}};
            static const std::vector<ZuvRecord> none;
            const auto rows = run.input.tables.constFind(table);
            for (const ZuvRecord& row : rows == run.input.tables.constEnd() ? none : *rows) {
                const ZuvValue* value = row->find(first);
                if (value && value->isText())
                    made.byText[value->text()].push_back(row);
            }
            indexes->push_back(std::move(made));
            known = indexes->end() - 1;
        }
        const auto rows = known->byText.constFind(equal.begin()->second);
        if (rows == known->byText.constEnd())
            return found;
        for (const ZuvRecord& row : *rows) {
            bool all = true;
            for (const auto& [field, text] : equal)
                all = all && isText(row->find(field), text);
            if (all)
                found.push_back(row);
        }
        return found;
    };
    // Mostly asked for the account asked for last (the items of a document share theirs): its
    // one row is kept, found as the index finds it.
    auto lastAccount = std::make_shared<std::pair<QString, ZuvRecord>>();
    auto accountGroup = [rowsWhere, lastAccount](const QString& account) {
        if (!lastAccount->second || lastAccount->first != account || !isText(lastAccount->second->find(u"SIFRA"), account)) {
            const std::vector<ZuvRecord> rows = rowsWhere(QStringLiteral("S_KP"), {{u"SIFRA", account}});
            if (rows.size() != 1)
                throw ZuvError(QStringLiteral("PDV: konto nema jedinstven zapis"));
            *lastAccount = {account, rows.front()};
        }
        return textOf(lastAccount->second, u"AMG");
    };

    runtime.registerFunction(QStringLiteral("GGS"), [accountGroup](ZuvRuntime& r, const ZuvArgs& a) {
        const ZuvValue group(accountGroup(zuvValueText(a.arg(0))));
        r.context().put(QStringLiteral("I_GS"), group);
        return group;
    });

    // The value's expression is one of a few texts, given again at every call: each keeps the
    // routine found for it while the map it was found in is the one installed.
    struct ValueRoutines
    {
        std::shared_ptr<const ZuvCompiledIndex::Map> map;
        std::array<std::pair<QString, const ZuvCompiledHandler*>, 8> known;
        size_t next = 0;
        const ZuvCompiledHandler* of(ZuvRuntime& r, const QString& text)
        {
            if (r.compiledExpressions.get() != map.get()) {
                map = r.compiledExpressions;
                known = {};
            }
            for (const auto& [seen, routine] : known) {
                if (!seen.isNull() && seen.size() == text.size() && (seen.constData() == text.constData() || seen == text))
                    return routine;
            }
            const ZuvCompiledHandler* routine = r.compiledRoutine(text);
            known[next] = {text, routine};
            next = (next + 1) % known.size();
            return routine;
        }
    };
    auto valueRoutines = std::make_shared<ValueRoutines>();
    runtime.registerFunction(QStringLiteral("SRCH_FLD"), [&run, rowsWhere, accountGroup, valueRoutines](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        QString table = zuvUpperName(zuvValueText(a.arg(0)));
        const ZuvValue key = a.arg(1);
        std::vector<ZuvRecord> rows;
        if (key.isArray()) {
            std::vector<ZuvCondition> conditions;
            conditions.reserve(key.array()->items.size());
            for (const ZuvValue& condition : key.array()->items) {
                if (!condition.isArray() || condition.array()->items.size() != 2)
                    throw ZuvError(QStringLiteral("PDV: nepodržan SQL uslov"));
                const ZuvList& items = condition.array()->items;
                conditions.push_back({zuvValueText(items[0]), items[1]});
            }
            rows = run.data->select(table, conditions, {});
        } else if (table != QLatin1String("S_PP")) {
            return run.previousSrchFld(r, a);
        } else {
            const QString given = zuvValueText(key);
            if (given.size() < 2)
                throw ZuvError(QStringLiteral("PDV: neispravan ključ partnera"));
            const std::optional<QString>& selected = r.selectedAlias();
            const ZuvRecord current = selected && r.hasArea(*selected) ? r.area().currentRecord() : nullptr;
            const QString account = current ? textOf(current, u"KONTO") : QString();
            const QString group = accountGroup(account);
            const QString code = given.mid(group.size() + 1);
            if (!group.trimmed().isEmpty()) {
                rows = rowsWhere(QStringLiteral("S_SUB"), {{u"TIP", group}, {u"SIFRA", code}});
                table = QStringLiteral("S_SUB");
            } else {
                rows = rowsWhere(QStringLiteral("S_PP"), {{u"SIFRA", code}});
            }
        }
        if (rows.size() > 1)
            throw ZuvError(QStringLiteral("PDV: ključ šifarnika nije jedinstven"));
        if (rows.empty() && a.size() >= 6 && !a.arg(5).isNil())
            return a.arg(5);
        const ZuvRecord saved = r.currentRow();
        ZuvRecord row = rows.empty() ? nullptr : rows.front();
        // The empty record is the working copy's own (the same map): a copy of its values beside
        // its shared names, which no read of the expression can tell from a record of its own.
        if (!row && run.input.emptyRecords.contains(table))
            row = run.data->emptyRecord(table);
        r.setCurrentRow(row);
        try {
            const QString text = zuvValueText(a.arg(2));
            const ZuvValue value = r.expressionWith(text, valueRoutines->of(r, text));
            r.setCurrentRow(saved);
            return value;
        } catch (...) {
            r.setCurrentRow(saved);
            throw;
        }
    });
}

void PdvCalculationLedger::installPopdvMarks(ZuvRuntime& runtime)
{
    // The definitions' variable, found again only when the variables changed since (asked for at
    // every item with a POPDV mark).
    struct VariableSlot
    {
        const ZuvContext* context = nullptr;
        std::uint64_t version = 0;
        const ZuvValue* slot = nullptr;
    };
    auto definitionsSlot = std::make_shared<VariableSlot>();
    runtime.registerFunction(QStringLiteral("ISPOPDV_STAV"), [definitionsSlot](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        // The mark as trimmed in its place where it is a text, without a copy.
        const ZuvValue given = a.arg(0);
        const QString givenText = given.isText() ? QString() : zuvValueText(given);
        const QStringView mark = QStringView(given.isText() ? given.text() : givenText).trimmed();
        ZuvContext& context = r.context();
        VariableSlot& known = *definitionsSlot;
        if (known.context != &context || known.version != context.version() || !known.slot) {
            static const QString kName = QStringLiteral("APOPDV_STAV");
            known = {&context, context.version(), context.find(kName)};
            if (!known.slot)
                context.get(kName); // fails as reading an unknown variable does
        }
        const ZuvValue& definitions = *known.slot;
        ZuvArray found;
        if (definitions.isArray()) {
            for (const ZuvValue& definition : definitions.array()->items) {
                if (!definition.isArray() || definition.array()->items.empty())
                    continue;
                // A text mark is compared as trimmed in its place, without a trimmed copy.
                const ZuvValue& name = definition.array()->items[0];
                if (name.isText() ? sameTrimmed(name.text(), mark) : QStringView(zuvValueText(name)).trimmed() == mark) {
                    found = definition.array();
                    break;
                }
            }
        }
        const ZuvValue mode = a.arg(1);
        auto element = [&](size_t i) { return found && found->items.size() > i ? found->items[i] : ZuvValue(QString()); };
        if (mode.isNil() || (mode.isText() && mode.text().isEmpty()))
            return ZuvValue(bool(found));
        if (isText(&mode, QStringLiteral("ALL"))) {
            ZuvList copy = found ? found->items : ZuvList{ZuvValue(QString()), ZuvValue(QString()), ZuvValue(QString()), array({})};
            if (copy.size() > 3 && copy[3].isText())
                copy[3] = r.expression(copy[3].text());
            return array(std::move(copy));
        }
        if (isText(&mode, QStringLiteral("PP")))
            return element(2);
        if (isText(&mode, QStringLiteral("OPIS")))
            return element(1);
        throw ZuvError(QStringLiteral("PDV: nepodržan isPOPDV_Stav"));
    });
}

} // namespace zuv
