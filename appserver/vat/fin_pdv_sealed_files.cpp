#include "appserver/vat/fin_pdv_sealed_files.h"

#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zuv::appserver::pdv {

namespace {

// Bytes 1 to 3 of a table's header: the date it was written, the one part that may differ.
constexpr qsizetype kDateFrom = 1;
constexpr qsizetype kDateTo = 4;

QString fieldNames(const QList<ZuvField>& fields)
{
    QStringList names;
    for (const ZuvField& f : fields)
        names.append(QStringLiteral("%1 %2(%3,%4)").arg(f.name(), QString(f.type())).arg(f.length()).arg(f.decimals()));
    return names.join(QStringLiteral(", "));
}

QString differs(const QString& what)
{
    return QStringLiteral("DBF obračuna se ne slaže sa obračunom servera: ") + what;
}

// The first field of two records that differs, named with both values; the mark of a deleted
// record counts as its own field.
QString recordDifference(const QList<ZuvField>& fields, qint64 record, QByteArrayView mine, QByteArrayView theirs)
{
    const QString row = QStringLiteral("zapis ") + QString::number(record + 1);
    if (mine[0] != theirs[0])
        return row + QStringLiteral(": oznaka brisanja");
    qsizetype at = 1;
    for (const ZuvField& f : fields) {
        const QByteArrayView a = mine.sliced(at, f.length());
        const QByteArrayView b = theirs.sliced(at, f.length());
        if (a != b)
            return row + u' ' + f.name() + QStringLiteral(": poslato ") + decode852(b).trimmed() + QStringLiteral(", obračun servera ")
                   + decode852(a).trimmed();
        at += f.length();
    }
    return row;
}

} // namespace

std::optional<QString> dbfProblem(const QByteArray& sent)
{
    try {
        ZuvDbfFile::decode(sent);
    } catch (const ZuvError& e) {
        return QStringLiteral("DBF obračuna nije ispravan: ") + e.message();
    }
    return std::nullopt;
}

std::optional<QString> dbfDifference(const QByteArray& made, const QByteArray& sent)
{
    const ZuvDbfLayout mine = ZuvDbfFile::layout(made.constData(), made.size());
    const ZuvDbfLayout theirs = ZuvDbfFile::layout(sent.constData(), sent.size());
    if (mine.fields != theirs.fields)
        return differs(QStringLiteral("polja ") + fieldNames(theirs.fields) + QStringLiteral(" umesto ") + fieldNames(mine.fields));
    if (mine.count != theirs.count)
        return differs(QStringLiteral("broj zapisa: poslato %1, obračun servera %2").arg(theirs.count).arg(mine.count));
    for (qint64 i = 0; i < mine.count; ++i) {
        const QByteArrayView a = QByteArrayView(made).sliced(mine.headerLength + i * mine.recordLength, mine.recordLength);
        const QByteArrayView b = QByteArrayView(sent).sliced(theirs.headerLength + i * theirs.recordLength, theirs.recordLength);
        if (a != b)
            return differs(recordDifference(mine.fields, i, a, b));
    }
    // The rest of the header and what follows the records are the writer's own bytes.
    const QByteArrayView a(made);
    const QByteArrayView b(sent);
    if (a.size() != b.size() || a.first(kDateFrom) != b.first(kDateFrom)
        || a.sliced(kDateTo, mine.headerLength - kDateTo) != b.sliced(kDateTo, theirs.headerLength - kDateTo)
        || a.sliced(mine.headerLength + mine.count * mine.recordLength) != b.sliced(theirs.headerLength + theirs.count * theirs.recordLength))
        return differs(QStringLiteral("zaglavlje tabele"));
    return std::nullopt;
}

bool isPdf(const QByteArray& bytes)
{
    static const QRegularExpression header(QStringLiteral("^%PDF-[0-9]\\.[0-9]"));
    if (!header.match(QString::fromLatin1(bytes.left(8))).hasMatch())
        return false;
    // The end names where the cross-reference starts: a table ("xref") or a stream ("n g obj").
    static const QRegularExpression end(QStringLiteral("startxref\\s+([0-9]{1,12})\\s+%%EOF\\s*$"));
    const QByteArray tail = bytes.right(1024);
    const QRegularExpressionMatch m = end.match(QString::fromLatin1(tail));
    if (!m.hasMatch())
        return false;
    const qint64 at = m.captured(1).toLongLong();
    if (at <= 0 || at >= bytes.size())
        return false;
    static const QRegularExpression xref(QStringLiteral("^(xref|[0-9]+\\s+[0-9]+\\s+obj)"));
    return xref.match(QString::fromLatin1(bytes.mid(at, 32))).hasMatch();
}

std::optional<QString> archiveProblem(const PdvBundleEntries& entries, const QString& calculationSha256)
{
    for (const auto& [name, bytes] : entries) {
        if (!name.toLower().endsWith(QLatin1String(".pdf")))
            continue;
        if (!isPdf(bytes))
            return name + QStringLiteral(" u arhivi obračuna nije PDF.");
        if (!name.startsWith(QLatin1String("pripremljeni/")))
            continue;
        const QString sideName = name + QStringLiteral(".json");
        const auto side = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == sideName; });
        const QJsonObject tie = side == entries.end() ? QJsonObject() : QJsonDocument::fromJson(side->second).object();
        if (tie.value(QStringLiteral("calculation_sha256")).toString() != calculationSha256
            || tie.value(QStringLiteral("sha256")).toString() != pdvSha256(bytes))
            return name + QStringLiteral(" u arhivi nije pripremljen iz ovog obračuna.");
    }
    return std::nullopt;
}

} // namespace zuv::appserver::pdv
