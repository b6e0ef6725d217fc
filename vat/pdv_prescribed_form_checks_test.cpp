// The record form adds a record up as its form says before anything is sent: the shared table's
// records (vat/workflow/pdv_record_totals_cases.json), each filled into the template's fields as
// a proposal fills them, turned into the document the form sends and refused with the message
// zuv_server gives for the same document (appserver/vat/fin_pdv_sef_endpoints_test.cpp).

#include "platform/app_error.h"
#include "vat/pdv_sef_form_fields.h"
#include "vat/pdv_sef_new_record.h"
#include "vat/workflow/pdv_record_totals_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_totals_test;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

ZuvJsonValue ordered(const QJsonValue& value)
{
    return zuvParseJson(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).list().at(0);
}

} // namespace

TEST(PdvPrescribedFormChecks, TheRecordFormRefusesWhatTheServerRefuses)
{
    const QJsonArray records = cases().value(s("records")).toArray();
    ASSERT_FALSE(records.isEmpty());
    for (const QJsonValue& v : records) {
        const QJsonObject c = v.toObject();
        const QString name = c.value(s("name")).toString();
        QList<ZuvJsonMap> fields;
        for (const ZuvJsonValue& f : ordered(templateFields(c.value(s("kind")).toString())).list())
            fields.append(f.map());
        ASSERT_FALSE(fields.isEmpty()) << name.toStdString();
        const ZuvJsonMap proposal = ordered(c.value(s("document"))).map();
        const QList<ZuvJsonMap> filled = pdvFieldsFrom(fields, {&proposal});
        QStringList texts;
        for (const ZuvJsonMap& f : filled)
            texts.append(pdvFieldText(f.find(s("value"))));
        QString refused;
        try {
            pdvCheckRecordTotals(c.value(s("kind")).toString(), filled, pdvRecordDocument(filled, texts));
        } catch (const AppError& e) {
            refused = e.message();
        }
        EXPECT_EQ(refused, c.value(s("refused")).toString()) << name.toStdString();
    }
}

// An amount typed with a decimal comma and more places than a dinar has is refused by name too.
TEST(PdvPrescribedFormChecks, ATypedAmountOfThreeDecimalsIsRefused)
{
    QList<ZuvJsonMap> fields;
    for (const ZuvJsonValue& f : ordered(templateFields(s("PE"))).list())
        fields.append(f.map());
    QStringList texts;
    for (const ZuvJsonMap& f : fields) {
        const QString path = PdvFormFields::pathOf(f).join(u'.');
        texts.append(path == u"BaseAmount20" ? s("1000,005") : path == u"Vat20" ? s("200,00") : QString());
    }
    try {
        pdvCheckRecordTotals(s("PE"), fields, pdvRecordDocument(fields, texts));
        ADD_FAILURE() << "1000,005 passed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), s("Iznos u polju Osnovica 20% ima više decimala nego što polje prima (najviše 2): 1000.005"));
    }
}
