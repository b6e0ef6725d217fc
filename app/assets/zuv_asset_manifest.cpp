/*
 * Turns a signed manifest envelope into the file list for one identity, or throws an AppError at
 * the first check that fails. acceptManifest drives it: it starts from the central key, or takes a
 * local server's key once verifyAuthority has checked its certificate, then tests signature,
 * issuing server, scope and each entry in that order. A payload is parsed only after its signature
 * has held. A full manifest is built in a copy of the state and moved in at the end, while an
 * unchanged reply just sets a flag on what was accepted before.
 */
#include "app/assets/zuv_asset_manifest.h"

#include "app/assets/zuv_asset_trust.h"
#include "platform/app_error.h"
#include "platform/zuv_json_number.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace zuv::assets {
namespace {

const QString kAuthorityNotConfirmed = QStringLiteral("Centrala nije potvrdila ključ lokalnog servera.");
const QString kAuthorityMismatch = QStringLiteral("Potvrda ključa ne pripada ovom serveru ili je istekla.");
const QString kKeyMismatch = QStringLiteral("Ključ manifesta se razlikuje od potvrđenog ključa.");
const QString kBadSignature = QStringLiteral("Potpis manifesta nije ispravan");
const QString kNotLocalServer = QStringLiteral("Manifest ne pripada potvrđenom lokalnom serveru.");
const QString kWrongScope = QStringLiteral("Manifest ne pripada prijavljenom korisniku i dostupnim firmama");
const QString kBadRevision = QStringLiteral("Potvrda revizije ne odgovara ovom zahtevu. Ponovite prijavu.");
const QString kOutsideDistribution = QStringLiteral("Manifest sadrži fajl izvan traženog obima sinhronizacije");
const QString kBadEntry = QStringLiteral("Neispravan zapis manifesta");
const QString kBadPath = QStringLiteral("Neispravna putanja manifesta");
const QString kForeignTenant = QStringLiteral("Manifest sadrži tuđu firmu/korisnika");
const QString kForeignOperator = QStringLiteral("Manifest sadrži tuđeg operatera");
const QString kMalformed = QStringLiteral("Potpisani manifest nije ispravnog oblika.");

// 365 days of 86,400 seconds, the longest span allowed between issued and expires.
constexpr qint64 kMaxCertificateSeconds = 31'536'000;
constexpr qint64 kClockSkewSeconds = 60;
constexpr qint64 kUnchangedWindowSeconds = 120;

[[noreturn]] void fail(const QString& message)
{
    throw AppError(message);
}

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    // Only integers a double holds exactly: a larger size or version is not trusted.
    const std::optional<qint64> v = zuvJsonInteger(value);
    if (!v || *v > 9007199254740992 || *v < -9007199254740992)
        return std::nullopt;
    return v;
}

// Lets ids arrive as text or as whole numbers. A number gets no padding, so 7 becomes "7" and not
// "00007"; anything else yields an empty string.
QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (const auto n = jsonInteger(value))
        return QString::number(*n);
    return {};
}

// A stray character or bad padding raises an error instead of being skipped over.
QByteArray decodeBase64(const QJsonValue& value)
{
    if (!value.isString())
        fail(kMalformed);
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(kMalformed);
    return decoded.decoded;
}

QJsonObject parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(kMalformed);
    return doc.object();
}

