#include "platform/sql/sifarnik_schema.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {
namespace {

// The stored text of a number is its digits, as read from a server reply: no exponent, and a whole
// number keeps every digit even past what a double holds.
TEST(SifarnikSchema, NumbersKeepTheirDigits)
{
    const QList<std::pair<QByteArray, QString>> cases{
        {"1000000", "1000000"},
        {"120000000.0", "120000000"},
        {"12345678901234567", "12345678901234567"},
        {"-9223372036854775807", "-9223372036854775807"},
        {"12.50", "12.5"},
        {"0.1", "0.1"},
        {"-1.5E-3", "-0.0015"},
        {"1.5e-7", "0.00000015"},
        {"1e21", "1000000000000000000000"},
        {"-0", "0"},
        {"-0.0", "0"},
    };
    for (const auto& [json, digits] : cases) {
        const QJsonArray read = QJsonDocument::fromJson("[" + json + "]").array();
        ASSERT_EQ(read.size(), 1) << json.constData();
        EXPECT_EQ(sifarnik::jsonText(read.at(0)), digits) << json.constData();
    }
    EXPECT_EQ(sifarnik::jsonText(QJsonValue(1e6)), QStringLiteral("1000000")) << "a number made in code, not read";
    EXPECT_EQ(sifarnik::jsonText(QJsonValue(qint64(12345678901234567))), QStringLiteral("12345678901234567"));
    EXPECT_EQ(sifarnik::fieldValue(QStringLiteral("s_roba"), QStringLiteral("cena"), QJsonValue(1000000)), QStringLiteral("1000000"));
}

} // namespace
} // namespace zuv
