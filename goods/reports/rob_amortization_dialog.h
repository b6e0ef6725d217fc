#pragma once

// "Obračun amortizacije": the depreciation of the fixed assets of one goods order. The server
// selects the assets and computes its rows; the dialog computes every row again with the same
// calculation and lets the items be written only when both agree.

#include "app/session/app_session.h"
#include "goods/robno_app.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvCodeListField;
class FinPeriodicApi;
class ZuvEditInput;
class ZuvFocusNode;
class ZuvTable;

// The depreciation date of a dd.MM.yyyy or yyyy-MM-dd text, written yyyy-MM-dd; fails with
// "Neispravan datum obračuna.".
QString robAmortizationApiDate(const QString& text);

// The rows of the server's inputs by the workstation's calculation, in order; an input without
// depreciation gives none.
QList<QJsonObject> robAmortizationLocalRows(const QJsonArray& inputs, const QJsonObject& parameters);

// Whether the two results agree: the same length and at every place the same `sifra`,
// `warehouse`, `amount` and `days`, each with its type.
bool robAmortizationAgrees(const QList<QJsonObject>& local, const QJsonArray& server);

class RobAmortizationDialog : public QWidget
{
    Q_OBJECT

public:
    // `date` is the order's date as dd.MM.yyyy.
    RobAmortizationDialog(AppSession session, QString vnal, QString nalog, QString date, QWidget* parent = nullptr);
    ~RobAmortizationDialog() override;

    QPushButton* previewButton() const { return m_previewButton; }
    QPushButton* applyButton() const { return m_applyButton; }
    QCheckBox* dailyBox() const { return m_daily; }
    QLineEdit* field(const QString& key) const;
    // The code field of "sifra_od", "sifra_do" or "warehouse".
    ZuvCodeListField* codeField(const QString& key) const;
    // The calendar beside the date field of `key`.
    QToolButton* calendarButton(const QString& key) const;
    ZuvTable* table() const { return m_table; }
    QString message() const;
    bool busy() const { return m_busy; }
    // The frame's close mark, which is off while a request runs.
    void setCloseButton(QToolButton* button);
    bool applied() const { return m_applied; }
    int rowCount() const { return int(m_rows.size()); }
    bool previewHeld() const { return m_previewReply.has_value(); }

    // Asks before the write; the default shows "Odustani" / "Upiši" over the dialog.
    std::function<QCoro::Task<bool>(QWidget* context, QString text)> confirm;
    // The dialog's own close: with true once the items were written.
    std::function<void(bool written)> onClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QJsonObject parameters() const;
    void invalidate();
    void redraw();
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> preview();
    QCoro::Task<void> apply();
    QCoro::Task<void> pickDate(QPointer<ZuvEditInput> field);
    QCoro::Task<void> pickCode(QString key);

    AppSession m_session;
    QString m_vnal, m_nalog, m_date;
    std::unique_ptr<FinPeriodicApi> m_api;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, ZuvCodeListField*> m_codeFields;
    QMap<QString, QString> m_codeTables;
    QList<QToolButton*> m_calendars;
    QComboBox* m_basis = nullptr;
    QComboBox* m_group = nullptr;
    QComboBox* m_days = nullptr;
    QCheckBox* m_deduct = nullptr;
    QCheckBox* m_daily = nullptr;
    QCheckBox* m_zero = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPointer<QToolButton> m_closeButton;
    QLabel* m_message = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    bool m_busy = false;
    bool m_applied = false;
    std::optional<QJsonObject> m_previewReply;
    QList<QJsonObject> m_rows;
};

// Shows the dialog over `context` and answers whether the items were written.
QCoro::Task<bool> showRobAmortization(QWidget* context, AppSession session, QString date, QString nalog, QString vnal);

// The goods window's "Obračun amortizacije": this dialog over the window.
RobnoApp::DepreciationOpener robAmortizationOpener();

} // namespace zuv
