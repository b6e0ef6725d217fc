/*
 * Shows a fixed help text on the customer API in a dialog and returns to the caller once the
 * dialog is closed. showCustomerApiHelp asks for a dialog surface and puts a CustomerApiHelp card
 * on it, which takes its text from customerApiHelpText. The close button and the Escape key both
 * call finish() on the surface, and the coroutine waits for the surface's result. The text is a
 * constant in the program, so the dialog opens without a request of its own for it.
 */
#include "admin/company/customer_api_help.h"

#include "admin/console/supervisor_console.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/widgets/zuv_design_font.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

// The raw literal keeps quotes, backslashes and line breaks as typed, so the JSON and curl
// examples need no escapes. A closing parenthesis followed directly by a double quote would end it
// early, so that pair must not occur in the text. The bytes are decoded as UTF-8 further down,
// which the Serbian letters and quotation marks depend on. Paths, limits and status codes are
// plain words here: no code in this file checks them, so a change to the API has to be carried
// over by hand.
const char kHelp[] = R"(KORISNIČKI API — IZVEŠTAJI I SLANJE ROBNIH DOKUMENATA

Ključ korisničkog API-ja pripada jednoj firmi. Druga aplikacija ga šalje u HTTP zaglavlju X-API-Key, nikada u adresi (URL-u). Dozvole i važenje ključa bira supervizor vlasnika firme. Postojeći ključ se može ponovo prikazati i kopirati kada server čuva njegovu šifrovanu kopiju. „Zameni ključ“ odmah gasi prethodni ključ.

POVEZIVANJE I ZAJEDNIČKA PRAVILA

Koristite adresu servera koji drži podatke firme (centralni server ili podešeni lokalni server) i putanje u odnosu na nju. Ključ radi samo na serveru koji ga je izdao. Svaki poziv mora imati zaglavlje X-API-Key; web prodavnice pozivaju API sa svog servera, nikada iz pregledača kupca.
Svaki GET traži parametar godina (četiri cifre, 1900–2199), a POST nosi godina u JSON telu. Firma se čita iz ključa: ne šalje se firm_id niti naziv baze.
GET prima format=json, csv ili xlsx (podrazumevano json).
Datumi su u obliku YYYY-MM-DD i unutar izabrane godine; datum_od ne sme biti posle datum_do; kada ih nema, važi period od 1. januara do 31. decembra.
Šifre se šalju kao u izvornim podacima, sa vodećim razmacima i nulama: magacin 4 znaka, roba do 13, partner do 5, konto do 12 znakova.
Parametri van opisanih se odbijaju. Svaka funkcija traži svoju dozvolu. Izbor izveštaja ne dozvoljava slanje dokumenata: i prazan izbor izveštaja ga ne uključuje.

1. OSNOVNI PODACI FIRME

GET /korisnicki-api/v1/firma — dozvola firma.
Jedan red sa nazivom, PIB-om, matičnim brojem, adresom, mestom, kontaktima i tri tekuća računa firme. Ključevi i privatna podešavanja se ne vraćaju.

2. LAGER LISTA

GET /korisnicki-api/v1/lager-lista — dozvola lager-lista.
Opciono: datum_do, magacini (ponavlja se; bez njega svi magacini), sifra_od, sifra_do, sa_nulom (podrazumevano false), format.
Stanje se računa od početka godine, a početno stanje po obračunu ZUVWEB-a.

3. BRUTO BILANS

GET /korisnicki-api/v1/bruto-bilans — dozvola bruto-bilans.
Obavezno: konto_od, konto_do. Konta sa početnim stanjem, prometom i saldom.

4. REKAPITULACIJA PARTNERA

GET /korisnicki-api/v1/rekapitulacija-partnera — dozvola rekapitulacija-partnera.
Obavezno: konto.

5. ANALITIČKA KARTICA ROBE

GET /korisnicki-api/v1/kartica-robe — dozvola kartica-robe.
Obavezno: sifra; opciono magacini (ponavlja se). Tekuća količina je u koloni stanje, a vrednosni saldo u koloni saldo.

