#!/usr/bin/env python3
"""Puts the demo firm's mail of this month into the demo mailbox over IMAP APPEND, once.

    demo_mailbox.py PORT CAFILE USER PASSWORD [TODAY [LINKS]]

TODAY (YYYY-MM-DD, default: today) is the day the mail is dated back from; LINKS (default: the state's
verification site, https://suf.purs.gov.rs/v/?vl=) is what a receipt link begins with. Tests fix
both: a test's own stand-in of the site serves the same receipts.

The messages are what a firm at work finds in its inbox: the bank's daily statements of the demo
firm's current account (a PDF with the bank's XML of the same name), one of them sent twice and one
whose XML differs from its PDF, the bank's data file of another account without its PDF, a
supplier's invoice (PDF and UBL), the shop's export of issued fiscal invoices
from the tax portal (RI-ZUZ), fiscal receipts by link (text and HTML), a scanned picture and a
message that is no document. The firm, its PIB, its accounts, partners and cash registers are
those of `zuv_server --init-demo`.
"""
import datetime
import imaplib
import ssl
import sys
from email.message import EmailMessage
from email.utils import format_datetime

DEMO_PIB = "101234569"
DEMO_FIRM = "Demo Trgovina d.o.o."
TO = "demo@firma.example"


def account(bank, party):
    """The account number with its control digits (MOD 97), written 160-0000600000123-92."""
    base = "%03d%013d" % (bank, party)
    control = (98 - int(base + "00") % 97) % 97
    return "%s-%s-%02d" % (base[:3], base[3:], control)


CURRENT = account(160, 600000123)    # the demo firm's account the statements are of
SAVINGS = account(325, 800000789)    # its other account, whose bank mails the data file only
AGRO = ("Agro Bačka d.o.o.", account(160, 100000))
MLEKARA = ("Mlekara Zlatibor d.o.o.", account(205, 5500000))
UNKNOWN = ("Nepoznat uplatilac", account(170, 4400123))
BANK_FEES = ("Banka", account(325, 9300000001))


def amount(minor):
    """1.234.567,89 as statements print it."""
    sign = "-" if minor < 0 else ""
    whole, cents = divmod(abs(minor), 100)
    return sign + "{:,}".format(whole).replace(",", ".") + ",%02d" % cents


def ascii_text(text):
    """The PDF's simple font has no č, ć, đ, š, ž: the bank's PDF prints them without marks."""
    marks = str.maketrans("čćđšžČĆĐŠŽ", "ccdszCCDSZ")
    return text.translate(marks).encode("latin-1", "replace").decode("latin-1")


def pdf(lines):
    """A one-page PDF of the lines in Helvetica, top down, as a bank's statement prints."""
    content = "BT /F1 10 Tf 50 800 Td 14 TL\n"
    for line in lines:
        text = ascii_text(line).replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        content += "(" + text + ") Tj T*\n"
    content += "ET\n"
    body = content.encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Length " + str(len(body)).encode() + b" >>\nstream\n" + body + b"endstream",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, obj in enumerate(objects):
        offsets.append(len(out))
        out += str(i + 1).encode() + b" 0 obj\n" + obj + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 " + str(len(objects) + 1).encode() + b"\n0000000000 65535 f \n"
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size " + str(len(objects) + 1).encode() + b" /Root 1 0 R >>\nstartxref\n" + str(xref).encode() + b"\n%%EOF\n"
    return out


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


