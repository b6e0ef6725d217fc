/*
 * Holds one conversation about an order and mirrors it in widgets. The constructor lays out the
 * widgets, draws them once with rebuild() and starts refreshStatus(), which learns from the server
 * whether questions are allowed and what its log holds. ask() sends the question with the latest
 * messages, appends the answer and its cost, and refreshes the status before it unlocks the
 * dialog. Both coroutines change members and texts first and then call rebuild(), which derives
 * the enabled states and the message list from m_busy, m_enabled, the consent box and m_messages.
 */
#include "finance/fin_ai_assistant_dialog.h"

#include "finance/fin_collapsible_group.h"
#include "platform/app_error.h"
#include "ui/widgets/zuv_text_lines.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kMaxQuestion = 2000;
// Counts single messages, not rounds: six are three questions with their answers.
constexpr int kHistory = 6;

// QJsonValue::toString() gives an empty text for a number, so numbers go through QVariant first.
// Null, a missing value, a bool, an array or an object comes out empty.
QString textOf(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isUndefined() || v.isNull())
        return {};
    return v.toString();
}

// A cost as the server sends it (a number or a decimal text); 0 when it is not a number.
ZuvDecimal costOf(const QJsonValue& v)
{
    // A cost that cannot be read counts as zero in the sum, so the answer it came with is still
    // shown.
    try {
        return ZuvDecimal::parse(textOf(v).trimmed());
    } catch (const AppError&) {
        return ZuvDecimal();
    }
}

QString failureText(const std::exception& e)
{
    // AppError has its text as a QString; any other exception offers what(), which is read as
    // UTF-8.
    const auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->message() : QString::fromStdString(e.what());
}

QLabel* selectable(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

QString finUuid()
{
    unsigned char bytes[16];
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(QRandomGenerator::system()->bounded(256));
    // The version and variant bits overwrite random ones: 0xAB in byte 6 becomes 0x4B, so the
    // third group starts with 4, and 0xFF in byte 8 becomes 0xBF, so the fourth group starts with
    // 8, 9, a or b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // Sixteen bytes give 32 hex digits, which are cut at 8, 12, 16 and 20.
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

FinAiAssistantDialog::FinAiAssistantDialog(FinNaloziApi api, QString vnal, QString nalog, QWidget* parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_vnal(std::move(vnal))
    , m_nalog(std::move(nalog))
{
    setObjectName(QStringLiteral("FinAiAssistantDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#FinAiAssistantDialog { background: #FFFFFF; border-radius: 12px; }"));
    setFixedSize(850, 600);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("AI pomoćnik — nalog ") + m_vnal + u'/' + m_nalog.trimmed(), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->addWidget(title);
    m_status = new QLabel(QStringLiteral("Provera AI pomoćnika…"), this);
    layout->addWidget(m_status);
    layout->addWidget(new QLabel(QStringLiteral("Analizira sačuvane stavke ovog naloga. Predloge proverite pre primene."), this));
    m_error = selectable(QString(), this);
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->hide();
    layout->addWidget(m_error);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(4);
    layout->addWidget(m_progress);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    // The stretch stays the last item for the dialog's whole life: rebuild() inserts the messages
    // before it, which keeps a short conversation at the top.
    m_listLayout->addStretch();
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);
    m_consent = new QCheckBox(QStringLiteral("Pošalji stavke odabranog naloga i pitanje OpenAI-ju na analizu."), this);
    // The send button depends on the tick, so each change recomputes the enabled states.
    connect(m_consent, &QCheckBox::toggled, this, [this] { rebuild(); });
    layout->addWidget(m_consent);
    layout->addWidget(new QLabel(QStringLiteral("Pitanje o ovom nalogu"), this));
    m_question = new QPlainTextEdit(this);
    m_question->setPlaceholderText(QStringLiteral("Na primer: Koje stavke stvaraju neravnotežu?"));
    // Two lines empty, growing with the question to four; beyond that it scrolls.
    zuvFitTextLines(m_question, 2, 4);
    connect(m_question, &QPlainTextEdit::textChanged, this, [this] {
        // At most 2,000 characters, as the server takes them.
        const QString text = m_question->toPlainText();
        // setPlainText() fires textChanged again, but the text then fits and the second call does
        // nothing. It also puts the cursor at the start, hence the move to the end: a paste that
        // makes 2,500 characters keeps the first 2,000 with the cursor behind them.
        if (text.size() > kMaxQuestion) {
            m_question->setPlainText(text.left(kMaxQuestion));
            m_question->moveCursor(QTextCursor::End);
        }
    });
    layout->addWidget(m_question);
    m_totalLabel = new QLabel(this);
    layout->addWidget(m_totalLabel);
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_onClose)
            m_onClose();
    });
    actions->addWidget(m_close);
    m_send = new QPushButton(QStringLiteral("Pošalji pitanje"), this);
    m_send->setDefault(true);
    // The question is the dialog's one main action.
    zuvStyleButton(m_close, ZuvActionLook::Text);
    zuvStyleButton(m_send, ZuvActionLook::Filled);
    connect(m_send, &QPushButton::clicked, this, [this] { ask(); });
    actions->addWidget(m_send);
    layout->addLayout(actions);
    // rebuild() touches nearly every widget, so it may run only after all of them exist. m_enabled
    // is still false here, so the question field and the send button stay disabled until
    // refreshStatus() has its reply.
    rebuild();
    refreshStatus();
}

