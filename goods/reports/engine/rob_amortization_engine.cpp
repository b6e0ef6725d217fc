/*
 * Works out one asset's depreciation in steps that build on each other: dates and bounds, then
 * quantity and base, then a factor and divisor for the period, and last the cuts against the
 * purchase value. An early exit answers no row, while a value that is reached and does not read
 * throws. No state is kept between calls. Factor and divisor stay apart until the one division, so
 * no rounded rate per month or day enters the amount.
 */
#include "goods/reports/engine/rob_amortization_engine.h"

#include "goods/reports/engine/rob_decimal_value.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"

#include <QDate>

namespace zuv {

namespace {

// Only a JSON true counts; the text "true" or the number 1 reads as not set.
bool isSet(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

QDate readDate(const QJsonValue& value)
{
    // A value that is no text becomes an empty text here, so a missing date fails like a malformed
    // one.
    const QString text = value.toString();
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw AppError(QStringLiteral("Neispravan datum: ") + text);
    return date;
}

// An empty or missing bound means no bound.
std::optional<QDate> readBound(const QJsonObject& parameters, const char* key)
{
    const QJsonValue value = parameters.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull() || (value.isString() && value.toString().isEmpty()))
        return std::nullopt;
    return readDate(value);
}

qint64 readInteger(const QJsonValue& value)
{
    return robDecimalValue(value).rounded(0).toFixed(0).toLongLong();
}

} // namespace

std::optional<QJsonObject> robAmortizationRow(const QJsonObject& input, const QJsonObject& parameters)
{
    const QDate d = readDate(parameters.value(QLatin1String("date")));
    const QDate a = readDate(input.value(QLatin1String("activation")));
    if (a > d)
        return std::nullopt;
    if (const auto from = readBound(parameters, "activation_from"); from && a < *from)
        return std::nullopt;
    if (const auto to = readBound(parameters, "activation_to"); to && a > *to)
        return std::nullopt;

    const ZuvDecimal quantity = robDecimalValue(input.value(QLatin1String("quantity")));
    // This exit comes before residual and rate are read, so an asset without quantity gives no row
    // even when its rate is negative.
    if (quantity.sign() <= 0)
        return std::nullopt;
    const ZuvDecimal residual = robDecimalValue(input.value(QLatin1String("residual")));
    const ZuvDecimal rate = robDecimalValue(input.value(QLatin1String("rate")));
    if (residual.sign() < 0 || rate.sign() < 0)
        throw AppError(QStringLiteral("Negativna rezidualna vrednost ili stopa."));

    const QDate yearStart(d.year(), 1, 1);
    const bool fromYearStart = !(a > yearStart);
    const QDate start = fromYearStart ? yearStart : a;

    const ZuvDecimal purchase = robDecimalValue(input.value(QLatin1String("debit")));
    const ZuvDecimal writtenOff = robDecimalValue(input.value(QLatin1String("credit")));
    const bool onPurchase = parameters.value(QLatin1String("basis")).toString() == u"purchase";
    const ZuvDecimal base = purchase - (onPurchase ? residual : writtenOff);
    if (base.sign() <= 0)
        return std::nullopt;

    const bool daily = isSet(parameters, "daily");
    int months = d.month();
    // The activation month itself does not count: 15 March to 31 December gives 12 - 3 = 9 months.
    // An explicit activation on the 1st adds it back and gives 10, but not in a daily run.
    if (!fromYearStart) {
        months = d.month() - a.month();
        if (isSet(input, "explicit_activation") && !daily && a.day() == 1)
            ++months;
    }
    const qint64 yearDays = readInteger(parameters.value(QLatin1String("year_days")));

    ZuvDecimal factor = rate * ZuvDecimal::fromInteger(months);
    ZuvDecimal divisor = ZuvDecimal::fromInteger(1200);
    qint64 days = 0;
    if (start.year() >= 2019 && daily) {
        // A whole year takes the plain rate, so `year_days` is reported as the days but does not
        // change the amount.
        if (d.month() == 12 && d.day() == 31 && start.month() == 1 && start.day() == 1) {
            factor = rate;
            divisor = ZuvDecimal::fromInteger(100);
            days = yearDays;
        } else {
            // Both end days count: 1 January to 30 June 2024 is 182 days, and 36600 at 10% over
            // 366 days gives 1820.00.
            days = start.daysTo(d) + 1;
            factor = rate * ZuvDecimal::fromInteger(days);
            divisor = ZuvDecimal::fromInteger(yearDays * 100);
        }
    } else if (parameters.value(QLatin1String("group")).toString() == u"rvg"
               && !input.value(QLatin1String("group_name")).toString().toUpper().contains(QLatin1String("MES"))
               && (start.year() <= 2018 || fromYearStart)) {
        // A full year's rate applies whatever the month: 1000 at 20% gives 200.00 on 30 June too.
        // Up to 2018 this includes assets activated during the year, from 2019 only those active
        // by 1 January.
        factor = rate;
        divisor = ZuvDecimal::fromInteger(100);
        days = yearDays;
    }

    ZuvDecimal amount = (base * factor).divide(divisor, 28).rounded(2);
    if (amount.compareTo(base) > 0)
        amount = base;
    if (isSet(parameters, "deduct_previous"))
        amount = amount - robDecimalValue(input.value(QLatin1String("previous")));
    // Tested before the cut below, so `include_zero` cannot bring back an amount that is already
    // zero here.
    if (amount.sign() <= 0)
        return std::nullopt;
    // An asset written off in full ends at 0 here; one written off beyond its purchase value goes
    // negative and gives no row.
    if ((writtenOff + amount).compareTo(purchase) > 0)
        amount = purchase - writtenOff;
    if (amount.sign() < 0)
        return std::nullopt;
    // Four-place `previous` values can leave less than half a cent, such as 20.00 - 19.9960 =
    // 0.004, which counts as zero.
    if (amount.rounded(2).isZero() && !isSet(parameters, "include_zero"))
        return std::nullopt;

    QJsonObject result = input;
    // The result's `basis` is the base amount, not the word that the parameter of the same name
    // carries.
    result.insert(QLatin1String("basis"), base.toFixed(2));
    result.insert(QLatin1String("days"), days);
    result.insert(QLatin1String("amount"), amount.toFixed(2));
    return result;
}

} // namespace zuv
