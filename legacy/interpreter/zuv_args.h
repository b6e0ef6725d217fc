#pragma once

// The arguments of a legacy function call and the handler types a runtime calls with them.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_value.h"

#include <functional>
#include <utility>

namespace zuv {

class ZuvRuntime;

// The evaluated arguments of a legacy function call. Required arguments are read with the typed
// accessors, which raise ZuvRangeFailure for a missing position and ZuvTypeFailure for a value of
// the wrong kind; optional ones with arg(), where nil counts as omitted.
class ZuvArgs
{
public:
    ZuvArgs(const ZuvValue* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}
    ZuvArgs(const ZuvList& list)
        : m_data(list.data())
        , m_size(list.size())
    {}

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const ZuvValue* begin() const { return m_data; }
    const ZuvValue* end() const { return m_data + m_size; }
    // Present and not nil.
    bool has(size_t i) const { return i < m_size && !m_data[i].isNil(); }
    [[gnu::always_inline]] const ZuvValue& at(size_t i) const;
    [[gnu::always_inline]] const ZuvValue& operator[](size_t i) const { return at(i); }
    ZuvValue arg(size_t i, const ZuvValue& fallback = {}) const { return has(i) ? m_data[i] : fallback; }
    [[gnu::always_inline]] const QString& text(size_t i) const;
    const ZuvArray& array(size_t i) const;
    bool logical(size_t i) const;
    ZuvNumber number(size_t i) const;
    [[gnu::always_inline]] std::int64_t integer(size_t i) const;
    // The flag rule: a default-false flag is true only for .T., a default-true flag false only for .F.
    bool flag(size_t i, bool fallback) const;
    ZuvList list(size_t from = 0) const;
    // The text at i for a result made from it. Arguments the call owns (the evaluator's
    // temporaries) are moved out, so a trimmed, cut or padded result can reuse the buffer when
    // nothing else shares it; the argument is then empty: read each text before taking it, once.
    [[gnu::always_inline]] QString takeText(size_t i) const;
    // Whether takeText(i) moves the text out rather than copying it.
    bool owns(size_t i) const { return m_owned && (i >= 8 || !((m_borrowed >> i) & 1)); }
    // Arguments that are the call's own temporaries (see takeText), but for those of the first
    // eight whose bit is set in `borrowed`: literals, and the values of variables lent to a
    // constant function.
    static ZuvArgs owned(ZuvValue* data, size_t size, std::uint8_t borrowed = 0)
    {
        ZuvArgs args(data, size);
        args.m_owned = true;
        args.m_borrowed = borrowed;
        return args;
    }

private:
    const ZuvValue* m_data;
    size_t m_size;
    bool m_owned = false;
    std::uint8_t m_borrowed = 0;
};

// Read by nearly every built-in call: inline (also where the compiler would call a copy of it).
[[gnu::always_inline]] inline const ZuvValue& ZuvArgs::at(size_t i) const
{
    if (i >= m_size)
        throw ZuvRangeFailure();
    return m_data[i];
}

[[gnu::always_inline]] inline const QString& ZuvArgs::text(size_t i) const
{
    const ZuvValue& v = at(i);
    if (!v.isText())
        throw ZuvTypeFailure();
    return v.text();
}

[[gnu::always_inline]] inline std::int64_t ZuvArgs::integer(size_t i) const
{
    // Widths, counts and positions are whole numbers held small: read at once.
    const ZuvValue& v = at(i);
    if (v.isNumber() && v.number().decimals() == 0 && v.number().fitsInt64())
        return v.number().smallMantissa();
    return zuvInteger(v);
}

[[gnu::always_inline]] inline QString ZuvArgs::takeText(size_t i) const
{
    const QString& t = text(i);
    if (owns(i))
        return std::move(const_cast<QString&>(t));
    return t;
}

using ZuvFunction = std::function<ZuvValue(ZuvRuntime&, const ZuvArgs&)>;
// A handler without state of its own (a lambda that captures nothing): called directly by the
// evaluator.
using ZuvPlainFunction = ZuvValue (*)(ZuvRuntime&, const ZuvArgs&);
using ZuvCompiledHandler = std::function<ZuvValue(ZuvRuntime&)>;
// A compiled routine as generated code holds it: called directly, not through a handler.
using ZuvCompiledRoutine = ZuvValue (*)(ZuvRuntime&);

} // namespace zuv
