#pragma once

#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/interpreter/zuv_value.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zuv {

class ZuvLocalControl;
class ZuvLocalEngine;
class ZuvRuntime;

// Refuses a watch expression tree that could change data ("Praćenje ne sme menjati podatke") or
// calls anything but the read-only functions a watch may use ("Poziv nije dozvoljen u praćenju").
// The root is checked first, then its children.
void zuvCheckWatch(const ZuvNode& node);

// The debugger of one local report run: it stands in the runtime's step hook (statement stops at
// breakpoints and steps) and statement hook (BREAK and DEBUG, every other command passed on to the
// hook installed before), and asks the job "debug" at each stop, with the watches, variables,
// work areas and a page of the area browsed. It takes its hooks back out when it goes.
class ZuvDebugHooks
{
public:
    ZuvDebugHooks(ZuvLocalEngine& engine, ZuvLocalControl& control, std::optional<QVariantMap> debug);
    ~ZuvDebugHooks();
    ZuvDebugHooks(const ZuvDebugHooks&) = delete;
    ZuvDebugHooks& operator=(const ZuvDebugHooks&) = delete;

    const QString& currentFile() const { return m_currentFile; }
    int currentLine() const { return m_currentLine; }
    const std::optional<QVariantMap>& debug() const { return m_debug; }
    int stepDepth() const { return m_stepDepth; }
    const std::optional<QStringList>& pendingWatches() const { return m_pendingWatches; }

    // Called before every statement of a CMD program or IO script.
    void step(const QString& source, int line, const QString& text, ZuvRuntime& runtime);
    // BREAK and DEBUG; every other command goes to the hook that was installed before.
    bool command(const QString& word, const QString& rest);
    // One debugger stop: asks "debug" until the answer resumes the run.
    void pause(const QString& reason, const std::optional<QString>& error = std::nullopt, bool finished = false);
    // A watch expression's value; ZuvError when it could change data or calls a refused function.
    ZuvValue watch(const QString& expression);

private:
    QVariant ask(const QVariantMap& question);
    QVariantList commandValues(const QStringList& expressions);
    int depth() const;

    ZuvLocalEngine& m_engine;
    ZuvLocalControl& m_control;
    ZuvRuntime& m_runtime;
    QString m_currentFile;
    int m_currentLine = 0;
    std::optional<QVariantMap> m_debug;
    int m_stepDepth = 0;
    std::optional<QStringList> m_pendingWatches;
    std::function<bool(const QString&, const QString&)> m_previousCommandHook;
};

} // namespace zuv
