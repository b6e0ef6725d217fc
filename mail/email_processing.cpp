// The processing half of the intake: a downloaded item is recognised, checked and handed to the
// firm it belongs to, and the outcome is written back to the item.

#include "bank/bank_statement_repository.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_xml_reader.h"
#include "mail/email_error_text.h"
#include "mail/email_messages.h"
#include "mail/email_operation.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv::mail {

namespace {

const QString kBank = QStringLiteral("BANK");
const QString kCompanion = QStringLiteral("COMPANION");

QString text(const QVariantMap& row, const char* key) { return row.value(QLatin1StringView(key)).toString(); }

// A switch missing from the settings is on: a mailbox set up before the switches existed reads both.
bool switchOn(const QJsonObject& config, const char* key)
{
    const QJsonValue v = config.value(QLatin1StringView(key));
    return v.isUndefined() || v == QJsonValue(true);
}

QString plainPib(QString pib)
{
    pib.remove(QRegularExpression(QStringLiteral("\\s")));
    if (pib.startsWith(QLatin1String("RS"), Qt::CaseInsensitive))
        pib.remove(0, 2);
    return pib;
}

QString baseNameLower(const QString& path) { return QFileInfo(path).completeBaseName().toLower(); }

QString extensionLower(const QString& path) { return emailFileExtension(QFileInfo(path).fileName()).toLower(); }

QString documentText(const BankStatement& statement, const char* key)
{
    const ZuvJsonValue* v = statement.document().find(QString::fromLatin1(key));
    return v ? v->text() : QString();
}

QString json(const BankMap& map) { return QString::fromUtf8(bankJson(map)); }

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Prilog nije pronađen među sačuvanim fajlovima."));
    return file.readAll();
}

BankStatement readStatementFile(const QString& path)
{
    const QString content = decodeBankText(readFile(path));
    const QString ext = extensionLower(path);
    BankStatement statement = ext == u".xml" || ext == u".xmls" ? BankXmlReader::read(content) : BankTxtReader::read(content);
    statement.validateArithmetic();
    return statement;
}

// The hand-offs run to their end once started: a stop waits for them.
template <typename T>
QCoro::Task<T> handOff(QFuture<T> work)
{
    T value = co_await work;
    co_return value;
}

QList<AppFirmAccess> limitedTo(QList<AppFirmAccess> firms, const std::optional<QString>& chosen)
{
    if (chosen)
        firms.removeIf([&](const AppFirmAccess& f) { return f.firmId != *chosen; });
    return firms;
}

[[noreturn]] void refuseTarget(const QString& pib, qsizetype fits)
{
    if (fits == 0)
        throw AppError(QStringLiteral("Dokument sa PIB-om %1 ne pripada odabranoj/dostupnoj firmi sa pravom upisa.").arg(pib));
    throw AppError(QStringLiteral("Više dostupnih firmi ima PIB %1. Izaberite odredišnu firmu.").arg(pib));
}

} // namespace

QList<AppFirmAccess> emailTargetFirms(const AppSession& session, const QString& letter, const std::optional<QString>& pib)
{
    QList<AppFirmAccess> firms;
    QStringList seen;
    const QString wanted = pib ? plainPib(*pib) : QString();
    for (const AppFirmAccess& firm : session.accessibleFirmsWithCurrent()) {
        if (!firm.apl.contains(letter) || firm.readOnly)
            continue;
        if (pib && plainPib(firm.pib) != wanted)
            continue;
        if (seen.contains(firm.firmId))
            continue;
        seen.append(firm.firmId);
        firms.append(firm);
    }
    return firms;
}

const AppSession& EmailReadingService::session() const
{
    if (!m_session)
        throw AppError(QStringLiteral("Obrada pošte nema otvorenu firmu."));
    return *m_session;
}

AppSession EmailReadingService::sessionFor(const AppFirmAccess& firm, const QString& year) const
{
    AppSession::Changes changes;
    changes.firmId = firm.firmId;
    changes.firmName = firm.naziv;
    changes.firmPib = firm.pib;
    changes.workServerUrl = firm.url.isEmpty() ? session().masterServerUrl : firm.url;
    changes.operApl = firm.apl;
    changes.firmReadOnly = firm.readOnly;
    return session().copyWith(year, changes);
}

