/*
 * Builds the sandboxed runtime of a posting engine and supplies the functions that legacy CMD and
 * MAC texts call in it. Construction merges the firm's globals with the settings, turns them into
 * runtime variables, and then creates the lookups, SQL, context and posting parts over one shared
 * PostingData. Program and macro names are resolved as keys of the prepared sources map. The
 * registered functions work on the engine's current doc and item, so a caller sets those two
 * before evaluating an expression that depends on them. Results go back as return values, as
 * published variables or, for printed lines, into messages.
 */
#include "goods/posting/rob_kontiranje_engine.h"

#include "legacy/data/zuv_local_data.h"
#include "legacy/data/zuv_sql.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"

namespace zuv {

namespace {

// Brings a name to the form of the source map's keys, so apl\r_kontn.cmd finds APL/R_KONTN.CMD.
// The map itself is not normalized here, so its keys must already be upper-case with forward
// slashes.
QString sourceKey(const QString& name)
{
    QString key = name.toUpper();
    key.replace(u'\\', u'/');
    return key;
}

// Replaces the value in place when the name exists, else adds it at the end. The comparison is
// case-sensitive. Later calls therefore win over earlier ones without leaving a second entry for
// the same name.
void setOrAppend(std::vector<std::pair<QString, ZuvValue>>& vars, const QString& name, ZuvValue value)
{
    for (auto& [n, v] : vars) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    vars.emplace_back(name, std::move(value));
}

} // namespace

RobKontiranjeEngine::RobKontiranjeEngine(const QJsonObject& tables, bool official, Options options)
{
    construct(std::make_shared<PostingData>(tables), official, std::move(options));
}

RobKontiranjeEngine::RobKontiranjeEngine(const PostingData::Tables& tables, bool official, Options options)
{
    construct(std::make_shared<PostingData>(tables), official, std::move(options));
}

// Defined here because the header only forward-declares ZuvLocalData and ZuvSql, and unique_ptr
// needs their complete types to destroy them.
RobKontiranjeEngine::~RobKontiranjeEngine() = default;

// The order matters: the globals are complete before the variables are derived from them, and the
// runtime exists before the parts that take a reference to it. The callbacks capture this, which
// stays valid because the engine can be neither copied nor moved.
void RobKontiranjeEngine::construct(std::shared_ptr<PostingData> data, bool official, Options options)
{
    m_onProgress = std::move(options.onProgress);
    m_sources = std::move(options.sources);
    m_official = official;
    m_data = std::move(data);

    for (const ZuvRecord& r : m_data->rows(QStringLiteral("FGLOBAL"))) {
        if (s(field(r, u"ID")) == u"*") {
            // A new record is made, so that the settings written below do not change the FGLOBAL
            // row. Without a row whose ID is "*" the globals start empty, and the first such row
            // is the one taken.
            m_global = zuvNewRecord(r->fields());
            break;
        }
    }
    const std::vector<ZuvRecord>& settings = m_data->rows(QStringLiteral("SETTINGS"));
    // Just the first SETTINGS row counts; further rows are ignored.
    if (!settings.empty()) {
        for (const auto& [name, value] : settings.front()->fields())
            m_global->set(name, value); // SETTINGS wins over FGLOBAL for equal names
    }

    // The globals come first, so the aliases and the fixed names set below override equal names
    // from the firm's tables. An A_RU in FGLOBAL, for example, still ends up as the alias UNOS.
    std::vector<std::pair<QString, ZuvValue>> variables(m_global->fields().begin(), m_global->fields().end());
    for (const auto& [alias, table] : ZuvLocalData::aliases())
        setOrAppend(variables, alias, table);
    setOrAppend(variables, QStringLiteral("GLK_OJY"), flag(field(m_global, u"GSW_GLK_OJ")));
    setOrAppend(variables, QStringLiteral("PATH_SYS"), QStringLiteral("SYS/"));
    setOrAppend(variables, QStringLiteral("PATH_APL"), QStringLiteral("APL/"));
    setOrAppend(variables, QStringLiteral("SW_SAYERR1"), true);
    setOrAppend(variables, QStringLiteral("SW_SAYERR2"), showEntries());

    m_rt = std::make_unique<ZuvRuntime>([this](const QString& name) { return readProgram(name); }, variables);
    m_rt->dataSource = m_data;
    m_script = std::make_unique<PostingScript>(*m_rt, *m_data);
    ZuvHelpers(*m_rt).registerAll();
    m_lookups = std::make_unique<ZuvLocalData>(*m_rt, m_data);
    m_rt->registerFunction(QStringLiteral("SRCH_FLD"),
                           [this](ZuvRuntime&, const ZuvArgs& a) { return searchField(a); });
    m_sql = std::make_unique<ZuvSql>(*m_rt, m_data);
    // The functions reach m_definitions through this when they are called, so it may still be null
    // while they are being registered.
    installFunctions();
    m_context = std::make_unique<PostingContext>(
        PostingContext{*m_data, *m_script, m_global, m_sources, doc, item, entries, documentEntries, documentUpdates});
    m_popdv = std::make_unique<PopdvRecords>(
        *m_context, [this](const QString& warehouse, const ZuvValue& date) { return tariffRates(warehouse, date); });
    m_advances = std::make_unique<PostingAdvances>(*m_context, [this](const ZuvRecord& line) { entry(line); });
    m_definitions = std::make_unique<DocumentDefinitions>(*m_context);
    m_postingLookups = std::make_unique<PostingLookups>(*m_data);
}

bool RobKontiranjeEngine::showEntries() const
{
    // The fallback applies when the switch is missing. A value that is present but not a truth
    // text, such as "N" or an empty text, switches the entries off.
    return flag(field(m_global, u"GSW_S_ERR2"), true);
}

QString RobKontiranjeEngine::readProgram(const QString& name) const
{
    // Only the texts the preparation delivered: a name is a key of that map, never a path.
    const QString key = sourceKey(name);
    auto it = m_sources.constFind(key);
    // A bare name falls back to the APL/ folder, so SAMO.CMD finds APL/SAMO.CMD. An exact key wins
    // over the fallback.
    if (it == m_sources.constEnd())
        it = m_sources.constFind(QStringLiteral("APL/") + key);
    if (it == m_sources.constEnd())
        throw ZuvError(QStringLiteral("Nedostaje CMD/MAC iz pripreme: ") + name);
    return *it;
}

// ---- replaced legacy functions

ZuvValue RobKontiranjeEngine::searchField(const ZuvArgs& a)
{
    const QString table = ZuvLocalData::table(a.arg(0));
    const ZuvValue key = a.arg(1);
    // Keys already given as name and value pairs need no splitting and go to the lookup unchanged.
    if (!key.isText())
        return m_lookups->search(a);
    auto pair = [](const char* name, const QString& value) {
        return ZuvValue(zuvNewArray({ZuvValue(QString::fromLatin1(name)), ZuvValue(value)}));
    };
    ZuvList pairs;
    if (table == u"R_VNAL" || table == u"F_VNAL") {
        pairs.push_back(pair("VNAL", key.text()));
    } else if (table == u"R_NALOG" || table == u"F_NALOG") {
        // The order key is cut by position, so its length must be exactly seven: 1000001 becomes
        // VNAL 10 and NALOG 00001. A shorter or longer text would yield a wrong number, hence the
        // error.
        if (key.text().size() != 7)
            throw ZuvError(QStringLiteral("Srch_fld: kljuc naloga mora biti VNAL(2)+NALOG(5)."));
        pairs.push_back(pair("VNAL", key.text().left(2)));
        pairs.push_back(pair("NALOG", key.text().mid(2)));
    } else {
        return m_lookups->search(a);
    }
    ZuvList changed(a.begin(), a.end());
    // A text key proves that the second argument was given, so index 1 exists in the copy. The
    // remaining arguments pass through as they came.
    changed[1] = zuvNewArray(std::move(pairs));
    return m_lookups->search(ZuvArgs(changed));
}

// Shared body of the three RACUN_ functions, which differ in rate. Arguments in order: amount,
// partner, logical true to return the sum of rates, warehouse, date or tariff code, VAT flag. A
// missing or non-text partner or warehouse is taken from the current document.
ZuvValue RobKontiranjeEngine::taxFunction(const ZuvArgs& a, int rate)
{
    const QString warehouse = a.arg(3).isText() ? a.arg(3).text() : s(field(doc, u"SIFOJ"));
    const ZuvValue date = a.arg(4).isDate() ? a.arg(4) : ZuvValue();
    const QString partner = a.arg(1).isText() ? a.arg(1).text() : s(field(doc, u"SIFPP"));

    bool vat = false;
    // An explicit sixth argument decides. Without it the partner's PDV field is consulted only if
    // the fourth character of the definition's FAX is P; otherwise the flag stays false.
    if (a.size() >= 6 && a.has(5))
        vat = flag(a[5]);
    else if (definitionOf(warehouse, s(field(doc, u"VRSTA"))).fax.mid(3, 1) == u"P")
        vat = flag(field(row(QStringLiteral("S_PP"), QStringLiteral("SIFRA"), partner), u"PDV"));
    var(QStringLiteral("L_PDV"), vat);

    const ZuvNumber amountGiven = n(a.arg(0));
    std::vector<ZuvRecord> rows;
    if (rate == 3 && a.arg(4).isText()) {
        // The tariff given replaces the item's for this computation only.
        const ZuvRecord saved = item;
        // The tariff goes into a copy, since changing the record behind item would alter the row
        // that the caller holds.
        item = zuvNewRecord(saved->fields());
        item->set(QStringLiteral("TBR"), a.arg(4));
        try {
            rows = taxDistribution(amountGiven, warehouse, rate, date);
        } catch (...) {
            // The original item must come back on failure too, or later calculations would run
            // with the substituted tariff.
            item = saved;
            throw;
        }
        item = saved;
    } else {
        rows = taxDistribution(amountGiven, warehouse, rate, date);
    }
    publishTax(rows, rate);

    if (a.arg(2).isLogical() && a.arg(2).logical()) {
        ZuvNumber sum;
        for (const ZuvRecord& r : rows)
            sum = sum + n(field(r, u"STOPA"));
        return sum;
    }
    // Zero tells the caller that no tax row was found; otherwise the amount comes back unchanged,
    // and the shares are in the published variables.
    return rows.empty() ? ZuvValue(ZuvNumber()) : ZuvValue(amountGiven);
}

void RobKontiranjeEngine::installFunctions()
{
    ZuvRuntime& rt = *m_rt;
    rt.registerFunction(QStringLiteral("DEF_MAG"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(definition(a, false));
    });
    rt.registerFunction(QStringLiteral("DEF_US"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(definition(a, true));
    });
    rt.registerFunction(QStringLiteral("RACUN_PTBR"),
                        [this](ZuvRuntime&, const ZuvArgs& a) { return taxFunction(a, 1); });
    rt.registerFunction(QStringLiteral("RACUN_2PTBR"),
                        [this](ZuvRuntime&, const ZuvArgs& a) { return taxFunction(a, 2); });
    rt.registerFunction(QStringLiteral("RACUN_3PTBR"),
                        [this](ZuvRuntime&, const ZuvArgs& a) { return taxFunction(a, 3); });
    rt.registerFunction(QStringLiteral("RET_VR"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue kind = a.arg(0);
        for (const ZuvRecord& r : m_data->rows(QStringLiteral("DOCUMENT_NAMES"))) {
            if (postingEquals(field(r, u"VRSTA"), kind))
                return ZuvValue(s(field(r, u"NAZIV")));
        }
        return ZuvValue(s(kind));
    });
    rt.registerFunction(QStringLiteral("_RDOK_"), [this](ZuvRuntime&, const ZuvArgs&) {
        return ZuvValue(generatedDocument());
    });
    // Tests the exact key without the APL/ or SYS/ fallback, so a program that can be run by its
    // bare name may still be reported as absent.
    rt.registerFunction(QStringLiteral("FILE"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(m_sources.contains(sourceKey(s(a.arg(0)))));
    });
    // Looks under the name itself, then under SYS/, and returns the value of the macro's text
    // evaluated as an expression: a macro holding 1 + 2 returns 3.
    rt.registerFunction(QStringLiteral("GETMACRO"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const QString name = s(a.arg(0));
        const QString key = sourceKey(name);
        auto it = m_sources.constFind(key);
        if (it == m_sources.constEnd())
            it = m_sources.constFind(QStringLiteral("SYS/") + key);
        if (it == m_sources.constEnd())
            throw ZuvError(QStringLiteral("Nedostaje makro ") + name.toUpper());
        return m_rt->expression(it->trimmed());
    });
    // Answers true until the run is cancelled, which lets a legacy print loop notice the
    // cancellation.
    rt.registerFunction(QStringLiteral("TESTPRINTER"), [](ZuvRuntime& r, const ZuvArgs&) {
        return ZuvValue(!r.cancelled.load());
    });
    rt.registerFunction(QStringLiteral("I_PRINTLN"), [this](ZuvRuntime&, const ZuvArgs& a) {
        messages.append(s(a.arg(0)));
        return ZuvValue();
    });
    // Writing to source records is refused with an error, so a program that needs it stops instead
    // of continuing as if the write had happened.
    rt.registerFunction(QStringLiteral("_REPL"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        throw ZuvError(QStringLiteral(
            "CMD zahteva promenu izvornog zapisa. Ovaj upis mora biti posebno prenet u virtuelni model."));
    });
    rt.registerFunction(QStringLiteral("ISLOCKREPL"), [](ZuvRuntime&, const ZuvArgs&) -> ZuvValue {
        throw ZuvError(QStringLiteral("CMD zahteva promenu izvornog zapisa; priprema je prekinuta."));
    });
    rt.registerFunction(QStringLiteral("RACUN"), [this](ZuvRuntime&, const ZuvArgs&) {
        calculate();
        return ZuvValue();
    });
}

// Warehouse "01  " and number " 15" give 01/15, to which the year and a prefix for the kind may be
// added.
QString RobKontiranjeEngine::generatedDocument() const
{
    const QString kind = s(field(doc, u"VRSTA"));
    QString text = s(field(doc, u"SIFOJ")).trimmed() + u'/' + s(field(doc, u"BROJ")).trimmed();
    const ZuvValue& allYears = field(m_global, u"SW_ALLDOKGOD");
    const ZuvValue& date = field(doc, u"DATUM");
    // The year is added for kind O or F by its own switch, or for any kind when the document's
    // date is on or after the SW_ALLDOKGOD date.
    const bool withYear = (flag(field(m_global, u"SW_BDOKGOD")) && kind == u"O")
                          || (flag(field(m_global, u"SW_FBDOKGOD")) && kind == u"F")
                          || (allYears.isDate() && date.isDate() && date.julianDay() >= allYears.julianDay());
    if (withYear) {
        QString year = s(field(m_global, u"POS_GOD"));
        if (flag(field(m_global, u"SW_BDOKG2")) && year.size() > 2)
            year = year.right(2);
        // The trailing space is part of the number: year 2024 gives "01/15-2024 ", or "01/15-24 "
        // with SW_BDOKG2 on.
        text += u'-' + year + u' ';
    }
    // On unless switched off. Kinds without a case here fall through to the form with the kind and
    // a dash, such as K-01/15.
    if (flag(field(m_global, u"SW_NEWRDOK"), true)) {
        if (kind == u"1")
            return u'S' + text;
        if (kind == u"Y" || kind == u"F")
            return u'A' + text;
        if (kind == u"O")
            return text;
    }
    return kind + u'-' + text;
}

} // namespace zuv