class Statement:
    """One day's statement of an account: its items as (partner, account, purpose, code, reference, debit, credit)."""

    def __init__(self, acct, day, opening, items):
        self.account, self.day, self.opening, self.items = acct, day, opening, items
        # Daily statements are numbered by the day of the year.
        self.number = str(day.timetuple().tm_yday)
        self.debit = sum(i[5] for i in items)
        self.credit = sum(i[6] for i in items)
        self.closing = opening + self.credit - self.debit

    def dmy(self):
        return self.day.strftime("%d.%m.%Y")

    def xml(self):
        head = [("Racun", self.account), ("BrojIzvoda", self.number), ("DatumIzvoda", self.dmy()), ("OznakaValute", "RSD"),
                ("PIB", DEMO_PIB), ("NazivUcesnikaPP", DEMO_FIRM), ("PrethodnoStanje", amount(self.opening)),
                ("NovoStanje", amount(self.closing)), ("DugovniPromet", amount(self.debit)), ("PotrazniPromet", amount(self.credit))]
        out = '<?xml version="1.0" encoding="UTF-8"?>\n<Izvod>\n<Zaglavlje>'
        out += "".join("<%s>%s</%s>" % (k, xml_text(v), k) for k, v in head) + "</Zaglavlje>\n"
        for n, (name, acct, purpose, code, reference, debit, credit) in enumerate(self.items, 1):
            fields = [("NazivNal", name), ("RacunNal", acct), ("Opis", purpose), ("SifraPlacanja", code), ("Poziv", reference),
                      ("IznosDug", amount(debit)), ("IznosPot", amount(credit)), ("DatumValute", self.dmy())]
            out += '<Prom id="%d">' % n + "".join("<%s>%s</%s>" % (k, xml_text(v), k) for k, v in fields) + "</Prom>\n"
        return (out + "</Izvod>\n").encode("utf-8")

    def pdf(self):
        lines = ["IZVOD O PROMENAMA NA RACUNU", "Izvod broj: " + self.number, "Racun: " + self.account + " RSD",
                 "Vlasnik racuna: " + DEMO_FIRM + ", PIB " + DEMO_PIB, "Datum izvoda: " + self.dmy(),
                 "Prethodno stanje: " + amount(self.opening), "Dugovni promet: " + amount(self.debit),
                 "Potrazni promet: " + amount(self.credit), "Novo stanje: " + amount(self.closing), ""]
        for n, (name, acct, purpose, code, reference, debit, credit) in enumerate(self.items, 1):
            lines.append("%d. %s %s  %s  sifra %s  poziv %s  duguje %s  potrazuje %s"
                         % (n, name, acct, purpose, code, reference or "-", amount(debit), amount(credit)))
        return pdf(lines)


def invoice(cash, number, day, hour, card):
    """One receipt of the tax portal's export: bread and milk at 20 and 10 %, as the demo's registers sell."""
    return (
        "<Invoice><InvoiceNumber>%(cash)s-EF56GH78-%(n)d</InvoiceNumber><RequestedBy>%(cash)s</RequestedBy><SignedBy>EF56GH78</SignedBy>"
        "<TIN>%(pib)s</TIN><LocationName>Maloprodaja Centar</LocationName><SDCTime_ServerTimeZone>%(day)s %(hour)d:15:00</SDCTime_ServerTimeZone>"
        "<InvoiceType>Promet</InvoiceType><TransactionType>Prodaja</TransactionType><Cashier>Marija</Cashier>"
        "<InvoiceCounter>%(n)d/%(n)dПП</InvoiceCounter><TotalAmount>230.00</TotalAmount><PaymentsAmount>230.00</PaymentsAmount>"
        "<TaxItems><TaxItem><Label>Ђ</Label><Rate>20.00</Rate><Amount>20.00</Amount><CategoryName>ECAL</CategoryName></TaxItem>"
        "<TaxItem><Label>Е</Label><Rate>10.00</Rate><Amount>10.00</Amount><CategoryName>ECAL</CategoryName></TaxItem></TaxItems>"
        "<Items><Item><GTIN>8600000000017</GTIN><Name>Hleb beli 500g (kom)</Name><Quantity>2</Quantity><UnitPrice>60.00</UnitPrice>"
        "<TotalAmount>120.00</TotalAmount><Labels><string>Ђ</string></Labels></Item>"
        "<Item><GTIN>8600000000024</GTIN><Name>Mleko 1l (l)</Name><Quantity>1</Quantity><UnitPrice>110.00</UnitPrice>"
        "<TotalAmount>110.00</TotalAmount><Labels><string>Е</string></Labels></Item></Items>"
        "<Payments><Payment><Type>%(pay)s</Type><Amount>230.00</Amount></Payment></Payments>"
        "<VerificationUrl>https://suf.purs.gov.rs/v/?vl=%(cash)s%(n)d</VerificationUrl></Invoice>\n"
        % {"cash": cash, "n": number, "pib": DEMO_PIB, "day": day.strftime("%d.%m.%Y."), "hour": hour,
           "pay": "Platna kartica" if card else "Gotovina"})


