#pragma once

// The posting window ("eKnjiženje") of a received e-invoice. The auto-posting module links this
// one, so its window comes as a service of the window the page lives in (ZuvServices, wired by the
// shell); a window given none offers the posting and says what is missing when it is used.

#include "app/session/app_session.h"
#include "erac/register/erac_repository.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace zuv {

struct EracDocumentPosting
{
    using Preview = std::function<QCoro::Task<void>(QWidget* context)>;
    // Whether the session may post a document at all.
    std::function<bool(const AppSession& session)> canOpen;
    // Opens the window for one document of the source; true when it was posted. The preview
    // shows the document from inside the window.
    std::function<QCoro::Task<bool>(QWidget* context, QVariantMap document, Preview preview, AppSession session, QString source,
                                    std::optional<EracRow> invoice, std::optional<EracRepository> repository)>
        show;
};

// The posting window given to `from`'s window; nullptr when it was given none.
const EracDocumentPosting* eracDocumentPosting(const QObject* from);
// Whether the posting is offered to the session: the given window when the session may use it;
// yes when `from`'s window was given none (the posting then says what is missing).
bool canOpenEracDocumentPosting(const QObject* from, const AppSession& session);

// The document of a received invoice as the posting window reads it: raw, id, eserv, document,
// pib (with ":" and the public-sector number when there is one), partner, document_type.
QVariantMap eracPostingDocument(const EracRow& row);

// The posting links of a row ("APP", "VNAL", "NALOG", "VRSTA", "SIFOJ", "BROJ") differ between
// two states of it: the lists that show them are told through the posting-return broadcast.
bool eracPostingLinksDiffer(const EracRow& before, const EracRow& after);
void notifyEracPostingLinkChange(const AppSession& session, const EracRow& before, const EracRow& after);

} // namespace zuv
