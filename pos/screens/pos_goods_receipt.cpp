/*
 * Builds the callback that opens a receipt dialog for one receipt, with a transport and a
 * repository made anew for each opening.
 */
#include "pos/screens/pos_goods_receipt.h"

#include "pos/pos_http_transport.h"
#include "pos/screens/pos_receipt_dialog.h"

#include <memory>

namespace zuv::pos {

RobPosReceiptOpener posGoodsReceiptOpener()
{
    return [](QWidget* context, AppSession session, QString posId) -> QCoro::Task<void> {
        // Held in the coroutine's frame, so the transport behind the repository lasts until the
        // awaited dialog has finished.
        const auto transport = std::make_shared<PosHttpTransport>(session.workServerUrl, session.token);
        const PosRepository repository(*transport, session.firmId(), session.displayPosGod());
        PosReceiptDialogInputs inputs;
        inputs.session = session;
        inputs.writable = session.canWriteApplication();
        inputs.posId = posId;
        inputs.receiptList = [] { return QList<QJsonObject>(); };
        QCoro::Task<void> showing = showPosReceiptDialog(context, repository, inputs);
        co_await showing;
    };
}

} // namespace zuv::pos