6. ANALITIČKA KARTICA PARTNERA

GET /korisnicki-api/v1/kartica-partnera — dozvola kartica-partnera.
Obavezno: konto, partner.

7. ANALITIČKA KARTICA KONTA

GET /korisnicki-api/v1/kartica-konta — dozvola kartica-konta.
Obavezno: konto.

ODGOVORI IZVEŠTAJA I IZVOZ

Uspešan GET vraća fajl (status 200, kao prilog).
JSON sadrži firm_id, godina, izvestaj, count, generated_at, warnings i rows.
CSV je u UTF-8 sa oznakom redosleda bajtova (BOM), razdvajač je „;“ i prvi red je zaglavlje.
XLSX ima list „Podaci“; šifre su tekst, a iznosi brojevi.
Izvoz je ograničen brojem redova ključa i veličinom od 20 MB.
Primer iz komandne linije, sa ključem iz zaštićene promenljive okruženja:
  curl -H "X-API-Key: $ZUV_API_KEY" "https://server/korisnicki-api/v1/lager-lista?godina=2026&format=csv" -o lager.csv

DOZVOLE ZA SLANJE

U okviru „Slanje robnih dokumenata iz eksterne aplikacije“ birate magacine, oznake dokumenata i vrste naloga u koje ključ sme da šalje. Server nudi izbor postojeće poslovne godine: tekuće, inače poslednje ranije, inače prve kasnije. Oznake dokumenata dolaze iz ZUV.INI firme.
Prazan izbor ne dozvoljava ništa. Automatsko ozvaničenje je posebna dozvola.
„Sačuvaj dozvole“ zadržava vrednost ključa, „Izdaj ključ“ pravi novi ključ, „Zameni ključ“ pravi novi i gasi prethodni. „Izaberi sve“ nikada ne uključuje slanje.
Dok baza nije pripremljena, slanje ostaje nedostupno, a izveštaji rade i dalje.

8. SLANJE ROBNIH DOKUMENATA

POST /korisnicki-api/v1/robni-dokumenti — dozvola slanje-robnih-dokumenata.
Obavezno: request_id (UUID), godina, vrsta_naloga (do 2 znaka) i dokumenti (od 1 do 100).
Svaki dokument ima oznaka_dokumenta, magacin, broj, poslovni_partner, datum_dokumenta, datum_valute, l_Ozvanici i stavke (od 1 do 1000, najviše 5000 u jednom pozivu).
Svaka stavka ima KOLICINA, CENA, RABAT, STOPA_POREZA i SIFRA ili BARKOD.
Primer zahteva:
  {"request_id": "1f0c6d3e-8a7b-4c2d-9e5f-0a1b2c3d4e5f", "godina": 2026, "vrsta_naloga": "10",
   "dokumenti": [{"oznaka_dokumenta": "F", "magacin": "   1", "broj": "WEB-1001", "poslovni_partner": "00042",
     "datum_dokumenta": "2026-03-05", "datum_valute": "2026-03-20", "l_Ozvanici": false,
     "stavke": [{"SIFRA": "1001", "KOLICINA": "2", "CENA": "1250.00", "RABAT": "0", "STOPA_POREZA": "20"}]}]}

BROJ NALOGA

Bez broja ili sa negativnim brojem koristi se poslednji neproknjiženi nalog te vrste, inače se otvara sledeći. „*****“ uvek otvara novi nalog. Pozitivan broj (do 5 cifara, nije 0) koristi taj nalog ili ga otvara. Proknjižen ili ozvaničen nalog odbija prenos.

OZVANIČENJE

l_Ozvanici true ozvaničava dokumente kao robno sa Alt+O, sve ili ništa. Poziv ne šalje ništa na SEF ni u eOtpremnice i ne izdaje fiskalni račun.

PONOVLJENI POZIVI I GREŠKE

