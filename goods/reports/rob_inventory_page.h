#pragma once

// "Popis": the firm's stock counts (dates, the warehouses counted on each, their items) in the
// code-list editor of the counts, with the bar of the count's commands under it. Filling and
// updating from the stock list, copying and booking the differences go through the server's
// preview and a confirmed apply; the count lists, the article and its card are opened locally.

#include "app/session/app_session.h"
#include "finance/code_lists/page/zuv_financial_dictionary_page.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;
class RobInventoryApi;
class ZuvCodeListField;
class ZuvTable;

// The options of filling, updating and copying ("Podaci iz lager liste" / "Kopiranje popisa").
class RobInventoryOptions : public QWidget
{
    Q_OBJECT

public:
    RobInventoryOptions(AppSession session, QJsonObject commandParameters, QWidget* parent = nullptr);

    QString title() const;
    QSize sizeHint() const override;
    QPushButton* dateButton(const QString& key) const { return m_dateButtons.value(key); }
    QCheckBox* flagBox(const QString& key) const { return m_flags.value(key); }
    QComboBox* filterBox(const QString& key) const { return m_filters.value(key); }
    ZuvCodeListField* codeField(const QString& key) const { return m_codes.value(key); }
    QString error() const;
    const QJsonObject& options() const { return m_p; }

    // The typed article codes checked against the code list (the first unknown one stops with its
    // message); then the answer: the options and the two codes as stored.
    QCoro::Task<std::optional<QJsonObject>> confirm();

private:
    QWidget* dateInput(const QString& key, const QString& label);
    QCoro::Task<void> pickDate(QString key);
    QCoro::Task<void> pickArticle(QString key);
    void showDate(const QString& key);

    AppSession m_session;
    QJsonObject m_p;
    QHash<QString, QPushButton*> m_dateButtons;
    QHash<QString, QCheckBox*> m_flags;
    QHash<QString, QComboBox*> m_filters;
    QHash<QString, ZuvCodeListField*> m_codes;
    QLabel* m_error = nullptr;
};

// The options dialog over `context`: the answer, or nothing when the operator gave up.
QCoro::Task<std::optional<QJsonObject>> showRobInventoryOptions(QWidget* context, AppSession session, QJsonObject commandParameters);

// The preview of a data-changing command: its rows, "Stavki: " with the server's count and the
// confirming button; true only when confirmed.
QCoro::Task<bool> showRobInventoryPreview(QWidget* context, AppSession session, QList<QJsonObject> rows, QJsonValue count,
                                          bool documents);

class RobInventoryPage : public QWidget
{
    Q_OBJECT

public:
    explicit RobInventoryPage(AppSession session, QWidget* parent = nullptr);
    ~RobInventoryPage() override;

    ZuvFinancialDictionaryPage* editor() const { return m_editor; }
    // The bar's button of a command as the editor last drew it.
    QPushButton* commandButton(const QString& id) const;
    QString statusText() const;
    bool busy() const { return m_busy; }
    ZuvBusyIndicator* progress() const { return m_progress; }
    // Shown while the server is asked; it gives the wait up.
    QPushButton* cancelButton() const { return m_cancel; }

    // Runs one command over the editor's state as the bar received it.
    QCoro::Task<void> command(QString id, ZuvDictionaryActions actions);

private:
    QWidget* buildBar(QWidget* parent, const ZuvDictionaryActions& actions);
    void refreshBar();
    void setBusy(bool busy);
    void setStatus(const QString& text);
    RobInventoryApi& api();
    // One call of the page's client, which "Prekini čekanje" may give up.
    QCoro::Task<QJsonObject> ask(QString path, QJsonObject body, bool get = false);
    QCoro::Task<void> run(QString id, ZuvDictionaryActions actions, QVariantMap warehouse);
    QCoro::Task<void> countList(QString id, QList<QJsonObject> items, QVariantMap warehouse);
    QCoro::Task<void> openCard(QVariantMap warehouse, QVariantMap item);
    QCoro::Task<void> change(QString id, QVariantMap warehouse, ZuvDictionaryActions actions);

    AppSession m_session;
    std::unique_ptr<RobInventoryApi> m_api;
    ZuvFinancialDictionaryPage* m_editor = nullptr;
    QWidget* m_shield = nullptr;
    // Where the keys were when a command began; they go back there when it ends.
    QPointer<QWidget> m_keysBeforeBusy;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    std::shared_ptr<std::atomic_bool> m_abort;
    QLabel* m_status = nullptr;
    QPointer<QWidget> m_bar;
    QHash<QString, QPointer<QPushButton>> m_buttons;
    ZuvDictionaryActions m_actions;
    bool m_busy = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zuv
