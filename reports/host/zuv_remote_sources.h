#pragma once

#include "legacy/data/zuv_route.h"
#include "legacy/interpreter/zuv_sources.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

#include <optional>

namespace zuv {

// The program files of one report run through the run's request function: "source" reads a file,
// "source-resolve" names many at once. Each answer is remembered for the run (a file that is not
// there as well), so a name costs at most one request. A failed request remembers nothing.
class ZuvRemoteSources : public ZuvSources
{
public:
    explicit ZuvRemoteSources(ZuvRouteRequest request);

    // The text stored for the name (an editor's unsaved text), else the file's text; ZuvError
    // "Nije pronađen izveštaj: " + name when the server has no such file.
    QString read(const QString& name) override;
    // The canonical name, or none.
    std::optional<QString> resolve(const QString& name) override;
    // Asks the names not known yet in one request and remembers their answers.
    void resolveMany(const QStringList& names);
    // The "source" reply for a name, remembered or asked.
    QJsonObject fetch(const QString& name);

    // Holds the text in place of the file's own (keyed by the upper-cased name).
    void setText(const QString& name, const QString& text);

private:
    ZuvRouteRequest m_request;
    mutable QMutex m_mutex;
    QHash<QString, QJsonObject> m_replies;
    QHash<QString, QString> m_texts;
    QHash<QString, std::optional<QString>> m_resolved;
};

} // namespace zuv
