#pragma once

#include "mail/email_reading_store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QDateTime;

namespace zuv::mail {

class EmailOperation;

// The intake screens show messages, not the store's item rows: these plain functions group the
// rows, give the codes their Serbian texts and hold the recognition rules the processing shares.

// mailbox_key|uid_validity|uid of an item row or a message.
QString emailMessageKey(const QVariantMap& rowOrMessage);
// One map per message, in the order of each message's first row; see emailMessageStatus.
QList<QVariantMap> emailMessages(const QList<QVariantMap>& rows);

// One message of the list, typed: its rows and what the list shows of them. The screens keep these
// and make the map of a message only for what they hand on (a check, the details, the report).
struct EmailMessage
{
    QString id; // mailbox_key|uid_validity|uid
    QList<EmailItem> children;
    QString kind;
    QString firmId;
    QString businessYear;
    QString status;
    QString detail;

    const EmailItem& first() const { return children.first(); }
    bool recognized() const { return !kind.isEmpty(); }
    // The message as emailMessages gives it for the same rows.
    QVariantMap toMap() const;
};
// The same grouping from the store's typed rows, each row given its business year (emailBusinessYear).
QList<EmailMessage> emailMessages(QList<EmailItem> rows, const QString& sessionYear);
QList<QVariantMap> emailMessageMaps(const QList<EmailMessage>& messages);
QString emailKind(const QVariant& code);
QString emailStatus(const QVariant& code);
// "2024 (predlog)" / "2023 (u kontejneru)", or empty for rows that carry no dated document.
QString emailBusinessYear(const QVariantMap& row, const QString& sessionYear);
QString emailBusinessYear(const EmailItem& row, const QString& sessionYear);
// 07.03.2025 08:05; a text that is no date-time is shown as it is.
QString emailDisplayDate(const QString& text);
// Start inclusive, end exclusive; search over the message and its rows, case-insensitive.
QList<QVariantMap> filterEmailMessages(const QList<QVariantMap>& messages, const std::optional<QString>& firmId, const QDateTime& start,
                                       const QString& search, bool recognizedOnly, bool unrecognizedOnly, const QDateTime& end);
QList<EmailMessage> filterEmailMessages(const QList<EmailMessage>& messages, const std::optional<QString>& firmId, const QDateTime& start,
                                        const QString& search, bool recognizedOnly, bool unrecognizedOnly, const QDateTime& end);
// All visible messages when nothing is selected; else the selected visible ones, in their order.
QList<QVariantMap> emailMessagesForProcessing(const QList<QVariantMap>& visible, const QSet<QString>& selected);
QString emailBankName(const QVariant& parserId);
QString emailFiscalType(const QVariantMap& receipt);
bool isBankStatementEvidence(const QString& text);

// The marks of the intake list and where the next Shift range begins. A look-up of a mark takes
// the same time however many thousands are marked.
class EmailRangeSelection
{
public:
    std::optional<QString> anchor;

    // In the order they were marked.
    const QStringList& marked() const { return m_marked; }
    bool isMarked(const QString& id) const { return m_index.contains(id); }
    qsizetype size() const { return m_marked.size(); }
    bool isEmpty() const { return m_marked.isEmpty(); }
    QSet<QString> markedSet() const { return m_index; }

    void mark(const QString& id);
    void unmark(const QString& id);
    // A plain move sets the anchor; a Shift move marks everything from the anchor to index.
    void select(const QStringList& ids, int index, bool extend);
    void toggle(const QString& id);
    // Drops the marks of messages that are gone.
    void keepOnly(const QStringList& ids);

private:
    QStringList m_marked;
    QSet<QString> m_index;
};

// Download, reload, then check what is visible with the current selection; answers the number
// downloaded. A stop between the steps ends it with EmailOperationCancelled.
struct EmailCombinedSteps
{
    std::function<QCoro::Task<int>()> download;
    std::function<QSet<QString>()> selection;
    std::function<QCoro::Task<void>(QList<QVariantMap>)> check;
    std::function<QCoro::Task<void>()> reload;
    std::function<QList<QVariantMap>()> visible;
};
QCoro::Task<int> emailDownloadAndProcess(EmailOperation& operation, EmailCombinedSteps steps);

} // namespace zuv::mail

Q_DECLARE_TYPEINFO(zuv::mail::EmailMessage, Q_RELOCATABLE_TYPE);
