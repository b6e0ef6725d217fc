#pragma once

// Dragging documents out of the posting window onto the order list of the goods or finance window.

#include "auto_posting/auto_posting_host.h"

#include <QObject>

#include <memory>

namespace zuv {

class AutoPostingDocumentDrag : public QObject
{
public:
    AutoPostingDocumentDrag(AutoPostingHost& host, AutoPostingState& state);
    ~AutoPostingDocumentDrag() override;

    // See AutoPostingApp::draggedKeys, documentDrag, startDocumentDrag and postDropped.
    QStringList draggedKeys(const QVariantMap& row) const;
    std::shared_ptr<ZuvPostingDrag> documentDrag(const QVariantMap& row);
    void start(const QVariantMap& row, QWidget* source);
    QCoro::Task<void> postDropped(QString destination, ZuvSelectedOrder order, QStringList keys);
    // Closed during its own drag: the drag ends without bringing the window back.
    void finishOnClose();

private:
    AutoPostingHost& m_host;
    AutoPostingState& m_s;
    std::shared_ptr<ZuvPostingDrag> m_drag; // the drag under way from this window
};

} // namespace zuv
