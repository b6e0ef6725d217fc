#pragma once

#include "legacy/interpreter/zuv_data_source.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>

#include <utility>
#include <vector>

namespace zuv {

// Posting tables travel as JSON with tagged values: {"$number": text or number} and
// {"$date": text}. Decoding upper-cases every key and turns plain numbers into ZuvNumber; a date tag
// without a text fails (posting tables carry no empty dates).
ZuvValue decodePosting(const QJsonValue& value);
// The form the server takes back: decimals as plain text (12.50 as "12.5"), dates as YYYY-MM-DD,
// no tags. Not the inverse of decodePosting.
QJsonValue encodePosting(const ZuvValue& value);

// The text a posting value compares and prints as: nothing and the empty date as "", decimals by
// ZuvNumber::toString, dates as YYYY-MM-DD (so that text order is time order).
QString postingText(const ZuvValue& value);
// Equality of the posting conditions: numbers and dates by value, texts exactly, never across kinds.
bool postingEquals(const ZuvValue& a, const ZuvValue& b);

// The in-memory tables of one posting engine: what the server prepared for the order range, the
// code lists and the global rows, by upper-case table name. Built once per engine, never shared.
// dictionary() hands out the stored rows themselves, select() copies.
class PostingData : public ZuvDataSource
{
public:
    using Tables = std::vector<std::pair<QString, ZuvValue>>;

    // Raw tables as the server sends them (table name to a JSON list of rows).
    explicit PostingData(const QJsonObject& tables);
    // Tables already in legacy form (name to an array of records); keys are upper-cased.
    explicit PostingData(const Tables& tables);

    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                  const QStringList& order) override;
    std::vector<ZuvRecord> dictionary(const QString& table) override;
    ZuvRecord emptyRecord(const QString& table) override;

    // The stored rows of a table; an empty list when it is not there.
    const std::vector<ZuvRecord>& rows(const QString& table) const;
    void setTable(const QString& table, std::vector<ZuvRecord> rows);
    bool hasTable(const QString& table) const { return m_tables.contains(table.toUpper()); }
    // Changes with every setTable: look-up caches built over the tables compare it.
    std::uint64_t generation() const { return m_generation; }

    // "Nepodrzan lokalni uslov ..." for a field text that is not a field with an optional operator.
    static bool matches(const ZuvRecord& row, const ZuvCondition& condition);

private:
    void addTable(const QString& name, const ZuvValue& rows);

    QHash<QString, std::vector<ZuvRecord>> m_tables;
    std::uint64_t m_generation = 0;
};

} // namespace zuv
