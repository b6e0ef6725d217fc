#pragma once

#include "platform/app_error.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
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
    // Whether the shared code list of a kind holds a code exactly as given; such codes are never
    // re-formatted.
    using KnownCode = std::function<bool(ZuvCodeKind kind, const QString& code)>;

    // fglobal: the firm's FGLOBAL row (keys in any case). widths: code field width per kind, from
    // the local table definitions; missing kinds fall back to 4, 5 and 13.
    explicit ZuvCodeRules(QVariantMap fglobal = {}, QHash<ZuvCodeKind, int> widths = {},
                          QHash<ZuvCodeKind, QSet<QString>> knownCodes = {});
    ZuvCodeRules(QVariantMap fglobal, QHash<ZuvCodeKind, int> widths, KnownCode known);

    static std::optional<ZuvCodeKind> entityKind(const QString& entityOrTable);
    // The rules whose settings are the basic row (id "*") of the table "fglobal" among the given
    // code-list tables; the defaults without one.
    static ZuvCodeRules fromTables(const QHash<QString, QList<QVariantMap>>& tables);

    // A blank code is the empty text; else the code brought to its width, then its check digit
    // tested when the firm uses one.
    QString format(ZuvCodeKind kind, const QString& code, std::optional<int> fieldWidth = std::nullopt) const;
    bool numeric(ZuvCodeKind kind) const;
    bool modulo11(ZuvCodeKind kind) const;
    int width(ZuvCodeKind kind) const;
    bool known(ZuvCodeKind kind, const QString& code) const;
    // The settings the rules read (the FGLOBAL row as given).
    const QVariantMap& values() const { return m_fglobal; }
    // Whether the code field widths were given (from the firm's table definitions), not defaulted.
    bool widthsGiven() const { return !m_widths.isEmpty(); }
    // The stored code equals the entered text as it is, or as format() makes it (whose error
    // passes on).
    bool matches(ZuvCodeKind kind, const QString& stored, const QString& entered) const;
    // A copy of a report request with its code fields in stored form: warehouses (sifoj, magacin,
    // the list magacini), partners (subanal, sifpp, partner, partner_od/_do/_ulaz/_izlaz, left as
    // they are when an account is given) and, for goods reports, goods (sifra, roba, sifra_robe,
    // sifra_od, sifra_do). A code the code list holds verbatim is never re-formatted.
    QJsonObject report(const QJsonObject& request, bool robno = false) const;

private:
    std::optional<QVariant> setting(const QString& key) const;

    QVariantMap m_fglobal; // upper-case keys
    QHash<ZuvCodeKind, int> m_widths;
    QHash<ZuvCodeKind, QSet<QString>> m_known;
    KnownCode m_knownLookup;
};

namespace ZuvCodeValidation {
// Brings a code to width: right-aligned (trailing blanks dropped, blanks on the left) or filled
// with blanks on the right. A code longer than width as given, its blanks counted, fails; a width
// below 1 leaves the code as it is.
QString validCn(const QString& code, bool rightAligned, int width);
// validCn, then, with checkDigit and a code that is not blank, the modulo-11 test.
QString validCn0(const QString& code, bool checkDigit, bool rightAligned, int width);
// The last of width digits (zeros filled on the left) checks the others, weighted width..2.
bool modul11(const QString& code, int width);
// A legacy truth value: true, a number other than 0, or the text 1, T, .T., TRUE, Y, D, DA (any
// case, blanks around) or the character 1 of a bit field.
bool enabled(const QVariant& value);
} // namespace ZuvCodeValidation

// The legacy truth value of ZuvCodeValidation::enabled.
bool zuvLegacyTrue(const QVariant& value);

} // namespace zuv
