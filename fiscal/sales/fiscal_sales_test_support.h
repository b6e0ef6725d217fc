/*
 * Writes fiscal exports as XML text for the tests and runs Python scripts that check results
 * independently. exportXml calls receiptXml for each spec, and values go out exactly as given,
 * with no sums computed or checked, so a case can describe an inconsistent receipt but must also
 * keep related amounts in step itself. PrintTo stands outside the namespace because GoogleTest
 * finds it by argument-dependent lookup, next to QString.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Builders of small fiscal sales exports for the tests: one receipt per spec, every field with a
// sensible default so that a case names only what it is about.
namespace zuv::testing {

// The defaults agree with each other: 1 x 120.00 makes the total. The labels tie a line to the
// TaxSpec with the same label.
struct LineSpec
{
    QString name = QStringLiteral("Hleb");
    QString gtin = QStringLiteral("8600000000017");
    QString quantity = QStringLiteral("1");
    QString unitPrice = QStringLiteral("120.00");
    QString total = QStringLiteral("120.00");
    QStringList labels = {QStringLiteral("Ђ")};
};

// The amount is the tax contained in the default gross, not added to it: 120.00 x 20 / 120 =
// 20.00.
struct TaxSpec
{
    QString label = QStringLiteral("Ђ");
    QString rate = QStringLiteral("20.00");
    QString amount = QStringLiteral("20.00");
    QString category = QStringLiteral("ECAL");
};

struct PaymentSpec
{
    QString type = QStringLiteral("Cash");
    QString amount = QStringLiteral("120.00");
};

// By default a balanced receipt, with one line, one tax and one payment for 120.00. Changing an
// amount in one of the lists leaves the totals here as they were.
struct ReceiptSpec
{
    QString pfr = QStringLiteral("AB12CD34-EF56GH78-100");
    QString tin = QStringLiteral("100000001");
    QString time = QStringLiteral("05.03.2024. 7:05:09");
    QString invoiceType = QStringLiteral("Normal");
    QString transactionType = QStringLiteral("Sale");
    // Left empty, this element is omitted from the XML rather than written empty; the same holds
    // for paymentsAmount, requestedBy and signedBy.
    QString buyerTin;
    QString total = QStringLiteral("120.00");
    QString paymentsAmount = QStringLiteral("120.00");
    QString requestedBy;
    QString signedBy;
    std::vector<LineSpec> lines = {LineSpec{}};
    std::vector<TaxSpec> taxes = {TaxSpec{}};
    std::vector<PaymentSpec> payments = {PaymentSpec{}};
    QString extra; // raw XML appended inside the Invoice element
};

// Replaces the characters that would break element text, such as the ampersand and angle brackets,
// so names may contain them.
inline QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

inline QString receiptXml(const ReceiptSpec& r)
{
    QString xml = QStringLiteral("<Invoice>");
    // Both values go into one arg call, which substitutes in a single pass, so a percent sign
    // followed by a digit in a value stays as it is. Chained calls would treat it as a
    // placeholder.
    const auto field = [&xml](const char* name, const QString& value) {
        xml += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), escaped(value));
    };
    field("InvoiceNumber", r.pfr);
    if (!r.requestedBy.isEmpty())
        field("RequestedBy", r.requestedBy);
    if (!r.signedBy.isEmpty())
        field("SignedBy", r.signedBy);
    field("TIN", r.tin);
    field("LocationName", QStringLiteral("Prodavnica 1"));
    field("SDCTime_ServerTimeZone", r.time);
    field("InvoiceType", r.invoiceType);
    field("TransactionType", r.transactionType);
    if (!r.buyerTin.isEmpty())
        field("BuyerTin", r.buyerTin);
    field("Cashier", QStringLiteral("Ana"));
    field("InvoiceCounter", QStringLiteral("100/120ПП"));
    field("TotalAmount", r.total);
    if (!r.paymentsAmount.isEmpty())
        field("PaymentsAmount", r.paymentsAmount);
    xml += QStringLiteral("<TaxItems>");
    for (const TaxSpec& t : r.taxes) {
        xml += QStringLiteral("<TaxItem>");
        field("Label", t.label);
        field("Rate", t.rate);
        field("Amount", t.amount);
        field("CategoryName", t.category);
        xml += QStringLiteral("</TaxItem>");
    }
    xml += QStringLiteral("</TaxItems><Items>");
    for (const LineSpec& l : r.lines) {
        xml += QStringLiteral("<Item>");
        field("GTIN", l.gtin);
        field("Name", l.name);
        field("Quantity", l.quantity);
        field("UnitPrice", l.unitPrice);
        field("TotalAmount", l.total);
        xml += QStringLiteral("<Labels>");
        // A line may have several labels, each in its own string element, or none, which leaves
        // Labels empty.
        for (const QString& label : l.labels)
            field("string", label);
        xml += QStringLiteral("</Labels></Item>");
    }
    xml += QStringLiteral("</Items><Payments>");
    for (const PaymentSpec& p : r.payments) {
        xml += QStringLiteral("<Payment>");
        field("Type", p.type);
        field("Amount", p.amount);
        xml += QStringLiteral("</Payment>");
    }
    // The extra text is not escaped and must be well-formed by itself; it lands after Payments, as
    // the last content of the invoice.
    xml += QStringLiteral("</Payments>") + r.extra + QStringLiteral("</Invoice>");
    return xml;
}

inline QString exportXml(const std::vector<ReceiptSpec>& receipts, const QString& root = QStringLiteral("ArrayOfInvoice"))
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<%1>\n").arg(root);
    for (const ReceiptSpec& r : receipts)
        xml += QStringLiteral("  ") + receiptXml(r) + u'\n';
    // The root may carry attributes after its name. The opening tag takes the whole text, the
    // closing one only the part before the first space.
    const QString closing = root.section(u' ', 0, 0);
    return xml + QStringLiteral("</%1>\n").arg(closing);
}

} // namespace zuv::testing

#include <QProcess>

namespace zuv::testing {

// Runs a python3 script over the input and gives its standard output; empty with the error in
// `error` when it fails.
inline QByteArray runPython(const QString& script, const QByteArray& input, QString* error = nullptr)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    if (!python.waitForStarted()) {
        if (error)
            *error = QStringLiteral("python3 did not start");
        return {};
    }
    python.write(input);
    // Signals the end of the input. A script that reads its standard input to the end would
    // otherwise wait until the timeout.
    python.closeWriteChannel();
    // Allows two minutes. A timeout and a nonzero exit code are both failures, and the error text
    // is what the script had written to standard error.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return python.readAllStandardOutput();
}

} // namespace zuv::testing
