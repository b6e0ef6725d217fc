#pragma once

// The question asked before posting when several partners of the firm have the document's PIB
// (and JBKJS): the operator picks the one the document is posted under. The choice is kept per
// document under its choice key and travels with every later request about the document as
// `selected_partner_code`, so the document is asked about once.

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QVariantMap>

#include <optional>

namespace zuv {

class ZuvTable;

// "Izaberite partnera — PIB/JBKJS …": the matching partners beside the document being posted.
// Enter (or a double click) on a partner picks its code; Esc and "Odustani" pick none.
class PostingPartnerChoiceDialog : public QDialog
{
public:
    PostingPartnerChoiceDialog(ZuvList matches, const QString& identity, const QVariantMap& row, QWidget* parent);

    // The picked partner's code once the dialog was accepted.
    const QString& chosen() const { return m_chosen; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    ZuvList m_matches;
    QString m_chosen;
    ZuvTable* m_table = nullptr;
    QWidget* m_context = nullptr;
    bool m_wide = false;
};

// The card of the document the choice is about: number, date, the partner and PIB/JBKJS the
// document names, and its source; a missing value shows "—".
QWidget* postingPartnerDocumentContext(const QVariantMap& row, QWidget* parent);

// Asks modally; the chosen partner's code, or nothing when the operator cancelled.
QCoro::Task<std::optional<QString>> choosePostingPartner(QWidget* parent, ZuvList matches, QString identity, QVariantMap row);

// The key a document's partner choice is kept under: its source, SEF environment and id.
QString postingPartnerChoiceKey(const QVariantMap& row);

// The identity of a document with the choice kept for it, when there is one.
void addPostingPartnerChoice(ZuvRecord& identity, const QHash<QString, QString>& choices, const QVariantMap& row);

} // namespace zuv
