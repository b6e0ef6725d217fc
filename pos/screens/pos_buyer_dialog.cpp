/*
 * Shows and edits a receipt's buyer data and note in a dialog that stays open until the save has
 * succeeded. When a code is typed or picked, applyCustomer() copies the partner's data into the
 * fields, and m_checked remembers the code that last passed. The save button leads through
 * accept() to run(), which locks the form, has checkCustomer() confirm the code, collects values()
 * and awaits the caller's save action. The waits may outlive the dialog, so a QPointer is tested
 * before members are touched again.
 */
#include "pos/screens/pos_buyer_dialog.h"

#include "app/local_db/sifarnik_ram_table.h"
#include "app/local_db/sifarnik_repository.h"
#include "pos/screens/pos_screen_support.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv::pos {

namespace {

struct Field
{
    const char* key;
    const char* label;
    int limit; // 0: none
    bool buyer;
};

// The first row must stay "sifpp": the constructor takes the code field's label from kFields[0]
// and skips that key in the loop over the rest. The keys also name the entries in m_edits, which
// applyCustomer() uses without a null test.
const Field kFields[] = {{"sifpp", "Kupac — šifra", 0, true},  {"kupac", "Naziv kupca", 40, true},
                         {"adresa", "Adresa", 30, true},        {"mesto", "Mesto", 30, true},
                         {"pib", "PIB", 13, true},              {"komentar", "Komentar", 60, true}};

const QString kUnknownPartner = QStringLiteral("Kupac nije pronađen u šifarniku partnera.");

// Gives the first key that holds a value. An empty string counts as a value and ends the search,
// so only a missing or null column lets the next key have its turn; with none left the result is
// an empty string.
QString firstOf(const QVariantMap& row, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QVariant value = row.value(QLatin1String(key));
        if (value.isValid() && !value.isNull())
            return value.toString();
    }
    return QString();
}

class BuyerDialog : public QDialog
{
public:
    // The code the receipt already carries counts as confirmed, so it can be saved unchanged
    // without a look into the partner list.
    BuyerDialog(AppSession session, PosBuyerValues values, bool editable, bool buyerEditable,
                std::function<QCoro::Task<void>(PosBuyerValues)> save)
        : m_codeLists(session)
        , m_editable(editable)
        , m_buyerEditable(buyerEditable)
        , m_save(std::move(save))
        , m_checked(values.value(QStringLiteral("sifpp")))
    {
        setObjectName(QStringLiteral("posBuyerDialog"));
        setWindowTitle(QStringLiteral("Ostali podaci"));
        auto* layout = new QVBoxLayout(this);
        auto* header = new QHBoxLayout;
        auto* caption = new QLabel(QStringLiteral("Ostali podaci"), this);
        caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
        zuvSetDesignFont(caption, 18);
        zuvMoveDialogByTitle(caption);
        header->addWidget(caption, 1);
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("posBuyerClose"));
        m_close->setIcon(zuvIcon(ZuvIcon::Close));
        m_close->setToolTip(QStringLiteral("Zatvori"));
        m_close->setAutoRaise(true);
        m_close->setFocusPolicy(Qt::NoFocus);
        connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
        header->addWidget(m_close);
        layout->addLayout(header);
        auto* tabs = new QTabWidget(this);
        auto* buyer = new QWidget(tabs);
        auto* form = new QFormLayout(buyer);
        // The partner code is a code field of the partner list: F2 or its search button picks,
        // Enter checks the code and fills the buyer, or opens the list for a code it lacks.
        ZuvCodeListFieldOptions codeOptions;
        codeOptions.onCheck = [this](QString) -> QCoro::Task<bool> {
            // Only Enter fills the buyer anew; leaving the field keeps what was typed for the same partner.
            QCoro::Task<bool> checking = checkCustomer(m_code->checking());
            co_return co_await std::move(checking);
        };
        m_code = ZuvSifarnik::field(QString::fromUtf8(kFields[0].label), [this] { customer(); }, codeOptions, buyer);
        m_code->setText(values.value(QStringLiteral("sifpp")));
        m_code->edit()->setObjectName(QStringLiteral("sifpp"));
        m_code->button()->setObjectName(QStringLiteral("posBuyerPick"));
        // The form's own label column names it, as every other field.
        m_code->label()->setVisible(false);
        m_code->setMinimumWidth(360);
        form->addRow(QString::fromUtf8(kFields[0].label), m_code);
        m_edits.insert(QStringLiteral("sifpp"), m_code->edit());
        for (const Field& field : kFields) {
            if (qstrcmp(field.key, "sifpp") == 0)
                continue;
            auto* edit = new QLineEdit(values.value(QLatin1String(field.key)), buyer);
            edit->setObjectName(QLatin1String(field.key));
            // The limit also cuts text set by the program: a partner name of 45 characters keeps
            // its first 40 in "kupac".
            if (field.limit > 0)
                edit->setMaxLength(field.limit);
            edit->setMinimumWidth(360);
            form->addRow(QString::fromUtf8(field.label), edit);
            m_edits.insert(QLatin1String(field.key), edit);
        }
        tabs->addTab(buyer, QStringLiteral("Kupac"));
        m_note = new QPlainTextEdit(values.value(QStringLiteral("opis")), tabs);
        m_note->setObjectName(QStringLiteral("opis"));
        tabs->addTab(m_note, QStringLiteral("Opis"));
        layout->addWidget(tabs, 1);
        m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
        m_progress->setObjectName(QStringLiteral("posBuyerProgress"));
        // The bar keeps its row so the buttons do not jump as a save starts and ends.
        m_progress->setKeepSpace(true);
        layout->addWidget(m_progress);
        m_error = posErrorLine(this);
        layout->addWidget(m_error);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        if (editable) {
            m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
            connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
            buttons->addWidget(m_cancel);
        }
        m_accept = new QPushButton(editable ? QStringLiteral("Sačuvaj") : QStringLiteral("Zatvori"), this);
        m_accept->setDefault(true);
        connect(m_accept, &QPushButton::clicked, this, [this] { accept(); });
        buttons->addWidget(m_accept);
        layout->addLayout(buttons);
        // Has to come last: it touches the widgets made above and sets their state from the
        // dialog's rights. m_cancel stays null in a dialog that is only for viewing.
        setBusy(false);
    }

    // While a save runs nothing can be typed, picked or closed; after it the fields are as the
    // dialog's rights leave them.
    void setBusy(bool busy)
    {
        m_busy = busy;
        const bool buyerOpen = m_editable && m_buyerEditable && !busy;
        for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
            if (it.key() != u"sifpp")
                it.value()->setReadOnly(!buyerOpen);
        m_code->setFieldEnabled(buyerOpen);
        m_note->setReadOnly(!m_editable || busy);
        if (m_cancel)
            m_cancel->setEnabled(!busy);
        m_accept->setEnabled(!busy);
        m_close->setEnabled(!busy);
        m_progress->setRunning(busy);
    }

    // The dialog's size where the window has the room; the surface shrinks it where it has not.
    void setDesignSize(QSize size)
    {
        m_designSize = size;
        resize(size);
        updateGeometry();
    }
    QSize sizeHint() const override { return m_designSize.isValid() ? m_designSize : QDialog::sizeHint(); }