bool isHex64(const QString& text)
{
    if (text.size() != 64)
        return false;
    // Upper-case digits do not pass, so a hash has one spelling and can be compared as plain text.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// The pattern has to cover the whole text: \d{5} takes "12345" but neither "1234" nor "123456".
bool matches(const QString& pattern, const QString& text)
{
    // Few patterns, many entries: each is compiled once.
    static QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
    return it->match(text).hasMatch();
}

struct Authority
{
    QJsonObject object;
    QByteArray key;
    // Set only for a certificate that is not offline; it becomes the expiry of the accepted state.
    std::optional<qint64> expiry;
    qint64 issued = 0;
    qint64 expires = 0;
    bool offline = false;
};

// Checks the certificate by which the central key vouches for a local server's key. The key it
// returns is the one the manifest itself must then be signed with.
Authority verifyAuthority(const ZuvAssetIdentity& identity, const QJsonObject& envelope, qint64 now)
{
    const QJsonValue record = envelope.value(QLatin1String("authority"));
    if (!record.isObject())
        fail(kMalformed);
    const QByteArray payload = decodeBase64(record[QLatin1String("payload")]);
    const QByteArray signature = decodeBase64(record[QLatin1String("signature")]);
    if (!verifyLabelled(centralAssetKey(), kAuthorityContextLabel, payload, signature))
        fail(kAuthorityNotConfirmed);

    Authority authority;
    authority.object = parseObject(payload);
    const QJsonObject& a = authority.object;
    const auto issued = jsonInteger(a[QLatin1String("issued")]);
    const auto expires = jsonInteger(a[QLatin1String("expires")]);
    // Wrong format, server, ids and missing times share one message. The ids go through jsonText,
    // so user_id passes as 12345 or "12345".
    if (a[QLatin1String("format")].toString() != QLatin1String("nvx-asset-authority-v1")
        || !zuvAssetServerMatches(a[QLatin1String("server_url")], identity.server)
        || !matches(QStringLiteral("\\d{5}"), jsonText(a[QLatin1String("user_id")]))
        || !matches(QStringLiteral("[A-Za-z0-9_-]{1,64}"), jsonText(a[QLatin1String("server_id")]))
        || !issued || !expires)
        fail(kAuthorityMismatch);
    authority.offline = a[QLatin1String("offline_identity")].toBool(false) && a[QLatin1String("offline_identity")].isBool();
    authority.issued = *issued;
    authority.expires = *expires;
    // With now at 1000, issued may be at most 1060 and expires must be at least 1001. An offline
    // certificate is spared only the comparison of expires with now: its times must still be in
    // order and at most 365 days apart.
    if (*issued > now + kClockSkewSeconds || (*expires <= now && !authority.offline) || *expires <= *issued
        || *expires - *issued > kMaxCertificateSeconds)
        fail(kAuthorityMismatch);

    const QJsonValue keyValue = a[QLatin1String("public_key")];
    QByteArray key;
    if (keyValue.isString()) {
        // Not done through decodeBase64, which would report a malformed envelope. Here a broken
        // key stays empty, fails the length check and gets the key message.
        auto decoded = QByteArray::fromBase64Encoding(keyValue.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            key = decoded.decoded;
    }
    if (key.size() != 32 || envelope.value(QLatin1String("key_id")).toString() != sha256Hex(key))
        fail(kKeyMismatch);
    authority.key = key;
    if (!authority.offline)
        authority.expiry = *expires;
    return authority;
}

void checkLocalServer(const Authority& authority, const QJsonObject& manifest, qint64 now)
{
    const QJsonValue server = manifest[QLatin1String("server")];
    if (!server.isObject())
        fail(kNotLocalServer);
    for (const char* key : {"user_id", "server_id", "server_url"}) {
        // JSON values are compared with their type, so a user_id of 12345 in the certificate does
        // not equal "12345" in the manifest.
        if (server.toObject().value(QLatin1String(key)) != authority.object.value(QLatin1String(key)))
            fail(kNotLocalServer);
    }
    const auto issued = jsonInteger(manifest[QLatin1String("issued")]);
    // The manifest may not predate its certificate and, unless that is offline, must be issued
    // strictly before it expires.
    if (!issued || *issued < authority.issued || *issued > now + kClockSkewSeconds
        || (!authority.offline && *issued >= authority.expires))
        fail(kNotLocalServer);
}

QStringList paddedSet(const QStringList& ids)
{
    QStringList out;
    for (const QString& id : ids) {
        // Padding comes before the search for duplicates, so {"3", "12", "0012"} gives {"00003",
        // "00012"}. checkScope compares sizes, which a repeated id would upset.
        const QString padded = padId(id);
        if (!out.contains(padded))
            out.append(padded);
    }
    return out;
}

void checkScope(const ZuvAssetIdentity& identity, const QJsonObject& manifest)
{
    const QJsonValue scopeValue = manifest[QLatin1String("scope")];
    if (!scopeValue.isObject())
        fail(kWrongScope);
    const QJsonObject scope = scopeValue.toObject();
    // The user is compared in padded form, "7" as "00007", while the operator must match as it
    // stands.
    if (scope[QLatin1String("mode")].toString() != QLatin1String("login")
        || jsonText(scope[QLatin1String("user")]) != padId(identity.user)
        || jsonText(scope[QLatin1String("operator")]) != identity.oper || !scope[QLatin1String("firms")].isArray())
        fail(kWrongScope);
    QSet<QString> firms;
    for (const QJsonValue& f : scope[QLatin1String("firms")].toArray())
        firms.insert(jsonText(f));
    bool firmsAgree = false;
    // Without a list of allowed firms, the chosen firm only has to be among those in the manifest.
    // With no firm either, the manifest must list none.
    if (identity.allowedFirms.isEmpty()) {
        firmsAgree = identity.firm.isEmpty() ? firms.isEmpty() : firms.contains(padId(identity.firm));
    } else {
        const QStringList allowed = paddedSet(identity.allowedFirms);
        // Equal sizes plus every manifest firm being allowed mean equal sets. {"00012"} against
        // allowed {"00003", "00012"} already fails on 1 and 2.
        firmsAgree = qsizetype(firms.size()) == allowed.size();
        for (const QString& f : firms)
            firmsAgree = firmsAgree && allowed.contains(f);
    }
    const QJsonValue distribution = scope[QLatin1String("distribution")];
    const QString scopeDistribution = distribution.isUndefined() ? QStringLiteral("all") : distribution.toString();
    if (!firmsAgree || jsonInteger(manifest[QLatin1String("protocol")]) != 1 || scopeDistribution != identity.distribution)
        fail(kWrongScope);
}

// Empty for anything but 64 lower-case hex digits. A full manifest is still accepted then, but no
// later unchanged reply can match it.
QString validRevision(const QJsonValue& value)
{
    const QString text = value.toString();
    return value.isString() && isHex64(text) ? text : QString();
}

bool validDateTime(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    return QDateTime::fromString(text, Qt::ISODateWithMs).isValid() || QDateTime::fromString(text, Qt::ISODate).isValid();
}

} // namespace

QString padId(const QString& id)
{
    // An id of five or more characters comes back as it is.
    return id.rightJustified(5, QLatin1Char('0'));
}

QString safeAssetPath(const ZuvAssetIdentity& identity, const ZuvAssetManifestState& state, const QString& path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList segments = normalised.split(QLatin1Char('/'));
    static const QStringList kAreas = {QStringLiteral("APL"), QStringLiteral("SYS"), QStringLiteral("DOC"),
                                       QStringLiteral("TRANSFER"), QStringLiteral("TEMPLATE")};
    // The area must be in upper case and something must follow it. A leading "/" gives an empty
    // first segment and fails here too.
    if (segments.size() < 2 || !kAreas.contains(segments.first()))
        fail(kBadPath);
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char(':')) || segment.contains(QChar(0)))
            fail(kBadPath);
    }
    const QString& area = segments.first();
    if ((area == QLatin1String("TRANSFER") || area == QLatin1String("TEMPLATE")) && segments.size() != 2)
        fail(area + QStringLiteral(" nema podfoldere"));

    QStringList firms;
    // Firms named in the scope take precedence; the identity's list is used only when the scope is
    // missing or names none.
    if (state.scope && state.scope->value(QLatin1String("firms")).isArray()
        && !state.scope->value(QLatin1String("firms")).toArray().isEmpty()) {
        for (const QJsonValue& f : state.scope->value(QLatin1String("firms")).toArray())
            firms.append(QStringLiteral("FIRMA_") + padId(jsonText(f)));
    } else {
        for (const QString& f : identity.allowedFirms)
            firms.append(QStringLiteral("FIRMA_") + padId(f));
    }
    const QString ownUser = QStringLiteral("USER_") + padId(identity.user);
    const QJsonObject operators = state.scope ? state.scope->value(QLatin1String("operators")).toObject() : QJsonObject();

    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString upper = segments[i].toUpper();
        if (upper.startsWith(QLatin1String("FIRMA_")) || upper.startsWith(QLatin1String("USER_"))) {
            // Tenant folders are checked at any depth and need the padded id: FIRMA_12 is refused
            // even where firm 00012 is allowed.
            if (!firms.contains(upper) && upper != ownUser)
                fail(kForeignTenant);
        }
        if (upper.startsWith(QLatin1String("OPER_"))) {
            QString expected = identity.oper;
            // The nearest FIRMA_ folder to the left decides, as later ones overwrite expected.
            // With operators {"00012": "03"}, OPER_03 below FIRMA_00012 passes even for operator
            // "01"; a firm absent from the map falls back to the identity's operator.
            for (qsizetype j = 1; j < i; ++j) {
                const QString before = segments[j].toUpper();
                if (before.startsWith(QLatin1String("FIRMA_"))) {
                    const QJsonValue mapped = operators.value(segments[j].mid(6));
                    expected = mapped.isUndefined() ? identity.oper : jsonText(mapped);
                }
            }
            if (upper != QStringLiteral("OPER_") + expected)
                fail(kForeignOperator);
        }
    }
    return segments.join(QLatin1Char('/'));
}

