#pragma once

// Find and replace in the help editor, in the text and inside table cells: the dialog, its
// options kept between searches, and the hit shown in the body or in its table cell.

#include "ui/help/document/zuv_help_search.h"
#include "ui/help/zuv_help_editor.h"

#include <QObject>
#include <qcoro/qcorotask.h>

namespace zuv {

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

    ZuvHelpEditorHost& m_host;
    ZuvHelpFindOptions m_find;
    bool m_findOpen = false;
};

} // namespace zuv