QCoro::Task<AppFirmAccess> EmailReadingService::target(QString pib, QString letter, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const QList<AppFirmAccess> all = emailTargetFirms(session(), letter, pib);
    if (all.size() == 1)
        co_return all.front();
    if (all.size() < 2 || !chooseFirm)
        refuseTarget(pib, all.size());
    QCoro::Task<std::optional<QString>> asking = chooseFirm(pib, letter);
    const std::optional<QString> chosen = co_await std::move(asking);
    operation.check();
    if (!chosen)
        throw AppError(QStringLiteral("Odredišna firma nije izabrana."));
    const QList<AppFirmAccess> fits = limitedTo(all, chosen);
    if (fits.size() != 1)
        refuseTarget(pib, fits.size());
    co_return fits.front();
}

QCoro::Task<void> EmailReadingService::process(qint64 id, EmailOperation& operation, ChooseFirm chooseFirm)
{
    operation.check();
    QCoro::Task<void> device = requireDevice(operation);
    co_await std::move(device);
    const QVariantMap item = m_store.item(id);
    if (item.isEmpty())
        throw AppError(QStringLiteral("Stavka pošte više ne postoji."));
    const QString status = text(item, "status");
    if (status == u"CONTAINER" || status == u"DUPLICATE")
        co_return;
    const QJsonObject config = m_store.config();
    const bool bank = switchOn(config, "bank");
    const bool fiscal = switchOn(config, "fiscal");
    const QString kind = item.value(QStringLiteral("candidate_kind")).isNull() ? text(item, "kind") : text(item, "candidate_kind");
    if ((kind == kBank && !bank) || (kind == u"FISK" && !fiscal))
        co_return;
    // Receipt links wait for their own hand-off; until then they stay as downloaded.
    if (kind == u"FISK")
        co_return;

    std::exception_ptr failure;
    try {
        if (kind == kBank) {
            QCoro::Task<void> handling = processStatement(item, operation, chooseFirm);
            co_await std::move(handling);
        } else if (kind == u"BANK_DATA" || kind == kCompanion) {
            QCoro::Task<void> handling = processStatementData(item, operation, chooseFirm);
            co_await std::move(handling);
        } else {
            throw AppError(QStringLiteral("Vrsta dokumenta nije odabrana za očitavanje ili prilog nije samostalan dokument."));
        }
    } catch (const EmailOperationCancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    operation.check();
    QString detail;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        detail = emailErrorText(e);
    } catch (...) {
        detail = QStringLiteral("Obrada stavke nije uspela.");
    }
    bool document = false;
    if (kind == kBank) {
        QCoro::Task<bool> deciding = isStatementDocument(text(item, "local_path"), operation);
        document = co_await std::move(deciding);
    }
    QVariantMap further;
    if (document)
        further.insert(QStringLiteral("is_document"), 1);
    m_store.result(id, QStringLiteral("FAILED"), detail, further);
    operation.check();
}

QCoro::Task<void> EmailReadingService::processStatement(QVariantMap item, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    const QString path = text(item, "local_path");
    const BankStatementRepository reader(session());
    QCoro::Task<BankStatement> reading = operation.wait(reader.readPdf(path));
    const BankStatement statement = co_await std::move(reading);
    operation.check();

    const QString number = statement.number();
    const QString bankName = emailBankName(documentText(statement, "parser_id"));
    const QString checked = QStringLiteral("Prepoznat izvod ") + number;
    m_store.result(id, QStringLiteral("CHECKED"), checked,
                   {{"kind", kBank},
                    {"recognized", 1},
                    {"is_document", 1},
                    {"document_number", number},
                    {"bank_name", bankName},
                    {"document_json", json(statement.document())}});

    QList<qint64> companions;
    for (const QVariantMap& sibling : m_store.messageItems(text(item, "mailbox_key"), text(item, "uid_validity"), item.value("uid").toLongLong())) {
        if (text(sibling, "candidate_kind") == kCompanion && baseNameLower(text(sibling, "local_path")) == baseNameLower(path))
            companions.append(sibling.value(QStringLiteral("id")).toLongLong());
    }
    const QString companionDetail = QStringLiteral("Prateći fajl izvoda ") + number;
    for (qint64 c : companions)
        m_store.result(c, kCompanion, companionDetail, {{"is_document", 1}, {"bank_name", bankName}});

    const QString summary = statement.companionSummary();
    if (statement.companionHasDifferences()) {
        m_store.result(id, QStringLiteral("FAILED"), QStringLiteral("PDF a prateći fajl se razlikuju. Izvod nije dodat u kontejner.\n") + summary);
        co_return;
    }

    QCoro::Task<AppFirmAccess> picking = target(documentText(statement, "pib"), QStringLiteral("F"), operation, chooseFirm);
    const AppFirmAccess firm = co_await std::move(picking);
    operation.check();
    for (qint64 c : companions)
        m_store.result(c, kCompanion, companionDetail, {}, firm.firmId);
    m_store.result(id, QStringLiteral("CHECKED"), checked, {}, firm.firmId);

    const QString year = statement.date().left(4);
    const BankStatementRepository importer(sessionFor(firm, year));
    QCoro::Task<BankMap> importing = handOff(importer.importPdf(path, statement, QStringLiteral("EMAIL")));
    const BankMap reply = co_await std::move(importing);
    const ZuvJsonValue* duplicate = reply.find(QStringLiteral("duplicate"));
    const bool repeated = duplicate && duplicate->isBool() && duplicate->toBool();

    BankMap target;
    target.set("firm_id", firm.firmId).set("year", year).set("confirmed", true);
    BankMap document = statement.document();
    document.set("email_target", std::move(target));
    QString detail = QStringLiteral("Izvod ") + number + QStringLiteral(" · ") + statement.account();
    if (!statement.companionChecks().empty())
        detail += u'\n' + summary;
    m_store.result(id, repeated ? QStringLiteral("DUPLICATE") : QStringLiteral("CONTAINER"), detail, {{"document_json", json(document)}}, firm.firmId);
}

