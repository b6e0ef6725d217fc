#pragma once

// A data package: legacy tables of one kind (AOP forms, financial or goods orders with the code
// lists they name) as a ZIP of dBASE III files, one entry "P<TABLE>.DBF" a table. The server never
// sees a package; it exports and previews the tables as JSON ({table: {fields, rows}}), and this
// codec turns one form into the other on the workstation. Both directions are pure and whole: they
// return everything or fail with the first fault.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuv::admin {

// One table of a package: `fields` as [NAME, type, length, decimals], `rows` as objects keyed by
// the lower-case field names.
struct ZuvTransferTable
{
    QString name;
    QJsonArray fields;
    QJsonArray rows;
};
using ZuvTransferTables = QList<ZuvTransferTable>;

class ZuvTransferCodec
{
public:
    static constexpr qint64 kMaxPackageBytes = 64 * 1024 * 1024;
    static constexpr int kMaxEntries = 32;
    static constexpr qint64 kMaxUnpackedBytes = 128 * 1024 * 1024;

    // The tables a package of the kind ("sif", "fin", "rob") may hold; empty for an unknown kind.
    static QStringList tablesOf(const QString& kind);
    // The package of the tables, entries in their order.
    static QByteArray encode(const QString& kind, const ZuvTransferTables& tables);
    // The tables of a package in archive order: numbers as exact text, dates as YYYY-MM-DD or
    // null, texts over their whole width. Unpacking is counted by the bytes really read, per entry
    // and in all, whatever sizes the archive declares.
    static ZuvTransferTables decode(const QString& kind, const QByteArray& bytes);

    // The JSON form the server speaks ({table: {fields, rows}}) and back, tables in the kind's order.
    static QJsonObject toJson(const ZuvTransferTables& tables);
    static ZuvTransferTables fromJson(const QString& kind, const QJsonObject& tables);
};

} // namespace zuv::admin
