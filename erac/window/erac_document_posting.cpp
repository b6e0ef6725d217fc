/*
 * Finds the posting service wired to a window, decides whether posting is offered, and turns an
 * invoice row into the map that the posting window reads. It also compares two states of a row and
 * broadcasts a posting return when their links differ. Raw fields are read here in either letter
 * case, through rawText() for the links and firstOf for the document map.
 */
#include "erac/window/erac_document_posting.h"

#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/desktop/zuv_services.h"

namespace zuv {

namespace {

// `key` must be given in upper case, since only the map's own keys are raised. A missing key and a
// null value both give an empty string, so they compare as equal links.
QString rawText(const QVariantMap& raw, const QString& key)
{
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (it.key().toUpper() == key)
            return it.value().isNull() ? QString() : it.value().toString();
    return {};
}

const QStringList kLinkFields{QStringLiteral("APP"), QStringLiteral("VNAL"), QStringLiteral("NALOG"), QStringLiteral("VRSTA"),
                              QStringLiteral("SIFOJ"), QStringLiteral("BROJ")};

} // namespace

const EracDocumentPosting* eracDocumentPosting(const QObject* from)
{
    return ZuvServices::find<EracDocumentPosting>(from);
}

bool canOpenEracDocumentPosting(const QObject* from, const AppSession& session)
{
    const EracDocumentPosting* p = eracDocumentPosting(from);
    // No service gives true, but a service with `show` or `canOpen` left unset gives false.
    return !p || (p->show && p->canOpen && p->canOpen(session));
}

QVariantMap eracPostingDocument(const EracRow& row)
{
    // The upper-case key wins; the lower-case one is read when that is absent or empty.
    const auto firstOf = [&row](const char* upper, const char* lower) {
        const QString u = row.raw.value(QString::fromLatin1(upper)).toString();
        return u.isEmpty() ? row.raw.value(QString::fromLatin1(lower)).toString() : u;
    };
    // A pib of 123 with a jbkjs of 45 becomes "123:45"; a blank jbkjs leaves the pib alone,
    // without the colon.
    const QString jbkjs = row.jbkjs.trimmed();
    return QVariantMap{{QStringLiteral("raw"), row.raw},
                       {QStringLiteral("id"), row.invoiceId},
                       {QStringLiteral("eserv"), firstOf("ESERV", "eserv")},
                       {QStringLiteral("document"), row.invoiceNo},
                       {QStringLiteral("pib"), jbkjs.isEmpty() ? row.pib : row.pib + u':' + jbkjs},
                       {QStringLiteral("partner"), row.partnerName},
                       {QStringLiteral("document_type"), firstOf("CODE", "code")}};
}

bool eracPostingLinksDiffer(const EracRow& before, const EracRow& after)
{
    for (const QString& field : kLinkFields)
        if (rawText(before.raw, field) != rawText(after.raw, field))
            return true;
    return false;
}

// VNAL and NALOG are taken from the later state, so a removed link is broadcast with empty values.
void notifyEracPostingLinkChange(const AppSession& session, const EracRow& before, const EracRow& after)
{
    if (eracPostingLinksDiffer(before, after))
        ZuvPostingRefresh::returned(zuvDesktopSession(session), rawText(after.raw, QStringLiteral("VNAL")),
                                    rawText(after.raw, QStringLiteral("NALOG")));
}

} // namespace zuv
