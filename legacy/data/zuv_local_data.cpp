/*
 * Answers SRCH_FLD: finds one record of a code list or document table by key and evaluates an
 * expression with that record as the runtime's current row. The alias becomes a table name, the
 * key becomes field conditions, and the record comes from a remote lookup or from an index built
 * over the whole table. Tables, indexes and empty records are read on first use and cached
 * together with any error, so a failed read keeps giving the same message. The runtime's row is
 * put back after the expression, whether it succeeds or throws.
 */
#include "legacy/data/zuv_local_data.h"

#include "legacy/data/zuv_remote_data.h"
#include "legacy/data/zuv_sql.h"
#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

namespace zuv {

namespace {

const QHash<QString, QString>& nameTable()
{
    // The 46 legacy aliases, then the code-list prefixes consulted when no alias matches.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& [alias, name] : ZuvLocalData::aliases())
            t.insert(alias, name);
        // These are matched as whole names like the aliases: K_SIF gives S_KP, but K_SIF2 is not
        // found here and stands for itself.
        const char* const prefixes[][2] = {{"K_SIF", "S_KP"}, {"PP_SIF", "S_PP"}, {"SUB_SIF", "S_SUB"}, {"R_SIF", "S_ROBA"}};
        for (const auto& p : prefixes) {
            if (!t.contains(QString::fromLatin1(p[0])))
                t.insert(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        }
        return t;
    }();
    return table;
}

// A null row becomes a new record without fields, so callers need not handle null themselves.
ZuvRecord normalized(const ZuvRecord& row)
{
    return row ? zuvNormalize(ZuvValue(row)).record() : zuvNewRecord();
}

} // namespace

const std::vector<std::pair<QString, QString>>& ZuvLocalData::aliases()
{
    // Several aliases may share a table, as A_ST_SIF and A_LOK_SIF do with SIFAR, so the list
    // cannot be turned round into one alias per table.
    static const std::vector<std::pair<QString, QString>> list = [] {
        const char* const pairs[][2] = {
            {"A_RU", "UNOS"},          {"A_RUS", "UNOS_S"},       {"A_RUZ", "UNOS_Z"},     {"A_RUB", "UNOS_B"},
            {"A_GLK", "GLK"},          {"A_TOT", "TOTAL"},        {"A_PCEN", "PCEN"},      {"A_POPIS", "POPIS"},
            {"A_ST_SIF", "SIFAR"},     {"A_LOK_SIF", "SIFAR"},    {"A_RP_SIF", "SIFAR"},   {"A_OJ_SIF", "S_MAG"},
            {"A_OJD_SIF", "S_MAG_D"},  {"A_OC_SIF", "S_OC"},      {"A_PP_SIF", "S_PP"},    {"A_SUB_SIF", "S_SUB"},
            {"A_R_SIF", "S_ROBA"},     {"A_GR_SIF", "S_GR"},      {"A_K_SIF", "S_KP"},     {"A_RN_SIF", "S_RN"},
            {"A_PO_SIF", "S_PO"},      {"A_GS_SIF", "S_GS"},      {"A_RS_SIF", "S_ROBA_S"}, {"A_TB_SIF", "S_TBR"},
            {"A_SS_SIF", "S_SS"},      {"A_AOP_SIF", "S_AOP"},    {"A_OBJ_SIF", "S_OBJ"},  {"A_KL_SIF", "S_KL"},
            {"A_KS_SIF", "S_KS"},      {"A_SD_SIF", "S_SD"},      {"A_AMG_SIF", "S_AMG"},  {"A_RVG_SIF", "S_RVG"},
            {"A_KOM_SIF", "S_KOM"},    {"A_GRR_SIF", "S_GR_RAB"}, {"A_S1_SIF", "S_S1"},    {"A_S2_SIF", "S_S2"},
            {"A_S3_SIF", "S_S3"},      {"A_BK_SIF", "S_BANK"},    {"A_ZR_SIF", "S_ZR"},    {"A_CEN_SIF", "S_CEN"},
            {"A_RVNAL", "R_VNAL"},     {"A_RNAL", "R_NALOG"},     {"A_FVNAL", "F_VNAL"},   {"A_FNAL", "F_NALOG"},
            {"A_RTOT", "R_TOTAL"},     {"A_FTOT", "F_TOTAL"}};
        std::vector<std::pair<QString, QString>> l;
        for (const auto& p : pairs)
            l.emplace_back(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]));
        return l;
    }();
    return list;
}

