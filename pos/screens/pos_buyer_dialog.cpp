#include "pos/screens/pos_buyer_dialog.h"

#include "pos/screens/pos_screen_support.h"
#include "ui/table/zuv_table_dialogs.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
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

const Field kFields[] = {{"sifpp", "Kupac — šifra", 0, true},  {"kupac", "Naziv kupca", 40, true},
                         {"adresa", "Adresa", 30, true},        {"mesto", "Mesto", 30, true},
                         {"pib", "PIB", 13, true},              {"komentar", "Komentar", 60, true},
                         {"sto", "Sto", 20, true},              {"buyer_id", "ID kupca (npr. 10:PIB ili 12:PIB:JBKJS)", 100, true},
                         {"buyer_opt", "Opcioni ID kupca", 100, true}};

class BuyerDialog : public QDialog
{
public:
    BuyerDialog(PosBuyerValues values, bool editable, bool buyerEditable, std::function<QCoro::Task<void>(PosBuyerValues)> save)
        : m_editable(editable)
        , m_save(std::move(save))
    {
        setObjectName(QStringLiteral("posBuyerDialog"));
        setWindowTitle(QStringLiteral("Ostali podaci"));
        auto* layout = new QVBoxLayout(this);
        auto* caption = new QLabel(QStringLiteral("Ostali podaci"), this);
        caption->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 13pt;"));
        layout->addWidget(caption);
        auto* tabs = new QTabWidget(this);
        auto* buyer = new QWidget(tabs);
        auto* form = new QFormLayout(buyer);
        for (const Field& field : kFields) {
            auto* edit = new QLineEdit(values.value(QLatin1String(field.key)), buyer);
            edit->setObjectName(QLatin1String(field.key));
            if (field.limit > 0)
                edit->setMaxLength(field.limit);
            edit->setReadOnly(!editable || (field.buyer && !buyerEditable));
            edit->setMinimumWidth(360);
            form->addRow(QString::fromUtf8(field.label), edit);
            m_edits.insert(QLatin1String(field.key), edit);
        }
        tabs->addTab(buyer, QStringLiteral("Kupac"));
        m_note = new QPlainTextEdit(values.value(QStringLiteral("opis")), tabs);
        m_note->setObjectName(QStringLiteral("opis"));
        m_note->setReadOnly(!editable);
        tabs->addTab(m_note, QStringLiteral("Opis"));
        layout->addWidget(tabs);
        m_error = posErrorLine(this);
        layout->addWidget(m_error);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        if (editable) {
            auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
            connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
            buttons->addWidget(cancel);
        }
        m_accept = new QPushButton(editable ? QStringLiteral("Sačuvaj") : QStringLiteral("Zatvori"), this);
        m_accept->setDefault(true);
        connect(m_accept, &QPushButton::clicked, this, [this] { accept(); });
        buttons->addWidget(m_accept);
        layout->addLayout(buttons);
    }

    PosBuyerValues values() const
    {
        PosBuyerValues values;
        for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
            values.insert(it.key(), it.value()->text());
        values.insert(QStringLiteral("opis"), m_note->toPlainText());
        return values;
    }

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
    QCoro::Task<void> run()
    {
        QPointer<BuyerDialog> self(this);
        m_busy = true;
        m_accept->setEnabled(false);
        posShowError(m_error, std::nullopt);
        std::optional<QString> failure;
        try {
            const PosBuyerValues typed = values();
            co_await m_save(typed);
        } catch (const std::exception& error) {
            failure = posFailureText(error);
        }
        if (!self)
            co_return;
        m_busy = false;
        m_accept->setEnabled(true);
        if (failure) {
            posShowError(m_error, failure);
            co_return;
        }
        QDialog::accept();
    }

    bool m_editable;
    bool m_busy = false;
    std::function<QCoro::Task<void>(PosBuyerValues)> m_save;
    QMap<QString, QLineEdit*> m_edits;
    QPlainTextEdit* m_note = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_accept = nullptr;
};

} // namespace

QCoro::Task<bool> showPosBuyerDialog(QWidget* context, PosBuyerValues values, bool editable, bool buyerEditable,
                                     std::function<QCoro::Task<void>(PosBuyerValues)> save)
{
    auto* dialog = new BuyerDialog(std::move(values), editable, buyerEditable, std::move(save));
    co_return co_await zuvExecDialog(dialog, context) == QDialog::Accepted;
}

} // namespace zuv::pos
