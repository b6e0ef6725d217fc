// The firm's ZUV.INI settings: the firm's own file in its system folder of the asset tree
// (assets/SYS/FIRMA_<firm>/ZUV.INI), else the settings every firm starts with.

#include "appserver/http/request_context.h"

#include <QDir>
#include <optional>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace zuv::appserver;

namespace {

// A firm's INI is small; anything larger is not an INI file.
constexpr qint64 kMaxIniBytes = 1 << 20;

QString defaultIni(const RequestContext& ctx)
{
    return QStringLiteral("[OPSTE]\nFIRMA=%1\nGODINA=%2\n[ROBNO]\nCENE_SA_PDV=D\n").arg(ctx.firmId, ctx.posGod);
}

// The firm's own file, or none. The firm id has passed the access check; it still must be a plain
// name before it becomes part of a path.
std::optional<QString> firmIni(const RequestContext& ctx)
{
    static const QRegularExpression plainId(QStringLiteral("^[0-9A-Za-z_-]+$"));
    if (!plainId.match(ctx.firmId).hasMatch())
        return std::nullopt;
    QFile file(QDir(ctx.server.config().dataDir)
                   .filePath(QStringLiteral("assets/SYS/FIRMA_") + ctx.firmId + QStringLiteral("/ZUV.INI")));
    if (!file.exists())
        return std::nullopt;
    if (file.size() > kMaxIniBytes)
        throw HttpError(422, QStringLiteral("ZUV.INI firme je prevelik."));
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(500, QStringLiteral("ZUV.INI firme nije moguće pročitati."));
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Older files are in the legacy 8-bit code page; their letters stay readable as Latin-1 rather
    // than the whole file being refused.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

// Sections of name = value lines, as the legacy INI reader sees them (names upper case).
QJsonObject sectionsOf(const QString& text)
{
    QJsonObject sections;
    QString section;
    QJsonObject current;
    const auto flush = [&] {
        if (!current.isEmpty() || !section.isEmpty())
            sections.insert(section, current);
    };
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            flush();
            section = line.mid(1, line.size() - 2).trimmed().toUpper();
            current = sections.value(section).toObject();
            continue;
        }
        if (line.startsWith(QLatin1String("//")) || line.startsWith(u'*') || line.startsWith(u';'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        current.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
    }
    flush();
    return sections;
}

} // namespace

ZUV_SERVER_ROUTES(zuv_ini)
{
    routes.get(QStringLiteral("/rob/ui/zuv-ini"), Access::Firm, [](RequestContext& ctx) {
        const QString text = firmIni(ctx).value_or(defaultIni(ctx));
        return Reply::ok({{"firm_id", ctx.firmId}, {"pos_god", ctx.posGod}, {"text", text}, {"sections", sectionsOf(text)}});
    });
}
