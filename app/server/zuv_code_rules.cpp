/*
 * Brings warehouse, partner and goods codes to the form they are stored in, by a firm's settings
 * and field widths. format() asks modulo11(), numeric() and width() about the kind and hands the
 * answers to validCn0(), which aligns the code first and tests its check digit second. report()
 * takes the fields of a request down the same path, except that codes found by known() skip it. A
 * refused code leaves either path as a ZuvCodeFormatError.
 */
#include "app/server/zuv_code_rules.h"

#include <QJsonArray>

#include <algorithm>

namespace zuv {

namespace {
const char* suffix(ZuvCodeKind kind)
{
    switch (kind) {
    case ZuvCodeKind::magacin: return "OJ";
    case ZuvCodeKind::partner: return "PP";
    case ZuvCodeKind::roba: return "RO";
    }
    return "";
}
QString tooLong(int width)
{
    return QStringLiteral("Sifra je duza od dozvoljenih ") + QString::number(width) + QStringLiteral(" znakova.");
}
} // namespace

bool zuvLegacyTrue(const QVariant& value)
{
    return ZuvCodeValidation::enabled(value);
}

ZuvCodeRules::ZuvCodeRules(QVariantMap fglobal, QHash<ZuvCodeKind, int> widths, QHash<ZuvCodeKind, QSet<QString>> knownCodes)
    : m_fglobal(std::move(fglobal))
    , m_widths(std::move(widths))
    , m_known(std::move(knownCodes))
{}

// The lookup is kept and called at each known(), so a code that joins the list later is still
// found.
ZuvCodeRules::ZuvCodeRules(QVariantMap fglobal, QHash<ZuvCodeKind, int> widths, KnownCode known)
    : m_fglobal(std::move(fglobal))
    , m_widths(std::move(widths))
    , m_knownLookup(std::move(known))
{}

std::optional<ZuvCodeKind> ZuvCodeRules::entityKind(const QString& entityOrTable)
{
    const QString n = entityOrTable.trimmed().toLower();
    if (n == u"magacini" || n == u"s_mag")
        return ZuvCodeKind::magacin;
    if (n == u"partneri" || n == u"s_pp")
        return ZuvCodeKind::partner;
    if (n == u"roba" || n == u"s_roba")
        return ZuvCodeKind::roba;
    return std::nullopt;
}

// Tries the key as given, then wholly in lower case, so GSW_NUM_PP and gsw_num_pp are both found;
// the key as given wins when a row holds both.
std::optional<QVariant> ZuvCodeRules::setting(const QString& key) const
{
    if (const auto it = m_fglobal.constFind(key); it != m_fglobal.constEnd())
        return *it;
    if (const auto it = m_fglobal.constFind(key.toLower()); it != m_fglobal.constEnd())
        return *it;
    return std::nullopt;
}

bool ZuvCodeRules::numeric(ZuvCodeKind kind) const
{
    // Numeric unless the firm says otherwise: a setting present but without a value says nothing.
    const std::optional<QVariant> v = setting(QStringLiteral("GSW_NUM_") + QLatin1StringView(suffix(kind)));
    // A QVariant holding an empty string is not null in Qt 6, hence the separate text test. The
    // number 0 is a real answer: it goes on to enabled() and turns right alignment off.
    if (!v || v->isNull() || (v->typeId() == QMetaType::QString && v->toString().trimmed().isEmpty()))
        return true;
    return ZuvCodeValidation::enabled(*v);
}

bool ZuvCodeRules::modulo11(ZuvCodeKind kind) const
{
    // A missing setting becomes an invalid QVariant, which enabled() reads as false: the check
    // digit is off unless asked for, the reverse of numeric().
    return ZuvCodeValidation::enabled(setting(QStringLiteral("GSW_M11_") + QLatin1StringView(suffix(kind))).value_or(QVariant()));
}

int ZuvCodeRules::width(ZuvCodeKind kind) const
{
    const int w = m_widths.value(kind, 0);
    if (w > 0)
        return w;
    switch (kind) {
    case ZuvCodeKind::magacin: return 4;
    case ZuvCodeKind::partner: return 5;
    case ZuvCodeKind::roba: return 13;
    }
    return 13;
}

bool ZuvCodeRules::known(ZuvCodeKind kind, const QString& code) const
{
    return m_known.value(kind).contains(code) || (m_knownLookup && m_knownLookup(kind, code));
}

QString ZuvCodeRules::format(ZuvCodeKind kind, const QString& code, std::optional<int> fieldWidth) const
{
    // Without this return a blank code would be padded to a full field of blanks.
    if (code.trimmed().isEmpty())
        return {};
    return ZuvCodeValidation::validCn0(code, modulo11(kind), numeric(kind), fieldWidth ? *fieldWidth : width(kind));
}

bool ZuvCodeRules::matches(ZuvCodeKind kind, const QString& stored, const QString& entered) const
{
    // The plain comparison comes first, so a code stored verbatim matches even when format() would
    // throw for it, as with seven characters in a field of five.
    return stored == entered || stored == format(kind, entered);
}

ZuvCodeRules ZuvCodeRules::fromTables(const QHash<QString, QList<QVariantMap>>& tables)
{
    for (const QVariantMap& row : tables.value(QStringLiteral("fglobal"))) {
        const QVariant id = row.contains(QStringLiteral("id")) ? row.value(QStringLiteral("id")) : row.value(QStringLiteral("ID"));
        // The first matching row wins, blanks around the asterisk ignored. It brings settings
        // only, so widthsGiven() is false for the result.
        if (id.toString().trimmed() == u"*")
            return ZuvCodeRules(row);
    }
    return ZuvCodeRules();
}

QJsonObject ZuvCodeRules::report(const QJsonObject& request, bool robno) const
{
    QJsonObject out = request;
    bool accountGiven = false;
    for (const char* key : {"konto", "account", "konto1", "konto2"}) {
        const QJsonValue v = request.value(QLatin1StringView(key));
        // Only a string that is not blank counts as an account: the number 2020 leaves the partner
        // fields to be formatted.
        accountGiven = accountGiven || (v.isString() && !v.toString().trimmed().isEmpty());
    }
    QList<QPair<const char*, ZuvCodeKind>> fields{{"sifoj", ZuvCodeKind::magacin},       {"magacin", ZuvCodeKind::magacin},
                                                  {"subanal", ZuvCodeKind::partner},     {"sifpp", ZuvCodeKind::partner},
                                                  {"partner", ZuvCodeKind::partner},     {"partner_od", ZuvCodeKind::partner},
                                                  {"partner_do", ZuvCodeKind::partner},  {"partner_ulaz", ZuvCodeKind::partner},
                                                  {"partner_izlaz", ZuvCodeKind::partner}};
    if (robno)
        fields += {{"sifra", ZuvCodeKind::roba}, {"roba", ZuvCodeKind::roba}, {"sifra_robe", ZuvCodeKind::roba},
                   {"sifra_od", ZuvCodeKind::roba}, {"sifra_do", ZuvCodeKind::roba}};
    for (const auto& [field, kind] : std::as_const(fields)) {
        const QString key = QString::fromLatin1(field);
        const QJsonValue v = request.value(key);
        // An absent field reads as an undefined QJsonValue, which is no string, so the copy gains
        // no keys.
        if ((kind == ZuvCodeKind::partner && accountGiven) || !v.isString())
            continue;
        const QString code = v.toString();
        if (known(kind, code))
            continue;
        // A code that does not fit throws here and ends the whole call; the caller gets no partly
        // changed copy.
        out.insert(key, format(kind, code));
    }
    if (const QJsonValue list = request.value(QStringLiteral("magacini")); list.isArray()) {
        QJsonArray codes;
        for (const QJsonValue& item : list.toArray()) {
            // Unlike the single fields, list items may be numbers: 1 is read as "1" and becomes "
            // 1" at the default width of 4.
            const QString code = item.isString() ? item.toString() : item.toVariant().toString();
            codes.append(known(ZuvCodeKind::magacin, code) ? code : format(ZuvCodeKind::magacin, code));
        }
        out.insert(QStringLiteral("magacini"), codes);
    }
    return out;
}

QString ZuvCodeValidation::validCn(const QString& code, bool rightAligned, int width)
{
    if (width < 1)
        return code;
    // The code as typed: a trailing blank counts, so "12345 " does not fit five characters.
    if (code.size() > width)
        throw ZuvCodeFormatError(tooLong(width));
    if (!rightAligned)
        return code.leftJustified(width, u' ');
    // Only trailing blanks are dropped; leading ones belong to the code. At width 5, "1234 "
    // becomes " 1234".
    qsizetype n = code.size();
    while (n > 0 && code[n - 1] == u' ')
        --n;
    return code.left(n).rightJustified(width, u' ');
}

QString ZuvCodeValidation::validCn0(const QString& code, bool checkDigit, bool rightAligned, int width)
{
    // The width first: a code that does not fit is reported as too long, whatever its digits.
    const QString out = validCn(code, rightAligned, width);
    if (checkDigit && !out.trimmed().isEmpty() && !modul11(out, width))
        throw ZuvCodeFormatError(QStringLiteral("Sifra nije po modulu 11."));
    return out;
}

bool ZuvCodeValidation::modul11(const QString& code, int width)
{
    if (width < 2)
        return false;
    // Drops the alignment blanks so that zeros can take their place: "  123" at width 5 is tested
    // as 00123.
    const QString digits = code.trimmed();
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    const QString d = digits.rightJustified(width, u'0');
    if (d.size() > width)
        return false;
    // Weights width down to 2; the last position is the check digit.
    int sum = 0;
    // For 12343 at width 5 this adds 1*5 + 2*4 + 3*3 + 4*2 = 30.
    for (int i = 0; i < width - 1; ++i)
        sum += d[i].digitValue() * (width - i);
    const int r = sum % 11;
    const int check = d[width - 1].digitValue();
    // 30 leaves 8, so the last digit must be 11 - 8 = 3. Remainders 0 and 1 would give 11 and 10,
    // which are not single digits; both take 0 instead.
    return r < 2 ? check == 0 : check == 11 - r;
}

bool ZuvCodeValidation::enabled(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return value.toLongLong() != 0;
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble() != 0;
    default: break;
    }
    // Other types are compared as text; an invalid value gives an empty text and so false.
    const QString t = value.toString().trimmed().toUpper();
    // A bit field read as text gives the character 1.
    return t == u"1" || t == u"T" || t == u".T." || t == u"TRUE" || t == u"Y" || t == u"D" || t == u"DA" || t == QChar(1);
}

} // namespace zuv