QCoro::Task<void> EmailReadingService::processStatementData(QVariantMap item, EmailOperation& operation, ChooseFirm chooseFirm)
{
    const qint64 id = item.value(QStringLiteral("id")).toLongLong();
    const QString path = text(item, "local_path");
    const QString kind = item.value(QStringLiteral("candidate_kind")).isNull() ? text(item, "kind") : text(item, "candidate_kind");
    // A companion is handled through its PDF.
    if (kind == kCompanion || !switchOn(m_store.config(), "bank"))
        co_return;
    std::optional<BankStatement> statement;
    try {
        statement = readStatementFile(path);
    } catch (const BankFormatError&) {
        m_store.result(id, QStringLiteral("UNRECOGNIZED"), QStringLiteral("Prilog nije prepoznat kao samostalan izvod."));
        co_return;
    }
    operation.check();
    m_store.result(id, QStringLiteral("FAILED"),
                   QStringLiteral("Prepoznati su podaci izvoda, ali nedostaje pripadajući PDF. Dodajte PDF istog osnovnog imena."),
                   {{"kind", kBank},
                    {"recognized", 1},
                    {"is_document", 1},
                    {"document_number", statement->number()},
                    {"bank_name", emailBankName(documentText(*statement, "parser_id"))},
                    {"document_json", json(statement->document())}});
    const QString pib = documentText(*statement, "pib");
    if (pib.isEmpty())
        co_return;
    QCoro::Task<AppFirmAccess> picking = target(pib, QStringLiteral("F"), operation, chooseFirm);
    const AppFirmAccess firm = co_await std::move(picking);
    m_store.result(id, QStringLiteral("FAILED"), QStringLiteral("Nedostaje pripadajući PDF izvoda."), {}, firm.firmId);
}

// Whether a PDF that failed is still a statement that needs attention: its text reads like one, or
// a same-named data file beside it is a valid statement.
QCoro::Task<bool> EmailReadingService::isStatementDocument(QString path, EmailOperation& operation)
{
    bool evidence = false;
    try {
        QCoro::Task<QList<BankPdfPage>> loading = operation.wait(QtConcurrent::run([path] { return loadBankPdf(path); }));
        const QList<BankPdfPage> pages = co_await std::move(loading);
        QStringList texts;
        for (const BankPdfPage& page : pages)
            texts.append(page.text());
        evidence = isBankStatementEvidence(texts.join(u' ').toLower());
    } catch (const EmailOperationCancelled&) {
        throw;
    } catch (...) {
        evidence = false;
    }
    if (evidence)
        co_return true;
    const QFileInfo pdf(path);
    for (const char* ext : {".xml", ".xmls", ".txt"}) {
        operation.check();
        const QString companion = pdf.dir().filePath(pdf.completeBaseName() + QLatin1StringView(ext));
        if (!QFileInfo::exists(companion))
            continue;
        try {
            readStatementFile(companion);
            co_return true;
        } catch (...) {
        }
    }
    co_return false;
}

} // namespace zuv::mail
