#pragma once

// The frame the partner report pages share beyond the ledger pages' one: a partner account offered
// for the chosen sales representative (the operator's own, locked, when he is restricted to him),
// their loading at start and on a change of representative, and the footer row of totals.

#include "finance/partner_reports/fin_partner_code_choice.h"
#include "finance/reports/fin_report_pages.h"

class QLabel;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace zuv {

class ZuvFlowLayout;

class FinPartnerAccountPage : public FinLedgerPage
{
    Q_OBJECT
public:
    enum class Preset { Once, Always }; // the account asked for at start: chosen once, or again on every reload

    FinPartnerAccountPage(AppSession session, QString title, QString konto, Preset preset, QWidget* parent = nullptr);

    bool startLoaded() const { return m_started; }
    // "Konto" and "Komercijalista": code fields taking only the codes on offer.
    FinCodeChoice* kontoBox() const { return m_konto; }
    FinCodeChoice* komerBox() const { return m_komer; }
    QTableView* totalView() const { return m_totalView; }
    // "Nema podataka za zadate uslove.", shown in place of the table after a report without rows.
    QLabel* emptyText() const { return m_empty; }
    // "Dodatne opcije": folded at first, its header opens and closes it.
    QToolButton* extraOptionsToggle() const { return m_extraToggle; }
    bool extraOptionsOpen() const;
    void setExtraOptionsOpen(bool open);

protected:
    // "Konto" ("s_kp") and "Komercijalista" ("s_kom", hidden until representatives are on offer).
    QWidget* kontoField(QWidget* parent, const QString& name);
    QWidget* komerField(QWidget* parent, const QString& name);
    // The fields wait while their lists load, the representative while he is locked, and on a
    // page that asks for it (`m_choicesWaitWhileBusy`) while a request runs.
    void refreshChoices();
    // A box named `name` whose widgets wrap to further lines, 10 apart, as the window narrows
    // (instead of pushing it wider); the flow is its layout.
    ZuvFlowLayout* wrappingLine(QWidget* parent, const QString& name);
    // The "Dodatne opcije" header and its wrapping section under `column`, folded, opening with
    // "Filter prema vrsti naloga:" and the order-kind button (`vnalName`, remembered under
    // `vnalGeometry`); the page adds its rarer options to the returned flow.
    ZuvFlowLayout* extraOptions(QWidget* parameters, QVBoxLayout* column, const QString& prefix, const QString& vnalGeometry);
    // The section was opened or closed; a page may show more with it.
    virtual void extraOptionsShown(bool) {}
    // The footer table under the page's table.
    QTableView* footer(QWidget* area, const QString& name);
    // Ends the page: the show button under the parameters (unless the page's toolbar holds it),
    // then the result area with the table, its footer of totals, `above` the table and `below` the
    // footer when given. `frame`, when given, holds the parameters and is what is shown and hidden.
    void finishPartnerPage(QWidget* parameters, QVBoxLayout* column, const QString& footerName, QWidget* above = nullptr,
                           QWidget* below = nullptr, QWidget* frame = nullptr);
    // The start: the operator's restriction, the representatives, then the accounts; `started` after.
    QCoro::Task<void> loadScope();
    QCoro::Task<void> reloadKonta();
    // After a report: the table and its totals, or the text that there is nothing to show.
    void showResultRows(bool any);
    // The start's information, once read.
    virtual void scopeRead(const FinInitInfo&) {}
    // The account list was replaced; the chosen account may have left it.
    virtual void accountsReloaded() {}
    // The start ended (with its lists or a failure).
    virtual void started() {}
    // The accounts offered: those that carry partners, or every analytical account.
    virtual bool partnerAccountsOnly() const { return true; }
    // The partner reports keep an output's failure on their message line.
    void showFailure(const QString& text) override { setMessage(text); }

    QString m_presetKonto;
    Preset m_preset = Preset::Once;
    bool m_started = false;
    bool m_komerLocked = false;
    bool m_showInToolbar = false; // set before the page is finished
    bool m_choicesWaitWhileBusy = false;
    bool m_kontoLoading = false;
    QString m_vnal;
    FinCodeChoice* m_konto = nullptr;
    FinCodeChoice* m_komer = nullptr;
    QTableView* m_totalView = nullptr;
    QLabel* m_empty = nullptr;
    QToolButton* m_extraToggle = nullptr;
    QWidget* m_extra = nullptr;
    FinTableModel* m_totalModel = nullptr;
};

} // namespace zuv