// The caller has to put the nonce of its request into state beforehand, since an unchanged reply
// is checked against it and nothing here sets it.
void acceptManifest(const ZuvAssetIdentity& identity, ZuvAssetManifestState& state, const QJsonObject& envelope,
                    qint64 now)
{
    const QByteArray payload = decodeBase64(envelope.value(QLatin1String("payload")));
    std::optional<Authority> authority;
    QByteArray key = centralAssetKey();
    if (envelope.contains(QLatin1String("authority"))) {
        authority = verifyAuthority(identity, envelope, now);
        key = authority->key;
    }
    const QJsonValue signatureValue = envelope.value(QLatin1String("signature"));
    const QByteArray signature = signatureValue.isString() ? decodeBase64(signatureValue) : QByteArray();
    if (!verifyLabelled(key, kManifestContextLabel, payload, signature))
        fail(kBadSignature);

    const QJsonObject manifest = parseObject(payload);
    if (authority)
        checkLocalServer(*authority, manifest, now);
    checkScope(identity, manifest);

    const auto issued = jsonInteger(manifest[QLatin1String("issued")]);
    const QString revision = validRevision(manifest[QLatin1String("revision")]);
    if (manifest[QLatin1String("unchanged")].toBool(false)) {
        // An unchanged reply says that the earlier list still holds, so there must be one: a
        // stored envelope and revision are required, besides the right nonce and an issue time
        // within 120 seconds of now.
        if (state.revision.isEmpty() || !state.envelope || state.requestNonce.isEmpty() || revision != state.revision
            || manifest[QLatin1String("request_nonce")].toString() != state.requestNonce || !issued
            || std::llabs(now - *issued) > kUnchangedWindowSeconds)
            fail(kBadRevision);
        // Files, envelope and expiry remain those of the last full manifest.
        state.unchanged = true;
        return;
    }

    // Working on a copy means that an entry refused halfway through the list leaves state as it
    // was. The copy also carries requestNonce over.
    ZuvAssetManifestState next = state;
    next.unchanged = false;
    // Has to be set before the entries are read, because safeAssetPath takes the permitted firms
    // and operators from it.
    next.scope = manifest[QLatin1String("scope")].toObject();
    next.files.clear();
    next.order.clear();
    const QString firmFolder = QStringLiteral("FIRMA_") + padId(identity.firm);
    const QString userFolder = QStringLiteral("USER_") + padId(identity.user);
    const QJsonValue filesValue = manifest[QLatin1String("files")];
    if (!filesValue.isArray())
        fail(kBadEntry);
    for (const QJsonValue& value : filesValue.toArray()) {
        if (!value.isObject())
            fail(kBadEntry);
        const QJsonObject entry = value.toObject();
        if (!entry[QLatin1String("path")].isString())
            fail(kBadEntry);
        const QString upper = safeAssetPath(identity, next, entry[QLatin1String("path")].toString()).toUpper();
        const QStringList segments = upper.split(QLatin1Char('/'));
        if (identity.distribution == QLatin1String("common")) {
            for (const QString& s : segments) {
                if (s.startsWith(QLatin1String("FIRMA_")))
                    fail(kOutsideDistribution);
            }
        } else if (identity.distribution == QLatin1String("firm")) {
            // Takes SYS/FIRMA_00012/BASE_SQL.INI for firm 12, but not SYS/BASE_SQL.INI, which has
            // two segments.
            if ((segments[0] != QLatin1String("APL") && segments[0] != QLatin1String("SYS")) || segments.size() < 3
                || (segments[1] != firmFolder && segments[1] != userFolder))
                fail(kOutsideDistribution);
        }
        const auto size = jsonInteger(entry[QLatin1String("size")]);
        // Keys are upper case, so APL/A.CMD and APL/a.cmd collide, and the second one refuses the
        // whole manifest.
        if (!size || *size < 0 || !entry[QLatin1String("sha256")].isString()
            || !isHex64(entry[QLatin1String("sha256")].toString())
            || !validDateTime(entry[QLatin1String("modified")]) || next.files.contains(upper))
            fail(kBadEntry);
        next.files.insert(upper, entry);
        next.order.append(upper);
    }
    next.envelope = envelope;
    next.manifestId = sha256Hex(payload);
    next.issued = issued.value_or(0);
    // Stays empty for a manifest signed by the central key and for an offline certificate.
    next.expiry = authority ? authority->expiry : std::nullopt;
    next.revision = revision;
    state = std::move(next);
}

} // namespace zuv::assets
