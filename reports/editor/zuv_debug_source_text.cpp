/*
 * Finds file names, line numbers and source keys in program lines and interpreter messages by
 * pattern matching, and answers nullopt when nothing fits. The two lookups of called files share
 * quotedArgument and try the calls in table order, so the table and not the position in the line
 * decides which call wins.
 */
#include "reports/editor/zuv_debug_source_text.h"

#include <QRegularExpression>

namespace zuv {

namespace {

// A call by name with a quoted first argument: the quoted text, or none.
QString quotedArgument(const QString& line, const char* call)
{
    // The name must start at a word boundary and its first argument must be a quoted literal;
    // otherwise nothing is captured and the result is empty. Only the first fitting call of that
    // name counts.
    const QRegularExpression pattern(QStringLiteral("\\b%1\\s*\\(\\s*['\"]([^'\"]+)['\"]").arg(QLatin1String(call)),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(line).captured(1);
}

} // namespace

std::optional<QString> zuvReferencedFile(const QString& line)
{
    static const std::pair<const char*, const char*> calls[] = {
        {"CALL_FRP", ".FRP"}, {"FN_IO", ".IO"}, {"CALL_IO", ".IO"}, {"RUNCMD", ".CMD"}, {"SP_IZV", ".IZV"}};
    static const QRegularExpression known(QStringLiteral("\\.(CMD|FRP|IO|IZV|ICH|MNU)$"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& [name, suffix] : calls) {
        const QString file = quotedArgument(line, name).trimmed();
        if (file.isEmpty())
            continue;
        // RUNCMD("NALOG") gives NALOG.CMD, while RUNCMD("NALOG.IO") stays as it is.
        return known.match(file).hasMatch() ? file : file + QLatin1String(suffix);
    }
    // A quoted program name anywhere in the line.
    static const QRegularExpression quoted(QStringLiteral("['\"]([^'\"]*)['\"]"));
    // The pattern takes empty quotes too, so that pairs stay in step: in '' + 'A.CMD' the first
    // match uses up both leading quotes and the second is A.CMD.
    for (auto it = quoted.globalMatch(line); it.hasNext();) {
        const QString file = it.next().captured(1).trimmed();
        if (known.match(file).hasMatch())
            return file;
    }
    return std::nullopt;
}

std::optional<QString> zuvDebugCalledFile(const QString& line)
{
    static const std::pair<const char*, const char*> calls[] = {{"CALL_FRP", ".FRP"}, {"RUNCMD", ".CMD"}, {"FN_IO", ".IO"}, {"SP_IZV", ""}};
    // Only a dot in the last path part counts: DIR.OLD/PROG has no extension here.
    static const QRegularExpression extension(QStringLiteral("\\.[\\p{L}\\p{N}]+$"));
    for (const auto& [name, suffix] : calls) {
        QString file = quotedArgument(line, name);
        // A blank name opens nothing; the next call may still name a file.
        if (file.trimmed().isEmpty())
            continue;
        file.replace(u'\\', u'/');
        return extension.match(file).hasMatch() ? file : file + QLatin1String(suffix);
    }
    return std::nullopt;
}

std::optional<std::pair<QString, int>> zuvErrorLocation(const QString& text)
{
    static const QRegularExpression place(QStringLiteral("([A-Z0-9_./\\\\-]+\\.(?:CMD|IO|FRP|IZV)):(\\d*):"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::optional<std::pair<QString, int>> last;
    for (auto it = place.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        bool ok = false;
        const int line = m.captured(2).toInt(&ok);
        last = std::make_pair(m.captured(1), ok ? line : 1);
    }
    return last;
}

std::optional<QString> zuvSourceKeyFor(const QStringList& keys, const QString& name)
{
    const auto comparable = [](QString text) { return text.replace(u'\\', u'/').toUpper(); };
    const QString wanted = comparable(name);
    for (const QString& key : keys) {
        const QString candidate = comparable(key);
        // The added "/" keeps PROG.CMD from matching XPROG.CMD, while KADR/PROG.CMD fits. An
        // earlier key that fits by its ending wins over a later equal one, and the key is returned
        // in its own spelling.
        if (candidate == wanted || candidate.endsWith(u'/' + wanted) || wanted.endsWith(u'/' + candidate))
            return key;
    }
    return std::nullopt;
}

} // namespace zuv