protected:
    // The dialog is built without a parent, so the widget it stands on is looked up when it is
    // shown. m_watchedBarrier avoids installing the filter again at a repeated show under the same
    // parent.
    void showEvent(QShowEvent* event) override
    {
        // The barrier the dialog stands on takes the presses beside it.
        if (parentWidget() && parentWidget() != m_watchedBarrier) {
            parentWidget()->installEventFilter(this);
            m_watchedBarrier = parentWidget();
        }
        QDialog::showEvent(event);
    }

public:

    PosBuyerValues values() const
    {
        PosBuyerValues values;
        for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
            values.insert(it.key(), it.value()->text());
        values.insert(QStringLiteral("opis"), m_note->toPlainText());
        return values;
    }

    // A press beside the dialog closes it, but not while a save runs.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::MouseButtonPress)
            return m_busy;
        return QDialog::eventFilter(watched, event);
    }

    // Whether the typed buyer code may stand: empty, already confirmed, or a partner the list
    // knows (whose data `fill` copies in).
    QCoro::Task<bool> checkCustomer(bool fill)
    {
        QPointer<BuyerDialog> self(this);
        const QString code = m_code->text();
        // An empty code needs no partner, and the other buyer fields keep their text. m_checked is
        // not changed here, so retyping the code confirmed last passes without a lookup.
        if (code.isEmpty() || code == m_checked) {
            posShowError(m_error, std::nullopt);
            co_return true;
        }
        const SifarnikRepository codeLists = m_codeLists;
        const QString table = QStringLiteral("s_pp");
        const std::shared_ptr<const SifarnikRamTable> rows = co_await ZuvSifarnik::subanalyticRows(codeLists, table);
        if (!self)
            co_return false;
        // The answer belongs to the code read at the start, so it must not be applied to a text
        // that changed during the wait.
        if (m_code->text() != code) {
            // Typed on meanwhile, or confirmed meanwhile by the field's own check on leaving it.
            const bool confirmed = m_code->text() == m_checked;
            if (confirmed)
                posShowError(m_error, std::nullopt);
            co_return confirmed;
        }
        // A null rows ends in the same refusal as a code the list lacks.
        const std::optional<QString> resolved = rows ? ZuvSifarnik::resolveRam(codeLists, table, rows, code) : std::nullopt;
        const std::optional<qsizetype> row = resolved ? rows->findCode(*resolved) : std::nullopt;
        if (!row) {
            posShowError(m_error, kUnknownPartner);
            co_return false;
        }
        // Suppose m_checked is "0012", the address was edited by hand and "12" resolves to "0012":
        // without fill only the code is rewritten and the address stays, with fill the partner's
        // data replaces it. A code resolving to another partner, say "0034", copies that partner's
        // data in either case.
        if (!fill && *resolved == m_checked)
            m_code->setText(*resolved);
        else
            applyCustomer(rows->rowMap(*row));
        m_checked = *resolved;
        posShowError(m_error, std::nullopt);
        co_return true;
    }

    // Every field posBuyerFromPartner() names is overwritten, so a value the partner lacks empties
    // its field. The row's code becomes the confirmed one, and a later check of the same text
    // passes at once.
    void applyCustomer(const QVariantMap& row)
    {
        const PosBuyerValues buyer = posBuyerFromPartner(row);
        for (auto it = buyer.cbegin(); it != buyer.cend(); ++it) {
            if (it.key() == u"sifpp")
                m_code->setText(it.value());
            else
                m_edits.value(it.key())->setText(it.value());
        }
        m_checked = buyer.value(QStringLiteral("sifpp"));
    }

    // The picked row comes from the list itself, so it goes in without checkCustomer(). Closing
    // the list without a pick leaves the fields and the error line as they were.
    QCoro::Task<void> customer()
    {
        if (m_busy || !m_editable || !m_buyerEditable)
            co_return;
        QPointer<BuyerDialog> self(this);
        ZuvSifarnikOpenOptions options;
        options.initialCode = m_code->text();
        const SifarnikRepository codeLists = m_codeLists;
        const QString table = QStringLiteral("s_pp");
        const std::optional<QVariantMap> chosen = co_await ZuvSifarnik::open(this, codeLists, table, options);
        if (!self || !chosen)
            co_return;
        applyCustomer(*chosen);
        posShowError(m_error, std::nullopt);
    }

    // Replaces the immediate close, since a save has to finish first. In a viewing dialog the
    // button ends as a rejection, so showPosBuyerDialog() answers false.
    void accept() override
    {
        if (!m_editable) {
            QDialog::reject();
            return;
        }
        if (m_busy)
            return;
        run();
    }

    void reject() override
    {
        if (!m_busy)
            QDialog::reject();
    }

