#pragma once

// The VAT page's approval: a sealed calculation downloaded and shown read-only, the calculation on
// screen approved with its archive and ledger changes under a new id (a lost answer settled by the
// status of that id; its prints made first, so that one that cannot be made is named before the
// approval is asked), and an approval left unfinished checked or recovered.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace zuv {

class PdvPageHost;
class PdvPagePrints;
class PdvPageSefLink;
struct PdvPageState;

class PdvPageApproval : public QObject
{
public:
    PdvPageApproval(PdvPageState& state, PdvPageHost& host, PdvPagePrints& prints, PdvPageSefLink& sef, QObject* parent);

    // The archive chosen in the list; the period typed kept (true) or set to the archive's.
    QCoro::Task<void> download(bool preservePeriod);
    // "Odobri i sačuvaj".
    QCoro::Task<void> approve();
    // "Proveri snimanje" and the unfinished approvals.
    QCoro::Task<void> checkPending(QString id);

private:
    PdvPageState& m_state;
    PdvPageHost& m_host;
    PdvPagePrints& m_prints;
    PdvPageSefLink& m_sef;
};

} // namespace zuv
