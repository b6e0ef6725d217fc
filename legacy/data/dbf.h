#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace zuv {

// One column of a dBASE III table. Immutable once built; from() is the only checked way in.
class ZuvField
{
public:
    ZuvField() = default;

    // {name, type, length, decimals}: "DBF: neispravna struktura" for another shape,
    // "DBF: neispravno polje " + name for a description that breaks the column rules.
    static ZuvField from(const ZuvValue& description);
    static ZuvField from(const QString& name, const QString& type, std::int64_t length, std::int64_t decimals);

    const QString& name() const { return m_name; }
    QChar type() const { return m_type; }
    int length() const { return m_length; }
    int decimals() const { return m_decimals; }
    bool isNumeric() const { return m_type == u'N' || m_type == u'F'; }

    // The value of a blank record: blanks, zero, false or the empty date.
    ZuvValue empty() const;
    // Checks and converts a value before it is stored: texts are cut to the column and padded,
    // numbers rounded to the decimals and refused when they do not fit.
    ZuvValue value(const ZuvValue& v) const;
    // The value as it stands in the record, exactly length() characters; value() must have
    // accepted it.
    QString slotText(const ZuvValue& stored) const;
    // Checks the value as value() does and writes its slot form straight into the record.
    void writeSlot(const ZuvValue& v, char* slot) const;
    // {name, type, length, decimals} as a legacy array.
    ZuvValue description() const;

    bool operator==(const ZuvField&) const = default;

private:
    QString m_name;
    QChar m_type;
    int m_length = 0;
    int m_decimals = 0;
};

// A table in memory: its columns and its rows (records keyed by the upper-case field names).
struct ZuvDbfTable
{
    QList<ZuvField> fields;
    std::vector<ZuvRecord> rows;
};

// The byte format of dBASE III tables without memo files. Both directions are all-or-nothing:
// a failure returns nothing and changes nothing of the caller's.
class ZuvDbfFile
{
public:
    static constexpr int kMaxRecords = 100000;
    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;

    static ZuvDbfTable decode(const QByteArray& bytes);
    static QByteArray encode(const QList<ZuvField>& fields, const std::vector<ZuvRecord>& rows);
};

} // namespace zuv
