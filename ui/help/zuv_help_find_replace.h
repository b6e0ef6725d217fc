#pragma once

// Find and replace in the help editor, in the text and inside table cells: the dialog, its
// options kept between searches, and the hit shown in the body or in its table cell.

#include "ui/help/document/zuv_help_search.h"
#include "ui/help/zuv_help_editor.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;

namespace zuv {

class ZuvConfirmDialog;
class ZuvDialogSurface;
class ZuvHelpEditorHost;

class ZuvHelpFindReplace : public QObject
{
    Q_OBJECT
public:
    ZuvHelpFindReplace(ZuvHelpEditorHost& host, QObject* parent);

    bool findOpen() const { return m_findOpen; }
    ZuvHelpFindOptions& options() { return m_find; }
    QCoro::Task<void> find(bool replace);

private:
    ZuvHelpEditor& editor() const;
    void selectHit(const ZuvHelpSearchHit& hit);
    // The steps of find(): the dialog's fields, options and buttons, then the hit shown.
    struct FindSession;
    struct FindFields;
    ZuvHelpSearchHit searchStart();
    ZuvConfirmDialog* buildFindDialog(ZuvDialogSurface* parent, FindSession& session);
    FindFields addFindFields(ZuvConfirmDialog* dialog, FindSession& session);
    void connectFindOptions(ZuvConfirmDialog* dialog, const FindFields& fields, const FindSession& session,
                            const std::shared_ptr<bool>& current);
    std::function<void()> findNextAction(QLabel* status, const FindSession& session, const std::shared_ptr<bool>& current);
    void addReplaceActions(ZuvConfirmDialog* dialog, const FindFields& fields, const FindSession& session,
                           const std::shared_ptr<bool>& current, const std::function<void()>& next);
    void showFoundHit(const FindSession& session);

    ZuvHelpEditorHost& m_host;
    ZuvHelpFindOptions m_find;
    bool m_findOpen = false;
};

} // namespace zuv
