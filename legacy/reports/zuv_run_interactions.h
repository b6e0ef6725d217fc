#pragma once

#include "legacy/interpreter/zuv_value.h"
#include "legacy/reports/zuv_debug_hooks.h"

#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace zuv {

class ZuvArgs;
class ZuvLocalControl;
class ZuvLocalEngine;
class ZuvRuntime;
class ZuvUIRuntime;

// Connects one local report run to the user: messages, choices, menus, the keyboard state, work-area
// browsing and the printer questions become questions of the job; it builds the run's legacy dialog
// runtime and carries the debugger (ZuvDebugHooks: statement stops, BREAK and DEBUG, watches).
class ZuvInteractions
{
public:
    ZuvInteractions(ZuvLocalEngine& engine, ZuvLocalControl& control, std::optional<QVariantMap> debug = std::nullopt);
    ~ZuvInteractions();
    ZuvInteractions(const ZuvInteractions&) = delete;
    ZuvInteractions& operator=(const ZuvInteractions&) = delete;

    ZuvUIRuntime& dialogs() { return *m_dialogs; }
    const QString& currentFile() const { return m_debugger.currentFile(); }
    int currentLine() const { return m_debugger.currentLine(); }
    const std::optional<QVariantMap>& debug() const { return m_debugger.debug(); }
    int stepDepth() const { return m_debugger.stepDepth(); }
    const std::optional<QStringList>& pendingWatches() const { return m_debugger.pendingWatches(); }

    // Adds one line to the fallback message windows.
    void progress(const QString& text);

    // ---- debugger
    // One debugger stop: asks "debug" until the answer resumes the run.
    void pause(const QString& reason, const std::optional<QString>& error = std::nullopt, bool finished = false);
    // A watch expression's value; ZuvError when it could change data or calls a refused function.
    ZuvValue watch(const QString& expression);

private:
    void registerFunctions();
    ZuvValue choice(const ZuvArgs& args);
    QVariant ask(const QVariantMap& question);
    void publishWindows();

    ZuvLocalEngine& m_engine;
    ZuvLocalControl& m_control;
    ZuvRuntime& m_runtime;
    QVariantList m_windows;
    std::unique_ptr<ZuvUIRuntime> m_dialogs;
    // Last, so that it is made after the rest and takes its hooks out before the rest goes.
    ZuvDebugHooks m_debugger;
};

// The short display text of a legacy value (debugger values, browse pages, message windows).
QString zuvPreview(const ZuvValue& value, int depth = 0);
// One page of up to 100 rows of a work area, from the offset (clamped to the area's last page).
QVariantMap zuvAreaPage(ZuvRuntime& runtime, const QString& alias, std::int64_t offset);

} // namespace zuv
