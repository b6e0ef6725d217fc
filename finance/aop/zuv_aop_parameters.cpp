/*
 * Turns the stored calculation parameters into typed values and back. A loaded map starts from the
 * defaults, and the type of each default decides which stored JSON values may replace it, so a
 * damaged entry costs no more than its own value. Saving runs the opposite way and leaves the form
 * out, which lets one entry serve several forms. The request parameters are built from the same
 * map, with numbers and dates checked once more because a caller may have changed them since
 * loading.
 */
#include "finance/aop/zuv_aop_parameters.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace zuv::aop {

namespace {

// The compact JSON list quotes and escapes each part, so two different owners cannot run together
// into the same key. A given form becomes a sixth element.
QString ownerList(const AopPreferenceOwner& owner, const std::optional<QString>& form = std::nullopt)
{
    QJsonArray list{owner.workServerUrl, owner.userId, owner.operId, owner.firmId, owner.year};
    if (form)
        list.append(*form);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Text that reads as a number passes too: "3" gives 3, while 1.5 differs from its floor 1 and
// raises the error, as does a value that does not convert.
qint64 whole(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || d != std::floor(d))
        throw ZuvError(QStringLiteral("Očekivan ceo broj"));
    return static_cast<qint64>(d);
}

// Typed values come first, then text. A text that is no full ISO date and time is tried again on
// its first ten characters, so "2026-06-30" followed by something unreadable still gives that day.
// The result is an invalid date when nothing fits.
QDate dateOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    const QString text = v.toString();
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt.date();
    return QDate::fromString(text.left(10), Qt::ISODate);
}

// The names load() takes from a stored text. I_AOP is absent, so a stored form cannot override the
// one asked for.
const char* const kOrder[] = {"I_N1", "I_N2", "I_DOD", "I_DDO", "I_MAG", "I_OC", "I_PP", "SW_DTNAL", "SW_R_LK0"};

} // namespace

QString ZuvAopPreferences::key(const AopPreferenceOwner& owner)
{
    return QStringLiteral("aop.parameters.v2.") + ownerList(owner);
}

QString ZuvAopPreferences::olderKey(const AopPreferenceOwner& owner, const QString& form)
{
    return QStringLiteral("aop.parameters.v1.") + ownerList(owner, form);
}

// The value types matter as much as the values: load() switches on them, so changing a default's
// type changes which stored values are accepted.
QVariantMap ZuvAopPreferences::defaults(const QString& form, int year)
{
    return {{"I_AOP", form},
            {"I_N1", 3},
            {"I_N2", 0},
            {"I_DOD", QDateTime(QDate(year, 1, 1), QTime(0, 0))},
            {"I_DDO", QDateTime(QDate(year, 12, 31), QTime(0, 0))},
            {"I_MAG", QString()},
            {"I_OC", QString()},
            {"I_PP", QString()},
            {"SW_DTNAL", true},
            {"SW_R_LK0", false}};
}

QVariantMap ZuvAopPreferences::load(const AopPreferenceOwner& owner, const QString& form, const Read& read, const Write& write)
{
    QVariantMap values = defaults(form, owner.year.toInt());
    std::optional<QString> stored = read(key(owner));
    // The older key is consulted only when the current one has no entry, so later changes are not
    // overwritten by it. The copy is optional: its result is not checked, and the older text is
    // used either way.
    if (!stored) {
        stored = read(olderKey(owner, form));
        if (stored && write)
            write(key(owner), *stored);
    }
    if (!stored)
        return values;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject())
        return values;
    const QJsonObject saved = doc.object();
    for (const char* name : kOrder) {
        const QString k = QLatin1String(name);
        if (!saved.contains(k))
            continue;
        const QJsonValue v = saved.value(k);
        const QVariant current = values.value(k);
        switch (current.metaType().id()) {
        case QMetaType::QDateTime:
            if (v.isString()) {
                const QDate d = dateOf(v.toString());
                // An unreadable date leaves the default day in place.
                if (d.isValid())
                    values.insert(k, QDateTime(d, QTime(0, 0)));
            }
            break;
        case QMetaType::QString:
            if (v.isString())
                values.insert(k, v.toString());
            break;
        case QMetaType::Bool:
            if (v.isBool())
                values.insert(k, v.toBool());
            break;
        default:
            // JSON has one kind of number. A whole one returns as an integer, so 6 stays 6, while
            // 1.5 stays fractional and is refused later by whole().
            if (v.isDouble())
                values.insert(k, v.toDouble() == std::floor(v.toDouble()) ? QVariant(v.toInteger()) : QVariant(v.toDouble()));
            break;
        }
    }
    return values;
}

// The entry is built completely before the write, so an error from whole() leaves the stored text
// untouched. The result is whatever the store's write reports.
bool ZuvAopPreferences::save(const AopPreferenceOwner& owner, const QVariantMap& values, const Write& write)
{
    QJsonObject out;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key() == u"I_AOP")
            continue;
        const QVariant& v = it.value();
        if (it.key() == u"I_N1" || it.key() == u"I_N2")
            out.insert(it.key(), whole(v));
        else if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
            out.insert(it.key(), QDateTime(dateOf(v), QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
        else
            out.insert(it.key(), QJsonValue::fromVariant(v));
    }
    return write(key(owner), QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
}

QJsonObject ZuvAopPreferences::apiParameters(const QVariantMap& values)
{
    // Unlike load(), which falls back to a default, a missing or unreadable date is an error here,
    // so no request goes out with an empty period.
    auto date = [&](const char* name) {
        const QDate d = dateOf(values.value(QLatin1String(name)));
        if (!d.isValid())
            throw ZuvError(QStringLiteral("Neispravan datum perioda"));
        return d.toString(Qt::ISODate);
    };
    auto text = [&](const char* name) { return values.value(QLatin1String(name)).toString(); };
    // A switch counts as on only if the value is a real bool: a number 1 gives false, as does a
    // missing value. Missing texts become empty strings.
    return {{"form", text("I_AOP")},
            {"digits", whole(values.value(QStringLiteral("I_N1")))},
            {"decimals", whole(values.value(QStringLiteral("I_N2")))},
            {"datum_od", date("I_DOD")},
            {"datum_do", date("I_DDO")},
            {"sifoj", text("I_MAG")},
            {"center", text("I_OC")},
            {"by_nalog", values.value(QStringLiteral("SW_DTNAL")).metaType().id() == QMetaType::Bool && values.value(QStringLiteral("SW_DTNAL")).toBool()},
            {"subanal", text("I_PP")},
            {"show_zero", values.value(QStringLiteral("SW_R_LK0")).metaType().id() == QMetaType::Bool && values.value(QStringLiteral("SW_R_LK0")).toBool()}};
}

} // namespace zuv::aop
