#pragma once

// Requests for the invoice generator written the short way: a string is a text, null is nil,
// an array is an array, {"n": "1.50"} a number, {"d": "2026-01-05"} a date ({"d": null} the empty
// date) and {"b": true} a bool. The golden requests under testdata/erac/ use the same form.

#include <pugixml.hpp>

#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace zuv::erac_test {

inline QJsonObject typed(const QJsonValue& compact)
{
    if (compact.isNull())
        return {{"type", "nil"}};
    if (compact.isString())
        return {{"type", "text"}, {"value", compact}};
    if (compact.isArray()) {
        QJsonArray items;
        for (const QJsonValue& item : compact.toArray())
            items.append(typed(item));
        return {{"type", "array"}, {"value", items}};
    }
    const QJsonObject object = compact.toObject();
    if (object.contains("n"))
        return {{"type", "number"}, {"value", object.value("n")}};
    if (object.contains("d"))
        return {{"type", "date"}, {"value", object.value("d")}};
    if (object.contains("b"))
        return {{"type", "bool"}, {"value", object.value("b")}};
    return object; // already typed
}

inline QJsonObject typedMap(const QJsonObject& compact)
{
    QJsonObject map;
    for (auto it = compact.begin(); it != compact.end(); ++it)
        map.insert(it.key(), typed(it.value()));
    return map;
}

inline QJsonValue n(const char* text)
{
    return QJsonObject{{"n", text}};
}

inline QJsonValue d(const char* text)
{
    return QJsonObject{{"d", text}};
}

// The request of a compact description {"service", "target", "fields", "preparation", "artifacts"}.
inline QJsonObject request(const QJsonObject& compact)
{
    QJsonObject request{{"type", "invoice_generate"}, {"schema", "zuv.invoice.prepare/1"},
        {"service", compact.value("service").toString("SEF")}, {"target", compact.value("target").toString("racun.xml")},
        {"fields", typedMap(compact.value("fields").toObject())}};
    if (compact.contains("preparation"))
        request.insert("preparation", typedMap(compact.value("preparation").toObject()));
    if (compact.contains("artifacts"))
        request.insert("artifacts", compact.value("artifacts"));
    return request;
}

// A line row: code, name, unit, standard id, quantity, (5), (6), gross, rate, VAT, discount %,
// discount amount, discount base.
inline QJsonArray line(const char* code, const char* name, const char* unit, const char* quantity, const char* gross,
    const char* rate, const char* vat, const char* discountPercent = "0", const char* discount = "0")
{
    return QJsonArray{code, name, unit, "", n(quantity), n("0"), n("0"), n(gross), n(rate), n(vat),
        n(discountPercent), n(discount), n(gross)};
}

// A small, valid RSD invoice: one line of 10 kg at 100 with 10 % off, S 20.
inline QJsonObject domesticInvoice()
{
    QJsonObject fields{{"CRACUN", "F-1/2026"}, {"CCCODE", "380"}, {"CVALUTA", "RSD"},
        {"DDATUM_IZD", d("2026-03-02")}, {"DATUM_PROMETA", d("2026-03-02")}, {"CPLACANJE_DATUM", d("2026-03-17")},
        {"CDOB_PIB", "101234567"}, {"CDOB_NAZIV", "Zuv Demo d.o.o."}, {"CDOB_ZEMLJA", "RS"}, {"CDOB_MATBR", "07654321"},
        {"CDOB_ADRESA", "Bulevar 1"}, {"CDOB_MESTO", "Beograd"}, {"CDOB_POSTA", "11000"}, {"CDOB_SIF", "0001"},
        {"CKUP_PIB", "100200300"}, {"CKUP_NAZIV", "Kupac a.d."}, {"CKUP_ZEMLJA", "RS"}, {"CKUP_MATBR", "12345678"},
        {"CKUP_ADRESA", "Glavna 5"}, {"CKUP_MESTO", "Novi Sad"}, {"CKUP_POSTA", "21000"},
        {"CPLACANJE_SIFRA", "30"}, {"CPLACANJE_TEKUCI", QJsonArray{QJsonValue(QJsonArray{"160-0000000012345-67", "Banka"})}},
        {"CPLACANJE_BROJ", "97 12-2026"},
        {"AROBA", QJsonArray{QJsonValue(line("A1", "Brašno T-400", "kg", "10", "1000", "20", "180", "10", "100"))}},
        {"APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("180"), n("900"), "PDV", "S"})}},
        {"NTOTAL_NETO", n("1000")}, {"NTOTAL_RABAT", n("100")}, {"NTOTAL_TROS", n("0")}, {"NTOTAL_POREZ", n("180")},
        {"NTOTAL_BRUTO", n("1080")}, {"NTOTAL_AVANS", n("0")}, {"NTOTAL_PDV_AVANS", n("0")}, {"NTOTAL_ZAUPL", n("1080")}};
    return QJsonObject{{"fields", fields}};
}

inline QJsonObject readFixture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The text at a path of local names, prefixes ignored ("TaxTotal[1]/TaxAmount").
inline QString textAt(const pugi::xml_document& document, const QString& path)
{
    pugi::xml_node node = document.document_element();
    for (const QString& step : path.split(QLatin1Char('/'))) {
        QString name = step;
        int index = 0;
        if (const qsizetype open = step.indexOf(QLatin1Char('[')); open > 0) {
            name = step.left(open);
            index = step.mid(open + 1).chopped(1).toInt();
        }
        pugi::xml_node found;
        int seen = 0;
        for (pugi::xml_node child : node.children()) {
            QString local = QString::fromUtf8(child.name());
            local = local.mid(local.indexOf(QLatin1Char(':')) + 1);
            if (local == name && seen++ == index) {
                found = child;
                break;
            }
        }
        if (!found)
            return QStringLiteral("(missing %1)").arg(step);
        node = found;
    }
    return QString::fromUtf8(node.child_value());
}

inline QString ublSchemaDir()
{
    return test::tools::schemaDir();
}

// What xmllint says of an invoice or credit note against its UBL 2.1 schema: empty when valid.
inline QString ublSchemaErrors(const QByteArray& xml)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.constData(), size_t(xml.size())))
        return QStringLiteral("not XML");
    const bool credit = QString::fromUtf8(document.document_element().name()).endsWith(QLatin1String("CreditNote"));
    const QString schema = ublSchemaDir()
        + (credit ? QStringLiteral("/maindoc/UBL-CreditNote-2.1.xsd") : QStringLiteral("/maindoc/UBL-Invoice-2.1.xsd"));
    if (!QFile::exists(schema))
        return QStringLiteral("UBL 2.1 schemas not found at ") + schema;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("invoice.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return QStringLiteral("not written");
    file.close();
    QProcess xmllint;
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, path});
    if (!xmllint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    return xmllint.exitCode() == 0 ? QString() : QString::fromUtf8(xmllint.readAll());
}

} // namespace zuv::erac_test
