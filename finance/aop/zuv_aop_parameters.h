#pragma once

// The calculation parameters of the AOP forms, kept per work server, user, operator, firm and
// business year in the workstation's preferences, and turned into the parameters the server and
// the legacy report take. The store itself is the caller's (read and write of one text value).
//
//   QVariantMap values = ZuvAopPreferences::load(who, "BS", read, write);
//   QJsonObject parameters = ZuvAopPreferences::apiParameters(values);   // digits, datum_od, ...

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zuv::aop {

// Whose parameters: the work server's address, the user, the operator, the firm and the year as
// the session shows them.
struct AopPreferenceOwner
{
    QString workServerUrl;
    QString userId;
    QString operId;
    QString firmId;
    QString year;
};

class ZuvAopPreferences
{
public:
    using Read = std::function<std::optional<QString>(const QString& key)>;
    using Write = std::function<bool(const QString& key, const QString& value)>;

    // "aop.parameters.v2." and the JSON list of the owner; the values hold for every form.
    static QString key(const AopPreferenceOwner& owner);
    // The older key of one form, only read.
    static QString olderKey(const AopPreferenceOwner& owner, const QString& form);
    // I_AOP the form, I_N1 3, I_N2 0, I_DOD and I_DDO the business year's first and last day,
    // I_MAG, I_OC, I_PP empty, SW_DTNAL true, SW_R_LK0 false.
    static QVariantMap defaults(const QString& form, int year);
    // The defaults with what is stored merged over them, each key taken only in its own kind; an
    // older value is copied under the current key. A stored text that is not JSON is passed over.
    static QVariantMap load(const AopPreferenceOwner& owner, const QString& form, const Read& read, const Write& write);
    // Stores the values without I_AOP; ZuvError "Očekivan ceo broj" for a fractional I_N1 or I_N2.
    static bool save(const AopPreferenceOwner& owner, const QVariantMap& values, const Write& write);
    // form, digits, decimals, datum_od, datum_do, sifoj, center, by_nalog, subanal, show_zero.
    static QJsonObject apiParameters(const QVariantMap& values);
};

} // namespace zuv::aop
