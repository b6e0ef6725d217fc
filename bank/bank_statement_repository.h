#pragma once

#include "app/server/api_client.h"
#include "app/session/app_session.h"
#include "bank/readers/bank_pdf_page.h"
#include "bank/readers/bank_statement.h"
#include "platform/zuv_scoped_override.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zuv {

// The server or the local cache could not serve a statement operation; the text is shown as it
// stands. Bad data (a file or a statement that fails a check) is a BankFormatError instead.
class BankServiceError : public AppError
{
public:
    using AppError::AppError;
};

// The bank-statement service of one session: the one client of the work server's
// /bank-statements/ endpoints and the one writer of the local statement cache IZVODI. It holds
// only the session; callers make one per use. Every operation returns at once; its future
// delivers the result or rethrows BankFormatError, BankServiceError or the HTTP client's error.
// Amounts stay whole minor units throughout.
class BankStatementRepository : private server::ApiClient
{
public:
    explicit BankStatementRepository(AppSession session);

    static constexpr int kCallSeconds = 90;
    static constexpr int kPdfSeconds = 60;
    // Tests let every repository of the process wait seconds for a call instead of kCallSeconds
    // (std::nullopt: the default) until the returned override goes.
    static ZuvScopedOverride setCallSecondsForTests(std::optional<int> seconds);

    // <application folder>/IZVODI/<sha256(central URL|user id)>/<firm>/<year>; firm id and year
    // must be plain digits, else BankServiceError.
    QString cacheDirectory() const;

    // POST /bank-statements/<operation> with the caller's fields, then firm_id, pos_god and
    // device_id; the reply with its key order kept (a stored document's digest depends on it).
    QFuture<BankMap> call(const QString& operation, const BankMap& fields) const;

    // The PDF of a stored statement: the cached copy when it is a PDF and matches the reference's
    // `pdf_sha256`, else the server's, which is then cached.
    QFuture<QByteArray> pdfBytes(const BankMap& reference) const;

    using ParsedCallback = std::function<void(const BankStatement&)>;
    // Reads a statement PDF into a validated statement with its companion checks, the owner's PIB
    // (confirmed at NBS when the PDF has none) and `pdf_sha256`. onParsed gets what was read
    // before any check (on the worker thread), so a caller can still show it when a check fails.
    QFuture<BankStatement> readPdf(const QString& path, ParsedCallback onParsed = {}) const;

    // Stores a statement read from path: refused for companion differences, another firm or year,
    // or a cached copy with other content; the reply of "import" (`duplicate`).
    QFuture<BankMap> importPdf(const QString& path, const BankStatement& statement,
                               const QString& source = QStringLiteral("DROP")) const;

    using Reader = std::function<BankStatement(const QString& path)>;
    // Reads the stored PDF of statement id again with reader (readPdf when none) and replaces the server's reading;
    // the reply of "refresh" (`unchanged`, and `cache_warning` when only the cache was not renewed).
    QFuture<BankMap> refreshPdf(const QString& id, Reader reader = {}) const;

    // Moves the cached JSON of a statement the server deleted out of the way; the PDF stays.
    void archiveDeletedCache(const QString& account, const QString& number) const;

    // Confirms a companion that stands in for an unreadable PDF layout by the PDF's own text
    // (the companion checks' verifyCompanion, for the server's own use); fails with BankFormatError.
    static void _verifyCompanion(const QList<BankPdfPage>& pages, const BankStatement& companion);

    // At least "%PDF-" and, when expected is not empty, bytes of that SHA-256.
    static bool validPdf(const QByteArray& bytes, const QString& expectedSha256);

private:
    BankMap callNow(const QString& operation, const BankMap& fields) const;
    QByteArray pdfBytesNow(const BankMap& reference) const;
    BankStatement readPdfNow(const QString& path, const ParsedCallback& onParsed) const;

    AppSession m_session;
};

} // namespace zuv
