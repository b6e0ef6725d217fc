/*
 * Checks how a preparation request is accepted or refused, how its fields are read and how its
 * values are written back. The requests start from the shared domestic invoice with one part
 * changed, so the expected sentence can be tied to that part. Refusals are compared by their whole
 * sentence because the operator sees that text. Small helpers build the changed request and turn
 * the outcome into a string, so accepted and refused cases fit in one table.
 */
#include "erac/erac_test_support.h"
#include "erac/zuv_invoice_payload.h"
#include "platform/decimal/zuv_decimal.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::erac_test;

namespace {

QString refusal(const QJsonObject& request)
{
    // The payload itself is dropped; only the outcome counts. An exception of another type is not
    // caught here and fails the test.
    try {
        ZuvInvoicePayload::fromJson(request);
    } catch (const ZuvInvoiceFormatError& error) {
        return error.message();
    }
    return QStringLiteral("(accepted)");
}

QJsonObject withField(const QString& name, const QJsonValue& typedValue)
{
    // The value goes in after request() has built the typed form, so it must already be in that
    // form, with its "type" and "value". toObject() returns a copy, so the changed fields have to
    // be put back into the request or the edit would be lost.
    QJsonObject base = request(domesticInvoice());
    QJsonObject fields = base.value("fields").toObject();
    fields.insert(name, typedValue);
    base.insert("fields", fields);
    return base;
}

QJsonValue nested(int depth)
{
    // Built from the inside out. The depth counts the arrays and not the text in the middle:
    // nested(2) is an array holding an array holding "x".
    QJsonValue value = QJsonObject{{"type", "text"}, {"value", "x"}};
    for (int i = 0; i < depth; ++i)
        value = QJsonObject{{"type", "array"}, {"value", QJsonArray{value}}};
    return value;
}

} // namespace

TEST(ZuvInvoicePayload, RefusesMalformedRequestsWithTheirSentence)
{
    const QString badRequest = QStringLiteral("Neispravan zahtev pripreme eRačuna");
    const QString badType = QStringLiteral("Nepodržan tip podatka eRačuna");
    const QString badData = QStringLiteral("Neispravan podatak eRačuna");
    // Copies of a QJsonObject are independent once changed, so each variant below departs from the
    // same valid request.
    QJsonObject schema2 = request(domesticInvoice());
    schema2.insert("schema", "zuv.invoice.prepare/2");
    QJsonObject noTarget = request(domesticInvoice());
    noTarget.insert("target", "");
    QJsonObject many = request(domesticInvoice());
    QJsonObject manyFields;
    // F0 to F512 makes 513 names. Removing F0 later leaves 512 for the accepted case, while the
    // object already stored in "many" keeps all 513.
    for (int i = 0; i < 513; ++i)
        manyFields.insert(QStringLiteral("F%1").arg(i), typed("x"));
    many.insert("fields", manyFields);
    QJsonObject exactly512 = many;
    manyFields.remove("F0");
    exactly512.insert("fields", manyFields);
    QJsonObject badContext = request(domesticInvoice());
    badContext.insert("preparation", QJsonObject{{"CVALUTA", typed("EUR")}});
    QJsonObject goodContext = request(domesticInvoice());
    goodContext.insert("preparation", QJsonObject{{"_LINO", typed(QJsonObject{{"b", true}})}, {"APORKAT", typed(QJsonArray{})}});
    QJsonArray tooLong;
    // The "<=" is deliberate: it appends kMaxArray + 1 elements, the smallest array that is too
    // long.
    for (int i = 0; i <= ZuvInvoiceValue::kMaxArray; ++i)
        tooLong.append(QJsonObject{{"type", "nil"}});

    struct Case { const char* name; QJsonObject request; QString message; };
    // Limits are tried on both sides where that is cheap: 512 and 513 fields, 32 and 33 nested
    // arrays. A number must arrive as text, so the JSON number 1 is refused although "1e3" passes.
    // The dates show that the calendar is checked (29 February exists in 2024, not in 2023) and
    // that month and day need two digits.
    const Case cases[] = {
        {"schema /2", schema2, badRequest},
        {"empty target", noTarget, badRequest},
        {"513 fields", many, badRequest},
        {"512 fields", exactly512, QStringLiteral("(accepted)")},
        {"lower-case name", withField("Cracun", typed("x")), QStringLiteral("Neispravno svojstvo eRačuna")},
        {"digit first", withField("1CRACUN", typed("x")), QStringLiteral("Neispravno svojstvo eRačuna")},
        {"C_1", withField("C_1", typed("x")), QStringLiteral("(accepted)")},
        {"context CVALUTA", badContext, QStringLiteral("Nedozvoljen kontekst pripreme eRačuna")},
        {"context _LINO, APORKAT", goodContext, QStringLiteral("(accepted)")},
        {"number 0", withField("X", typed(n("0"))), QStringLiteral("(accepted)")},
        {"number -1.50", withField("X", typed(n("-1.50"))), QStringLiteral("(accepted)")},
        {"number 1e3", withField("X", typed(n("1e3"))), QStringLiteral("(accepted)")},
        {"number 01", withField("X", typed(n("01"))), badType},
        {"number +1", withField("X", typed(n("+1"))), badType},
        {"number 1.", withField("X", typed(n("1."))), badType},
        {"number .5", withField("X", typed(n(".5"))), badType},
        {"JSON number", withField("X", QJsonObject{{"type", "number"}, {"value", 1}}), badType},
        {"date 2024-02-29", withField("X", typed(d("2024-02-29"))), QStringLiteral("(accepted)")},
        {"date 2023-02-29", withField("X", typed(d("2023-02-29"))), badType},
        {"date 2024-2-9", withField("X", typed(d("2024-2-9"))), badType},
        {"empty date", withField("X", QJsonObject{{"type", "date"}, {"value", QJsonValue::Null}}), QStringLiteral("(accepted)")},
        {"33 nested arrays", withField("X", nested(33)), badData},
        {"32 nested arrays", withField("X", nested(32)), QStringLiteral("(accepted)")},
        {"array of 100,001", withField("X", QJsonObject{{"type", "array"}, {"value", tooLong}}), badType},
        {"not an object", withField("X", QJsonValue(5)), badData},
        {"unknown type", withField("X", QJsonObject{{"type", "money"}, {"value", "1"}}), badType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.request), c.message) << c.name;
}

