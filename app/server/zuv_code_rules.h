#pragma once

#include "platform/app_error.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zuv {

enum class ZuvCodeKind { magacin, partner, roba };

// A code that the firm's code rules refuse (too long, failed modulo-11 digit).
class ZuvCodeFormatError : public AppError
{
public:
    using AppError::AppError;
};

// The code rules of one firm and year: numeric (right-aligned) or text codes per kind, an
// optional modulo-11 control digit, and the code field widths.
class ZuvCodeRules
{
public:
    // fglobal: the firm's FGLOBAL row (keys in any case). widths: code field width per kind, from
    // the local table definitions; missing kinds fall back to 4, 5 and 13.
    explicit ZuvCodeRules(QVariantMap fglobal = {}, QHash<ZuvCodeKind, int> widths = {},
                          QHash<ZuvCodeKind, QSet<QString>> knownCodes = {});

    static std::optional<ZuvCodeKind> entityKind(const QString& entityOrTable);
    QString format(ZuvCodeKind kind, const QString& code, std::optional<int> fieldWidth = std::nullopt) const;
    bool numeric(ZuvCodeKind kind) const;
    bool modulo11(ZuvCodeKind kind) const;
    int width(ZuvCodeKind kind) const;
    // The stored code equals the entered text as it is, or as format() makes it (whose error
    // passes on).
    bool matches(ZuvCodeKind kind, const QString& stored, const QString& entered) const;
    // A copy of a report request with its code fields in stored form: warehouses (sifoj, magacin,
    // the list magacini), partners (subanal, sifpp, partner, partner_od/_do/_ulaz/_izlaz, left as
    // they are when an account is given) and, for goods reports, goods (sifra, roba, sifra_robe,
    // sifra_od, sifra_do). A code the code list holds verbatim is never re-formatted.
    QJsonObject report(const QJsonObject& request, bool robno = false) const;

    // The rules of a firm and year as the open local database and the cached FGLOBAL row give them;
    // without a provider (no local database yet) the defaults. Never fails. Kept per context until
    // the firm's global variables change or clearContextCache() (the code lists were reloaded).
    static ZuvCodeRules forContext(const QString& token, const QString& serverUrl, const QString& firmId,
                                   const QString& year);
    using ContextProvider =
        std::function<ZuvCodeRules(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year)>;
    static void setContextProvider(ContextProvider provider);
    static void clearContextCache();

    static bool modulo11Valid(const QString& digits);

private:
    QVariantMap m_fglobal; // upper-case keys
    QHash<ZuvCodeKind, int> m_widths;
    QHash<ZuvCodeKind, QSet<QString>> m_known;
};

namespace ZuvCodeValidation {
// Pads a code to width (left with blanks when numeric, else right); longer codes fail.
QString validCn(const QString& code, bool numeric, int width);
} // namespace ZuvCodeValidation

// A legacy truth value: "D", "1", "TRUE", ".T.", "T" (any case) and true.
bool zuvLegacyTrue(const QVariant& value);

} // namespace zuv
