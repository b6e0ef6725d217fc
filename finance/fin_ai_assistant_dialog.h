#pragma once

#include "finance/orders/fin_nalozi_api.h"
#include "platform/decimal/zuv_decimal.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;

// A random version-4 UUID in its lower-case 8-4-4-4-12 form, from the system's secure source.
QString finUuid();

// "AI pomoćnik": questions about the selected order, answered through the work server, which
// alone speaks to the language model. A question goes only with the consent box ticked; the
// dialog shows each answer's cost and the server's log of earlier questions about the order.
class FinAiAssistantDialog : public QWidget
{
    Q_OBJECT
public:
    FinAiAssistantDialog(FinNaloziApi api, QString vnal, QString nalog, QWidget* parent = nullptr);

    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    QCoro::Task<void> refreshStatus();
    QCoro::Task<void> ask();

    bool busy() const { return m_busy; }
    bool enabled() const { return m_enabled; }
    QString statusText() const;
    QString errorText() const;
    QString totalText() const;
    // The conversation as shown: one text per message, the cost line under an answer.
    QStringList messageTexts() const;
    QCheckBox* consentBox() const { return m_consent; }
    QPlainTextEdit* questionField() const { return m_question; }
    QPushButton* sendButton() const { return m_send; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Message
    {
        QString role;
        QString content;
        bool hasCost = false;
        ZuvDecimal cost;
        QString tokens;
        bool incomplete = false;
    };
    void rebuild();
    QJsonObject identity() const;

    FinNaloziApi m_api;
    QString m_vnal;
    QString m_nalog;
    QList<Message> m_messages;
    QList<QJsonObject> m_log;
    bool m_busy = false;
    bool m_enabled = false;
    bool m_logOpen = false;
    ZuvDecimal m_total;
    std::function<void()> m_onClose;

    QLabel* m_status = nullptr;
    QLabel* m_error = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QCheckBox* m_consent = nullptr;
    QPlainTextEdit* m_question = nullptr;
    QLabel* m_totalLabel = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_send = nullptr;
};

// Shows the assistant of an order over the finance window; completes when it closes.
QCoro::Task<void> showFinAiAssistant(QWidget* context, FinNaloziApi api, QString vnal, QString nalog);

} // namespace zuv
