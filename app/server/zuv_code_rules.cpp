#include "app/server/zuv_code_rules.h"

#include "app/server/zuv_global_variables.h"

#include <QJsonArray>
#include <QMutex>

namespace zuv {

namespace {
QMutex& providerMutex()
{
    static QMutex m;
    return m;
}
ZuvCodeRules::ContextProvider& provider()
{
    static ZuvCodeRules::ContextProvider p;
    return p;
}
// The rules of each context, with the change counter of the global variables they were read at.
struct CachedRules
{
    int counter = -1;
    ZuvCodeRules rules;
};
QHash<QString, CachedRules>& contextCache()
{
    static QHash<QString, CachedRules> c;
    return c;
}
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
QString trimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}
} // namespace

bool zuvLegacyTrue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString t = value.toString().trimmed().toUpper();
    return t == u"D" || t == u"1" || t == u"TRUE" || t == u".T." || t == u"T";
}

ZuvCodeRules::ZuvCodeRules(QVariantMap fglobal, QHash<ZuvCodeKind, int> widths, QHash<ZuvCodeKind, QSet<QString>> knownCodes)
    : m_widths(std::move(widths))
    , m_known(std::move(knownCodes))
{
    for (auto it = fglobal.begin(); it != fglobal.end(); ++it)
        m_fglobal.insert(it.key().toUpper(), it.value());
}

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

bool ZuvCodeRules::numeric(ZuvCodeKind kind) const
{
    const QString key = QStringLiteral("GSW_NUM_") + QLatin1StringView(suffix(kind));
    return !m_fglobal.contains(key) || zuvLegacyTrue(m_fglobal.value(key));
}

bool ZuvCodeRules::modulo11(ZuvCodeKind kind) const
{
    return zuvLegacyTrue(m_fglobal.value(QStringLiteral("GSW_M11_") + QLatin1StringView(suffix(kind))));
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

bool ZuvCodeRules::modulo11Valid(const QString& digits)
{
    // The last digit checks the others, weights 2..7 repeating from the right.
    const QString d = digits.trimmed();
    if (d.size() < 2)
        return false;
    int sum = 0;
    int weight = 2;
    for (qsizetype i = d.size() - 2; i >= 0; --i) {
        if (!d[i].isDigit())
            return false;
        sum += d[i].digitValue() * weight;
        weight = weight == 7 ? 2 : weight + 1;
    }
    int check = 11 - sum % 11;
    if (check >= 10)
        check = 0;
    return d.back().isDigit() && d.back().digitValue() == check;
}

QString ZuvCodeRules::format(ZuvCodeKind kind, const QString& code, std::optional<int> fieldWidth) const
{
    if (code.trimmed().isEmpty())
        return {};
    const int w = fieldWidth && *fieldWidth > 0 ? *fieldWidth : width(kind);
    if (modulo11(kind) && !modulo11Valid(code))
        throw ZuvCodeFormatError(QStringLiteral("Sifra nije po modulu 11."));
    if (numeric(kind)) {
        const QString t = trimRight(code);
        if (t.size() > w)
            throw ZuvCodeFormatError(tooLong(w));
        return t.rightJustified(w, u' ');
    }
    if (code.size() > w) {
        if (trimRight(code).size() > w)
            throw ZuvCodeFormatError(tooLong(w));
        return trimRight(code).leftJustified(w, u' ');
    }
    return code.leftJustified(w, u' ');
}

bool ZuvCodeRules::matches(ZuvCodeKind kind, const QString& stored, const QString& entered) const
{
    return stored == entered || stored == format(kind, entered);
}

QJsonObject ZuvCodeRules::report(const QJsonObject& request, bool robno) const
{
    QJsonObject out = request;
    bool accountGiven = false;
    for (const char* key : {"konto", "account", "konto1", "konto2"}) {
        const QJsonValue v = request.value(QLatin1StringView(key));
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
        if ((kind == ZuvCodeKind::partner && accountGiven) || !v.isString())
            continue;
        const QString code = v.toString();
        if (m_known.value(kind).contains(code))
            continue;
        out.insert(key, format(kind, code));
    }
    if (const QJsonValue list = request.value(QStringLiteral("magacini")); list.isArray()) {
        QJsonArray codes;
        for (const QJsonValue& item : list.toArray()) {
            const QString code = item.isString() ? item.toString() : item.toVariant().toString();
            codes.append(m_known.value(ZuvCodeKind::magacin).contains(code) ? code : format(ZuvCodeKind::magacin, code));
        }
        out.insert(QStringLiteral("magacini"), codes);
    }
    return out;
}

ZuvCodeRules ZuvCodeRules::forContext(const QString& token, const QString& serverUrl, const QString& firmId,
                                      const QString& year)
{
    const QString key = ZuvGlobalVariables::key(token, serverUrl, firmId, year);
    const int counter = ZuvGlobalVariables::changeCounter();
    ContextProvider p;
    {
        QMutexLocker lock(&providerMutex());
        p = provider();
        if (const auto it = contextCache().constFind(key); it != contextCache().constEnd() && it->counter == counter)
            return it->rules;
    }
    if (!p)
        return ZuvCodeRules();
    ZuvCodeRules rules;
    try {
        rules = p(token, serverUrl, firmId, year);
    } catch (...) {
        // The rules never fail: a provider without data gives the defaults (and is asked again).
        return ZuvCodeRules();
    }
    // Rules read before the firm's table definitions arrived are not kept: their widths would stay
    // the defaults.
    if (!rules.m_widths.isEmpty()) {
        QMutexLocker lock(&providerMutex());
        contextCache().insert(key, {counter, rules});
    }
    return rules;
}

void ZuvCodeRules::setContextProvider(ContextProvider p)
{
    QMutexLocker lock(&providerMutex());
    provider() = std::move(p);
    contextCache().clear();
}

void ZuvCodeRules::clearContextCache()
{
    QMutexLocker lock(&providerMutex());
    contextCache().clear();
}

QString ZuvCodeValidation::validCn(const QString& code, bool numeric, int width)
{
    if (width < 1)
        return code;
    const QString t = trimRight(code);
    if (t.size() > width)
        throw ZuvCodeFormatError(tooLong(width));
    return numeric ? t.rightJustified(width, u' ') : t.leftJustified(width, u' ');
}

} // namespace zuv