ZuvLocalData::ZuvLocalData(ZuvRuntime& runtime, std::shared_ptr<ZuvDataSource> source)
    : m_rt(runtime)
    , m_source(std::move(source))
{
    m_rt.registerFunction(QStringLiteral("SRCH_FLD"), [this](ZuvRuntime&, const ZuvArgs& a) { return search(a); });
}

QString ZuvLocalData::table(const ZuvValue& alias)
{
    const QString upper = zuvDisplayText(alias).toUpper();
    // A name not in the table maps to itself: "a_k_sif" becomes A_K_SIF and then S_KP, while
    // "s_kp" only becomes S_KP. The pattern below is applied to the mapped name.
    const QString name = nameTable().value(upper, upper);
    static const QRegularExpression rule(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
    if (!rule.match(name).hasMatch())
        throw ZuvError(QStringLiteral("Neispravan naziv tabele"));
    return ZuvSql::tableName(name);
}

const std::vector<ZuvRecord>& ZuvLocalData::rows(const QString& table)
{
    auto it = m_tables.find(table);
    if (it == m_tables.end()) {
        Cached<std::vector<ZuvRecord>> entry;
        try {
            if (!m_source)
                throw ZuvError(QStringLiteral("Izvor podataka izveštaja nije povezan: ") + table);
            for (const ZuvRecord& r : m_source->dictionary(table))
                entry.value.push_back(normalized(r));
        } catch (const ZuvCancelled&) {
            // A cancelled read leaves nothing in the cache, so the next call asks the source
            // again.
            throw;
        } catch (const ZuvError& e) {
            // The error is stored in place of the rows. Rows gathered before the failure are never
            // returned, because the error is checked first.
            entry.error = e.message();
        }
        it = m_tables.insert(table, entry);
    }
    if (it->error)
        throw ZuvError(*it->error);
    return it->value;
}

const QHash<QString, ZuvRecord>& ZuvLocalData::index(const QString& table, const QStringList& fields)
{
    // Field order is part of the name, as it is part of each key: S_KP:SIFRA,NAZIV and
    // S_KP:NAZIV,SIFRA are two indexes.
    const QString name = table + u':' + fields.join(u',');
    auto it = m_indexes.find(name);
    if (it == m_indexes.end()) {
        Cached<QHash<QString, ZuvRecord>> entry;
        try {
            for (const ZuvRecord& row : rows(table)) {
                std::vector<ZuvValue> key;
                for (const QString& field : fields) {
                    const ZuvValue* v = row->find(field);
                    // One row without the field fails the index for the whole table, and that
                    // error is cached. In a table without rows no field is checked.
                    if (v == nullptr)
                        throw ZuvError(table + QStringLiteral(": nedostaje ") + field);
                    key.push_back(*v);
                }
                const QString text = zuvKeyText(key);
                if (!entry.value.contains(text)) // the first row of a key wins
                    entry.value.insert(text, row);
            }
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            entry.error = e.message();
        }
        it = m_indexes.insert(name, entry);
    }
    if (it->error)
        throw ZuvError(*it->error);
    return it->value;
}

// The record search() uses when no row matches and the caller gave no value for that case, so that
// the expression still has a row to work on.
const ZuvRecord& ZuvLocalData::empty(const QString& table)
{
    auto it = m_empty.find(table);
    if (it == m_empty.end()) {
        Cached<ZuvRecord> entry;
        try {
            if (!m_source)
                throw ZuvError(QStringLiteral("Izvor podataka izveštaja nije povezan: ") + table);
            entry.value = normalized(m_source->emptyRecord(table));
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            entry.error = e.message();
        }
        it = m_empty.insert(table, entry);
    }
    if (it->error)
        throw ZuvError(*it->error);
    return it->value;
}

// Takes the alias, the key, the expression and, as argument 5, an optional result for a key that
// is not found. The key is either an array of field/value pairs, all of which must match, or a
// text compared with a single field.
ZuvValue ZuvLocalData::search(const ZuvArgs& a)
{
    QString name = table(a.arg(0));
    const ZuvValue key = a.arg(1);
    std::vector<ZuvCondition> conditions;
    if (key.isArray()) {
        for (const ZuvValue& pair : key.array()->items) {
            if (!pair.isArray() || pair.array()->items.size() != 2 || !pair.array()->items[0].isText())
                throw ZuvError::argument(QStringLiteral("Srch_fld: očekivan par polje/vrednost"));
            conditions.push_back({pair.array()->items[0].text().toUpper(), pair.array()->items[1]});
        }
    } else if (key.isText()) {
        QString text = key.text();
        // This must look at the key before its prefix is cut: "P 17" has a blank in second place
        // and stays in S_PP, while "A17" moves to S_SUB. A key of one character stays too.
        if (name == u"S_PP" && text.size() >= 2 && text[1] != u' ')
            name = QStringLiteral("S_SUB");
        const bool document = name == u"F_VNAL" || name == u"R_VNAL";
        if (!document) {
            static const QStringList kinds{QStringLiteral("R "), QStringLiteral("P "), QStringLiteral("O "),
                                           QStringLiteral("M "), QStringLiteral("K "), QStringLiteral("X "),
                                           QStringLiteral("Y ")};
            // "R 00012" becomes "00012" and "N123" becomes "123". Only one prefix is cut, and keys
            // of the two document tables are used whole.
            if (text.size() >= 2 && kinds.contains(text.left(2)))
                text = text.mid(2);
            else if (text.startsWith(u'N'))
                text = text.mid(1);
        }
        conditions.push_back({document ? QStringLiteral("VNAL") : QStringLiteral("SIFRA"), text});
    } else {
        throw ZuvError(QStringLiteral("Srch_fld: nepodržan ključ"));
    }
    // Reached with an empty array only; an empty text still makes one condition.
    if (conditions.empty())
        throw ZuvError(QStringLiteral("Srch_fld: prazan ključ"));
    if (!a.has(2) || !a[2].isText())
        throw ZuvTypeFailure();
    const QString expression = a[2].text();

    ZuvRecord row;
    // A remote source is asked for the one record, and its answer is not cached here. Any other
    // source, or none, goes through the index, where a missing source raises its error.
    if (auto* remote = dynamic_cast<ZuvRemoteData*>(m_source.get())) {
        if (const ZuvRecord found = remote->lookup(name, conditions))
            row = normalized(found);
    } else {
        QStringList fields;
        std::vector<ZuvValue> values;
        for (const ZuvCondition& c : conditions) {
            fields.append(c.field);
            values.push_back(c.value);
        }
        // The values are joined in the same order as the fields that name the index, or the key
        // texts would not match.
        const auto& keys = index(name, fields);
        const auto found = keys.constFind(zuvKeyText(values));
        if (found != keys.constEnd())
            row = *found;
    }
    if (!row) {
        // The caller's value is returned as it is, without evaluating the expression.
        if (a.has(5))
            return a[5];
        row = empty(name);
    }

    const ZuvRecord previousRow = m_rt.currentRow();
    const std::optional<QString> previousAlias = m_rt.selectedAlias();
    // The expression may select another area. The earlier one is selected again if it still
    // exists, and the row is then set a second time, so that selecting cannot leave a different
    // row current.
    auto restore = [&] {
        m_rt.setCurrentRow(previousRow);
        if (previousAlias && m_rt.hasArea(*previousAlias) && m_rt.selectedAlias() != previousAlias) {
            m_rt.select(ZuvValue(*previousAlias));
            m_rt.setCurrentRow(previousRow);
        }
    };
    m_rt.setCurrentRow(row);
    try {
        const ZuvValue result = m_rt.expression(expression);
        restore();
        return result;
    } catch (...) {
        // The caller's row and area come back before the error is passed on.
        restore();
        throw;
    }
}

} // namespace zuv
