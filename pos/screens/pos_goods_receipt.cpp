// A goods document handed to the point of sale opens its prepared receipt here: the goods window
// cannot link the point-of-sale screens, so they install the opener.

#include "goods/operations/rob_fiscal_receipt.h"
#include "pos/pos_http_transport.h"
#include "pos/screens/pos_receipt_dialog.h"

#include <memory>

namespace zuv::pos {
namespace {

const bool kInstalled = [] {
    setRobPosReceiptOpener([](QWidget* context, AppSession session, QString posId) -> QCoro::Task<void> {
        const auto transport = std::make_shared<PosHttpTransport>(session.workServerUrl, session.token);
        const PosRepository repository(*transport, session.firmId(), session.displayPosGod());
        PosReceiptDialogInputs inputs;
        inputs.session = session;
        inputs.writable = session.canWriteApplication();
        inputs.posId = posId;
        inputs.receiptList = [] { return QList<QJsonObject>(); };
        co_await showPosReceiptDialog(context, repository, inputs);
    });
    return true;
}();

} // namespace
} // namespace zuv::pos
