#pragma once

// The document rows' menu of the posting window: the marking commands and "Ponovo očitaj izvod".

#include "auto_posting/auto_posting_host.h"

#include <QObject>

namespace zuv {

struct ZuvTableOption;

class AutoPostingDocumentMenu : public QObject
{
public:
    AutoPostingDocumentMenu(AutoPostingHost& host, AutoPostingState& state);
    ~AutoPostingDocumentMenu() override;

    // The marking commands, in menu order, and "Ponovo očitaj izvod".
    QList<ZuvTableOption> markingOptions();
    ZuvTableOption refreshOption();
    // See AutoPostingApp::refreshBankPdf.
    QCoro::Task<void> refreshBankPdf(QVariantMap row);
    // Reloads the lists; the selected row and the marks stay where their rows are still shown.
    QCoro::Task<void> reloadKeepingSelection();

private:
    bool refreshOffered(const QVariantMap& row) const;
    void addMarks(const QList<QVariantMap>& rows);

    AutoPostingHost& m_host;
    AutoPostingState& m_s;
};

} // namespace zuv
