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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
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

} // namespace zuv
