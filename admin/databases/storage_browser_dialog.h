#pragma once

// The folder and file browser of one storage group of a firm, opened from a card of "Zauzeće
// prostora"; it only reads.

#include "admin/databases/storage_usage_dialog.h"

#include <exception>

namespace zuv {
class ZuvConfirmDialog;
}

namespace zuv::admin {

// The browser of `group` ("ERAC", "ZEVA", "DOCUMENTS", "FISK") titled by the group's card.
ZuvConfirmDialog* newStorageBrowserDialog(QString serverUrl, QString token, StorageUsageFirm firm, QString group, const QString& title);

// A failed storage call as the dialogs show it: "Exception: " and its message.
QString storageFailureText(const std::exception_ptr& e);

} // namespace zuv::admin
