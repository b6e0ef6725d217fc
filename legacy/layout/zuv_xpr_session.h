#pragma once

#include "legacy/layout/zuv_xpr_report.h"

#include <functional>

namespace zuv {

// The graphic-print part of one run: the XPR statements (REPORT, PRINT, ?, ??, GRAPH, FONT,
// NEWPAGE) taught to the interpreter, the functions XPR_REPORT, T_REP3, START_FRLN and END_FRLN,
// the current report and the count of graphic operations of the whole run.
class ZuvXprSession
{
public:
    using OnReport = std::function<void(const ZuvFrpPrepared&)>;
    using CallFrp = std::function<ZuvValue(const ZuvList&)>;

    ZuvXprSession(ZuvRuntime& runtime, OnReport onReport, CallFrp callFrp);

    ZuvRuntime& runtime() const { return m_runtime; }
    std::shared_ptr<ZuvXprReport> newReport(const ZuvList& args, bool legacy = false);
    void flush();
    // Called before every recorded item: makes the report current and counts the operation.
    void touch(ZuvXprReport& report);
    // One XPR statement; false when the word is none of them.
    bool command(const QString& word, const QString& rest);
    const std::shared_ptr<ZuvXprReport>& report() const { return m_report; }
    // The current report, made with no arguments when there is none.
    std::shared_ptr<ZuvXprReport> currentReport();
    CallFrp& callFrp() { return m_callFrp; }
    void deliver(const ZuvFrpPrepared& prepared);

    struct Clauses
    {
        QString head;
        QMap<QString, QString> values;
        bool has(const QString& key) const { return values.contains(key); }
    };
    // The operand text of a statement split into its head and its named clauses.
    static Clauses named(const QString& text);

private:
    ZuvRuntime& m_runtime;
    OnReport m_onReport;
    CallFrp m_callFrp;
    std::shared_ptr<ZuvXprReport> m_report;
    std::int64_t m_operations = 0;
};

} // namespace zuv
