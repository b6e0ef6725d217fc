#pragma once

// The calculation of the AOP positions of one state form from a ledger snapshot the server
// prepared: each position is the signed sum of its definition lines, a line adding another
// position, a ledger balance or a legacy expression. One object serves one run on the worker of
// the action and is dropped afterwards; it talks to nothing but its own runtime.
//
//   ZuvAopCalculation calc(snapshot, [&](const QString& text) { status.update(text); });
//   QJsonArray changes = calc.run();        // [{"auto": ..., "cena1": "123"}, ...] for aop/commit
//
// Every failure is a ZuvError (or the ZuvNumberError of a stored amount that is not a decimal); a
// stop asked for through `cancel()` is ZuvCancelled.

#include "legacy/interpreter/zuv_number.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_value.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuv::aop {

// Codes equal but for trailing spaces (a tab counts as a character).
bool aopSame(QStringView a, QStringView b);
// Absent, or a text form that is empty or spaces only.
bool aopBlank(const QJsonValue& value);
// The value as an exact decimal; absent is zero. A text that is not a decimal raises the number's
// own parse error.
ZuvNumber aopNumber(const QJsonValue& value);
// The text form the AOP classes compare: strings as they are, numbers in their shortest decimal.
QString aopText(const QJsonValue& value);
// The accepted marks of a row calculated already: true, 1, "1", "T", "t".
bool aopMarked(const QJsonValue& value);
// A runtime for AOP texts: the core functions, no program files, no data source.
void aopPrepareRuntime(ZuvRuntime& rt);

class ZuvAopCalculation
{
public:
    using Progress = std::function<void(const QString&)>;

    // Raises ZuvError when "rows", "journal", "centers", "parameters" or "globals" is missing or of
    // another type, a list element is not a map, or a period date is not a date.
    ZuvAopCalculation(const QJsonObject& snapshot, Progress progress = {});
    ~ZuvAopCalculation();
    ZuvAopCalculation(const ZuvAopCalculation&) = delete;
    ZuvAopCalculation& operator=(const ZuvAopCalculation&) = delete;

    // The whole form in two passes; the new `cena1` of every position and line of the form.
    QJsonArray run();
    // The value of a position reference ("1001", "P1001", "1001-2"), optionally under other units
    // (absent, a code or a legacy array of codes) and another subanalytics code.
    ZuvNumber calculate(const QString& reference, const ZuvValue& oj = {},
                        const std::optional<QString>& sub = std::nullopt);
    // The unscaled ledger balance of an account (a prefix, or exact when it ends with "#").
    ZuvNumber balance(const QString& account, const QString& kind, const ZuvValue& oj = {},
                      const std::optional<QString>& sub = std::nullopt, bool byVal = false,
                      const QString& condition = {});

    std::vector<int> definitions(int positionIndex) const;
    std::vector<int> positions() const;
    const QString& form() const { return m_form; }
    static QString aopReference(const QString& reference);
    QStringList unitList(const ZuvValue& oj) const;
    static ZuvValue runtimeValue(const QString& field, const QJsonValue& value);

    // The rows as the run leaves them (tests and the commit read them).
    const std::vector<QJsonObject>& rows() const { return m_rows; }
    // Journal rows visited by the balance scans so far (every cache miss scans once).
    std::int64_t rowsScanned() const { return m_rowsScanned; }
    // Safe from any thread: the run stops at its next check with ZuvCancelled.
    void cancel() { m_rt.cancelled = true; }
    ZuvRuntime& runtime() { return m_rt; }

    // Journal rows between two checks for a stop and a yield to the host.
    static constexpr std::int64_t kScanSlice = 2000;

private:
    struct Entry;
    class RowScope;

    void evaluateLine(int position, int line, ZuvNumber& sum, bool& ended, const ZuvValue& oj,
                      const std::optional<QString>& sub);
    ZuvNumber scaled(const ZuvNumber& amount) const;
    ZuvRecord recordOf(const QJsonObject& row) const;
    void indexJournal();

    std::vector<QJsonObject> m_rows;
    std::vector<Entry> m_journal;
    std::vector<int> m_byAccount; // journal indices sorted by account, journal order within one
    std::vector<QJsonObject> m_journalRows;
    std::vector<QJsonObject> m_centers;
    QJsonObject m_parameters;
    QJsonObject m_globals;
    Progress m_progress;
    ZuvRuntime m_rt;
    QString m_form;
    QDate m_from;
    QDate m_to;
    bool m_byNalog = false;
    int m_digits = 3;
    int m_decimals = 0;
    ZuvNumber m_divisor;
    QString m_opening;
    QSet<QString> m_inProgress;
    QHash<QString, ZuvNumber> m_cache;
    std::int64_t m_rowsScanned = 0;
};

} // namespace zuv::aop
