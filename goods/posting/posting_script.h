#pragma once

// PostingScript: a posting run's side of its legacy runtime, which every part of the run reads and
// writes through: variables by name (their slots remembered while the context's variables stay
// put), expressions whose failure names them, work areas, the first matching row of a table, and
// the accessors every part reads values with.

#include "goods/posting/posting_data.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <utility>

namespace zuv {

class PostingScript
{
public:
    PostingScript(ZuvRuntime& rt, const PostingData& data) : m_rt(rt), m_data(data) {}
    PostingScript(const PostingScript&) = delete;
    PostingScript& operator=(const PostingScript&) = delete;

    ZuvRuntime& rt() { return m_rt; }

    // ---- value accessors
    static QString s(const ZuvValue& value) { return postingText(value); }
    static ZuvNumber n(const ZuvValue& value);
    static bool empty(const ZuvValue& value) { return ZuvRuntime::empty(value); }
    static bool flag(const ZuvValue& value, bool fallback = false);
    static const ZuvValue& field(const ZuvRecord& row, QStringView name);
    static bool key(const ZuvValue& value, const QString& text, int width);
    static bool sameDocument(const ZuvRecord& a, const ZuvRecord& b);

    // ---- the runtime
    // Publishes runtime variables (upper-case names), in order.
    void vars(std::initializer_list<std::pair<QString, ZuvValue>> values);
    void var(const QString& name, ZuvValue value) { slot(name) = std::move(value); }
    // The variable's slot; remembered for literal names while the context's variables stay put.
    ZuvValue& slot(const QString& upperName);
    // A legacy variable, or nothing when it is nowhere.
    ZuvValue optionalVariable(const QString& name);
    // Evaluates an expression; a failure other than a cancellation names the expression.
    ZuvValue expr(const QString& text);
    ZuvNumber amount(const QString& text) { return n(expr(text)); }
    // The first row of the table whose field equals the value; an empty row when none does.
    ZuvRecord row(const QString& table, const QString& fieldName, const ZuvValue& value) const;
    // Opens (or reopens) a work area over the rows.
    void area(const QString& name, const std::vector<ZuvRecord>& rows);
    // ZuvCancelled when the run has been cancelled.
    void tick() const { m_rt.throwIfCancelled(); }

private:
    ZuvRuntime& m_rt;
    const PostingData& m_data;
    std::unordered_map<const void*, ZuvValue*> m_slots;
    std::uint64_t m_slotsVersion = 0;
};

} // namespace zuv