QJsonObject FinAiAssistantDialog::identity() const
{
    return {{"vnal", m_vnal}, {"nalog", m_nalog}};
}

QString FinAiAssistantDialog::statusText() const { return m_status->text(); }
QString FinAiAssistantDialog::errorText() const { return m_error->text(); }
QString FinAiAssistantDialog::totalText() const { return m_totalLabel->text(); }

QStringList FinAiAssistantDialog::messageTexts() const
{
    QStringList out;
    // Only labels with this object name count, so the headings above the messages and the texts of
    // the log are left out.
    for (QLabel* l : m_list->findChildren<QLabel*>(QStringLiteral("finAiMessage")))
        out << l->text();
    return out;
}

QCoro::Task<void> FinAiAssistantDialog::refreshStatus()
{
    // The dialog can be destroyed while the request is under way; the coroutine goes on, so self
    // is tested after the wait before any member is used.
    QPointer<FinAiAssistantDialog> self(this);
    try {
        auto request = m_api.request(QStringLiteral("/ai/status"), false, {{QStringLiteral("vnal"), m_vnal}, {QStringLiteral("nalog"), m_nalog}});
        const QJsonObject reply = co_await request;
        if (!self)
            co_return;
        m_enabled = reply.value(u"enabled").toBool();
        // The log is replaced as a whole, never merged with the rows of an earlier reply.
        m_log = finRows(reply.value(u"rows"));
        m_status->setText(m_enabled ? QStringLiteral("Model: ") + textOf(reply.value(u"model")) + QStringLiteral(" • Probni mesečni limit: ")
                                          + textOf(reply.value(u"monthly_limit_usd")) + QStringLiteral(" USD")
                                    : textOf(reply.value(u"message")));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // m_enabled, m_log and the status line keep their last values when a request fails. A
        // failure at the start therefore leaves asking disabled, while a later one does not lock a
        // dialog that was already enabled.
        m_error->setText(failureText(e));
    }
    if (self)
        rebuild();
}

QCoro::Task<void> FinAiAssistantDialog::ask()
{
    const QString text = m_question->toPlainText().trimmed();
    // ask() is public and can be called without the button, so the button's conditions are tested
    // again. An empty question is caught only here, because the button stays enabled for it.
    if (m_busy || !m_enabled || !m_consent->isChecked() || text.isEmpty())
        co_return;
    QPointer<FinAiAssistantDialog> self(this);
    QJsonArray history;
    // Takes the last six messages, oldest first: with 8 messages it starts at index 2, with 4 at
    // index 0. The new question is not among them, since it joins m_messages only after the reply
    // and travels in its own field.
    for (qsizetype i = qMax<qsizetype>(0, m_messages.size() - kHistory); i < m_messages.size(); ++i)
        history.append(QJsonObject{{"role", m_messages[i].role}, {"content", m_messages[i].content}});
    // Set before the first wait, so a second call made while this one is suspended returns at the
    // check above.
    m_busy = true;
    m_error->clear();
    rebuild();
    try {
        auto request = m_api.request(QStringLiteral("/ai/ask"), true,
                                     {{QStringLiteral("vnal"), m_vnal},
                                      {QStringLiteral("nalog"), m_nalog},
                                      {QStringLiteral("question"), text},
                                      {QStringLiteral("history"), history},
                                      {QStringLiteral("consent"), true},
                                      {QStringLiteral("request_id"), finUuid()}});
        const QJsonObject reply = co_await request;
        if (!self)
            co_return;
        const ZuvDecimal cost = costOf(reply.value(u"cost_usd"));
        const QJsonValue usageValue = reply.value(u"usage");
        // A missing or null usage is accepted and leaves the token counts empty; any other value
        // that is not an object is refused. The check stands before the messages are appended, so
        // a refused reply leaves the conversation and the total unchanged.
        if (!usageValue.isUndefined() && !usageValue.isNull() && !usageValue.isObject())
            throw AppError(QStringLiteral("Server nije vratio ispravan odgovor (usage)."));
        const QJsonObject usage = usageValue.toObject();
        // Question and answer are appended together once the reply is read, so a failed question
        // never enters the history sent with the next one.
        m_messages.append({QStringLiteral("user"), text, false, {}, {}, false});
        m_messages.append({QStringLiteral("assistant"), textOf(reply.value(u"answer")), true, cost,
                           textOf(usage.value(u"input_tokens")) + QStringLiteral(" ulaznih / ") + textOf(usage.value(u"output_tokens"))
                               + QStringLiteral(" izlaznih tokena"),
                           reply.value(u"incomplete").toBool()});
        m_total = m_total + cost;
        // Cleared only on success; after a failure the text stays in the field and can be sent
        // again.
        m_question->clear();
        // Reads the status and the log again while m_busy is still set, so no other question can
        // start meanwhile. refreshStatus() handles its own failure and shows it as the error text,
        // so the answer appended above stays.
        auto refreshing = refreshStatus();
        co_await refreshing;
    } catch (const std::exception& e) {
        if (self)
            m_error->setText(failureText(e));
    }
    // The refresh was another wait, so the dialog may be gone even when the answer arrived while
    // it was alive.
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
}

