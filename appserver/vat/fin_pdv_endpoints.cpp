// The VAT report context of a period for the workstation's recapitulation: the period's lines of
// the one ledger fin_glk with their order headers, the code lists and variables the reconciliation
// programs read, the rows of the e-invoice register and, as documents, their stored UBL. Read
// only; amounts go out as the decimal texts the ledger keeps.

#include "appserver/erac/erac_register.h"
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/ledger/ledger.h"
#include "appserver/vat/fin_pdv_support.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QSet>

namespace zuv::appserver {

namespace {

using pdv::Period;

// The SQL type a column of the ledger or an order header goes out with (the workstation decodes
// amounts exactly, dates by their day, numbers as numbers).
QString columnType(const QString& column)
{
    static const QStringList amounts{QStringLiteral("dug"), QStringLiteral("pot"), QStringLiteral("vdug"), QStringLiteral("vpot")};
    static const QStringList dates{QStringLiteral("datum"), QStringLiteral("datval"), QStringLiteral("datprij"),
                                   QStringLiteral("datobr")};
    if (amounts.contains(column))
        return QStringLiteral("decimal(15,2)");
    if (dates.contains(column))
        return QStringLiteral("date");
    if (column == u"rbr")
        return QStringLiteral("int(11)");
    return QStringLiteral("varchar(250)");
}

QJsonObject schemaOf(const QStringList& columns)
{
    QJsonObject schema;
    for (const QString& c : columns)
        schema.insert(c.toUpper(), QJsonObject{{"Type", columnType(c)}});
    return schema;
}

QJsonArray rowsOf(const QStringList& columns, const QList<QStringList>& rows, bool trimKeys)
{
    QJsonArray out;
    for (const QStringList& r : rows) {
        QJsonObject row;
        for (int i = 0; i < columns.size() && i < r.size(); ++i) {
            const bool key = columns[i] == u"vnal" || columns[i] == u"nalog";
            row.insert(columns[i].toUpper(), trimKeys && key ? r[i].trimmed() : r[i]);
        }
        out.append(row);
    }
    return out;
}

QStringList tableColumns(sql::Database& db, const QString& table, const QStringList& leaveOut)
{
    QStringList columns = db.columns(table);
    for (const QString& c : leaveOut)
        columns.removeAll(c);
    return columns;
}

pdv::FirmIdentity firmIdentity(RequestContext& ctx)
{
    const auto rows = ctx.server.central().query(
        QStringLiteral("SELECT pib, naziv, adresa, mesto FROM firms WHERE firm_id = ?"), {ctx.firmId});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Firma nije pronađena."));
    return {rows[0][0].trimmed(), rows[0][1], rows[0][2], rows[0][3]};
}

} // namespace

QJsonObject pdv::reportContext(RequestContext& ctx, const Period& period)
{
    const pdv::FirmIdentity firm = firmIdentity(ctx);
    sql::Database& db = ctx.firmDb();
    ensureLedgerTables(db);
    ensureEracTables(db);
    const QString service = pdv::sefService(db);

    // Order headers of the period, and their lines (goods, automatic, bank and typed postings).
    const QStringList headerColumns = tableColumns(db, QStringLiteral("f_nalog"), {QStringLiteral("_rev")});
    // One header per order: a kind and number kept twice counts once, the first kept.
    QList<QStringList> headerRows;
    {
        QSet<QString> seen;
        const int vnalAt = headerColumns.indexOf(QStringLiteral("vnal"));
        const int nalogAt = headerColumns.indexOf(QStringLiteral("nalog"));
        for (const QStringList& r :
             db.query(QStringLiteral("SELECT %1 FROM f_nalog WHERE substr(datum, 1, 10) BETWEEN ? AND ? ORDER BY rowid")
                          .arg(headerColumns.join(u',')),
                      {period.dateFrom(), period.dateTo()})) {
            if (vnalAt < 0 || nalogAt < 0)
                break;
            if (!seen.contains(r[vnalAt].trimmed() + u'\x1f' + r[nalogAt].trimmed())) {
                seen.insert(r[vnalAt].trimmed() + u'\x1f' + r[nalogAt].trimmed());
                headerRows.append(r);
            }
        }
    }
    QStringList lineColumns = tableColumns(db, QStringLiteral("fin_glk"), {QStringLiteral("id"), QStringLiteral("_rev")});
    QStringList qualified;
    for (const QString& c : lineColumns)
        qualified.append(QStringLiteral("g.") + c);
    const QList<QStringList> lineRows = db.query(
        QStringLiteral("SELECT %1 FROM fin_glk g WHERE EXISTS (SELECT 1 FROM f_nalog n WHERE TRIM(n.vnal) = TRIM(g.vnal) AND "
                       "TRIM(n.nalog) = TRIM(g.nalog) AND substr(n.datum, 1, 10) BETWEEN ? AND ?) ORDER BY g.vnal, g.nalog, g.rbr")
            .arg(qualified.join(u',')),
        {period.dateFrom(), period.dateTo()});

    // The register's rows of the period in the firm's SEF environment, and their documents.
    const QStringList eracColumns = tableColumns(db, QStringLiteral("erac"), {QStringLiteral("_rev"), QStringLiteral("raw_json")});
    QList<QStringList> eracRows;
    QJsonObject documents;
    const int idAt = eracColumns.indexOf(QStringLiteral("id"));
    const int boxAt = eracColumns.indexOf(QStringLiteral("box"));
    const int dateAt = eracColumns.indexOf(QStringLiteral("datizd"));
    for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM erac WHERE eserv = ? ORDER BY box, id").arg(eracColumns.join(u',')),
                                         {service})) {
        const QDate issued = dateAt >= 0 ? pdv::registerDate(r[dateAt]) : QDate();
        if (!issued.isValid() || issued < period.from || issued > period.to)
            continue;
        eracRows.append(r);
        if (idAt < 0 || boxAt < 0)
            continue;
        const QString xml = db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_sef WHERE eserv = ? AND box = ? AND id = ?"),
                                      {service, r[boxAt], r[idAt]});
        if (xml.isEmpty())
            continue;
        const QString id = r[idAt].trimmed();
        documents.insert(QStringLiteral("UBL:") + id,
                         QJsonObject{{"path", QStringLiteral("/erac/") + r[boxAt].trimmed() + u'/' + id + QStringLiteral(".xml")},
                                     {"xml", xml}});
    }

    // The period's kept SEF records as the register holds them beside the invoices: a PE record in
    // box S, an EPP record in box T and a summary record (ZE) in box Z, status 10 once recorded,
    // each with its document at the path the row names.
    {
        const struct
        {
            const char* kind;
            const char* box;
            const char* number;
            const char* status;
        } kinds[] = {{"PE", "S", "CalculationNumber", "VatRecordingStatus"},
                     {"EPP", "T", "VatDeductionRecordNumber", "Status"},
                     {"ZE", "Z", "calculationNumber", "vatRecordingStatus"}};
        for (const auto& k : kinds)
            for (const pdv::SefRecord& record : pdv::periodSefRecords(ctx, db, QString::fromLatin1(k.kind), period)) {
                const QString folder = QStringLiteral("/sef/") + QString::fromLatin1(k.kind).toLower() + u'/';
                const QString file = record.id + QStringLiteral(".json");
                const QString status = record.document.value(QLatin1String(k.status)).toString();
                const QHash<QString, QString> values{
                    {QStringLiteral("eserv"), service},
                    {QStringLiteral("box"), QString::fromLatin1(k.box)},
                    {QStringLiteral("id"), record.id},
                    {QStringLiteral("brdok"), record.document.value(QLatin1String(k.number)).toString()},
                    {QStringLiteral("status"), status == u"Recorded" ? QStringLiteral("10") : QString()},
                    {QStringLiteral("st_last"), status},
                    {QStringLiteral("pib"), record.document.value(QLatin1String("RelatedPartyIdentifier")).toString()},
                    {QStringLiteral("path"), folder},
                    {QStringLiteral("file"), file},
                    {QStringLiteral("datizd"), record.from.toString(Qt::ISODate)},
                    {QStringLiteral("datprom"), record.to.toString(Qt::ISODate)}};
                QStringList row;
                for (const QString& column : eracColumns)
                    row.append(values.value(column.toLower()));
                eracRows.append(row);
                documents.insert(QString::fromLatin1(k.kind) + u':' + record.id,
                                 QJsonObject{{"path", folder + file}, {"document", record.document}});
            }
    }

    const QStringList chartColumns = tableColumns(db, QStringLiteral("s_kp"), {QStringLiteral("_rev")});
    const QList<QStringList> chart =
        db.query(QStringLiteral("SELECT %1 FROM s_kp ORDER BY sifra").arg(chartColumns.join(u',')));
    QJsonObject eracSchema;
    for (const QString& c : eracColumns)
        eracSchema.insert(c.toUpper(), QJsonObject{{"Type", QStringLiteral("varchar(250)")}});
    QJsonObject chartSchema;
    for (const QString& c : chartColumns)
        chartSchema.insert(c.toUpper(), QJsonObject{{"Type", QStringLiteral("varchar(250)")}});

    const QJsonObject input{
        {"schemas", QJsonObject{{"GLK", schemaOf(lineColumns)}, {"F_NALOG", schemaOf(headerColumns)},
                                {"ERAC", eracSchema}, {"S_KP", chartSchema}}},
        {"ledger", rowsOf(lineColumns, lineRows, true)},
        {"headers", rowsOf(headerColumns, headerRows, true)},
        {"dictionaries", QJsonObject{{"ERAC", rowsOf(eracColumns, eracRows, false)}, {"S_KP", rowsOf(chartColumns, chart, false)}}},
        {"report_variables", QJsonObject{{"G_PIB", firm.pib}}},
        {"legacy_variables", QJsonObject{{"G_FNAME", firm.naziv}, {"G_ADRESA", firm.adresa}, {"G_POSTA", firm.mesto},
                                         {"GLK_PSNAL", QStringLiteral("PS")}, {"POS_GOD", ctx.posGod}}},
    };
    // The digest of everything the run reads: a stored result of the workstation applies only
    // while it is unchanged.
    const QByteArray basis = QJsonDocument(QJsonObject{{"input", input}, {"documents", documents}, {"service", service}})
                                 .toJson(QJsonDocument::Compact);
    return {{"source_sha256", QString::fromLatin1(QCryptographicHash::hash(basis, QCryptographicHash::Sha256).toHex())},
            {"service", service},
            {"pib", firm.pib},
            {"parameters", QJsonObject{{"date_from", period.dateFrom()}, {"date_to", period.dateTo()}}},
            {"input", input},
            {"documents", documents}};
}

namespace {

Reply reportContextRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    return Reply::ok(pdv::reportContext(ctx, pdv::requestPeriod(ctx)));
}

} // namespace

ZUV_SERVER_ROUTES(fin_pdv)
{
    routes.post(QStringLiteral("/fin/pdv/report-context"), Access::Firm, reportContextRoute);
}

} // namespace zuv::appserver
