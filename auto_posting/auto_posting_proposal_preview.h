#pragma once

// The proposal preview of the posting window: a financial proposal's lines and findings, or the
// goods preview of a goods proposal, in place of the document until "Nazad na dokument".

#include "auto_posting/auto_posting_host.h"

#include <QObject>

#include <memory>

namespace zuv {

class AutoPostingBatch;

class AutoPostingProposalPreview : public QObject
{
public:
    AutoPostingProposalPreview(AutoPostingHost& host, AutoPostingState& state, AutoPostingBatch& batch);
    ~AutoPostingProposalPreview() override;

    // The preview's widget, hidden until a proposal is prepared.
    QWidget* build();
    void redraw();
    // See AutoPostingApp::backToDocument and AutoPostingApp::addMissingAccount.
    void backToDocument();
    QCoro::Task<void> addMissingAccount();

private:
    struct View;

    AutoPostingHost& m_host;
    AutoPostingState& m_s;
    AutoPostingBatch& m_batch; // the goods preview's writes go through it
    std::unique_ptr<View> m_view;
    QString m_shownRevision; // the goods preview stays while its proposal revision does
};

} // namespace zuv