def invoice_ubl(number, day):
    """A supplier's e-invoice as UBL 2.1, its seller, buyer and one line of milk at 20 %."""
    party = lambda name, pib: ("<cac:Party><cbc:EndpointID schemeID=\"9948\">%s</cbc:EndpointID><cac:PartyName><cbc:Name>%s</cbc:Name>"
                               "</cac:PartyName><cac:PartyTaxScheme><cbc:CompanyID>RS%s</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
                               "</cac:TaxScheme></cac:PartyTaxScheme></cac:Party>" % (pib, xml_text(name), pib))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" '
            'xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" '
            'xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">'
            "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:mfin.gov.rs:srbdt:2022</cbc:CustomizationID>"
            "<cbc:ID>%s</cbc:ID><cbc:IssueDate>%s</cbc:IssueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"
            "<cbc:DocumentCurrencyCode>RSD</cbc:DocumentCurrencyCode>"
            "<cac:AccountingSupplierParty>%s</cac:AccountingSupplierParty><cac:AccountingCustomerParty>%s</cac:AccountingCustomerParty>"
            '<cac:TaxTotal><cbc:TaxAmount currencyID="RSD">530.40</cbc:TaxAmount></cac:TaxTotal>'
            '<cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount currencyID="RSD">2652.00</cbc:TaxExclusiveAmount>'
            '<cbc:PayableAmount currencyID="RSD">3182.40</cbc:PayableAmount></cac:LegalMonetaryTotal>'
            '<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity unitCode="H87">24</cbc:InvoicedQuantity>'
            '<cbc:LineExtensionAmount currencyID="RSD">2652.00</cbc:LineExtensionAmount><cac:Item><cbc:Name>Mleko 1l</cbc:Name>'
            "<cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>20</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
            '</cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount currencyID="RSD">110.50</cbc:PriceAmount></cac:Price>'
            "</cac:InvoiceLine></Invoice>\n"
            % (number, day.isoformat(), party("Mlekara Zlatibor d.o.o.", "100000018"), party(DEMO_FIRM, DEMO_PIB))).encode("utf-8")


def fiscal_sales_export(days, first):
    out = '<?xml version="1.0" encoding="utf-8"?>\n<ArrayOfInvoice>\n'
    number = first
    for day in days:
        for i in range(3):
            out += invoice("CD34EF56" if i == 2 else "AB12CD34", number, day, 8 + number % 10, i == 1)
            number += 1
    return (out + "</ArrayOfInvoice>\n").encode("utf-8")


def message(sender, subject, sent, text, html=None, attachments=()):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = TO
    m["Subject"] = subject
    m["Date"] = format_datetime(sent)
    m.set_content(text)
    if html:
        m.add_alternative(html, subtype="html")
    for name, (maintype, subtype), data in attachments:
        m.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
    return m