Za svaki poslovni prenos pošaljite novi request_id. Ponovljen isti poziv vraća raniji rezultat sa ponovljen_poziv true, a izmenjen poziv sa istim request_id dobija 409. Svaka greška poništava ceo poziv.
Uspešan odgovor sadrži request_id, ponovljen_poziv, vrstu i broj naloga i brojeve upisanih dokumenata.
Greške su JSON sa poljem detail: 400 neispravan zahtev, 401 nema ključa ili je pogrešan, 403 nema dozvole, 404 ne postoji, 409 sukob (ponovljen request_id, zaključan nalog), 413 prevelik zahtev, 422 podaci ne prolaze proveru, 429 previše poziva, 503 server privremeno nedostupan.
)";

// The card with the title, the scrolling text and the close button. It holds no result: closing it
// passes no value to finish().
class CustomerApiHelp : public QFrame
{
public:
    explicit CustomerApiHelp(ZuvDialogSurface* surface)
        : QFrame(surface) // measured with a dialog's margins, not a window's
        , m_surface(surface)
    {
        setObjectName(QStringLiteral("customerApiHelp"));
        setProperty("zuvDialogCard", true);
        setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(this);
        auto* title = new QLabel(QStringLiteral("Help — korisnički API"), this);
        title->setStyleSheet(QStringLiteral("font-weight: bold;"));
        zuvSetDesignFont(title, 15);
        column->addWidget(title);
        auto* text = new QPlainTextEdit(customerApiHelpText(), this);
        text->setObjectName(QStringLiteral("customerApiHelpText"));
        text->setReadOnly(true);
        // Must follow setReadOnly, which sets the interaction flags itself and would overwrite
        // these. The keyboard flag lets a reader select and copy an example without the mouse.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // primaryScreen() is null when no screen is attached, hence the fixed size to fall back
        // on. The area asked for below is the screen less 80 by 140, held between 320 by 240 and
        // 900 by 650. The fallback of 1280 by 800 leaves 1200 by 660 and so gives 900 by 650; a
        // screen of 800 by 600 gives 720 by 460.
        const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableSize() : QSize(1280, 800);
        // The stretch factor hands spare height to the text, while the title and the button row
        // keep their own.
        column->addWidget(text, 1);
        auto* row = new QHBoxLayout;
        // The stretch before the button pushes it to the right edge.
        row->addStretch(1);
        auto* close = new QPushButton(QStringLiteral("Zatvori"), this);
        close->setObjectName(QStringLiteral("customerApiHelpClose"));
        row->addWidget(close);
        column->addLayout(row);
        // The text's area by the screen; in a smaller window it shrinks with the dialog, the text scrolling.
        zuvFitDialogColumn(this, QSizeF(std::max(320, std::min(900, screen.width() - 80)), std::max(240, std::min(650, screen.height() - 140))), {.sizeIsRows = true});
        // With the card as context object, the connection ends when the card is destroyed, so the
        // lambda can't run on a dead card.
        connect(close, &QPushButton::clicked, this, [this] { m_surface->finish(); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape ends the dialog the same way as the button. The early return keeps the key from
        // also reaching the base class, which would leave it unhandled and let it travel on to the
        // parent widget.
        if (event->key() == Qt::Key_Escape) {
            m_surface->finish();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // A guarded pointer that doesn't own the surface: it turns null when the surface is destroyed.
    // The surface is the card's parent and owns it, not the other way round.
    QPointer<ZuvDialogSurface> m_surface;
};

} // namespace

const QString& customerApiHelpText()
{
    // Decoded once, on the first call. The string lives until the program ends, so callers may
    // keep the returned reference.
    static const QString text = QString::fromUtf8(kHelp);
    return text;
}

QCoro::Task<> showCustomerApiHelp(QWidget* context)
{
    // The factory is handed the surface and builds the card as its child, so nothing here has to
    // delete the card.
    ZuvDialogSurface* surface = showSupervisorDialog(context, [](ZuvDialogSurface* s) { return new CustomerApiHelp(s); });
    // The result is asked for straight after the dialog is shown, with no suspension between, so
    // the user can't close it before the wait is set up. The QVariant it yields is dropped because
    // help has no answer to give. The surface pointer isn't touched after the wait, when the
    // dialog may already be gone.
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace zuv::admin
