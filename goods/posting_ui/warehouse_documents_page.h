#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class ZuvTable;

// The posting definitions of one warehouse's documents: the posting positions of a document, the
// posting lines of a position and the warehouse's account statements, read from the server and
// changed one write at a time (each followed by a fresh read). A line posts to debit ("D") or
// credit ("P") only. A document's schema is copied to the clipboard and pasted over another.
class WarehouseDocumentsPage : public QWidget
{
    Q_OBJECT
public:
    WarehouseDocumentsPage(AppSession session, QVariantMap warehouse, QWidget* parent = nullptr);
    ~WarehouseDocumentsPage() override;

    // Reads the definitions; a reply that a newer read overtook is dropped.
    QCoro::Task<void> load();

    QLineEdit* documentEdit() const { return m_document; }
    ZuvTable* positionsGrid() const { return m_positions; }
    ZuvTable* linesGrid() const { return m_lines; }
    ZuvTable* accountsGrid() const { return m_accounts; }
    QLineEdit* formulaEdit() const { return m_formula; }
    QLineEdit* conditionEdit() const { return m_condition; }
    QComboBox* sideBox() const { return m_side; }
    QPushButton* saveLineButton() const { return m_saveLine; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* pasteButton() const { return m_paste; }
    QPushButton* deleteAccountButton() const { return m_deleteAccount; }
    QString errorText() const;
    bool busy() const { return m_busy; }
    const QJsonArray& rows() const { return m_rows; }
    int generation() const { return m_generation; }

    QCoro::Task<bool> saveLine();
    QCoro::Task<bool> deleteAccount();
    void copySchema();
    QCoro::Task<bool> pasteSchema();

private:
    QCoro::Task<bool> save(QJsonObject body);
    void show(const QJsonObject& reply);
    void showLines();
    void showLine();
    QJsonArray rowsOf(const QString& type, const QString& prefix) const;
    QString documentKey() const;
    void setError(const QString& text);

    AppSession m_session;
    QString m_sifra;
    QJsonArray m_rows;
    qint64 m_revision = 0;
    int m_generation = 0;
    bool m_busy = false;
    int m_position = 0;
    int m_line = 0;
    int m_account = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_error = nullptr;
    QLineEdit* m_document = nullptr;
    ZuvTable* m_positions = nullptr;
    ZuvTable* m_lines = nullptr;
    ZuvTable* m_accounts = nullptr;
    QLineEdit* m_formula = nullptr;
    QLineEdit* m_condition = nullptr;
    QLineEdit* m_statement = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_side = nullptr;
    QPushButton* m_saveLine = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_deleteAccount = nullptr;
};

} // namespace zuv
