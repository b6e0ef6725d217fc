/*
 * Keeps the help for the CMD and FRP report languages and gives it out for a word, for a cursor
 * position in a source line, or as one manual document. The texts are written as UTF-8 tables and
 * turned into QString lists once, on first use; those lists then stay unchanged, so lookups can
 * hand out pointers into them. The lookup by position finds the word under the cursor, skipping
 * quoted texts and comments, and passes it to the lookup by word, which resolves aliases and
 * searches the catalogue. The manual is built from the same catalogue after its chapters, so a new
 * command reaches both.
 */
#include "reports/command_help/zuv_command_catalogue.h"

#include <QHash>

namespace zuv {

namespace {

// One command as it is written in the table. The fields are filled by position, so a new field or
// a changed order must be carried through every row and through the conversion in
// zuvReportCommandCatalogue(). Plain char pointers let the table be constexpr; the QString copies
// are made later.
struct Row
{
    // The search key, which must be written in capitals: zuvReportCommandHelp() turns the word
    // into capitals and compares exactly. A name in mixed case would appear in the manual but
    // never be found. The usual spelling, such as AllTrim, belongs in the syntax.
    const char* name;
    // May hold several lines, split by line breaks inside the text, when one entry covers a whole
    // block or several forms. The row for DO, for instance, shows both DO WHILE and DO CASE.
    const char* syntax;
    const char* description;
    const char* example;
    // Limits or warnings that go beyond the description. An empty text, not a null pointer, means
    // there is none; the manual then leaves the paragraph out.
    const char* note;
    // True for the parts of an FRP source, which are the rows from TITLE to the end of the table,
    // and false for the commands before them. CALL_FRP is false as well: it is called from a
    // program and is not itself a part of an FRP layout.
    bool frp;
};

// Catalogue order is the order of every listing.
constexpr Row kRows[] = {
    {"SPACE", "Space(nDuzina)",
     "Vraća tekst od zadatog broja blankova.",
     "cPolje := Space(30)",
     "", false},
    {"STR", "Str(nBroj, [nSirina], [nDecimale])",
     "Pretvara broj u tekst zadate širine i broja decimala. Bez širine koristi podrazumevani format broja.",
     "cIznos := Str(nIznos, 12, 2)",
     "", false},
    {"LEN", "Len(cTekstIliNiz)",
     "Vraća broj znakova teksta ili broj elemenata niza.",
     "nDuzina := Len(AllTrim(cNaziv))",
     "", false},
    {"LTRIM", "LTrim(cTekst)",
     "Vraća tekst bez vodećih blankova.",
     "cBroj := LTrim(Str(nBroj))",
     "", false},
    {"UPPER", "Upper(cTekst)",
     "Vraća tekst napisan velikim slovima.",
     "cSifra := Upper(cSifra)",
     "", false},
    {"LOWER", "Lower(cTekst)",
     "Vraća tekst napisan malim slovima.",
     "cMail := Lower(cMail)",
     "", false},
    {"VALTYPE", "ValType(xVrednost)",
     "Vraća oznaku tipa vrednosti: C tekst, N broj, D datum, L logička vrednost, A niz, B blok i U nedefinisana vrednost.",
     "IF ValType(xPar) == 'C'\n   cTekst := xPar\nENDIF",
     "", false},
    {"EVAL", "Eval(bBlok, [xParametar1, ...])",
     "Izvršava blok koda sa zadatim parametrima i vraća njegov rezultat.",
     "bZbir := {|a, b| a + b}\nnRez := Eval(bZbir, 2, 3)",
     "", false},
    {"MEMVAR", "MemVar(cNaziv)",
     "Vraća vrednost promenljive čije je ime zadato tekstom.",
     "xVrednost := MemVar('cBroj')",
     "", false},
    {"FIELD", "Field(xAlias, cPolje)",
     "Vraća vrednost polja zadatog aliasa na njegovom tekućem zapisu.",
     "cNaziv := Field('S_ROBA', 'NAZIV')",
     "", false},
    {"DBGOTO", "DbGoto(nRed)",
     "Postavlja aktivnu radnu oblast na zapis sa zadatim rednim brojem.",
     "DbGoto(1)",
     "", false},
    {"DBSKIP", "DbSkip([nPomak])",
     "Pomera aktivnu radnu oblast za zadati broj zapisa unapred ili unazad. Bez argumenta pomera za jedan zapis unapred.",
     "DbSkip()\nDbSkip(-1)",
     "", false},
    {"DBSELECTAREA", "DbSelectArea(xAlias)",
     "Bira aktivnu radnu oblast po aliasu ili broju. Naredne radnje nad tabelom odnose se na nju.",
     "DbSelectArea('S_PP')",
     "", false},
    {"AADD", "AAdd(aNiz, xVrednost)",
     "Dodaje element na kraj niza i vraća dodatu vrednost.",
     "aStavke := {}\nAAdd(aStavke, cSifra)",
     "", false},
    {"ASCAN", "AScan(aNiz, xVrednostIliBlok)",
     "Traži vrednost u nizu, ili prvi element za koji je blok tačan, i vraća njegov redni broj. Vraća 0 kada takvog elementa nema.",
     "nMesto := AScan(aSifre, cSifra)",
     "", false},
    {"DBEVAL", "DbEval(bBlok, [bFor], [bWhile], [nNext], [nRecord], [lRest])",
     "Izvršava blok za zapise aktivne radne oblasti koji zadovoljavaju uslove For i While, u zadatom opsegu zapisa.",
     "nUkupno := 0\nDbEval({|| nUkupno += KOLICINA}, {|| !Empty(SIFRA)})",
     "", false},
    {"DIALOG", "DIALOG cTekst\nDIALOG OFF",
     "Stara ZUV naredba za prikaz i zatvaranje statusne poruke tokom obrade. Nije definicija formulara sa poljima.",
     "DIALOG 'Obrada podataka...'\n// obrada\nDIALOG OFF",
     "Ova stara naredba nije podržana u CMD interpreteru ove verzije ZUVWEB-a. Poruka „očekivano eof, dobijeno STATUS” ne znači da tekst poruke nije dobar. Za interaktivni formular postoje DefineWDialog i ActivateWDialog. Ovaj opis ne dodaje podršku za izvršavanje DIALOG naredbe.", false},
    {"PARAM", "PARAM a, b\nPARAMETERS a, b",
     "Preuzima argumente poziva u navedene promenljive, redom kojim su prosleđeni.",
     "PARAM cBrDok, dDatum",
     "", false},
    {"LOCAL", "LOCAL ime [:= izraz], drugoIme",
     "Deklariše promenljive vidljive samo u tekućoj funkciji ili programu, uz opcionu početnu vrednost.",
     "LOCAL nRed := 0, cTekst",
     "", false},
    {"PRIVATE", "PRIVATE ime [:= izraz]",
     "Deklariše promenljivu vidljivu u tekućem programu i u programima koje on poziva.",
     "PRIVATE cNaslov := 'Kartica robe'",
     "", false},
    {"PUBLIC", "PUBLIC ime [:= izraz]",
     "Deklariše promenljivu vidljivu u svim programima do kraja obrade.",
     "PUBLIC gFirma := ime_pp",
     "", false},
    {"IF", "IF uslov\n  naredbe\nELSEIF drugiUslov\n  naredbe\nELSE\n  naredbe\nENDIF",
     "Izvršava prvu granu čiji je uslov tačan. ELSEIF i ELSE su opcioni. Uslovi koriste .T., .F., .AND., .OR. i poređenja.",
     "IF Empty(cSifra)\n   RETURN NIL\nELSE\n   cNaziv := 'Izabrano'\nENDIF",
     "", false},
    {"FOR", "FOR brojac := od TO do [STEP korak]\n  naredbe\nNEXT",
     "Ponavlja naredbe za svaku vrednost brojača od početne do krajnje, sa korakom 1 ili zadatim korakom.",
     "FOR i := 1 TO Len(aStavke)\n   nUkupno += aStavke[i]\nNEXT",
     "", false},
    {"DO", "DO WHILE uslov\n  naredbe\nENDDO\n\nDO CASE\nCASE uslov\n  naredbe\nOTHERWISE\n  naredbe\nENDCASE",
     "DO WHILE ponavlja naredbe dok je uslov tačan. DO CASE izvršava prvu granu CASE čiji je uslov tačan, a kada nijedan nije, granu OTHERWISE.",
     "DO WHILE !Eof()\n   DbSkip()\nENDDO",
     "", false},
    {"EXIT", "EXIT",
     "Prekida petlju FOR ili DO WHILE i nastavlja iza njenog kraja.",
     "IF nRed > 100\n   EXIT\nENDIF",
     "", false},
    {"LOOP", "LOOP",
     "Preskače ostatak tekućeg prolaza i prelazi na sledeći prolaz petlje.",
     "IF Empty(SIFRA)\n   LOOP\nENDIF",
     "", false},
    {"RETURN", "RETURN [izraz]",
     "Završava tekući program ili funkciju i vraća opcionu vrednost pozivaocu.",
     "RETURN nUkupno",
     "", false},
    {"FUNCTION", "FUNCTION Ime(arg1, arg2)\n  naredbe\nRETURN rezultat",
     "Definiše funkciju sa argumentima koju program poziva po imenu. PROCEDURE se piše na isti način.",
     "FUNCTION Zbir(a, b)\nRETURN a + b",
     "", false},
    {"RUNCMD", "RunCMD('NAZIV.CMD' [, argumenti...])",
     "Poziva drugi CMD program sa argumentima i nastavlja kada se on završi.",
     "RunCMD('KARTICA.CMD', cSifra)",
     "", false},
    {"CALL_FRP", "Call_FRP('NAZIV.FRP' [, argumenti...])",
     "Formira PDF dokument iz FRP izvora u pripremljenom poslovnom kontekstu.",
     "Call_FRP('FAKTURA.FRP', cBrDok)",
     "", false},
    {"SETPARAM_I", "SetParam_I(red, kolona, aParametri, ..., naslov, .F.)",
     "Otvara zajednički unos parametara izveštaja. Parametri određuju imena promenljivih, tekst, validaciju i PICTURE. Otkazivanje proveri kroz EXIT_ESC; ne nastavljaj kao da su podaci potvrđeni.",
     "aPar := {\"{'','cBroj','Broj dokumenta','.T.','@K'}\"}\nSetParam_I(-1,-1,aPar,,,.F.)\nIF EXIT_ESC\n   RETURN NIL\nENDIF",
     "Ovo je pregled namene. Postojeći potpis, dodatne opcije i poslovne validacije preuzmi iz konkretnog ZUV izveštaja; ne pretpostavljaj da su svi stari nastavci podržani.", false},
    {"SRCH_FLD", "srch_fld(alias, kljuc, izraz [, ...])",
     "Traži zapis u zadatoj tabeli/aliasu i vraća traženi izraz. Ključ mora odgovarati stvarnoj strukturi i kontekstu tabele.",
     "cNaziv := srch_fld('S_ROBA', {{'SIFRA',cSifra}}, 'NAZIV')",
     "Originalne šifre prenosi sa svim izvornim razmacima. Ne dodaj proizvoljno LTrim/AllTrim kod povezivanja zapisa.", false},
    {"EMPTY", "Empty(vrednost)",
     "Vraća .T. za prazan tekst, nulu, prazan datum, prazan niz ili NIL.",
     "IF Empty(dDatum)\n   dDatum := Date()\nENDIF",
     "", false},
    {"RTRIM", "RTrim(tekst)",
     "Vraća tekst bez blankova na kraju. TRIM radi isto što i RTRIM.",
     "cNaziv := RTrim(NAZIV)",
     "", false},
    {"ALLTRIM", "AllTrim(tekst)",
     "Vraća tekst bez vodećih i završnih blankova.",
     "cTekst := AllTrim(cUnos)",
     "", false},
    {"DEFINEWDIALOG", "DefineWDialog(red, kolona, sirina, visina, naslov [, roditelj])",
     "Definiše objektni formular zadatog položaja, veličine i naslova. Vraća formular za dalja podešavanja i prikaz.",
     "oDlg := DefineWDialog(5, 10, 60, 12, 'Parametri')",
     "", false},
    {"ACTIVATEWDIALOG", "ActivateWDialog(oDlg [, opcije...])",
     "Prikazuje definisani objektni formular i čeka da ga korisnik potvrdi ili otkaže.",
     "ActivateWDialog(oDlg)\nIF EXIT_ESC\n   RETURN NIL\nENDIF",
     "", false},
    {"PR_NIZP", "PR_NizP(...)\nPR_NizP2(...)\nPR_NizP3(...)",
     "Priprema nizove podataka dokumenta za štampu. PR_NizP2 i PR_NizP3 su varijante za druge vrste dokumenata.",
     "PR_NizP()",
     "", false},
    {"PR_NIZZ", "PR_NizZ(...)",
     "Priprema nizove zavisnih troškova dokumenta za štampu.",
     "PR_NizZ()",
     "", false},
    {"RACUNALL", "RacunAll([bBlokIliIzraz])",
     "Obilazi zapise aktivnog aliasa i za svaki izvršava opcioni blok ili izraz preko CbEval. Posle obilaska vraća početnu poziciju zapisa. Ne poziva poslovni obračun Racun().",
     "nBrojac := 0\nRacunAll({|| nBrojac++})",
     "Aktivni alias mora biti pripremljen. Bez bloka se obavlja samo obilazak; poslovni obračun nije automatski deo ove funkcije.", false},
    {"TITLE", "TITLE\nText={izraz, poravnanje [, font]}",
     "Sekcija naslova: ispisuje se jednom, na početku dokumenta.",
     "TITLE\nText={'Faktura '+cBrDok,'C'}",
     "", true},
    {"HEADER", "HEADER\nText={izraz, poravnanje}",
     "Sekcija zaglavlja: ispisuje se na vrhu svake stranice.",
     "HEADER\nText={ime_pp,'L'}",
     "", true},
    {"BODY", "BODY\nColumns={...}\nFields={...}\nTrans={...}",
     "Sekcija tela: tabela stavki sa zaglavljima kolona, poljima i izrazima za prikaz.",
     "BODY\nColumns={'Šifra','Naziv'}\nFields={'SIFRA','NAZIV'}\nTrans={'SIFRA','NAZIV'}",
     "", true},
    {"FOOTER", "FOOTER\nText={izraz, poravnanje}",
     "Sekcija podnožja: ispisuje se na dnu svake stranice.",
     "FOOTER\nText={'Strana '+LTrim(Str(nStrana)),'R'}",
     "", true},
    {"BFOOTER", "BFOOTER\nText={izraz, poravnanje}",
     "Podnožje tela: ispisuje se jednom, ispod tabele stavki.",
     "BFOOTER\nText={'Ukupno: '+Str(nUkupno,12,2),'R'}",
     "", true},
    {"TEXT", "Text={izraz, \"L\"|\"C\"|\"R\" [, font]}",
     "Ispisuje izraz u aktivnoj FRP sekciji: levo, centrirano ili desno. Tekst u navodnicima razlikuje se od izraza sa promenljivama.",
     "Text={'Broj: '+cBroj,'L'}",
     "", true},
    {"NEWLINE", "NewLine=",
     "Započinje novi red u aktivnoj sekciji.",
     "Text={'Kupac:','L'}\nNewLine=\nText={cKupac,'L'}",
     "", true},
    {"COLUMNS", "Columns={'Naslov 1','Naslov 2',...}",
     "Zaglavlja kolona tabele stavki, po jedno za svaku kolonu.",
     "Columns={'Šifra','Naziv','Količina'}",
     "", true},
    {"FIELDS", "Fields={'POLJE1','POLJE2',...}",
     "Polja tabele stavki, redom kolona iz Columns.",
     "Fields={'SIFRA','NAZIV','KOLICINA'}",
     "", true},
    {"TRANS", "Trans={'izraz1','izraz2',...}",
     "Izrazi za prikaz vrednosti u kolonama, po jedan za svaku kolonu.",
     "Trans={'SIFRA','NAZIV','Str(KOLICINA,10,2)'}",
     "", true},
    {"TOTAL", "Total={izrazIliFormatZaKolonu,...}",
     "Definiše sabiranje po kolonama. Niz mora imati po jedan element za kolonu; format preuzmi iz postojećeg obrasca.",
     "Total={'','', '999,999.99'}",
     "TOTAL_TYPE=PAGE nije podržan u ovoj verziji.", true},
};

// Title and text of one manual section, still as UTF-8 literals. zuvReportManualChapters() turns
// them into QString.
struct SectionRow
{
    const char* title;
    const char* text;
};

// A chapter with its sections in reading order. The vector lets chapters have different numbers of
// sections, and it is also the reason why this table is built inside a function and not as a
// constexpr array like the commands.
struct ChapterRows
{
    const char* name;
    std::vector<SectionRow> sections;
};

// Makes one operation of the manual's text: the text under "insert" and, for a heading, its level
// under "attributes". Level 0 means plain text and leaves "attributes" out altogether, so
// insert("Editor\n", 1) carries a header of 1 while a paragraph carries only its text.
ZuvDocMap insert(const QString& text, int header = 0)
{
    // Callers put the line break into the text they pass, since nothing is added here. Without it,
    // a heading and the paragraph after it would run together on one line.
    ZuvDocMap operation;
    operation.set(QStringLiteral("insert"), text);
    if (header > 0) {
        ZuvDocMap attributes;
        attributes.set(QStringLiteral("header"), header);
        operation.set(QStringLiteral("attributes"), std::move(attributes));
    }
    return operation;
}

} // namespace

// Gives the whole catalogue in table order. The reference, and pointers to its entries, stay valid
// until the program ends, because the list is a static local that is filled once and handed out as
// const.
const std::vector<ZuvCommandHelp>& zuvReportCommandCatalogue()
{
    // The lambda runs at the first call only, and C++ makes that initialisation safe when threads
    // call at the same time. Later calls just return the finished list.
    static const std::vector<ZuvCommandHelp> catalogue = [] {
        std::vector<ZuvCommandHelp> entries;
        // fromUtf8() is needed because the texts contain letters such as š and č as well as
        // typographic quotes; read as Latin-1 they would come out garbled. The source must
        // therefore be stored and compiled as UTF-8.
        for (const Row& row : kRows)
            entries.push_back({QString::fromUtf8(row.name), QString::fromUtf8(row.syntax), QString::fromUtf8(row.description),
                               QString::fromUtf8(row.example), QString::fromUtf8(row.note), row.frp});
        return entries;
    }();
    return catalogue;
}

// Finds the entry for a word in any letter case, or null when the catalogue has none. The word
// must come without spaces or brackets, since nothing is trimmed here; zuvReportCommandAt() cuts
// it out that way. The caller does not own the result and must not delete it.
const ZuvCommandHelp* zuvReportCommandHelp(const QString& word)
{
    // Leads words without a row of their own to the row that explains them: the parts of a block
    // go to its opening command, and variants go to their base form. Both sides must be in
    // capitals, and each target must be the name of a row, because the lookup takes one step only
    // and does not follow an alias to another alias.
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("PARAMETERS"), QStringLiteral("PARAM")}, {QStringLiteral("ELSE"), QStringLiteral("IF")},
        {QStringLiteral("ELSEIF"), QStringLiteral("IF")},        {QStringLiteral("ENDIF"), QStringLiteral("IF")},
        {QStringLiteral("NEXT"), QStringLiteral("FOR")},         {QStringLiteral("WHILE"), QStringLiteral("DO")},
        {QStringLiteral("ENDDO"), QStringLiteral("DO")},         {QStringLiteral("CASE"), QStringLiteral("DO")},
        {QStringLiteral("OTHERWISE"), QStringLiteral("DO")},     {QStringLiteral("ENDCASE"), QStringLiteral("DO")},
        {QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION")}, {QStringLiteral("CALL_FRP2"), QStringLiteral("CALL_FRP")},
        {QStringLiteral("PR_NIZP2"), QStringLiteral("PR_NIZP")}, {QStringLiteral("PR_NIZP3"), QStringLiteral("PR_NIZP")},
        {QStringLiteral("TRIM"), QStringLiteral("RTRIM")},
    };
    // Capitals come first, since the alias table and the catalogue are both written in them. So
    // "endif" becomes ENDIF and then IF, and "PR_NizP2" becomes PR_NIZP2 and then PR_NIZP.
    QString name = word.toUpper();
    // The second argument is the fallback: a word without an alias stays as it is. "AllTrim" keeps
    // the name ALLTRIM and is looked up directly.
    name = aliases.value(name, name);
    // A plain search from the top is enough for a table of this size. It returns the first match,
    // so of two rows with the same name the later one would never be shown as help.
    for (const ZuvCommandHelp& entry : zuvReportCommandCatalogue()) {
        if (entry.name == name)
            return &entry;
    }
    // Null is the ordinary answer for variables, field names and an empty word, so callers must
    // test for it before they use the entry.
    return nullptr;
}

