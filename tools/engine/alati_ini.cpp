#include "tools/engine/alati_ini.h"

namespace zuv::alati_ini {

namespace {

QStringList splitLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

// The bracketed name when the trimmed line is a section header.
bool sectionName(const QString& line, QString* name)
{
    QString t = line.trimmed();
    if (t.startsWith(QChar(0xFEFF)))
        t = t.mid(1).trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

QString withoutTrailing(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

QHash<QString, QString> readSection(const QString& text, const QString& section)
{
    QHash<QString, QString> pairs;
    bool inside = false;
    for (const QString& raw : splitLines(text)) {
        QString line = raw.trimmed();
        if (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        QString name;
        if (sectionName(line, &name)) {
            inside = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inside || eq <= 0)
            continue;
        pairs.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return pairs;
}

QString encodeValue(const QString& value)
{
    QString out = value;
    out.replace(u'\\', QLatin1String("\\\\"));
    out.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    out.replace(u'\n', QLatin1String("\\n"));
    out.replace(u'\r', QLatin1String("\\n"));
    return out;
}

QString decodeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out.append(value[i]);
            continue;
        }
        const QChar next = value[++i];
        out.append(next == u'n' ? QChar(u'\n') : next);
    }
    return out;
}

bool parseBool(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v.isEmpty() || v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("da");
}

QString valueOrDefault(const QString& value, const QString& fallback)
{
    const QString v = value.trimmed();
    return v.isEmpty() ? fallback : v;
}

AlatiEmailSettings settingsFromText(const QString& text)
{
    const QHash<QString, QString> pairs = readSection(text, QStringLiteral("EMAIL"));
    const AlatiEmailSettings defaults;
    AlatiEmailSettings s;
    s.emailMode = valueOrDefault(pairs.value(QStringLiteral("email_mode")), defaults.emailMode);
    s.defaultTo = pairs.value(QStringLiteral("default_to"));
    s.defaultSubject = valueOrDefault(pairs.value(QStringLiteral("default_subject")), defaults.defaultSubject);
    s.defaultBody = valueOrDefault(decodeValue(pairs.value(QStringLiteral("default_body"))), defaults.defaultBody);
    s.openFolderAfterEmail = parseBool(pairs.value(QStringLiteral("open_folder_after_email")));
    return s;
}

QStringList sectionLines(const AlatiEmailSettings& s)
{
    const AlatiEmailSettings defaults;
    return {
        QStringLiteral("[EMAIL]"),
        QStringLiteral("email_mode=") + valueOrDefault(s.emailMode, defaults.emailMode),
        QStringLiteral("default_to=") + s.defaultTo.trimmed(),
        QStringLiteral("default_subject=") + valueOrDefault(s.defaultSubject, defaults.defaultSubject),
        QStringLiteral("default_body=") + encodeValue(valueOrDefault(s.defaultBody, defaults.defaultBody)),
        QStringLiteral("open_folder_after_email=") + (s.openFolderAfterEmail ? u'1' : u'0'),
    };
}

QString replaceSection(const QString& original, const QStringList& lines)
{
    const QString text = original.startsWith(QChar(0xFEFF)) ? original.mid(1) : original;
    const QStringList old = splitLines(text);
    qsizetype start = -1;
    for (qsizetype i = 0; i < old.size() && start < 0; ++i) {
        QString name;
        if (sectionName(old[i], &name) && name.toLower() == QLatin1String("email"))
            start = i;
    }
    const QString joined = lines.join(u'\n') + u'\n';
    if (start < 0) {
        const QString kept = withoutTrailing(text);
        return kept.isEmpty() ? joined : kept + QStringLiteral("\n\n") + joined;
    }
    qsizetype end = start + 1;
    while (end < old.size() && !sectionName(old[end], nullptr))
        ++end;
    QStringList result = old.mid(0, start);
    result += lines;
    result += old.mid(end);
    return withoutTrailing(result.join(u'\n')) + u'\n';
}

} // namespace zuv::alati_ini

namespace zuv {

QString alatiMailtoLink(const QString& to, const QString& subject, const QString& body)
{
    // Unreserved characters stay; the address keeps its '@', every other byte is percent-encoded.
    const auto encode = [](const QString& v) {
        return QString::fromLatin1(v.toUtf8().toPercentEncoding(QByteArray(), QByteArray(), '%'));
    };
    QString link = QStringLiteral("mailto:") + QString::fromLatin1(to.trimmed().toUtf8().toPercentEncoding("@", QByteArray(), '%'));
    QStringList query;
    if (!subject.trimmed().isEmpty())
        query << QStringLiteral("subject=") + encode(subject.trimmed());
    if (!body.trimmed().isEmpty())
        query << QStringLiteral("body=") + encode(body.trimmed());
    if (!query.isEmpty())
        link += u'?' + query.join(u'&');
    return link;
}

} // namespace zuv