def messages(today, link):
    now = datetime.datetime.combine(today, datetime.time(12, 0)).astimezone()
    day = lambda back, hour: (now - datetime.timedelta(days=back)).replace(hour=hour, minute=5, second=0, microsecond=0)
    bank = "e-Banking <izvodi@banka.example>"
    year = str(today.year)

    # The bank mails each statement in the morning after its day.
    statements = []
    opening = 25_770_000 + 1_440_000
    for back, items in [
        (27, [(*AGRO, "Uplata po računu 31", "189", "97 31-" + year, 0, 1_875_000),
              (*BANK_FEES, "Provizija banke", "221", "", 12_000, 0)]),
        (20, [(*MLEKARA, "Plaćanje fakture 14", "221", "14/" + year, 962_500, 0)]),
        (13, [(*UNKNOWN, "Uplata", "289", "", 0, 45_000),
              (*AGRO, "Uplata avansa", "189", "", 0, 500_000)]),
        (6, [(*MLEKARA, "Plaćanje fakture 17", "221", "17/" + year, 318_240, 0),
             (*BANK_FEES, "Provizija banke", "221", "", 9_500, 0)]),
    ]:
        s = Statement(CURRENT, (now - datetime.timedelta(days=back + 1)).date(), opening, items)
        statements.append((back, s))
        opening = s.closing

    out = []
    for back, s in statements:
        name = "Izvod %s" % s.number
        out.append(message(bank, "Izvod broj %s za račun %s" % (s.number, s.account), day(back, 7),
                           "Poštovani,\n\nu prilogu je izvod broj %s od %s sa podacima u XML obliku.\n\nVaša banka\n" % (s.number, s.dmy()),
                           attachments=[(name + ".pdf", ("application", "pdf"), s.pdf()),
                                        (name + ".xml", ("application", "xml"), s.xml())]))
    # The bank sends the last statement once more: the same files, already in the books.
    back, last = statements[-1]
    out.append(message(bank, "Ponovljeno slanje: izvod broj %s" % last.number, day(back - 1, 9),
                       "Poštovani,\n\nponovo šaljemo izvod broj %s.\n" % last.number,
                       attachments=[("Izvod %s.pdf" % last.number, ("application", "pdf"), last.pdf()),
                                    ("Izvod %s.xml" % last.number, ("application", "xml"), last.xml())]))
    # A statement whose XML the bank got wrong: its balances are not those of the PDF.
    wrong = Statement(CURRENT, (now - datetime.timedelta(days=2)).date(), opening,
                      [(*AGRO, "Uplata po računu 40", "189", "97 40-" + year, 0, 720_000)])
    wrong_xml = Statement(CURRENT, wrong.day, opening, [(*AGRO, "Uplata po računu 40", "189", "97 40-" + year, 0, 702_000)])
    out.append(message(bank, "Izvod broj %s za račun %s" % (wrong.number, wrong.account), day(1, 7),
                       "Poštovani,\n\nu prilogu je izvod broj %s od %s sa podacima u XML obliku.\n\nVaša banka\n" % (wrong.number, wrong.dmy()),
                       attachments=[("Izvod %s.pdf" % wrong.number, ("application", "pdf"), wrong.pdf()),
                                    ("Izvod %s.xml" % wrong.number, ("application", "xml"), wrong_xml.xml())]))
    # A supplier's invoice: its PDF and its UBL of the same name, no statement.
    out.append(message("Mlekara Zlatibor <fakture@mlekara.example>", "Faktura 17/" + year, day(7, 13),
                       "Poštovani,\n\nu prilogu je faktura 17/%s.\n" % year,
                       attachments=[("Faktura_17.pdf", ("application", "pdf"),
                                     pdf(["FAKTURA broj 17/" + year, "Mlekara Zlatibor d.o.o., PIB 100000018",
                                          "Kupac: " + DEMO_FIRM + ", PIB " + DEMO_PIB, "Za uplatu: " + amount(318_240),
                                          "Rok placanja 15 dana"])),
                                    ("Faktura_17.xml", ("application", "xml"), invoice_ubl("17/" + year, (now - datetime.timedelta(days=8)).date()))]))
    # The other bank mails only its data file: the statement is known, its PDF is missing.
    savings = Statement(SAVINGS, (now - datetime.timedelta(days=11)).date(), 1_250_000,
                        [(*MLEKARA, "Plaćanje fakture 15", "221", "15/" + year, 250_000, 0)])
    out.append(message("Banka — servis <servis@druga-banka.example>", "Podaci izvoda %s" % savings.number, day(10, 8),
                       "Podaci izvoda su u prilogu.\n", attachments=[("podaci_%s.xml" % savings.number, ("application", "xml"), savings.xml())]))
    # The shop's bookkeeper forwards the tax portal's export of the registers' receipts.
    sales_days = [(now - datetime.timedelta(days=9)).date(), (now - datetime.timedelta(days=8)).date()]
    out.append(message("Maloprodaja Centar <prodavnica@firma.example>", "Izvoz fiskalnih računa sa poreskog portala", day(8, 16),
                       "U prilogu je izvoz izdatih fiskalnih računa za dva dana, za RI-ZUZ.\n",
                       attachments=[("fiskalni_racuni.xml", ("application", "xml"), fiscal_sales_export(sales_days, 501))]))
    out += [
        message("Prodavnica Centar <racuni@prodavnica.example>", "Fiskalni račun", day(6, 9),
                "Poštovani, vaš račun: " + link + "pp-demo\n"),
        message("Servis Auto <servis@auto.example>", "Račun za servis", day(4, 11), "Račun je u prilogu kao link.\n",
                '<p>Vaš <a href="' + link + 'pp-demo-2">fiskalni račun</a>.</p>'),
        message("Prodavnica Centar <racuni@prodavnica.example>", "Refundacija", day(3, 15), "Refundacija: " + link + "pr-demo\n"),
        message("Magacin <magacin@firma.example>", "Skenirana otpremnica", day(3, 10), "Otpremnica dobavljača, skenirana.\n",
                attachments=[("otpremnica.png", ("image", "png"), b"\x89PNG\r\n\x1a\n" + b"\0" * 64)]),
        message("Kolega <kolega@firma.example>", "Sastanak u četvrtak", day(2, 8), "Vidimo se u četvrtak u 10.\n"),
    ]
    return out


def main():
    port, cafile, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    today = datetime.date.fromisoformat(sys.argv[5]) if len(sys.argv) > 5 else datetime.date.today()
    link = sys.argv[6] if len(sys.argv) > 6 else "https://suf.purs.gov.rs/v/?vl="
    context = ssl.create_default_context(cafile=cafile)
    with imaplib.IMAP4_SSL("127.0.0.1", port, ssl_context=context) as imap:
        imap.login(user, password)
        for m in messages(today, link):
            sent = datetime.datetime.strptime(m["Date"], "%a, %d %b %Y %H:%M:%S %z")
            imap.append("INBOX", None, imaplib.Time2Internaldate(sent.timestamp()), bytes(m))
        imap.logout()


if __name__ == "__main__":
    main()