TEST(ZuvInvoicePayload, ReadersNameTheFieldTheyMissed)
{
    const ZuvInvoicePayload payload = ZuvInvoicePayload::fromJson(request(domesticInvoice()));
    EXPECT_EQ(payload.number("NTOTAL_POREZ"), QStringLiteral("180"));
    EXPECT_EQ(payload.text("CRACUN"), QStringLiteral("F-1/2026"));
    // FAIL() is reached only when the reader does not throw, so a silent success cannot pass.
    try {
        payload.number("CRACUN");
        FAIL();
    } catch (const ZuvInvoiceFormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Očekivan broj: CRACUN"));
    }
    // A missing field reads as nil, which is not a number, so it gets the same sentence as a field
    // of the wrong kind.
    try {
        payload.number("NEMA");
        FAIL();
    } catch (const ZuvInvoiceFormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Očekivan broj: NEMA"));
    }
    try {
        payload.text("NTOTAL_NETO");
        FAIL();
    } catch (const ZuvInvoiceFormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Očekivan tekst: NTOTAL_NETO"));
    }
}

TEST(ZuvInvoicePayload, ValuesWriteBackToTheirTypedForm)
{
    // One value of each kind. "1.50" must come back with its final zero because a number keeps its
    // decimal text, and the empty date must stay distinct from nil.
    const QJsonArray values{typed("tekst"), typed(n("1.50")), typed(d("2026-01-05")),
        QJsonObject{{"type", "date"}, {"value", QJsonValue::Null}}, QJsonObject{{"type", "nil"}},
        typed(QJsonObject{{"b", false}}), typed(QJsonArray{"a", n("2")})};
    for (const QJsonValue& value : values)
        EXPECT_EQ(ZuvInvoiceValue::decode(value).toJson(), value.toObject());
    // Equality goes by value within a kind but never across kinds: 1.0 equals 1, while the text
    // "1" differs from the number 1.
    EXPECT_TRUE(ZuvInvoiceValue::decode(typed(n("1.0"))).sameAs(ZuvInvoiceValue::decode(typed(n("1")))));
    EXPECT_FALSE(ZuvInvoiceValue::decode(typed("1")).sameAs(ZuvInvoiceValue::decode(typed(n("1")))));
}
