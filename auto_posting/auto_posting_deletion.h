#pragma once

// Deleting documents from the posting window: statements, fiscal sales and received receipts not
// yet posted; statements and fiscal sales as one group the undo knows.

#include "auto_posting/auto_posting_host.h"

#include <QObject>

namespace zuv {

class AutoPostingDeletion : public QObject
{
public:
    AutoPostingDeletion(AutoPostingHost& host, AutoPostingState& state);
    ~AutoPostingDeletion() override;

    // Whether the row menu offers deleting: a marked row that may go, else the selected one.
    bool offered(const QVariantMap& selected) const;
    // The marked documents, or the given one when none is marked; those that may not go are listed
    // at the end.
    QCoro::Task<void> deleteDocuments(QVariantMap row);

private:
    QCoro::Task<void> deleteOne(QVariantMap row);

    AutoPostingHost& m_host;
    AutoPostingState& m_s;
    QString m_deleteBatch; // the group the deletions of one run belong to
};

} // namespace zuv
