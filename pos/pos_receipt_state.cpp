/*
 * Derives what may be edited or paid from the JSON view of a receipt, and drives reading, saving
 * and moving between receipts as coroutines. Free functions hold the rules and work on a view
 * alone; the class keeps the last view read, the buyer buffer and the copy of it last read or
 * saved. Navigation flushes the buffer, a flush saves it when it differs from that copy, and a
 * save ends with a new read. load(true) has to come first, since it fills the buffer and ends the
 * initial loading state.
 */
#include "pos/pos_receipt_state.h"

#include <QPointer>

namespace zuv::pos {

namespace {

QJsonObject objectAt(const QJsonObject& view, const char* key)
{
    return view.value(QLatin1String(key)).toObject();
}

QString statusOf(const QJsonObject& view)
{
    return posValueText(objectAt(view, "document").value(QStringLiteral("status")));
}

bool fiscalPending(const QJsonObject& view)
{
    // Only the JSON boolean true counts; 1, the text "true" or a missing key reads as not pending.
    return view.value(QStringLiteral("fiscal_pending")) == QJsonValue(true);
}

} // namespace

PosBuyerValues posBuyerValues(const QJsonObject& view)
{
    const QJsonObject header = objectAt(view, "header");
    const QJsonObject document = objectAt(view, "document");
    return {{QStringLiteral("sifpp"), posValueText(header.value(QStringLiteral("sifpp")))},
            {QStringLiteral("kupac"), posValueText(header.value(QStringLiteral("naziv")))},
            {QStringLiteral("adresa"), posValueText(header.value(QStringLiteral("adresa")))},
            {QStringLiteral("mesto"), posValueText(header.value(QStringLiteral("posta")))},
            {QStringLiteral("pib"), posValueText(header.value(QStringLiteral("pib")))},
            {QStringLiteral("komentar"), posValueText(header.value(QStringLiteral("opis")))},
            {QStringLiteral("opis"), posValueText(document.value(QStringLiteral("opis")))}};
}

bool posIsRobSource(const QJsonObject& view)
{
    return objectAt(view, "document").value(QStringLiteral("source_document")) == QJsonValue(true);
}

bool posReceiptEditable(const QJsonObject& view, bool writable)
{
    if (posIsRobSource(view) || !writable || fiscalPending(view))
        return false;
    const QString status = statusOf(view);
    return status == QLatin1String("OPEN") || status == QLatin1String("RESERVED");
}

bool posPaymentAllowed(const QJsonObject& view, bool writable)
{
    // The order of the checks decides: RESERVED is refused before a pending fiscalisation is
    // looked at, while ISSUED with one pending is allowed before the ISSUED check could refuse it.
    // Neither the pending nor the goods-preparation path looks at writable.
    const QString status = statusOf(view);
    if (status == QLatin1String("RESERVED"))
        return false;
    if (fiscalPending(view))
        return true;
    if (status == QLatin1String("ISSUED") || status == QLatin1String("CANCELLED"))
        return false;
    return posReceiptEditable(view, writable) || posIsRobSource(view);
}

QJsonObject posReceiptSaveArguments(const QJsonObject& view, const QString& posId, const PosBuyerValues& values)
{
    const QJsonObject document = objectAt(view, "document");
    QJsonObject arguments{{QStringLiteral("pos_id"), posId},
                          {QStringLiteral("revision"), document.value(QStringLiteral("revizija"))},
                          {QStringLiteral("snapshot"), view.value(QStringLiteral("snapshot"))}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        arguments.insert(it.key(), it.value());
    // Only a key absent from values is taken from the document: an entry with empty text counts as
    // given and is sent empty.
    for (const char* key : {"sto", "buyer_id", "buyer_opt"}) {
        const QString name = QLatin1String(key);
        if (!values.contains(name))
            arguments.insert(name, posValueText(document.value(name)));
    }
    return arguments;
}

PosReceiptState::PosReceiptState(const PosRepository& repository, QString posId, bool writable, QObject* parent)
    : QObject(parent)
    , m_repository(repository)
    , m_posId(std::move(posId))
    , m_writable(writable)
{}

QCoro::Task<void> PosReceiptState::load(bool initial)
{
    // The object may be deleted while the coroutine is suspended, so no member is touched after a
    // co_await until self is checked.
    QPointer<PosReceiptState> self(this);
    m_loading = true;
    emit changed();
    QJsonObject arguments;
    arguments.insert(QStringLiteral("pos_id"), m_posId);
    const PosOutcome outcome = co_await m_repository.attempt(QStringLiteral("receipt/read"), arguments);
    if (!self)
        co_return;
    // A failed read leaves the earlier receipt and buffer in place.
    if (!outcome.reply) {
        m_error = outcome.failure;
    } else if (initial && (!outcome.reply->value(QStringLiteral("header")).isObject()
                           || !outcome.reply->value(QStringLiteral("document")).isObject())) {
        m_error = QStringLiteral("Server je vratio neispravan odgovor.");
    } else {
        // The reload after a save skips this, so it brings the current revision and snapshot
        // without replacing the buffer.
        if (initial) {
            m_header = posBuyerValues(*outcome.reply);
            m_saved = m_header;
        }
        m_receipt = outcome.reply;
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<bool> PosReceiptState::flush(std::function<QCoro::Task<bool>()> finishLines)
{
    QPointer<PosReceiptState> self(this);
    if (finishLines && !co_await finishLines())
        co_return false;
    if (!self)
        co_return false;
    // Changes to a receipt that is not editable are not saved, yet the flush still succeeds, so
    // navigation away from it is not held up.
    if (editable() && m_header != m_saved)
        co_await saveValues(m_header);
    co_return bool(self);
}

QCoro::Task<void> PosReceiptState::saveValues(PosBuyerValues values)
{
    QPointer<PosReceiptState> self(this);
    const QJsonObject arguments = posReceiptSaveArguments(m_receipt.value_or(QJsonObject()), m_posId, values);
    co_await m_repository.call(QStringLiteral("receipt/save"), arguments);
    if (!self)
        co_return;
    for (auto it = m_header.begin(); it != m_header.end(); ++it)
        it.value() = values.value(it.key());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_header.insert(it.key(), it.value());
    m_saved = values;
    co_await load(false);
}

QCoro::Task<void> PosReceiptState::navigate(QString posId, std::function<QCoro::Task<bool>()> finishLines)
{
    // m_loading starts true, so a call before the first read has ended returns without running
    // finishLines. m_busy is set before the first co_await and so turns away a second call.
    if (m_busy || m_loading)
        co_return;
    QPointer<PosReceiptState> self(this);
    m_busy = true;
    m_error.reset();
    try {
        if (co_await flush(std::move(finishLines)) && self) {
            m_posId = posId;
            co_await load(true);
        }
    } catch (const std::exception& failure) {
        if (self)
            m_error = posFailureText(failure);
    }
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
}

bool PosReceiptState::editable() const
{
    // Does not look at m_busy: navigate sets it before flush, which asks here whether the changed
    // buyer values may be saved.
    return m_receipt && posReceiptEditable(*m_receipt, m_writable);
}

bool PosReceiptState::paymentEnabled() const
{
    return m_receipt && !m_busy && posPaymentAllowed(*m_receipt, m_writable);
}

QString PosReceiptState::documentType() const
{
    return posDocumentType(m_receipt ? m_receipt->value(QStringLiteral("document")).toObject() : QJsonObject());
}

} // namespace zuv::pos
