#pragma once

// What the VAT page gives its parts: the widget their dialogs open over, the screen brought up to
// date, the phase line, the period typed, the server's VAT client and where a file is saved.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace zuv {

class PdvApi;

class PdvPageHost
{
public:
    virtual QWidget* widget() = 0;
    virtual void refresh() = 0;
    virtual void phase(const QString& text) = 0;
    virtual void endPhase() = 0;
    // The period as typed (none: not two valid dates), its texts and the texts set.
    virtual std::optional<std::pair<QDate, QDate>> period() const = 0;
    virtual QString fromText() const = 0;
    virtual QString toText() const = 0;
    virtual void showPeriod(QDate from, QDate to) = 0;
    // The server, firm and year a result belongs to.
    virtual QString contextKey() const = 0;
    virtual std::shared_ptr<PdvApi> sharedApi() = 0;
    // The chosen path, or empty when the user cancels.
    virtual QString saveLocation(const QString& suggested, const QString& filter) = 0;
    virtual void clearWorkingTables() = 0;
    virtual QCoro::Task<void> loadArchives() = 0;

protected:
    ~PdvPageHost() = default;
};

} // namespace zuv
