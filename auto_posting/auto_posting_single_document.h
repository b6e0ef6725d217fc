#pragma once

// One document posted from another window: the e-invoice window and the received-receipts page
// open the posting window in single-document mode, inside a dialog, for the selected document.

#include "app/session/app_session.h"
#include "erac/register/erac_repository.h"
#include "erac/window/erac_document_posting.h"
#include "fiscal/receipts/fisk_document_posting.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

// Whether the session may post a document at all (the finance or the goods application).
bool canOpenDocumentPosting(const AppSession& session);

// This window as the e-invoice window's posting of a received invoice, as the program gives it to
// its windows' services (the e-invoice window cannot link this module).
EracDocumentPosting autoPostingEracDocumentPosting();
// The same for the received-receipts page's "eKnjiženje" of one receipt.
FiskDocumentPosting autoPostingFiskDocumentPosting();

// Why the document cannot be posted from here yet, or none: a receipt whose file is not fetched,
// an e-invoice without its reduced XML.
QCoro::Task<std::optional<QString>> documentPostingProblem(AppSession session, QString source, QVariantMap document,
                                                           std::optional<EracRow> invoice, std::optional<EracRepository> repository);

// Opens the window for the document (its row: raw, id, eserv, document, pib, partner,
// document_type); true when the document was posted. The preview callback shows the document
// ("Pregled eRačuna" / "Pregled fiskalnog računa"); afterwards the problem is asked again.
QCoro::Task<bool> showDocumentPosting(QWidget* context, QVariantMap document, std::function<QCoro::Task<void>(QWidget*)> preview,
                                      AppSession session, QString source, std::optional<EracRow> invoice = std::nullopt,
                                      std::optional<EracRepository> repository = std::nullopt);

// The same, telling `recorded` the undo group the posting wrote (the eKnjiženje window's own
// documents, whose undo it then offers).
QCoro::Task<bool> showRecordedDocumentPosting(QWidget* context, QVariantMap document,
                                              std::function<QCoro::Task<void>(QWidget*)> preview, AppSession session,
                                              QString source, std::optional<EracRow> invoice,
                                              std::optional<EracRepository> repository,
                                              std::function<void(const QString& batchId)> recorded);

} // namespace zuv
