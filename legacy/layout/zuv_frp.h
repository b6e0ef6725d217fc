#pragma once

#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <functional>
#include <optional>
#include <vector>

namespace zuv {

class ZuvRuntime;

// The FRP compiler of one run: compiles a banded report layout against the data the running
// program prepared (an inline array, a DBF table in index order or a work area), running the
// layout's code lines and per-row hooks in the run's runtime. Nothing is drawn here.
class ZuvFrp
{
public:
    // The record numbers (from 1) of an open DBF table in index order, or nothing when the alias
    // is no DBF table of the run.
    using DbfOrder = std::function<std::optional<std::vector<std::int64_t>>(const QString& alias)>;

    explicit ZuvFrp(ZuvRuntime& runtime, DbfOrder dbfOrder = {});

    // Compiles a layout given as text or as an array of lines and {command, value} pairs. `name`
    // prefixes the errors and is the program name the statement-step hook sees. ZuvError with the
    // layout's texts; ZuvCancelled passes unchanged.
    ZuvFrpPrepared prepare(const ZuvValue& source, const QString& name);

    // The legacy expression text that yields the value; a code block is parked in a public
    // variable whose name is never used twice in the process.
    QString literal(const ZuvValue& value);
    // A hook's value: a block is run, a text evaluated, anything else is the value itself.
    ZuvValue invoke(const ZuvValue& value);

    // The numbered lines of a layout, loops not yet expanded.
    QList<ZuvLine> sourceLines(const ZuvValue& source);

private:
    // One prepare: its state and its steps (zuv_frp.cpp).
    struct Compilation;
    void program(const ZuvValue& source, const std::vector<bool>& ifStack,
                 const std::function<void(const ZuvLine&)>& consume);

    ZuvRuntime& m_runtime;
    DbfOrder m_dbfOrder;
};

} // namespace zuv
