#pragma once

#include "app/session/app_session.h"
#include "pos/pos_repository.h"
#include "ui/table/zuv_table_row.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvTable;
class ZuvTableController;
} // namespace zuv

namespace zuv::pos {

class PosSettingsState;

// "Podešavanja KASE" of the main operator: the points of sale with their codes, names and shops,
// and which sellers work at which of them. Everything shown is the server's last settings record;
// every change is one write followed by a fresh read.
class PosSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    PosSettingsDialog(AppSession session, const PosRepository& repository, QWidget* parent = nullptr);
    ~PosSettingsDialog() override;

    PosSettingsState& state() const { return *m_state; }
    ZuvTable* cashes() const { return m_cashes; }
    ZuvTable* operators() const { return m_operators; }
    QPushButton* addButton() const { return m_add; }
    QLabel* errorLine() const { return m_error; }
    // The notes under the tab bar: a read-only firm, every register code taken.
    QLabel* readOnlyNote() const { return m_readOnlyNote; }
    QLabel* codesUsedNote() const { return m_codesUsedNote; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* closeButton() const { return m_close; }
    // Not while a write runs.
    void reject() override;
    // The width of the window it opens over less 100 (500 to 1250), its height less 200 (320 to 650).
    QSize sizeHint() const override;
    // Operator "00" with the write right, nothing running and a record read.
    bool writable() const;

    // Ticks the given cash codes for an operator and saves them ("Prodajna mesta — " dialog).
    QCoro::Task<void> assignCash(QJsonObject operatorRow);
    // "Ostalo": the entry parameters of one register, saved on "Sačuvaj".
    QCoro::Task<void> entrySettings(QJsonObject cashRow);
    QWidget* parametersTab() const { return m_parameters; }
    // "Barkod": the barcode settings of one register, read again after a save.
    QCoro::Task<void> barcodeSettings(QJsonObject cashRow);
    // The ten shortcut groups of a warehouse, read again after a save.
    QCoro::Task<void> shortcuts(QString warehouse);
    // Told of the groups editor the settings open, before it is shown.
    void setGroupsOpened(std::function<void(class PosGroupsDialog*)> opened) { m_groupsOpened = std::move(opened); }

private:
    void redraw();
    void fillCashes();
    void fillOperators();
    void fillParameters();
    QCoro::Task<void> saveCash(ZuvTableRow stored, ZuvTableRow edited);

    AppSession m_session;
    PosRepository m_repository;
    PosSettingsState* m_state = nullptr;
    ZuvTableController* m_cashController = nullptr;
    ZuvTableController* m_operatorController = nullptr;
    ZuvTable* m_cashes = nullptr;
    ZuvTable* m_operators = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_parameters = nullptr;
    QWidget* m_parameterRows = nullptr;
    QList<QJsonObject> m_parameterCashes;
    QWidget* m_shortcutBox = nullptr;
    QJsonValue m_shownShortcuts;
    std::function<void(class PosGroupsDialog*)> m_groupsOpened;
    QCheckBox* m_training = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_readOnlyNote = nullptr;
    QLabel* m_codesUsedNote = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_close = nullptr;
};

// Opens the settings for operator "00"; any other operator gets nothing. Completes when closed.
QCoro::Task<void> showPosSettings(QWidget* context, AppSession session, PosRepository repository);

} // namespace zuv::pos
