// The AOP parameters kept per firm and year: defaults, the stored values merged kind by kind, the
// older per-form key, and the parameters the server takes.

#include "finance/aop/zuv_aop_parameters.h"
#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>

using namespace zuv;
using namespace zuv::aop;

namespace {

// The year is text here but also feeds the defaults, where "2026" becomes the period from 1
// January to 31 December 2026.
const AopPreferenceOwner kOwner{"http://127.0.0.1:8710", "10001", "00", "00123", "2026"};

// An in-memory preference store. The functions it hands out capture its address, so it must
// outlive them.
struct Store
{
    QHash<QString, QString> values;
    ZuvAopPreferences::Read read()
    {
        return [this](const QString& k) -> std::optional<QString> {
            // A missing key has to come back as no value, not as an empty text, because that is
            // what sends load() on to the older key.
            if (!values.contains(k))
                return std::nullopt;
            return values.value(k);
        };
    }
    ZuvAopPreferences::Write write()
    {
        return [this](const QString& k, const QString& v) {
            values.insert(k, v);
            return true;
        };
    }
};

} // namespace

// With nothing stored, neither key is found, nothing is copied, and the defaults pass straight
// through to the request.
TEST(AopParameters, DefaultsAndTheServersParameters)
{
    Store store;
    const QVariantMap values = ZuvAopPreferences::load(kOwner, "BS", store.read(), store.write());
    // The exact key text is pinned because a change in its prefix, order or quoting would leave
    // saved entries unfound.
    EXPECT_EQ(ZuvAopPreferences::key(kOwner), R"(aop.parameters.v2.["http://127.0.0.1:8710","10001","00","00123","2026"])");
    const QJsonObject api = ZuvAopPreferences::apiParameters(values);
    EXPECT_EQ(api, (QJsonObject{{"form", "BS"}, {"digits", 3}, {"decimals", 0}, {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"},
                                {"sifoj", ""}, {"center", ""}, {"by_nalog", true}, {"subanal", ""}, {"show_zero", false}}));
}

// One store goes through a round trip, then through damaged entries, then through values that must
// be refused.
TEST(AopParameters, SavedValuesComeBackKindByKind)
{
    Store store;
    QVariantMap values = ZuvAopPreferences::defaults("BS", 2026);
    // Zero differs from the default 3, so a stored zero mistaken for a missing value would show
    // up.
    values.insert("I_N1", 0);
    values.insert("I_DOD", QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    // The leading spaces must survive both the JSON and the request: no step trims the text.
    values.insert("I_PP", "  42");
    values.insert("SW_DTNAL", false);
    ASSERT_TRUE(ZuvAopPreferences::save(kOwner, values, store.write()));
    EXPECT_TRUE(store.values.value(ZuvAopPreferences::key(kOwner)).contains(R"("I_DOD":"2026-03-01T00:00:00.000")"));
    EXPECT_FALSE(store.values.value(ZuvAopPreferences::key(kOwner)).contains("I_AOP"));
    // The values hold for every form of the firm and year.
    const QJsonObject api = ZuvAopPreferences::apiParameters(ZuvAopPreferences::load(kOwner, "BU", store.read(), store.write()));
    EXPECT_EQ(api.value("form").toString(), "BU");
    EXPECT_EQ(api.value("digits").toInt(), 0);
    EXPECT_EQ(api.value("datum_od").toString(), "2026-03-01");
    EXPECT_EQ(api.value("subanal").toString(), "  42");
    EXPECT_FALSE(api.value("by_nalog").toBool());

    // Values of the wrong kind and a text that is no JSON leave the defaults.
    store.values.insert(ZuvAopPreferences::key(kOwner), R"({"I_N1": "5", "I_DOD": "nije datum", "SW_DTNAL": 1, "I_MAG": 7})");
    // Four mismatches in one entry: a text for a number, a text that is no date, a number for a
    // bool and a number for a text. Each is passed over on its own, so the request carries the
    // defaults.
    const QJsonObject wrong = ZuvAopPreferences::apiParameters(ZuvAopPreferences::load(kOwner, "BS", store.read(), store.write()));
    EXPECT_EQ(wrong.value("digits").toInt(), 3);
    EXPECT_EQ(wrong.value("datum_od").toString(), "2026-01-01");
    EXPECT_TRUE(wrong.value("by_nalog").toBool());
    EXPECT_EQ(wrong.value("sifoj").toString(), "");
    // An unfinished JSON object fails to parse, and the whole entry is passed over.
    store.values.insert(ZuvAopPreferences::key(kOwner), "{");
    EXPECT_EQ(ZuvAopPreferences::load(kOwner, "BS", store.read(), store.write()).value("I_N1").toInt(), 3);

    // 1.5 is not equal to its floor 1, so saving and building the request both refuse it.
    values.insert("I_N2", 1.5);
    EXPECT_THROW(ZuvAopPreferences::save(kOwner, values, store.write()), ZuvError);
    EXPECT_THROW(ZuvAopPreferences::apiParameters(values), ZuvError);
}

// The first load finds the value under the BS key and copies it; the second, for BU, then finds
// the copy under the shared key.
TEST(AopParameters, TheOlderPerFormValueMovesUnderTheCurrentKey)
{
    Store store;
    // Only two names are stored, so the remaining values must come from the defaults.
    store.values.insert(ZuvAopPreferences::olderKey(kOwner, "BS"), R"({"I_N1": 6, "I_DDO": "2026-06-30T00:00:00.000"})");
    const QVariantMap values = ZuvAopPreferences::load(kOwner, "BS", store.read(), store.write());
    EXPECT_EQ(values.value("I_N1").toInt(), 6);
    EXPECT_EQ(ZuvAopPreferences::apiParameters(values).value("datum_do").toString(), "2026-06-30");
    EXPECT_TRUE(store.values.contains(ZuvAopPreferences::key(kOwner)));
    // The older entry stays after the copy, since load() has no way to remove a key.
    EXPECT_TRUE(store.values.contains(ZuvAopPreferences::olderKey(kOwner, "BS")));
    // Another form without an older value takes the copied one.
    EXPECT_EQ(ZuvAopPreferences::load(kOwner, "BU", store.read(), store.write()).value("I_N1").toInt(), 6);
}
