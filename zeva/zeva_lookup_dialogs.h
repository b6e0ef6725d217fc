#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zuv {

// "Poslovnice partnera <code>": the branches of one partner from the local code list s_pp_posl,
// with a search; Enter or "Odaberi" takes the selected branch, Esc or "Izlaz" leaves.
class ZevaBranchPicker : public QWidget
{
    Q_OBJECT
public:
    ZevaBranchPicker(const AppSession& session, QString partnerCode, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QTableWidget* table() const { return m_table; }
    QPushButton* chooseButton() const { return m_choose; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    QString errorText() const;
    QCoro::Task<void> load();
    std::function<void(std::optional<QVariantMap>)> onFinished;

    // Opens the picker through the dialog framework; the chosen branch, or none.
    static QCoro::Task<std::optional<QVariantMap>> pick(QWidget* context, const AppSession& session, QString partnerCode);
    // Ends the picker with the selected branch, when one is selected.
    void choose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    AppSession m_session;
    QString m_partnerCode;
    QList<QVariantMap> m_rows;
    bool m_loading = true;
    quint64 m_generation = 0;
    QLineEdit* m_search = nullptr;
    QLabel* m_error = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_choose = nullptr;
};

// "Vozila i vozači": the firm's own vehicles and drivers from the local code list zeva_voz, two
// tables; "Odaberi" takes the selected vehicle and the selected driver (either may be none).
class ZevaVehiclePicker : public QWidget
{
    Q_OBJECT
public:
    struct Choice
    {
        std::optional<QVariantMap> vozilo;
        std::optional<QVariantMap> vozac;
    };
    explicit ZevaVehiclePicker(const AppSession& session, QWidget* parent = nullptr);
    QTableWidget* vehicles() const { return m_tables[0]; }
    QTableWidget* drivers() const { return m_tables[1]; }
    QPushButton* chooseButton() const { return m_choose; }
    bool loading() const { return m_loading; }
    QString errorText() const;
    QCoro::Task<void> load();
    std::function<void(std::optional<Choice>)> onFinished;

    static QCoro::Task<std::optional<Choice>> pick(QWidget* context, const AppSession& session);
    // Ends the picker with the selected vehicle and driver, when either is selected.
    void choose();

private:
    AppSession m_session;
    QList<QVariantMap> m_rows[2];
    bool m_loading = true;
    QLabel* m_error = nullptr;
    QTableWidget* m_tables[2] = {nullptr, nullptr};
    QPushButton* m_choose = nullptr;
};

} // namespace zuv