// Reads the line from its start instead of looking only around the offset, because whether a place
// lies in a quoted text or a comment depends on what stands before it. In cNaziv :=
// srch_fld('S_ROBA', an offset of 12 falls in the word that begins at 10 and gives the help of
// SRCH_FLD, while an offset of 22 falls inside the quotes and gives null.
const ZuvCommandHelp* zuvReportCommandAt(const QString& line, qsizetype offset)
{
    // The offset may equal the length of the line, which is the cursor behind the last character.
    // In a line that holds just EXIT, offset 4 still finds the command.
    if (offset < 0 || offset > line.size())
        return nullptr;
    // Only ASCII letters and the underscore begin a word, and digits may follow. The underscore
    // keeps EXIT_ESC one word, so it is not mistaken for EXIT, and the digits keep PR_NizP2 whole,
    // so that its alias can match.
    const auto isWordStart = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    const auto isWordPart = [&](QChar c) { return isWordStart(c) || (c >= u'0' && c <= u'9'); };
    // The position only moves forward, and each pass either steps over a quoted text, ends at a
    // comment, handles a word or skips one character. One loop over a single line is the whole
    // scan: nothing is carried over from the line above.
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        // Either kind of quote opens a text, and only the same kind closes it, so an apostrophe
        // between double quotes is ordinary text. Quotes are tested before comments; otherwise two
        // slashes inside a quoted text would end the scan and hide the commands behind it.
        if (c == u'"' || c == u'\'') {
            // A quoted text: a doubled quote stands for itself.
            ++i;
            while (i < line.size()) {
                if (line[i] == c) {
                    if (i + 1 < line.size() && line[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps over the closing quote. When the quote is never closed, the inner loop has run
            // to the end of the line, this step goes one past it, and the outer loop ends, so the
            // rest of the line offers no help.
            ++i;
            continue;
        }
        // Everything from here on is a comment. The marks // and && count anywhere outside quotes,
        // but an asterisk only as the first character after blanks, because elsewhere it
        // multiplies: "  * IF" is a comment, "a * b" is not. An offset on a word before the
        // comment has already been answered by then.
        if (line.mid(i, 2) == u"//" || line.mid(i, 2) == u"&&" || (c == u'*' && line.left(i).trimmed().isEmpty()))
            return nullptr;
        if (isWordStart(c)) {
            // Runs to the first character that does not belong to the word, so end points just
            // behind it. In "IF Empty(x)", the first word has i = 0 and end = 2.
            qsizetype end = i;
            while (end < line.size() && isWordPart(line[end]))
                ++end;
            // Both borders count, so the cursor directly behind a word still belongs to it: offset
            // 2 in "IF Empty(x)" gives IF. Two words never share a border, since at least one
            // other character stands between them. The answer is final even when the word is
            // unknown, so no neighbouring word is offered in its place.
            if (offset >= i && offset <= end)
                return zuvReportCommandHelp(line.mid(i, end - i));
            i = end;
            continue;
        }
        // Blanks, operators, brackets and digits that do not continue a word are passed one by
        // one.
        ++i;
    }
    // The offset touched no word outside quotes, for example because it stands between two blanks
    // or inside a quoted text.
    return nullptr;
}

// Gives the chapters of the manual in reading order. Like the catalogue, the list is made at the
// first call and kept, so its reference stays valid for the rest of the program.
const std::vector<ZuvManualChapter>& zuvReportManualChapters()
{
    static const std::vector<ZuvManualChapter> chapters = [] {
        // The raw chapters exist only while the list is being built; what stays in memory is the
        // QString version below. The nesting is chapter name, then a list of pairs of title and
        // text, so a new section is one more pair in the list of its chapter. The commands named
        // in these texts are not linked to the catalogue, so a renamed command must be changed in
        // both places.
        const std::vector<ChapterRows> rows = {
        {"Editor",
         {
             {"Fajl i mesto čuvanja",
              "U naslovu proveri ime fajla i oznaku *. Zvezdica znači da postoje nesnimljene izmene. Fajl može biti zajednički, korisnički ili vezan za firmu, prema pravima i ponuđenim lokacijama. Proveri aktivnu verziju pre čuvanja. Otvaranje drugog fajla u istoj sesiji omogućava povratak na već otvoreni izvor; proveri aktivno ime pre izvršavanja."},
             {"Unos i kretanje kroz izvor",
              "Klik u red uključuje editovanje. Strelice, Home i End pomeraju kursor. Enter deli red i prenosi postojeće uvlačenje; iza IF/FOR/DO blokova dodaje uvlačenje. Tab dodaje tri razmaka. Backspace na početku reda spaja ga sa prethodnim, a Delete na kraju sa sledećim redom. PageUp/PageDown pomeraju pregled; Ctrl+PageUp/Ctrl+PageDown vode ka početku/kraju."},
             {"Izbor, kopiranje i desni klik",
              "Označi tekst mišem ili tastaturom. Desni klik nudi Copy, Paste i Delete, uz ograničenja za fajl koji je samo za čitanje. Ako red poziva drugi izvor, „Prikaži…” otvara taj fajl. Za poznatu komandu na mestu desnog klika dodaje se „Help: KOMANDA”; pomoć prikazuje sintaksu, namenu i primer. Nepoznate reči, komentari i tekst u navodnicima ne nude pomoć komande."},
             {"Pretraga i zamena",
              "Ctrl+F otvara pretragu; Enter traži sledeće pojavljivanje. Ctrl+H otvara pretragu i zamenu. Opcija za mala/velika slova određuje poređenje. Zameni sledeće ili sva pojavljivanja tek nakon provere opsega. Ctrl+L ili Ctrl+G otvara odlazak na broj linije. Posle zamene pregledaj izmenjeni izvor pre izvršavanja."},
             {"Undo i Redo",
              "Ctrl+Z ili dugme Undo vraća prethodnu izmenu. Ctrl+Y ponavlja vraćenu izmenu. Istorija redova pripada otvorenom fajlu i nije zamena za rezervnu kopiju ranije snimljene verzije. Otvaranje pomoći ne menja izvorni tekst ni istoriju izmena."},
             {"Čuvanje i zatvaranje",
              "Ctrl+S i „Zapamti” čuvaju izvor prema ponuđenoj lokaciji i ovlašćenjima. Fajl samo za pregled ne može se menjati. Esc ili zatvaranje aktivnog fajla pokreće postojeću proveru nesnimljenih izmena; pažljivo pročitaj da li se potvrđuje čuvanje ili napuštanje. Ctrl uz izlaz pamti veličinu i položaj editora prema postojećem pravilu prozora."},
             {"Provera i izvršavanje",
              "F7 proverava definiciju. Poruke navode red i uzrok; otkloni prvu stvarnu grešku pa ponovi proveru. F5 pokreće CMD/IO/FRP kada postoji dokumentni kontekst i potrebna prava. Pokreni i Debug koriste aktivni izvor; čuvanje izvora i provera PDF rezultata su odvojene radnje. Ne pokreći poslovne upise na stvarnim podacima samo radi isprobavanja sintakse."},
             {"Debug i prekidne tačke",
              "F9 postavlja ili uklanja prekidnu tačku na aktivnom redu u izvornom prikazu. U Debug-u prati aktivni red, promenljive, radne oblasti i stek poziva. Nastavi izvršavanje ili idi na sledeći korak prema ponuđenim dugmadima. Grešku „nepoznata promenljiva” rešavaj proverom pripreme konteksta i redosleda poziva, a ne proizvoljnim praznim vrednostima."},
             {"FRP sekcije i parametri",
              "Za strukturirane izvore postoje prikaz sekcija i izvorni kod. Uskladi ručne izmene sa strukturiranim prikazom. „Dodaj sekciju” umeće ponuđeni FRP obrazac; dvoklik/dugme uz parametre otvara njihov editor. Proveri broj Columns/Fields/Trans elemenata. Umetanje šablona ne priprema automatski nedostajuće poslovne podatke."},
         }},
        {"CMD",
         {
             {"Uloga CMD-a",
              "CMD određuje tok obrade: preuzima argumente, priprema promenljive, pita korisnika, poziva druge fajlove i formira izveštaj. Podaci aktivnog dokumenta pripremaju se pre poziva. Isti fajl bez tog konteksta može prijaviti nepoznatu promenljivu ili alias."},
             {"Promenljive i izrazi",
              "Dodela je :=; poređenje je ==. Tekst je u navodnicima, brojevi bez njih, a logičke vrednosti su .T. i .F. Niz se piše {a,b,c}, pristup elementu aNiz[1] počinje od 1. LOCAL, PRIVATE i PUBLIC imaju različit opseg. Ne menjaj tip datumske promenljive u tekst samo zato što je datum prazan."},
             {"Grananje i petlje",
              "IF/ELSEIF/ELSE/ENDIF bira uslovnu granu. FOR/NEXT obrađuje numerički opseg. DO WHILE/ENDDO ponavlja dok je uslov tačan. DO CASE/CASE/OTHERWISE/ENDCASE bira jednu od grana. EXIT izlazi iz petlje, LOOP prelazi na sledeći prolaz, RETURN završava poziv."},
             {"Tabele, šifre i aliasi",
              "alias->POLJE pristupa zapisu radne oblasti. srch_fld koristi zadati ključ i izraz. Originalne šifre sa vodećim, desnim i unutrašnjim razmacima prenosi neizmenjene. Razlikuj tekst za prikaz od stvarnog ključa. Proveri da je traženi alias otvoren i da ključ odgovara indeksu/tabeli."},
             {"Parametri i interaktivni prozori",
              "SetParam_I koristi centralni unos i validaciju. Nakon otkazivanja proveri EXIT_ESC. Datumi su datumske vrednosti; slobodan CHAR unos ima poznatu maksimalnu širinu. DefineWDialog i ActivateWDialog pripadaju objektnim formularima. Stara DIALOG statusna naredba nije isto što i objektni dijalog; njeno ograničenje navedeno je u katalogu."},
             {"Pozivi i PDF",
              "RunCMD poziva CMD, a Call_FRP formira dokument iz FRP izvora. Pozvani izvor koristi pripremljeni poslovni kontekst. Tok može sačekati zatvaranje PDF-a pre sledećeg koraka. Slanje emaila, izvoz PDF-a i zatvaranje pregleda imaju posebne radnje; samo prikaz PDF-a nije potvrda da je ceo poslovni postupak završen."},
             {"Greške i kompatibilnost",
              "Poruka „Red…” označava mesto na kome je provera/izvršavanje otkrilo problem. Proveri navodnike, zagrade, ENDIF/NEXT/ENDDO, broj argumenata i postojanje promenljive. Stari ZUV ima naredbe koje nisu prenete; čitljiv opis u pomoći nije garancija izvršavanja. Kod poziva zavisnih od dokumenta koristi postojeći obrazac odgovarajuće vrste dokumenta."},
         }},
        {"FRP",
         {
             {"Raspored dokumenta",
              "FRP opisuje izgled i sadržaj PDF-a. TITLE je naslov, HEADER zaglavlje stranice, BODY tabela stavki, FOOTER podnožje stranice, a BFOOTER podnožje tela/tabele. Položaj i ponavljanje sekcija proveri na stvarnom višestraničnom dokumentu."},
             {"Tekst, redovi i poravnanje",
              "Text={izraz,\"L\"}, \"C\" ili \"R\" ispisuje levo, centrirano ili desno. NewLine= započinje novi red. Tekstualne konstante stavi u navodnike; promenljive i funkcije ostaju izrazi. Kada spajaš broj ili datum sa tekstom, koristi odgovarajuću konverziju koju postojeći obrazac već primenjuje."},
             {"Tabela stavki",
              "Columns sadrži zaglavlja, Fields polja, a Trans izraze za prikaz. Redosled i broj elemenata moraju biti usklađeni. Promena jednog niza bez ostalih može izazvati grešku ili pomeriti sadržaj u pogrešnu kolonu. Širine, fontove i numeričke formate proveri zajedno sa dužim nazivima i većim iznosima."},
             {"Ukupni iznosi",
              "Total određuje sabiranje/format ukupnih vrednosti po kolonama i zahteva element za svaku kolonu. Izraz za iznos i tekst za prikaz nisu isto. Proveri predznak, osnovicu, PDV i zaokruživanje prema poslovnom dokumentu. TOTAL_TYPE=PAGE trenutno nije podržan."},
             {"Poslovne promenljive",
              "ime_pp, ime_oj, m_bd, podaci partnera, poreski i nizovi zavisnih troškova dolaze iz pripreme dokumenta. Nazivi slobodnih šifarnika dostupni su kroz cRobno_Sif1, cRobno_Sif2 i cRobno_Sif3 kada su tako podešeni. FRP ne treba sam da izmišlja vrednost ako kontekst nedostaje."},
             {"Provera rezultata",
              "Prvo F7, zatim pokretanje u odgovarajućem dokumentu i pregled PDF-a. Proveri naslov, partnera, datum, sve stavke, ukupne iznose i prelome na više stranica. Zum i režim pregleda pamte se po operateru na Ctrl+Zatvori; običan izlaz ne menja zapamćene vrednosti. Izmena izvora ne menja već formirani PDF."},
         }},
        };
        std::vector<ZuvManualChapter> result;
        for (const ChapterRows& chapter : rows) {
            // The chapter starts with an empty list of sections, which the inner loop fills in the
            // order of the table.
            ZuvManualChapter made{QString::fromUtf8(chapter.name), {}};
            for (const SectionRow& section : chapter.sections)
                made.sections.push_back({QString::fromUtf8(section.title), QString::fromUtf8(section.text)});
            // Moved, since the finished chapter is not used again here and its texts need not be
            // copied.
            result.push_back(std::move(made));
        }
        return result;
    }();
    return chapters;
}

// Joins the chapters and the command catalogue into one document: a title and a "delta", the list
// of text operations in reading order. Unlike its two sources, the document is not kept but built
// anew at each call, so a caller may change its copy without touching the help itself.
ZuvDocValue zuvReportManualDocument()
{
    ZuvDocList delta;
    const QString br = QStringLiteral("\n");
    for (const ZuvManualChapter& chapter : zuvReportManualChapters()) {
        // Chapters are headings of level 1 and sections of level 2. The catalogue below uses the
        // same two levels, so it reads as one more chapter with each command as a section.
        delta.emplace_back(insert(chapter.name + br, 1));
        for (const ZuvManualSection& section : chapter.sections) {
            delta.emplace_back(insert(section.title + br, 2));
            // The first break ends the paragraph and the second leaves an empty line before the
            // next heading.
            delta.emplace_back(insert(section.text + br + br));
        }
    }
    // The catalogue gets its heading here because it is not one of the chapters; it always comes
    // last in the manual.
    delta.emplace_back(insert(QStringLiteral("Katalog komandi") + br, 1));
    for (const ZuvCommandHelp& entry : zuvReportCommandCatalogue()) {
        delta.emplace_back(insert(entry.name + br, 2));
        // Syntax and description share one operation but stand on separate lines. A syntax of
        // several lines keeps its own breaks, so its later lines follow below the label.
        delta.emplace_back(insert(QStringLiteral("Sintaksa: ") + entry.syntax + br + entry.description + br));
        // Most commands have no note, and an empty one would leave a blank line between the
        // description and the example.
        if (!entry.note.isEmpty())
            delta.emplace_back(insert(entry.note + br));
        delta.emplace_back(insert(QStringLiteral("Primer:") + br + entry.example + br + br));
    }
    ZuvDocMap document;
    document.set(QStringLiteral("title"), QStringLiteral("ZUVWEB — Editor, CMD i FRP"));
    // The list is moved into the document, so delta must not be used after this line.
    document.set(QStringLiteral("delta"), std::move(delta));
    return document;
}

} // namespace zuv
