/*
 * Shows the period, the option to fetch the XML again and the last sync text of a register page,
 * and writes the operator's changes straight back to that page. The form keeps no copy of the
 * dates: pickDate() sets them on the page and redraw() reads them from there. Longer work is not
 * started here; the buttons only call onFull and onFirmSettings, which the owner of the form fills
 * in.
 */
#include "zeva/zeva_settings_form.h"

#include "ui/table/zuv_date_picker_dialog.h"
#include "zeva/zeva_tabs_page.h"
#include "zeva/zeva_tabs_page_date.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

using zeva::fmtDate;

// The page must not be null, since it is read at once. Later calls go through the guarded m_page,
// because the page may be gone while the form still stands.
ZevaSettingsForm::ZevaSettingsForm(ZevaTabsPage* page, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("ZevaSettingsForm"));
    setMinimumWidth(600);
    auto* v = new QVBoxLayout(this);
    auto* periodBox = new QFrame;
    periodBox->setFrameShape(QFrame::StyledPanel);
    auto* pv = new QVBoxLayout(periodBox);
    auto* label = new QLabel(QStringLiteral("Period provere statusa dokumenata:"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    pv->addWidget(label);
    auto* row = new QHBoxLayout;
    m_from = new QPushButton;
    m_to = new QPushButton;
    // The returned task is dropped on purpose of the connection only: the coroutine runs on by
    // itself and guards its own pointers.
    connect(m_from, &QPushButton::clicked, this, [this] { pickDate(true); });
    connect(m_to, &QPushButton::clicked, this, [this] { pickDate(false); });
    row->addWidget(m_from);
    row->addWidget(new QLabel(QStringLiteral("-")));
    row->addWidget(m_to);
    m_sync = new QPushButton(QStringLiteral("Sinhronizacija"));
    // Taken once, when the form is built; redraw() refreshes the dates but not this button.
    m_sync->setEnabled(!page->syncing());
    connect(m_sync, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a form without a handler ignores the press.
        if (onFull)
            onFull();
    });
    row->addWidget(m_sync);
    row->addStretch(1);
    pv->addLayout(row);
    m_redownload = new QCheckBox(QStringLiteral("Ponovo preuzmi XML dokumenta"));
    // Set before the signal is connected, so that showing the current option does not write it
    // back to the page.
    m_redownload->setChecked(page->redownloadXml());
    connect(m_redownload, &QCheckBox::toggled, this, [this](bool on) {
        if (m_page)
            m_page->setRedownloadXml(on);
    });
    pv->addWidget(m_redownload);
    v->addWidget(periodBox);
    // For other operators the box is not built at all and m_firmSettings stays null.
    if (page->isMainOperator00()) {
        auto* firmBox = new QFrame;
        firmBox->setObjectName(QStringLiteral("zevaFirmSettingsBox"));
        firmBox->setFrameShape(QFrame::StyledPanel);
        auto* fv = new QVBoxLayout(firmBox);
        auto* title = new QLabel(QStringLiteral("Posebne kolone artikala"));
        title->setFont(bold);
        fv->addWidget(title);
        fv->addWidget(new QLabel(QStringLiteral("Dodatne kolone stavki i pravila povezivanja artikala za eOtpremnice.")));
        m_firmSettings = new QPushButton(QStringLiteral("Posebne kolone artikala"));
        m_firmSettings->setEnabled(!page->syncing());
        connect(m_firmSettings, &QPushButton::clicked, this, [this] {
            if (onFirmSettings)
                onFirmSettings();
        });
        auto* fr = new QHBoxLayout;
        fr->addWidget(m_firmSettings);
        fr->addStretch(1);
        fv->addLayout(fr);
        v->addWidget(firmBox);
    }
    // The row exists only if the page had something to tell when the form was built; otherwise
    // m_status stays null.
    if (!page->statusText().trimmed().isEmpty()) {
        auto* info = new QFrame;
        info->setFrameShape(QFrame::StyledPanel);
        // The page's info row: the label in a column of its own, the text beside it.
        auto* row = new QHBoxLayout(info);
        auto* last = new QLabel(QStringLiteral("Zadnji sync"));
        last->setObjectName(QStringLiteral("zevaLastSyncLabel"));
        QFont semiBold = last->font();
        semiBold.setWeight(QFont::DemiBold);
        last->setFont(semiBold);
        last->setFixedWidth(145);
        row->addWidget(last, 0, Qt::AlignTop);
        const QString text = page->statusText().trimmed();
        m_status = new QLabel(text.isEmpty() ? QStringLiteral("-") : text);
        m_status->setWordWrap(true);
        m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        row->addWidget(m_status, 1);
        v->addWidget(info);
    }
    v->addStretch(1);
    redraw();
}

// Empty when the page had no status at the time of building.
QString ZevaSettingsForm::statusText() const
{
    return m_status ? m_status->text() : QString();
}

void ZevaSettingsForm::redraw()
{
    if (!m_page)
        return;
    m_from->setText(fmtDate(m_page->syncFrom()));
    m_to->setText(fmtDate(m_page->syncTo()));
}

QCoro::Task<void> ZevaSettingsForm::pickDate(bool from)
{
    // The form or the page can be closed while the picker is open, so both are checked again after
    // the wait.
    QPointer<ZevaSettingsForm> self(this);
    if (!m_page)
        co_return;
    ZuvDatePickerDialog::Options options;
    options.initialDate = from ? m_page->syncFrom() : m_page->syncTo();
    options.firstDate = QDate(2020, 1, 1);
    options.lastDate = QDate(2035, 1, 1);
    const auto picked = co_await showZuvDatePicker(this, options);
    // No date picked leaves the period as it was.
    if (!self || !m_page || !picked)
        co_return;
    // The other end is read from the page only now, after the wait, so a change made to it
    // meanwhile is kept.
    if (from)
        m_page->setSyncPeriod(*picked, m_page->syncTo());
    else
        m_page->setSyncPeriod(m_page->syncFrom(), *picked);
    redraw();
}

} // namespace zuv
