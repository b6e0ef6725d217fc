/*
 * Turns the id of a screen, list or dialog into the id its help is kept under, and that id into
 * the base name of the help document. One constant table holds the known ids; it is read through a
 * hash for lookups and row by row for the full listing. A raw id goes through zuvHelpCanonicalId
 * first and its result through zuvHelpBaseName, since some rules, such as the one for "pdf:" ids,
 * exist in the first step alone. Ids the table does not know still get a stable name, made from
 * their own text and a part of its SHA-256.
 */
#include "ui/help/document/zuv_help_topic_files.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

namespace zuv {

namespace {

// One line of the constant table. The members point to string literals, so the table needs no
// construction at start-up, and QStrings are made when a row is read.
struct Row
{
    // Compared exactly, capitals included: "module:f" and "module:F" are two rows with different
    // documents. A key must also fit the pattern in zuvHelpCanonicalId (letters, digits, "_", ".",
    // ":", "-", at most 180), or that function hashes the id instead of using its row.
    const char16_t* key;
    // When filled, it names a row whose own canonical is empty. The lookup takes one step and does
    // not follow chains, so an alias that pointed to another alias would yield an id that is not
    // canonical.
    const char16_t* canonical; // empty: the key is its own canonical id
    // Repeated on each alias row with the same text as on its canonical row. When a document is
    // renamed, all the rows of its group must change together, or an alias and its canonical id
    // would lead to different names.
    const char16_t* base;
};

// The help documents the server publishes: every code list under its own name with its list,
// editor and picker as aliases, then the aliases of other screens, then the screens of their own.
constexpr Row kRows[] = {
    {u"dictionary:aop", u"", u"help_sifarnik_aop_izvestaji"},
    {u"sif.aop.list", u"dictionary:aop", u"help_sifarnik_aop_izvestaji"},
    {u"sifarnik.aop.editor", u"dictionary:aop", u"help_sifarnik_aop_izvestaji"},
    {u"sifarnik.aop.picker", u"dictionary:aop", u"help_sifarnik_aop_izvestaji"},
    {u"dictionary:aop_definicije", u"", u"help_sifarnik_definicija_aop_pozicije"},
    {u"sif.aop_definicije.list", u"dictionary:aop_definicije", u"help_sifarnik_definicija_aop_pozicije"},
    {u"sifarnik.aop_definicije.editor", u"dictionary:aop_definicije", u"help_sifarnik_definicija_aop_pozicije"},
    {u"sifarnik.aop_definicije.picker", u"dictionary:aop_definicije", u"help_sifarnik_definicija_aop_pozicije"},
    {u"dictionary:aop_pozicije", u"", u"help_sifarnik_aop_pozicije"},
    {u"sif.aop_pozicije.list", u"dictionary:aop_pozicije", u"help_sifarnik_aop_pozicije"},
    {u"sifarnik.aop_pozicije.editor", u"dictionary:aop_pozicije", u"help_sifarnik_aop_pozicije"},
    {u"sifarnik.aop_pozicije.picker", u"dictionary:aop_pozicije", u"help_sifarnik_aop_pozicije"},
    {u"dictionary:grupe", u"", u"help_sifarnik_grupe_robe_materijala"},
    {u"sif.grupe.list", u"dictionary:grupe", u"help_sifarnik_grupe_robe_materijala"},
    {u"sifarnik.grupe.editor", u"dictionary:grupe", u"help_sifarnik_grupe_robe_materijala"},
    {u"sifarnik.grupe.picker", u"dictionary:grupe", u"help_sifarnik_grupe_robe_materijala"},
    {u"dictionary:index", u"", u"help_sifarnici"},
    {u"sif.index.list", u"dictionary:index", u"help_sifarnici"},
    {u"sifarnik.index.editor", u"dictionary:index", u"help_sifarnici"},
    {u"sifarnik.index.picker", u"dictionary:index", u"help_sifarnici"},
    {u"dictionary:kamata", u"", u"help_sifarnik_kamatne_liste"},
    {u"sif.kamata.list", u"dictionary:kamata", u"help_sifarnik_kamatne_liste"},
    {u"sifarnik.kamata.editor", u"dictionary:kamata", u"help_sifarnik_kamatne_liste"},
    {u"sifarnik.kamata.picker", u"dictionary:kamata", u"help_sifarnik_kamatne_liste"},
    {u"dictionary:kamate", u"", u"help_sifarnik_kamatne_stope"},
    {u"sif.kamate.list", u"dictionary:kamate", u"help_sifarnik_kamatne_stope"},
    {u"sifarnik.kamate.editor", u"dictionary:kamate", u"help_sifarnik_kamatne_stope"},
    {u"sifarnik.kamate.picker", u"dictionary:kamate", u"help_sifarnik_kamatne_stope"},
    {u"dictionary:komercijalisti", u"", u"help_sifarnik_komercijalisti"},
    {u"sif.komercijalisti.list", u"dictionary:komercijalisti", u"help_sifarnik_komercijalisti"},
    {u"sifarnik.komercijalisti.editor", u"dictionary:komercijalisti", u"help_sifarnik_komercijalisti"},
    {u"sifarnik.komercijalisti.picker", u"dictionary:komercijalisti", u"help_sifarnik_komercijalisti"},
    {u"dictionary:konta", u"", u"help_sifarnik_kontni_plan"},
    {u"sif.konta.list", u"dictionary:konta", u"help_sifarnik_kontni_plan"},
    {u"sifarnik.konta.editor", u"dictionary:konta", u"help_sifarnik_kontni_plan"},
    {u"sifarnik.konta.picker", u"dictionary:konta", u"help_sifarnik_kontni_plan"},
    {u"dictionary:kurs", u"", u"help_sifarnik_kursne_liste"},
    {u"sif.kurs.list", u"dictionary:kurs", u"help_sifarnik_kursne_liste"},
    {u"sifarnik.kurs.editor", u"dictionary:kurs", u"help_sifarnik_kursne_liste"},
    {u"sifarnik.kurs.picker", u"dictionary:kurs", u"help_sifarnik_kursne_liste"},
    {u"dictionary:kursevi", u"", u"help_sifarnik_kursevi_po_datumima"},
    {u"sif.kursevi.list", u"dictionary:kursevi", u"help_sifarnik_kursevi_po_datumima"},
    {u"sifarnik.kursevi.editor", u"dictionary:kursevi", u"help_sifarnik_kursevi_po_datumima"},
    {u"sifarnik.kursevi.picker", u"dictionary:kursevi", u"help_sifarnik_kursevi_po_datumima"},
    {u"dictionary:magacini", u"", u"help_sifarnik_magacini_o_j"},
    {u"sif.magacini.list", u"dictionary:magacini", u"help_sifarnik_magacini_o_j"},
    {u"sifarnik.magacini.editor", u"dictionary:magacini", u"help_sifarnik_magacini_o_j"},
    {u"sifarnik.magacini.picker", u"dictionary:magacini", u"help_sifarnik_magacini_o_j"},
    {u"dictionary:normativ", u"", u"help_sifarnik_normativ_artikla"},
    {u"sif.normativ.list", u"dictionary:normativ", u"help_sifarnik_normativ_artikla"},
    {u"sifarnik.normativ.editor", u"dictionary:normativ", u"help_sifarnik_normativ_artikla"},
    {u"sifarnik.normativ.picker", u"dictionary:normativ", u"help_sifarnik_normativ_artikla"},
    {u"dictionary:partneri", u"", u"help_sifarnik_poslovni_partneri"},
    {u"sif.partneri.list", u"dictionary:partneri", u"help_sifarnik_poslovni_partneri"},
    {u"sifarnik.partneri.editor", u"dictionary:partneri", u"help_sifarnik_poslovni_partneri"},
    {u"sifarnik.partneri.picker", u"dictionary:partneri", u"help_sifarnik_poslovni_partneri"},
    {u"dictionary:poslovnice", u"", u"help_sifarnik_poslovnice_partnera"},
    {u"sif.poslovnice.list", u"dictionary:poslovnice", u"help_sifarnik_poslovnice_partnera"},
    {u"sifarnik.poslovnice.editor", u"dictionary:poslovnice", u"help_sifarnik_poslovnice_partnera"},
    {u"sifarnik.poslovnice.picker", u"dictionary:poslovnice", u"help_sifarnik_poslovnice_partnera"},
    {u"dictionary:racuni", u"", u"help_sifarnik_liste_tekucih_racuna"},
    {u"sif.racuni.list", u"dictionary:racuni", u"help_sifarnik_liste_tekucih_racuna"},
    {u"sifarnik.racuni.editor", u"dictionary:racuni", u"help_sifarnik_liste_tekucih_racuna"},
    {u"sifarnik.racuni.picker", u"dictionary:racuni", u"help_sifarnik_liste_tekucih_racuna"},
    {u"dictionary:racuni_konta", u"", u"help_sifarnik_konta_vezana_za_racun"},
    {u"sif.racuni_konta.list", u"dictionary:racuni_konta", u"help_sifarnik_konta_vezana_za_racun"},
    {u"sifarnik.racuni_konta.editor", u"dictionary:racuni_konta", u"help_sifarnik_konta_vezana_za_racun"},
    {u"sifarnik.racuni_konta.picker", u"dictionary:racuni_konta", u"help_sifarnik_konta_vezana_za_racun"},
    {u"dictionary:racuni_stavke", u"", u"help_sifarnik_tekuci_racuni"},
    {u"sif.racuni_stavke.list", u"dictionary:racuni_stavke", u"help_sifarnik_tekuci_racuni"},
    {u"sifarnik.racuni_stavke.editor", u"dictionary:racuni_stavke", u"help_sifarnik_tekuci_racuni"},
    {u"sifarnik.racuni_stavke.picker", u"dictionary:racuni_stavke", u"help_sifarnik_tekuci_racuni"},
    {u"dictionary:radni_nalozi", u"", u"help_sifarnik_radni_nalozi"},
    {u"sif.radni_nalozi.list", u"dictionary:radni_nalozi", u"help_sifarnik_radni_nalozi"},
    {u"sifarnik.radni_nalozi.editor", u"dictionary:radni_nalozi", u"help_sifarnik_radni_nalozi"},
    {u"sifarnik.radni_nalozi.picker", u"dictionary:radni_nalozi", u"help_sifarnik_radni_nalozi"},
    {u"dictionary:radni_nalozi_stavke", u"", u"help_sifarnik_gotovi_proizvodi_radnog_naloga"},
    {u"sif.radni_nalozi_stavke.list", u"dictionary:radni_nalozi_stavke", u"help_sifarnik_gotovi_proizvodi_radnog_naloga"},
    {u"sifarnik.radni_nalozi_stavke.editor", u"dictionary:radni_nalozi_stavke", u"help_sifarnik_gotovi_proizvodi_radnog_naloga"},
    {u"sifarnik.radni_nalozi_stavke.picker", u"dictionary:radni_nalozi_stavke", u"help_sifarnik_gotovi_proizvodi_radnog_naloga"},
    {u"dictionary:roba", u"", u"help_sifarnik_roba_materijal"},
    {u"sif.roba.list", u"dictionary:roba", u"help_sifarnik_roba_materijal"},
    {u"sifarnik.roba.editor", u"dictionary:roba", u"help_sifarnik_roba_materijal"},
    {u"sifarnik.roba.picker", u"dictionary:roba", u"help_sifarnik_roba_materijal"},
    {u"dictionary:roba_pp", u"", u"help_sifarnik_roba_poslovnog_partnera"},
    {u"sif.roba_pp.list", u"dictionary:roba_pp", u"help_sifarnik_roba_poslovnog_partnera"},
    {u"sifarnik.roba_pp.editor", u"dictionary:roba_pp", u"help_sifarnik_roba_poslovnog_partnera"},
    {u"sifarnik.roba_pp.picker", u"dictionary:roba_pp", u"help_sifarnik_roba_poslovnog_partnera"},
    {u"dictionary:standardna", u"", u"help_sifarnik_standardna_dokumenta"},
    {u"sif.standardna.list", u"dictionary:standardna", u"help_sifarnik_standardna_dokumenta"},
    {u"sifarnik.standardna.editor", u"dictionary:standardna", u"help_sifarnik_standardna_dokumenta"},
    {u"sifarnik.standardna.picker", u"dictionary:standardna", u"help_sifarnik_standardna_dokumenta"},
    {u"dictionary:subanalitika", u"", u"help_sifarnik_grupe_subanalitike"},
    {u"sif.subanalitika.list", u"dictionary:subanalitika", u"help_sifarnik_grupe_subanalitike"},
    {u"sifarnik.subanalitika.editor", u"dictionary:subanalitika", u"help_sifarnik_grupe_subanalitike"},
    {u"sifarnik.subanalitika.picker", u"dictionary:subanalitika", u"help_sifarnik_grupe_subanalitike"},
    {u"dictionary:subanalitike", u"", u"help_sifarnik_subanalitike"},
    {u"sif.subanalitike.list", u"dictionary:subanalitike", u"help_sifarnik_subanalitike"},
    {u"sifarnik.subanalitike.editor", u"dictionary:subanalitike", u"help_sifarnik_subanalitike"},
    {u"sifarnik.subanalitike.picker", u"dictionary:subanalitike", u"help_sifarnik_subanalitike"},
    {u"dictionary:tarife", u"", u"help_sifarnik_tarifni_brojevi"},
    {u"sif.tarife.list", u"dictionary:tarife", u"help_sifarnik_tarifni_brojevi"},
    {u"sifarnik.tarife.editor", u"dictionary:tarife", u"help_sifarnik_tarifni_brojevi"},
    {u"sifarnik.tarife.picker", u"dictionary:tarife", u"help_sifarnik_tarifni_brojevi"},
    {u"dictionary:tarife_datumi", u"", u"help_sifarnik_vazenje_tarifa_po_datumima"},
    {u"sif.tarife_datumi.list", u"dictionary:tarife_datumi", u"help_sifarnik_vazenje_tarifa_po_datumima"},
    {u"sifarnik.tarife_datumi.editor", u"dictionary:tarife_datumi", u"help_sifarnik_vazenje_tarifa_po_datumima"},
    {u"sifarnik.tarife_datumi.picker", u"dictionary:tarife_datumi", u"help_sifarnik_vazenje_tarifa_po_datumima"},
    {u"dictionary:tarife_magacini", u"", u"help_sifarnik_magacini_tarife_prazno_svi"},
    {u"sif.tarife_magacini.list", u"dictionary:tarife_magacini", u"help_sifarnik_magacini_tarife_prazno_svi"},
    {u"sifarnik.tarife_magacini.editor", u"dictionary:tarife_magacini", u"help_sifarnik_magacini_tarife_prazno_svi"},
    {u"sifarnik.tarife_magacini.picker", u"dictionary:tarife_magacini", u"help_sifarnik_magacini_tarife_prazno_svi"},
    {u"dictionary:tarife_stope", u"", u"help_sifarnik_stavke_tarifne_stope"},
    {u"sif.tarife_stope.list", u"dictionary:tarife_stope", u"help_sifarnik_stavke_tarifne_stope"},
    {u"sifarnik.tarife_stope.editor", u"dictionary:tarife_stope", u"help_sifarnik_stavke_tarifne_stope"},
    {u"sifarnik.tarife_stope.picker", u"dictionary:tarife_stope", u"help_sifarnik_stavke_tarifne_stope"},
    {u"eknjizenje.setup.sef", u"", u"help_eknjizenje_setup_ulazni_sef"},
    {u"eknjizenje.setup.out", u"", u"help_eknjizenje_setup_izlazni_sef"},
    {u"eknjizenje.setup.fisk", u"", u"help_eknjizenje_setup_fiskalni"},
    {u"eknjizenje.setup.bank", u"", u"help_eknjizenje_setup_izvodi"},
    {u"eknjizenje.setup.other", u"", u"help_eknjizenje_setup_ostalo"},
    {u"eknjizenje.goods_links", u"", u"help_eknjizenje_veze_robe"},
    {u"rob.advances", u"", u"help_robno_unos_avansa"},
    {u"eknjizenje.advances", u"", u"help_eknjizenje_avansi"},
    {u"eknjizenje.sources", u"", u"help_eknjizenje_izvori_izuzeci"},
    {u"eknjizenje.rules", u"", u"help_eknjizenje_seme"},
    {u"desktop.workspace", u"", u"help_desktop_radno_okruzenje"},
    {u"tool:calculator", u"", u"help_kalkulator"},
    {u"tool:calendar", u"", u"help_kalendar"},
    {u"reports.find", u"", u"help_izvestaji_pretraga_stavki"},
    {u"desktop-background-v2", u"", u"help_radno_okruzenje_pozadina"},
    {u"rob.document.editor", u"", u"help_robno_zaglavlje_dokumenta"},
    {u"module:f", u"", u"help_finansijski_izvestaji"},
    {u"module:r", u"", u"help_robni_izvestaji"},
    {u"table.code_lookup", u"", u"help_izbor_sifre"},
    {u"aop.parameters", u"", u"help_aop_parametri"},
    {u"fin.konto.picker", u"", u"help_izbor_konta"},
    {u"fin.openItems.list", u"", u"help_finansijsko_otvorene_stavke"},
    {u"fin.vnal.filter", u"", u"help_filter_prema_vrsti_naloga"},
    {u"fin.vnal.picker", u"", u"help_izbor_vrste_finansijskog_naloga"},
    {u"fin.vnal.privileges", u"", u"help_privilegije_pristupa_vrstama_naloga_finansijsko"},
    {u"fin_bruto_bilans_page.posebna.editor", u"", u"help_posebna_konta_bruto_bilans"},
    {u"fin_rekapitulacija_partnera_page.posebna.editor", u"", u"help_posebna_konta_rekapitulacija_partnera"},
    {u"module:F", u"", u"help_finansijsko"},
    {u"module:R", u"", u"help_robno"},
    {u"module:e", u"", u"help_eracuni"},
    {u"module:o", u"", u"help_eotpremnice"},
    {u"module:x", u"", u"help_fiskalni_racuni"},
    {u"report:fin.analitika", u"", u"help_analiticke_kartice"},
    {u"report:fin.bilans", u"", u"help_bruto_bilans"},
    {u"report:fin.obaveze", u"", u"help_potrazivanja_i_obaveze"},
    {u"report:fin.partner", u"", u"help_kartica_poslovnog_partnera"},
    {u"report:fin.rekap", u"", u"help_rekapitulacija_partnera"},
    {u"report:rob.kartica", u"", u"help_kartica_robe_materijala"},
    {u"report:rob.lager", u"", u"help_lager_lista"},
    {u"reports.debug", u"", u"help_debug_izvestaja"},
    {u"reports.editor", u"", u"help_editor_izvestaja"},
    {u"rob.inline.BRDOK", u"", u"help_vezni_dokument_izbor_u_robnom_dokumentu"},
    {u"rob.inline.SIFOJ", u"", u"help_magacini_izbor_u_robnom_dokumentu"},
    {u"rob.inline.SIFPP", u"", u"help_poslovni_partner_magacin_izbor_u_robnom_dokumentu"},
    {u"rob.inline.VRSTA", u"", u"help_dokumenta_izbor_u_robnom_dokumentu"},
    {u"rob.items.list", u"", u"help_robno_stavke_dokumenta"},
    {u"rob.items.sifra", u"", u"help_roba_izbor_u_stavci"},
    {u"rob.items.stbr", u"", u"help_tarifni_brojevi_izbor_u_stavci"},
    {u"rob.kontiranje.report", u"", u"help_izvestaj_o_pripremljenom_kontiranju"},
    {u"rob.partner.balance", u"", u"help_robno_stanje_partnera"},
    {u"rob.vnal.privileges", u"", u"help_privilegije_pristupa_vrstama_naloga_robno"},
    {u"settings.unified", u"", u"help_setup_podesavanja_prikaza_i_poslovanja"},
    {u"sifarnik.zevaVoz.S.picker", u"", u"help_vozaci_eotpremnice"},
    {u"sifarnik.zevaVoz.V.picker", u"", u"help_vozila_eotpremnice"},
    {u"sifarnik.partnerVoziloVozac.picker", u"", u"help_vozila_i_vozaci_partnera"},
    {u"sifarnik.partneri.details", u"", u"help_poslovni_partneri_detalji"},
    {u"sifarnik.roba.details", u"", u"help_roba_materijal_detalji"},
    {u"sifarnik.s_cen.picker", u"", u"help_cenovnici_izbor_sifre"},
    {u"sifarnik.s_kp.picker", u"", u"help_kontni_plan_izbor_sifre"},
    {u"sifarnik.s_mag.picker", u"", u"help_magacini_izbor_sifre"},
    {u"sifarnik.s_mag_d.picker", u"", u"help_podaci_magacina_izbor_sifre"},
    {u"sifarnik.s_pp.picker", u"", u"help_poslovni_partneri_izbor_sifre"},
    {u"sifarnik.s_rn.picker", u"", u"help_radni_nalozi_izbor_sifre"},
    {u"sifarnik.s_roba.picker", u"", u"help_roba_izbor_sifre"},
    {u"sifarnik.s_tbr.picker", u"", u"help_tarifni_brojevi_izbor_sifre"},
    {u"sifarnik.voziloVozac.picker", u"", u"help_vozila_i_vozaci"},
    {u"table.article_information", u"", u"help_prikaz_generalija_artikla"},
    {u"table.business_rows", u"", u"help_poslovni_podaci_i_izbor_artikala_za_porudzbinu"},
    {u"table.debug_area", u"", u"help_radna_oblast_samo_pregled"},
    {u"table.zeva_detail", u"", u"help_eotpremnica_eprijemnica_detalji_i_stavke"},
    {u"table.zeva_edit", u"", u"help_priprema_eotpremnice_zaglavlje_i_stavke"},
    {u"table.erac_detail", u"", u"help_eracun_detalji_i_artikli"},
    {u"table.external_links", u"", u"help_eksterni_operateri"},
    {u"table.firm_operators", u"", u"help_operateri_firme"},
    {u"table.firm_settings", u"", u"help_podesavanja_firme_i_prava_operatera"},
    {u"table.nbs", u"", u"help_provera_kod_nbs"},
    {u"table.operator_details", u"", u"help_podaci_operatera"},
    {u"table.operator_devices", u"", u"help_uredjaji_operatera"},
    {u"table.parameter_lookup", u"", u"help_izbor_parametra_izvestaja"},
    {u"table.prepared_zeva", u"", u"help_pripremljene_otpremnice"},
    {u"table.report_menu", u"", u"help_izbor_izvestaja_i_ponudjenih_vrednosti"},
    {u"table.select_operator", u"", u"help_izbor_operatera"},
    {u"table.storage_all_firms", u"", u"help_zauzece_prostora_svih_firmi"},
    {u"table.storage_browser", u"", u"help_folderi_i_fajlovi_zauzece_prostora"},
    {u"table.storage_usage", u"", u"help_zauzece_prostora"},
    {u"table.supervisor_apps", u"", u"help_operateri_firme_i_baze_podataka"},
    {u"table.transfer_parameters", u"", u"help_izdvajanje_i_dodavanje_naloga_aop_obrazaca"},
    {u"table.transfer_preview", u"", u"help_pregled_pre_dodavanja"},
    {u"viewer.pdf", u"", u"help_pregled_pdf"},
    {u"module:eknjizenje", u"eknjizenje.sources", u"help_eknjizenje_izvori_izuzeci"},
    {u"settings.global.editor", u"settings.unified", u"help_setup_podesavanja_prikaza_i_poslovanja"},
    {u"settings.fields.editor", u"settings.unified", u"help_setup_podesavanja_prikaza_i_poslovanja"},
    {u"settings.header.editor", u"settings.unified", u"help_setup_podesavanja_prikaza_i_poslovanja"},
    {u"settings.switches.editor", u"settings.unified", u"help_setup_podesavanja_prikaza_i_poslovanja"},
    {u"module:sifarnici", u"dictionary:index", u"help_sifarnici"},
    {u"module.FinHomePage", u"module:f", u"help_finansijski_izvestaji"},
    {u"page:FinHomePage", u"module:f", u"help_finansijski_izvestaji"},
    {u"module.RobHomePage", u"module:r", u"help_robni_izvestaji"},
    {u"page:RobHomePage", u"module:r", u"help_robni_izvestaji"},
    {u"fin_analiticka_kartica_page.find", u"reports.find", u"help_izvestaji_pretraga_stavki"},
    {u"fin_bruto_bilans_page.find", u"reports.find", u"help_izvestaji_pretraga_stavki"},
    {u"fin_kartica_partnera_page.find", u"reports.find", u"help_izvestaji_pretraga_stavki"},
    {u"fin_potrazivanja_obaveze_page.find", u"reports.find", u"help_izvestaji_pretraga_stavki"},
    {u"fin_rekapitulacija_partnera_page.find", u"reports.find", u"help_izvestaji_pretraga_stavki"},
    {u"dialog.59702f0b71de052a7f7497b6", u"table.storage_usage", u"help_zauzece_prostora"},
    {u"dialog.b438702612b3cd8e98871a42", u"table.external_links", u"help_eksterni_operateri"},
    {u"dialog.c7df5573f1e0d21c3addd4ee", u"table.storage_all_firms", u"help_zauzece_prostora_svih_firmi"},
    {u"fin.analitika.list", u"report:fin.analitika", u"help_analiticke_kartice"},
    {u"fin.bilans.list", u"report:fin.bilans", u"help_bruto_bilans"},
    {u"fin.obaveze.list", u"report:fin.obaveze", u"help_potrazivanja_i_obaveze"},
    {u"fin.partner.list", u"report:fin.partner", u"help_kartica_poslovnog_partnera"},
    {u"fin.rekap.list", u"report:fin.rekap", u"help_rekapitulacija_partnera"},
    {u"rob.kartica.list", u"report:rob.kartica", u"help_kartica_robe_materijala"},
    {u"rob.lager.list", u"report:rob.lager", u"help_lager_lista"},
    {u"module.FinansijskoApp", u"module:F", u"help_finansijsko"},
    {u"page:FinansijskoApp", u"module:F", u"help_finansijsko"},
    {u"module.RobnoApp", u"module:R", u"help_robno"},
    {u"page:RobnoApp", u"module:R", u"help_robno"},
    {u"module.RobnoDocumentPage", u"rob.items.list", u"help_robno_stavke_dokumenta"},
    {u"page:RobnoDocumentPage", u"rob.items.list", u"help_robno_stavke_dokumenta"},
    {u"sifarnik.zevaVoz.S.editor", u"sifarnik.zevaVoz.S.picker", u"help_vozaci_eotpremnice"},
    {u"sifarnik.zevaVoz.V.editor", u"sifarnik.zevaVoz.V.picker", u"help_vozila_eotpremnice"},
    {u"table.zeva_fiscal_select", u"table.zeva_edit", u"help_priprema_eotpremnice_zaglavlje_i_stavke"},
    {u"table.report_choices", u"table.report_menu", u"help_izbor_izvestaja_i_ponudjenih_vrednosti"},
};

// A table row as the lookups need it: the canonical id is already resolved and is not empty, so
// callers need no special case for rows that are their own canonical id.
struct Entry
{
    QString canonical;
    QString base;
};

// The lookup form of kRows, keyed by the exact id. It is built on the first call and then shared;
// C++ runs the initialiser of a local static once, even when several threads arrive together.
// Nothing changes the hash afterwards, so iterators and references into it stay valid for the
// callers.
const QHash<QString, Entry>& table()
{
    static const QHash<QString, Entry> byKey = [] {
        QHash<QString, Entry> made;
        made.reserve(std::size(kRows));
        for (const Row& row : kRows) {
            const QString key = QString::fromUtf16(row.key);
            const QString canonical = QString::fromUtf16(row.canonical);
            // An empty canonical becomes the key itself: "dictionary:roba" gives
            // "dictionary:roba", while "sif.roba.list" gives "dictionary:roba" from its own
            // column. insert() replaces an entry with the same key, so if a key stood twice in
            // kRows the later row would win here, while zuvHelpFileTable would list both.
            made.insert(key, {canonical.isEmpty() ? key : canonical, QString::fromUtf16(row.base)});
        }
        return made;
    }();
    return byKey;
}

// The SHA-256 of the text's UTF-8 bytes as 64 lowercase hex digits. The names built from it depend
// on this encoding and on the letter case: a change to either would give the same id another name.
QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// The rules run from special to general: fixed prefixes, then the table, then the check of the
// characters, and the first that fits decides. Applying the function to its own result changes
// nothing: the fixed ids are canonical rows of the table, and a "context." id has 72 plain
// characters and comes back as it is. An id may therefore safely pass through here more than once.
QString zuvHelpCanonicalId(const QString& rawId)
{
    const QString& r = rawId;
    // Whatever follows the prefix is ignored, so all PDF views share one help document. The test
    // comes before the character check because the rest may hold spaces or other signs: "pdf:My
    // file" gives "viewer.pdf" and not a hash.
    if (r.startsWith(QLatin1String("pdf:")))
        return QStringLiteral("viewer.pdf");
    // Here too the part after the prefix does not matter: "fin.lookup.x" and "rob.lookup.y" both
    // lead to the common help for choosing a code.
    if (r.startsWith(QLatin1String("fin.lookup.")) || r.startsWith(QLatin1String("rob.lookup.")))
        return QStringLiteral("table.code_lookup");
    // Looked up once and used twice: to tell known "rob." ids from unknown ones, and for the
    // canonical id at the end. The result is an iterator, so it must be compared with cend()
    // before it is read.
    const auto row = table().constFind(r);
    // Ids with these prefixes that have a row keep their own help, and the others share the one
    // for choosing a code. "rob.items.sifra" is in the table and passes on to the last line;
    // "rob.items.abc" is not and becomes "table.code_lookup". Adding a row for such an id is
    // enough to give it a document of its own.
    if ((r.startsWith(QLatin1String("rob.items.")) || r.startsWith(QLatin1String("rob.inline."))) && row == table().cend())
        return QStringLiteral("table.code_lookup");
    // \z matches at the very end of the text, whereas $ would also accept a line break after the
    // last character. An empty id fails too, as at least one character is required.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:-]{1,180}\\z"));
    // An id that is empty, longer than 180 characters or holds another character, such as a space
    // or "č", is replaced by "context." and its hash. The same id gives the same result each time,
    // and the result is made of plain characters whatever the input was.
    if (!plain.match(r).hasMatch())
        return QStringLiteral("context.") + sha256Hex(r);
    // A plain id without a row is its own canonical id, so a new screen works before it has a row;
    // zuvHelpBaseName then builds a name for it.
    return row == table().cend() ? r : row->canonical;
}

// Expects the result of zuvHelpCanonicalId. An alias from the table would still get the right
// name, since its row repeats the base, but an id covered by a prefix rule would not: "pdf:a"
// given directly ends in the hashed form at the bottom instead of "help_pregled_pdf".
QString zuvHelpBaseName(const QString& canonicalId)
{
    const QString& c = canonicalId;
    // This id has no row in the table, so without this line it would get a name with a hash; it
    // also does not appear in zuvHelpFileTable.
    if (c == u"app.firm_selection")
        return QStringLiteral("help_izbor_firme");
    // Exactly three parts: "cmd", one name of letters, digits and underscores, and "CMD", in
    // capitals or small letters. A second dot inside the name does not match, and such an id goes
    // on to the rules below.
    static const QRegularExpression cmd(QStringLiteral("^cmd\\.[A-Za-z0-9_]+\\.CMD\\z"), QRegularExpression::CaseInsensitiveOption);
    // mid(4) drops the leading "cmd." and the remaining dot becomes an underscore: "cmd.print.CMD"
    // gives "PRINT_CMD". These names have no "help_" in front, and ids that differ just in letter
    // case share one name.
    if (cmd.match(c).hasMatch())
        return c.mid(4).toUpper().replace(QLatin1Char('.'), QLatin1Char('_'));
    // Known ids take their name from the table, so this has to come before the built name below.
    if (const auto row = table().constFind(c); row != table().cend())
        return row->base;
    // Underscore is not in the set of kept characters, so a run such as "._-" is matched as a
    // whole and becomes a single underscore.
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    // Lowercasing comes first, as the pattern would otherwise replace capitals. Letters outside a
    // to z count as separators: "Šifra" becomes "_ifra", and the loop below leaves "ifra".
    QString middle = c.toLower().replace(other, QStringLiteral("_"));
    while (middle.startsWith(QLatin1Char('_')))
        middle.remove(0, 1);
    // An id without any letter a to z or digit, such as "---", is a lone underscore at first and
    // empty after the first loop. Both loops end on empty text, and the name then rests on the
    // hash alone.
    while (middle.endsWith(QLatin1Char('_')))
        middle.chop(1);
    // The readable part can be the same for different ids, through lowercasing, replaced
    // characters or the cut at 100, so eight hex digits of the hash of the unchanged id tell them
    // apart. "My.Screen" and "my.screen" both give "help_my_screen_" but with different endings.
    // The whole name has at most 5 + 100 + 1 + 8 = 114 characters.
    return QStringLiteral("help_") + middle.left(100) + QLatin1Char('_') + sha256Hex(c).left(8);
}

// Lists the known ids, aliases included, in the order of kRows. It reads the constant rows and not
// the hash, because a QHash has no fixed order. Names that zuvHelpBaseName makes by rule, for
// commands or for ids without a row, are not part of the list.
QList<ZuvHelpFileRow> zuvHelpFileTable()
{
    QList<ZuvHelpFileRow> rows;
    rows.reserve(std::size(kRows));
    for (const Row& row : kRows) {
        const QString key = QString::fromUtf16(row.key);
        const QString canonical = QString::fromUtf16(row.canonical);
        // The same rule for an empty canonical as in table(). The two must stay alike, or the list
        // would show another canonical id than the lookup returns. The values go into the row by
        // position, as key, canonical id and base name, so they depend on the order of its
        // members.
        rows.append({key, canonical.isEmpty() ? key : canonical, QString::fromUtf16(row.base)});
    }
    return rows;
}

} // namespace zuv
