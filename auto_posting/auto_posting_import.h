#pragma once

// Importing into the posting window: files dropped on the document list or chosen ("Uvezi izvode
// ili XML fiskalne prodaje": PDF statements, XML fiscal sales) and "Očitaj" of a fiscal receipt.

#include "auto_posting/auto_posting_host.h"
#include "bank/readers/bank_statement.h"

#include <QObject>

#include <optional>

class QWidget;

namespace zuv {

class ZuvTable;

class AutoPostingImport : public QObject
{
public:
    AutoPostingImport(AutoPostingHost& host, AutoPostingState& state);
    ~AutoPostingImport() override;

    // See AutoPostingApp::importPaths, readFiscalReceipt, canImport, chooseImportFiles.
    QCoro::Task<void> importPaths(QStringList paths);
    QCoro::Task<void> readFiscalReceipt();
    bool canImport() const;
    void chooseImportFiles();
    bool isImporting() const { return m_importing; }
    // The area (the action bar and the document list) takes dropped files while the window may
    // import; `button` is the tool row's import button, whose keyboard focus the list takes over
    // after an import.
    void installDrop(QWidget* area, ZuvTable* table, QWidget* button);

private:
    QCoro::Task<void> importPathsOnce(QStringList paths);
    QCoro::Task<void> addSourceAndReload(QString source);
    // The refused file shown for inspection, when the window was given that screen; waits until it closes.
    QCoro::Task<void> showRefused(QString path, std::optional<BankStatement> statement, std::optional<QString> message);

    AutoPostingHost& m_host;
    AutoPostingState& m_s;
    ZuvTable* m_table = nullptr;
    QWidget* m_importButton = nullptr;
    bool m_importing = false;
};

} // namespace zuv
