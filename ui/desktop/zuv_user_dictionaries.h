#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace zuv {

// The firm's settings of its user-defined code lists, read from its legacy ZUV.INI text: one map
// of setting name (upper case) to value, the settings of every section together.
class ZuvUserDictionaries
{
public:
    static ZuvUserDictionaries fromIni(const QString& text);
    // The firm's ZUV.INI of the session, through the process-wide INI cache. Blocking: call it off
    // the UI thread. Failures of the INI request pass on.
    static ZuvUserDictionaries load(const ZuvDesktopSession& session);

    std::optional<QString> setting(const QString& name) const;
    // The user code lists of a module: "sif_1" .. "sif_3" with the labels of ROBNO_SIF_n (goods,
    // "rob") or GLK_NALOG_SIF_n (any other module), in that order, only those set and not empty.
    QList<std::pair<QString, QString>> labels(const QString& module) const;

private:
    QHash<QString, QString> m_settings;
};

} // namespace zuv