private:
    // Locks the form before the first wait, so a second press finds m_busy set and starts nothing.
    // An exception from the check or the save action is kept in failure and shown only once self
    // is known to exist.
    QCoro::Task<void> run()
    {
        QPointer<BuyerDialog> self(this);
        setBusy(true);
        posShowError(m_error, std::nullopt);
        std::optional<QString> failure;
        try {
            if (m_buyerEditable && !co_await checkCustomer(false)) {
                // The error line is left to checkCustomer(); here the form only has to be opened
                // again.
                if (self)
                    setBusy(false);
                co_return;
            }
            if (!self)
                co_return;
            // Read after the check, which may have rewritten the code or filled the fields from a
            // newly typed partner.
            const PosBuyerValues typed = values();
            co_await m_save(typed);
        } catch (const std::exception& error) {
            failure = posFailureText(error);
        }
        if (!self)
            co_return;
        setBusy(false);
        if (failure) {
            posShowError(m_error, failure);
            co_return;
        }
        // The base version is called by name: this class's accept() would start the save again.
        QDialog::accept();
    }

    SifarnikRepository m_codeLists;
    bool m_editable;
    bool m_buyerEditable;
    bool m_busy = false;
    std::function<QCoro::Task<void>(PosBuyerValues)> m_save;
    // The buyer code last confirmed against the partner list or taken from it.
    QString m_checked;
    QMap<QString, QLineEdit*> m_edits;
    QPlainTextEdit* m_note = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
    QToolButton* m_close = nullptr;
    ZuvCodeListField* m_code = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QSize m_designSize;
    QPointer<QWidget> m_watchedBarrier;
};

} // namespace

// All five keys are set even when the row has no such column, then with an empty text. "mesto" is
// taken from the row's "posta" first, so a row holding both gives the "posta" value.
PosBuyerValues posBuyerFromPartner(const QVariantMap& row)
{
    return {{QStringLiteral("sifpp"), firstOf(row, {"sifra", "SIFRA"})},
            {QStringLiteral("kupac"), firstOf(row, {"naziv", "NAZIV"})},
            {QStringLiteral("adresa"), firstOf(row, {"adresa", "ADRESA"})},
            {QStringLiteral("mesto"), firstOf(row, {"posta", "POSTA", "mesto"})},
            {QStringLiteral("pib"), firstOf(row, {"pib", "PIB"})}};
}

QCoro::Task<bool> showPosBuyerDialog(QWidget* context, AppSession session, PosBuyerValues values, bool editable, bool buyerEditable,
                                     std::function<QCoro::Task<void>(PosBuyerValues)> save)
{
    auto* dialog = new BuyerDialog(std::move(session), std::move(values), editable, buyerEditable, std::move(save));
    // Set before the dialog is shown, so that sizeHint() already gives this size. Accepted is then
    // reached only through run(), after the save action has finished.
    dialog->setDesignSize(QSize(int(responsiveDialogWidth(context, 760)), int(responsiveDialogHeight(context, 560))));
    co_return co_await zuvExecDialog(dialog, context, true) == QDialog::Accepted;
}

} // namespace zuv::pos
