#pragma once

// What the parts of the e-invoice page (its document tab, prepared tab and synchronisation) share
// with the page that owns them; not part of the library's interface.

#include "app/session/app_session.h"
#include "erac/register/erac_repository.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zuv {

// The page's state every part reads and changes: one session and register, one busy flag that
// holds all the page's actions while any of them runs, one status line.
struct EracPageState
{
    explicit EracPageState(AppSession s)
        : session(std::move(s))
        , repository(session)
    {
    }

    const AppSession session;
    EracRepository repository;
    bool busy = false;
    QString status;
};

// What only the page does for its parts: it shows the state again, tells a short notice and reads
// both document lists again after a change on the server.
class EracPageHost
{
public:
    enum Tab { Sent = 0, Received = 1, Prepared = 2 };

    virtual int tab() const = 0;
    // Shows the whole page from the state again.
    virtual void redraw() = 0;
    // The status line's text, then the page shown again.
    virtual void setStatus(const QString& text) = 0;
    // The short notice at the bottom of the page.
    virtual void showMessage(const QString& text) = 0;
    virtual QCoro::Task<void> reloadBothLists() = 0;

protected:
    ~EracPageHost() = default;
};

} // namespace zuv
