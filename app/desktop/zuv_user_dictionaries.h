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

    // The setting, or none when the INI text does not have it.
    std::optional<QString> value(const QString& name) const;
    const QHash<QString, QString>& settings() const { return m_settings; }

    // Ledger orders ask for an object: UNOS_OBJEKTA_U_NALOGU_GLK is .T., T, TRUE or 1.
    bool financialObject() const;
    // SIF_1, SIF_2, SIF_3 and BRDOK2 of ledger orders, each empty when not set.
    QList<std::pair<QString, QString>> financialDetails() const;
    // The user code lists of a module: "sif_1" .. "sif_3" with the labels of ROBNO_SIF_n (goods,
    // "rob") or GLK_NALOG_SIF_n (any other module), in that order, only those set and not empty.
    QList<std::pair<QString, QString>> labels(const QString& module) const;

private:
    QHash<QString, QString> m_settings;
};

} // namespace zuv
