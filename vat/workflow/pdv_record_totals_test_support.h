#pragma once

// The figures a VAT record or a return's data must add up to, as one table for every side that
// checks them: the record form of the workstation, zuv_server's sends and its PPPDV 2027 check,
// and the rules themselves (pdv_record_totals_cases.json beside this file). A record case is a
// document of a kind with the message its first refusal gives under the template's labels; a
// return case edits positions of a demo return (appserver/resources/sef/vat/ppp.json) and names
// the first position refused, labelled as the 2027 data label them ("Polje _1_2_Vat20").

#include "testing/zuv_test_support.h"
#include "vat/workflow/pdv_form_schema.h"
#include "vat/workflow/pdv_record_totals.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv::pdv_totals_test {

inline QJsonDocument jsonFile(const QString& relative)
{
    QFile file(test::sourceDir() + u'/' + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    // The demo's fixtures name the year, PIB and firm by placeholders the server fills in.
    text.replace("%Y", "2026").replace("%P", "101134702").replace("%N", "Demo firma");
    return QJsonDocument::fromJson(text);
}

inline QJsonObject cases()
{
    return jsonFile(QStringLiteral("vat/workflow/pdv_record_totals_cases.json")).object();
}

// The template's fields of a kind, as the server offers them for a new record.
inline QJsonArray templateFields(const QString& kind)
{
    return jsonFile(QStringLiteral("appserver/resources/sef/vat/templates.json")).object().value(kind).toArray();
}

// The labels of a kind's fields by their path ("TurnoverAsSupplier. … .Invoice_Base").
inline QHash<QString, QString> templateLabels(const QString& kind)
{
    QHash<QString, QString> labels;
    for (const QJsonValue& f : templateFields(kind)) {
        QStringList path;
        for (const QJsonValue& k : f.toObject().value(QStringLiteral("path")).toArray())
            path.append(k.toString());
        labels.insert(path.join(u'.'), f.toObject().value(QStringLiteral("label")).toString());
    }
    return labels;
}

// A demo return's record by its id.
inline QJsonObject demoReturn(const QString& id)
{
    for (const QJsonValue& r : jsonFile(QStringLiteral("appserver/resources/sef/vat/ppp.json")).array()) {
        const QJsonObject record = r.toObject().value(QStringLiteral("record")).toObject();
        if (QString::number(record.value(QStringLiteral("Id")).toInteger()) == id)
            return record;
    }
    return {};
}

// A return's position fields as its 2027 data hold them: every key of a position, its text, and
// its label "Polje " + key.
struct ReturnPositions
{
    QHash<QString, QString> amounts;
    QHash<QString, QString> labels;
};

// The record as zuv_server keeps a return: every total of its form written beside its positions.
inline ReturnPositions returnPositions(const QJsonObject& saved, const QJsonObject& edits)
{
    QJsonObject record = saved;
    const QHash<QString, QString> totals = pdvMissingReturnTotals(pdvRecordAmounts(saved));
    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it)
        record.insert(it.key(), it.value());
    ReturnPositions out;
    for (auto it = record.begin(); it != record.end(); ++it) {
        const std::optional<PdvFormCell> cell = pdvReturnCell(it.key());
        if (!cell || cell->kind != u"PPP")
            continue;
        out.amounts.insert(it.key(), edits.contains(it.key()) ? edits.value(it.key()).toString() : it.value().toString());
        out.labels.insert(it.key(), QStringLiteral("Polje ") + it.key());
    }
    // 9.5 takes away Appendix 2's total, which the data do not edit.
    const QJsonObject appendix = record.value(QStringLiteral("Appendix2")).toObject();
    for (auto it = appendix.begin(); it != appendix.end(); ++it)
        out.amounts.insert(QStringLiteral("Appendix2.") + it.key(), it.value().toString());
    return out;
}

} // namespace zuv::pdv_totals_test
