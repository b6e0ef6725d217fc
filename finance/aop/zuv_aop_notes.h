#pragma once

// The placeholders of the notes to the statements, filled from an AOP snapshot: #AOP(reference)#
// (a position's value or name), #SUM(expression)# (a legacy expression) and #NAME# (the firm's
// data, the date and the time). One expansion works on the plain text of one body or table cell
// and says what to put where; the rich document applies the replacements to itself.
//
//   ZuvAopNoteExpansion expansion(snapshot.rows, snapshot.globals);
//   for (const AopNoteReplacement& r : expansion.expand(cellText, progress)) ...   // last first

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

namespace zuv::aop {

struct AopNoteReplacement
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString value;
};

class ZuvAopNoteExpansion
{
public:
    using Progress = std::function<void(const QString&)>;

    // ZuvError when `globals` has no "*" map of the firm's settings.
    ZuvAopNoteExpansion(QJsonArray rows, const QJsonObject& globals, std::function<QDateTime()> now = {});

    // The replacements of one text, from the last match to the first; each text gets a runtime of
    // its own. A failing #SUM(...)# or #AOP(...)# raises the runtime's error; `progress` may throw
    // to stop.
    std::vector<AopNoteReplacement> expand(const QString& text, const Progress& progress = {}) const;
    // The number of placeholders the text holds (#NAME# of no firm value counted too).
    static int placeholderCount(const QString& text);
    // The text with the replacements made.
    static QString apply(QString text, const std::vector<AopNoteReplacement>& replacements);
    // The GET_AOP reference of the inner text of #AOP(...)#: "1001" gives "##:$:1001",
    // "01:PG1001" gives "01:$.1001".
    static QString reference(const QString& inner);
    // The firm value or date or time of a #NAME#; false for a name that is none of them.
    bool firmValue(const QString& name, QString& value) const;

private:
    QJsonArray m_rows;
    QJsonObject m_firm;
    std::function<QDateTime()> m_now;
};

} // namespace zuv::aop
