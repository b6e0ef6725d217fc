#include "auto_posting/auto_posting_tab_support.h"

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

AutoPostingEditors::RuleEditor& ruleEditorSlot()
{
    static AutoPostingEditors::RuleEditor editor;
    return editor;
}

AutoPostingEditors::SetupDialog& setupDialogSlot()
{
    static AutoPostingEditors::SetupDialog dialog;
    return dialog;
}

AutoPostingEditors::ReceiptDialog& receiptDialogSlot()
{
    static AutoPostingEditors::ReceiptDialog dialog;
    return dialog;
}

AutoPostingEditors::FiscalSalesImport& fiscalSalesImportSlot()
{
    static AutoPostingEditors::FiscalSalesImport dialog;
    return dialog;
}

AutoPostingEditors::BankStatement& bankStatementSlot()
{
    static AutoPostingEditors::BankStatement dialog;
    return dialog;
}

AutoPostingEditors::FiscalSalesPosting& fiscalSalesPostingSlot()
{
    static AutoPostingEditors::FiscalSalesPosting dialog;
    return dialog;
}

ZuvDialogSurface* confirmSurface(QWidget* context, const QString& text, bool deletingSchemas)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    return showZuvDialog(
        context,
        [&](ZuvDialogSurface* s) {
            auto* dialog = new ZuvConfirmDialog(s);
            dialog->setObjectName(QStringLiteral("autoPostingConfirm"));
            dialog->setKeyboardActions(true);
            dialog->setText(text);
            if (deletingSchemas) {
                dialog->setMinimumWidth(460);
                dialog->addCloseAction(QStringLiteral("Odustani"), false, ZuvConfirmDialog::ActionStyle::Text);
                dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
                dialog->setActionsAlignment(Qt::AlignJustify);
            } else {
                dialog->setTitle(QStringLiteral("eKnjizenje"));
                dialog->addCloseAction(QStringLiteral("Odustani"), false, ZuvConfirmDialog::ActionStyle::Text);
                dialog->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            }
            return dialog;
        },
        options);
}

} // namespace

QCoro::Task<QString> autoPostingFailureText(std::function<QCoro::Task<void>()> action)
{
    try {
        co_await action();
    } catch (const AppError& e) {
        co_return e.message();
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

ZuvTableColumn autoPostingColumn(const char* key, const char* title, double width, bool date)
{
    ZuvTableColumn c;
    c.key = QLatin1String(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.date = date;
    return c;
}

bool autoPostingMakeGrid(QWidget* tab, ZuvTable*& grid)
{
    if (grid)
        return false;
    grid = new ZuvTable(tab);
    static_cast<QVBoxLayout*>(tab->layout())->addWidget(grid, 1);
    tab->layout()->activate();
    return true;
}

QString autoPostingPartnerKey(const QVariant& value)
{
    return postingPartnerKey(ZuvValue(value.toString()));
}

QVariantMap autoPostingMap(const ZuvRecord& record)
{
    return apToJson(ZuvValue(record)).toObject().toVariantMap();
}

ZuvRecord autoPostingRecord(const QVariantMap& map)
{
    const ZuvValue value = apFromJson(QJsonObject::fromVariantMap(map));
    return value.isRecord() ? value.record() : ZuvRecord();
}

QList<QVariantMap> autoPostingRows(const QVariant& value)
{
    QList<QVariantMap> rows;
    if (value.typeId() != QMetaType::QVariantList)
        return rows;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            rows.append(item.toMap());
    }
    return rows;
}

void autoPostingShowTexts(QWidget* context, const QString& objectName, const QString& title, const QString& text)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    showZuvDialog(
        context,
        [&](ZuvDialogSurface* surface) {
            auto* dialog = new ZuvConfirmDialog(surface);
            dialog->setObjectName(objectName);
            dialog->setKeyboardActions(true);
            dialog->setTitle(title);
            auto* scroll = new QScrollArea(dialog);
            auto* label = new QLabel(text, scroll);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            scroll->setWidget(label);
            scroll->setWidgetResizable(true);
            scroll->setMinimumSize(560, 160);
            scroll->setMaximumSize(700, 400);
            dialog->setContent(scroll);
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
}

QCoro::Task<bool> autoPostingConfirm(QWidget* context, QString text, bool deletingSchemas)
{
    const QPointer<ZuvDialogSurface> surface(confirmSurface(context, text, deletingSchemas));
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

void AutoPostingEditors::registerRuleEditor(RuleEditor editor)
{
    ruleEditorSlot() = std::move(editor);
}

void AutoPostingEditors::registerSetupDialog(SetupDialog dialog)
{
    setupDialogSlot() = std::move(dialog);
}

void AutoPostingEditors::registerFiscalSalesImport(FiscalSalesImport dialog)
{
    fiscalSalesImportSlot() = std::move(dialog);
}

const AutoPostingEditors::FiscalSalesImport& AutoPostingEditors::fiscalSalesImport()
{
    return fiscalSalesImportSlot();
}

void AutoPostingEditors::registerFiscalSalesPosting(FiscalSalesPosting dialog)
{
    fiscalSalesPostingSlot() = std::move(dialog);
}

const AutoPostingEditors::FiscalSalesPosting& AutoPostingEditors::fiscalSalesPosting()
{
    return fiscalSalesPostingSlot();
}

void AutoPostingEditors::registerBankStatement(BankStatement dialog)
{
    bankStatementSlot() = std::move(dialog);
}

const AutoPostingEditors::BankStatement& AutoPostingEditors::bankStatement()
{
    return bankStatementSlot();
}

void AutoPostingEditors::registerReceiptDialog(ReceiptDialog dialog)
{
    receiptDialogSlot() = std::move(dialog);
}

const AutoPostingEditors::ReceiptDialog& AutoPostingEditors::receiptDialog()
{
    return receiptDialogSlot();
}

const AutoPostingEditors::RuleEditor& AutoPostingEditors::ruleEditor()
{
    return ruleEditorSlot();
}

const AutoPostingEditors::SetupDialog& AutoPostingEditors::setupDialog()
{
    return setupDialogSlot();
}

} // namespace zuv
