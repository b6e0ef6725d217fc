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

#include <QRegularExpressionMatch>

#include <functional>
#include <memory>
#include <vector>

namespace zuv {
class ZuvRuntime;
}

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
    friend class ZuvAopNoteFill;
    QJsonArray m_rows;
    QJsonObject m_firm;
    std::function<QDateTime()> m_now;
};

// One text filled a placeholder at a time, from the last match to the first, so that a caller can
// report each placeholder and stop between two. Holds the text's own runtime.
//
//   ZuvAopNoteFill fill(expansion, text);
//   while (!fill.atEnd()) { report(fill.nextMatch()); fill.step(); }
class ZuvAopNoteFill
{
public:
    ZuvAopNoteFill(const ZuvAopNoteExpansion& expansion, const QString& text);
    ~ZuvAopNoteFill();
    ZuvAopNoteFill(const ZuvAopNoteFill&) = delete;
    ZuvAopNoteFill& operator=(const ZuvAopNoteFill&) = delete;

    int count() const { return int(m_matches.size()); }
    bool atEnd() const { return m_next >= m_matches.size(); }
    // The placeholder's text as the document holds it ("#AOP(1001)#").
    QString nextMatch() const;
    // Fills the next placeholder; false when it was a #NAME# of no firm value and stays as it is.
    // A failing #SUM(...)# or #AOP(...)# raises the runtime's error.
    bool step();
    const std::vector<AopNoteReplacement>& replacements() const { return m_out; }

private:
    const ZuvAopNoteExpansion& m_expansion;
    std::unique_ptr<ZuvRuntime> m_runtime;
    std::vector<QRegularExpressionMatch> m_matches; // last first
    size_t m_next = 0;
    std::vector<AopNoteReplacement> m_out;
};

} // namespace zuv::aop