// Brings the widgets in line with the members; it has to run after each change to m_busy,
// m_enabled, m_messages, m_log or the error text. The message list is thrown away and built anew
// each time, so no pointer to a label in it may be kept across a call.
void FinAiAssistantDialog::rebuild()
{
    m_error->setVisible(!m_error->text().isEmpty());
    m_progress->setRunning(m_busy);
    m_consent->setEnabled(!m_busy);
    m_question->setEnabled(m_enabled && !m_busy);
    m_close->setEnabled(!m_busy);
    m_send->setEnabled(!m_busy && m_enabled && m_consent->isChecked());
    m_totalLabel->setText(QStringLiteral("Ukupno ovaj razgovor: ") + m_total.toFixed(6) + QStringLiteral(" USD"));
    // Empties the list down to its last item, the stretch. takeAt() hands over only the layout
    // item, so the widget, which takes its child labels with it, and the item are deleted
    // separately.
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const Message& m : m_messages) {
        auto* box = new QWidget(m_list);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 8, 0, 8);
        auto* heading = new QLabel(m.role == u"user" ? QStringLiteral("Vaše pitanje") : QStringLiteral("AI predlog"), box);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        v->addWidget(heading);
        QLabel* content = selectable(m.content, box);
        content->setObjectName(QStringLiteral("finAiMessage"));
        v->addWidget(content);
        // Tests the flag and not the amount, so an answer that cost zero still gets its cost line.
        if (m.hasCost) {
            QLabel* cost = selectable(QStringLiteral("Cena: ") + m.cost.toFixed(6) + QStringLiteral(" USD • ") + m.tokens, box);
            cost->setObjectName(QStringLiteral("finAiMessage"));
            v->addWidget(cost);
        }
        if (m.incomplete) {
            QLabel* cut = selectable(QStringLiteral("Odgovor je skraćen zbog ograničenja dužine."), box);
            cut->setObjectName(QStringLiteral("finAiMessage"));
            v->addWidget(cut);
        }
        m_listLayout->insertWidget(at++, box);
    }
    if (!m_log.isEmpty()) {
        auto* entries = new QWidget(m_list);
        auto* v = new QVBoxLayout(entries);
        v->setContentsMargins(0, 0, 0, 0);
        for (const QJsonObject& r : m_log) {
            v->addWidget(selectable(textOf(r.value(u"question")), entries));
            // A log row without token counts shows 0 for them instead of a gap.
            const QString input = textOf(r.value(u"input_tokens"));
            const QString output = textOf(r.value(u"output_tokens"));
            v->addWidget(selectable(textOf(r.value(u"created")) + QStringLiteral(" • ") + textOf(r.value(u"model")) + QStringLiteral(" • ")
                                        + textOf(r.value(u"status")) + QStringLiteral(" • ") + costOf(r.value(u"charged")).toFixed(6)
                                        + QStringLiteral(" USD • ") + (input.isEmpty() ? QStringLiteral("0") : input) + QStringLiteral(" / ")
                                        + (output.isEmpty() ? QStringLiteral("0") : output) + QStringLiteral(" tokena"),
                                    entries));
        }
        // The group is created anew on every rebuild, so its open state is kept in m_logOpen;
        // without it the log would fold back each time a question is asked or the consent box is
        // ticked.
        auto* log = new FinCollapsibleGroup(QStringLiteral("Evidencija pitanja i troškova ovog naloga"), entries, m_logOpen, m_list);
        log->setObjectName(QStringLiteral("finAiLog"));
        m_listLayout->insertWidget(at++, log);
        connect(log, &FinCollapsibleGroup::openChanged, this, [this](bool open) { m_logOpen = open; });
    }
}

void FinAiAssistantDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Accepted even while busy, when it closes nothing, so that the key does not travel on to
        // a parent widget that might act on it.
        event->accept();
        if (!m_busy && m_onClose)
            m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> showFinAiAssistant(QWidget* context, FinNaloziApi api, QString vnal, QString nalog)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [=](ZuvDialogSurface* s) -> QWidget* {
        QPointer<ZuvDialogSurface> guard(s);
        auto* dialog = new FinAiAssistantDialog(api, vnal, nalog);
        // The dialog keeps this callback, so the surface is held through a QPointer: a close
        // request that comes after the surface is gone does nothing.
        dialog->setOnClose([guard] {
            if (guard)
                guard->finish();
        });
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

} // namespace zuv
