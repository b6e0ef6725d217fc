#include "legacy/reports/zuv_io_syntax.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace zuv {

namespace {

QString chopOne(QString value)
{
    while (!value.isEmpty() && value.back().isSpace())
        value.chop(1);
    if (value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
}

// The blanks around a statement's tag: tab, line feed, vertical tab, form feed, carriage return and
// space, no other.
bool isStatementBlank(QChar c)
{
    return c.unicode() == u' ' || (c.unicode() >= 9 && c.unicode() <= 13);
}

// A statement line: blanks, "<TAG>" of letters and underscores, blanks, then the end or "=", blanks
// and the value, the rest of the line. Without "=" the value is null; after it, empty at the least.
bool readStatement(const QString& line, QString& tag, QString& value)
{
    const QChar* units = line.constData();
    const qsizetype size = line.size();
    qsizetype at = 0;
    while (at < size && isStatementBlank(units[at]))
        ++at;
    if (at == size || units[at] != u'<')
        return false;
    const qsizetype tagStart = ++at;
    auto isTagUnit = [](char16_t u) { return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_'; };
    while (at < size && isTagUnit(units[at].unicode()))
        ++at;
    if (at == tagStart || at == size || units[at] != u'>')
        return false;
    const qsizetype tagEnd = at++;
    while (at < size && isStatementBlank(units[at]))
        ++at;
    if (at < size && units[at] != u'=')
        return false;
    tag = QString(units + tagStart, tagEnd - tagStart);
    if (at == size) {
        value = QString();
        return true;
    }
    ++at;
    while (at < size && isStatementBlank(units[at]))
        ++at;
    value = QString(units + at, size - at);
    return true;
}

} // namespace

std::vector<ZuvIoStatement> zuvIoStatements(const QString& text)
{
    std::vector<ZuvIoStatement> statements;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString tag;
    QString value;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Files written on Windows end their lines with CR LF; the CR is no part of a value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (readStatement(line, tag, value)) {
            statements.push_back({zuvUpperName(tag), i + 1, chopOne(value)});
            continue;
        }
        const QString stripped = line.trimmed().isEmpty() ? QString() : line.mid(line.indexOf(QRegularExpression(QStringLiteral("\\S"))));
        if (stripped.startsWith(QLatin1Char('=')) && !stripped.startsWith(QLatin1String("=="))) {
            if (statements.empty())
                throw ZuvError(QStringLiteral("IO nastavak bez naredbe"));
            statements.back().value += chopOne(stripped.mid(1));
            continue;
        }
        // Everything else is no statement: blank lines, comments, "==" rules, and tag lines whose
        // value is not introduced by "=" (old scripts use those as notes).
    }
    return statements;
}

ZuvIoTag zuvIoTag(const QString& tag)
{
    static const QHash<QString, ZuvIoTag> kTags = {
        {QStringLiteral("FN"), ZuvIoTag::Fn},           {QStringLiteral("IF"), ZuvIoTag::If},
        {QStringLiteral("ELSE"), ZuvIoTag::Else},       {QStringLiteral("ENDIF"), ZuvIoTag::EndIf},
        {QStringLiteral("FOR"), ZuvIoTag::For},         {QStringLiteral("DO"), ZuvIoTag::Do},
        {QStringLiteral("NEXT"), ZuvIoTag::Next},       {QStringLiteral("ENDDO"), ZuvIoTag::EndDo},
        {QStringLiteral("LOOP"), ZuvIoTag::Loop},       {QStringLiteral("EXIT"), ZuvIoTag::Exit},
        {QStringLiteral("RETURN"), ZuvIoTag::Return},   {QStringLiteral("STOP"), ZuvIoTag::Stop},
        {QStringLiteral("STATUS"), ZuvIoTag::Status},   {QStringLiteral("MONITOR"), ZuvIoTag::Monitor},
        {QStringLiteral("CALL_IZV"), ZuvIoTag::CallIzv}, {QStringLiteral("OPEN_BASE"), ZuvIoTag::OpenBase},
        {QStringLiteral("CLOSE_BASE"), ZuvIoTag::CloseBase}, {QStringLiteral("ADD_REC"), ZuvIoTag::AddRec},
        {QStringLiteral("REPL"), ZuvIoTag::Repl},       {QStringLiteral("ZAP"), ZuvIoTag::Zap},
        {QStringLiteral("INDEX"), ZuvIoTag::Index},     {QStringLiteral("ORDER"), ZuvIoTag::Order},
        {QStringLiteral("DBF_NAME"), ZuvIoTag::DbfName}, {QStringLiteral("PRINT"), ZuvIoTag::Print},
        {QStringLiteral("EJECT"), ZuvIoTag::Eject},     {QStringLiteral("PRINT_YX"), ZuvIoTag::PrintYx},
        {QStringLiteral("IZV_START"), ZuvIoTag::IzvStart}, {QStringLiteral("IZV_END"), ZuvIoTag::IzvEnd},
    };
    return kTags.value(tag, ZuvIoTag::Unknown);
}

} // namespace zuv
