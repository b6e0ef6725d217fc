/*
 * Keeps the description of the financial code lists as one JSON text and answers questions about
 * it by entity name. The text is parsed on the first call and held in one shared read-only object,
 * which the other functions reach through zuvFinancialDictionarySpecs. Each entity gives its
 * table, key and columns and, where there is a level below it, the name of its child; following
 * those names yields the chain of panels. No function has to be called before another. An unknown
 * name is answered with false, no value or an empty list, not with an exception.
 */
#include "finance/code_lists/zuv_financial_dictionary_specs.h"

#include <QJsonDocument>

namespace zuv {

namespace {

// The 30 entities, decoded once. Non-ASCII characters are JSON escapes, so the text is plain ASCII.
const char kSpecs[] =
        "{\"subanalitika\":{\"title\":\"Grupe subanalitike\",\"table\":\"s_gs\",\"tip\":null,\"key\":[\"sifra\"],\"parent\":{},"
        "\"child\":\"subanalitike\",\"codeWidth\":1,\"right\":\"s_gs\",\"columns\":[{\"field\":\"sifra\",\"title\":\"Oznaka\",\"wi"
        "dth\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300,\"required\":true}]},\"subanalit"
        "ike\":{\"title\":\"Subanalitike\",\"table\":\"s_sub\",\"tip\":null,\"key\":[\"tip\",\"sifra\"],\"parent\":{\"tip\":\"sifra"
        "\"},\"codeWidth\":5,\"right\":\"s_sub\",\"parentEntity\":\"subanalitika\",\"columns\":[{\"field\":\"sifra\",\"title\":\""
        "\\u0160ifra\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300,\"required\":tru"
        "e},{\"field\":\"pib\",\"title\":\"PIB\",\"width\":120},{\"field\":\"adresa\",\"title\":\"Adresa\",\"width\":230},{\"field"
        "\":\"posta\",\"title\":\"Mesto\",\"width\":180},{\"field\":\"zirorac\",\"title\":\"Teku\\u0107i ra\\u010dun\",\"width\":2"
        "00},{\"field\":\"tel\",\"title\":\"Telefon\",\"width\":160},{\"field\":\"fax\",\"title\":\"Fax\",\"width\":140},{\"field\""
        ":\"matbr\",\"title\":\"Mati\\u010dni broj\",\"width\":150}]},\"standardna\":{\"title\":\"Standardna dokumenta\",\"ta"
        "ble\":\"s_sd\",\"tip\":null,\"key\":[\"sifra\"],\"parent\":{},\"codeWidth\":2,\"right\":\"s_sd\",\"columns\":[{\"field\":"
        "\"sifra\",\"title\":\"Oznaka\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300,\""
        "required\":true}]},\"kurs\":{\"title\":\"Kursne liste\",\"table\":\"s_kl\",\"tip\":\" \",\"key\":[\"tip\",\"sifra\"],\"par"
        "ent\":{},\"child\":\"kursevi\",\"codeWidth\":4,\"right\":\"s_kl\",\"columns\":[{\"field\":\"sifra\",\"title\":\"Oznaka\","
        "\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300,\"required\":true}]},\"kursev"
        "i\":{\"title\":\"Kursevi po datumima\",\"table\":\"s_kl\",\"tip\":\"D\",\"key\":[\"tip\",\"sifra\",\"datum\"],\"parent\":{\""
        "sifra\":\"sifra\"},\"right\":\"s_kl\",\"parentEntity\":\"kurs\",\"sort\":\"datum DESC\",\"columns\":[{\"field\":\"datum\""
        ",\"title\":\"Datum\",\"width\":130,\"required\":true,\"date\":true},{\"field\":\"porez\",\"title\":\"Odnos (1:x)\",\"wi"
        "dth\":180,\"numeric\":true,\"decimals\":4,\"minimum\":0}]},\"kamata\":{\"title\":\"Kamatne liste\",\"table\":\"s_ks\""
        ",\"tip\":\" \",\"key\":[\"tip\",\"sifra\"],\"parent\":{},\"child\":\"kamate\",\"codeWidth\":2,\"right\":\"s_ks\",\"columns\""
        ":[{\"field\":\"sifra\",\"title\":\"Oznaka\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"w"
        "idth\":300,\"required\":true}]},\"kamate\":{\"title\":\"Kamatne stope\",\"table\":\"s_ks\",\"tip\":\"D\",\"key\":[\"tip\""
        ",\"sifra\",\"datum\"],\"parent\":{\"sifra\":\"sifra\"},\"right\":\"s_ks\",\"parentEntity\":\"kamata\",\"sort\":\"datum DE"
        "SC\",\"columns\":[{\"field\":\"datum\",\"title\":\"Datum\",\"width\":130,\"required\":true,\"date\":true},{\"field\":\"p"
        "orez\",\"title\":\"Kamata %\",\"width\":150,\"numeric\":true,\"decimals\":4},{\"field\":\"tel\",\"title\":\"Mese\\u010d"
        "na/Godi\\u0161nja\",\"width\":200,\"choices\":{\"M\":\"Mese\\u010dna\",\"G\":\"Godi\\u0161nja\"},\"default\":\"M\"}]},\"r"
        "acuni\":{\"title\":\"Liste teku\\u0107ih ra\\u010duna\",\"table\":\"s_zr\",\"tip\":\" \",\"key\":[\"tip\",\"sifra\"],\"par"
        "ent\":{},\"child\":\"racuni_stavke\",\"codeWidth\":2,\"right\":\"s_zr\",\"columns\":[{\"field\":\"sifra\",\"title\":\"Oz"
        "naka\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300,\"required\":true}]},\""
        "racuni_stavke\":{\"title\":\"Teku\\u0107i ra\\u010duni\",\"table\":\"s_zr\",\"tip\":\"Z\",\"key\":[\"tip\",\"sifra\",\"zir"
        "orac\",\"partija\",\"sifpl\"],\"parent\":{\"sifra\":\"sifra\"},\"child\":\"racuni_konta\",\"right\":\"s_zr\",\"parentEnt"
        "ity\":\"racuni\",\"columns\":[{\"field\":\"zirorac\",\"title\":\"Ra\\u010dun\",\"width\":210,\"required\":true},{\"fiel"
        "d\":\"partija\",\"title\":\"Partija\",\"width\":170},{\"field\":\"sifpl\",\"title\":\"\\u0160ifra pla\\u0107anja\",\"wid"
        "th\":130},{\"field\":\"naziv\",\"title\":\"Opis\",\"width\":260}]},\"racuni_konta\":{\"title\":\"Konta vezana za ra\\"
        "u010dun\",\"table\":\"s_zr\",\"tip\":\"*\",\"key\":[\"auto\"],\"parent\":{\"sifra\":\"sifra\",\"zirorac\":\"zirorac\",\"part"
        "ija\":\"partija\",\"sifpl\":\"sifpl\"},\"right\":\"s_zr\",\"parentEntity\":\"racuni_stavke\",\"sort\":\"konto\",\"column"
        "s\":[{\"field\":\"konto\",\"title\":\"Konto\",\"width\":140,\"required\":true,\"lookup\":\"konta\"},{\"field\":\"sifoj\","
        "\"title\":\"O.J.\",\"width\":100,\"lookup\":\"magacini\"},{\"field\":\"subanal\",\"title\":\"Subanalitika\",\"width\":14"
        "0,\"lookup\":\"partneri\"},{\"field\":\"dp\",\"title\":\"D/P\",\"width\":100,\"choices\":{\"\":\"\",\"D\":\"Dugovna\",\"P\":\"P"
        "otra\\u017ena\"}}]},\"aop\":{\"title\":\"AOP izve\\u0161taji\",\"table\":\"s_aop\",\"tip\":\" \",\"key\":[\"tip\",\"sifra\""
        "],\"parent\":{},\"child\":\"aop_pozicije\",\"codeWidth\":2,\"right\":\"s_aop\",\"columns\":[{\"field\":\"sifra\",\"titl"
        "e\":\"Oznaka\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300,\"required\":tru"
        "e}]},\"aop_pozicije\":{\"title\":\"AOP pozicije\",\"table\":\"s_aop\",\"tip\":\"*\",\"key\":[\"tip\",\"sifra\"],\"parent\""
        ":{},\"child\":\"aop_definicije\",\"codeWidth\":6,\"right\":\"s_aop\",\"parentEntity\":\"aop\",\"prefix\":true,\"colum"
        "ns\":[{\"field\":\"sifra\",\"title\":\"AOP broj\",\"width\":140,\"required\":true},{\"field\":\"cena2\",\"title\":\"Pret"
        "hodna P.S.\",\"width\":160,\"numeric\":true,\"decimals\":2},{\"field\":\"cenap\",\"title\":\"Prethodna kraj\",\"widt"
        "h\":160,\"numeric\":true,\"decimals\":2},{\"field\":\"cena1\",\"title\":\"Teku\\u0107a godina\",\"width\":160,\"numer"
        "ic\":true,\"decimals\":2},{\"field\":\"naziv\",\"title\":\"Napomena\",\"width\":260}]},\"aop_definicije\":{\"title\":"
        "\"Definicija AOP pozicije\",\"table\":\"s_aop\",\"tip\":\"Z\",\"key\":[\"tip\",\"sifra\",\"rbr\"],\"parent\":{\"sifra\":\"s"
        "ifra\"},\"right\":\"s_aop\",\"parentEntity\":\"aop_pozicije\",\"sort\":\"rbr\",\"columns\":[{\"field\":\"rbr\",\"title\":"
        "\"R.br.\",\"width\":80,\"numeric\":true,\"decimals\":0},{\"field\":\"tel\",\"title\":\"+ / \\u2212\",\"width\":85,\"choi"
        "ces\":{\"+\":\"+\",\"-\":\"\\u2212\"},\"default\":\"+\"},{\"field\":\"fax\",\"title\":\"Konto / AOP\",\"width\":200,\"require"
        "d\":true},{\"field\":\"regbr\",\"title\":\"OJ\",\"width\":100,\"lookup\":\"magacini\"},{\"field\":\"matbr\",\"title\":\"Su"
        "banalitika\",\"width\":130,\"lookup\":\"partneri\"},{\"field\":\"naziv\",\"title\":\"Opis\",\"width\":230},{\"field\":\""
        "adresa\",\"title\":\"Izraz\",\"width\":240},{\"field\":\"zirorac\",\"title\":\"Uslov\",\"width\":230}]},\"grupe\":{\"tit"
        "le\":\"Grupe robe / materijala\",\"table\":\"s_gr\",\"tip\":null,\"key\":[\"sifra\"],\"parent\":{},\"codeWidth\":6,\"r"
        "ight\":\"s_gr\",\"module\":\"R\",\"columns\":[{\"field\":\"sifra\",\"title\":\"\\u0160ifra\",\"width\":110,\"required\":tr"
        "ue},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":440,\"required\":true},{\"field\":\"rabat\",\"title\":\"Rabat %\""
        ",\"width\":70,\"numeric\":true,\"decimals\":2},{\"field\":\"rabat2\",\"title\":\"Rabat II %\",\"width\":100,\"numeric"
        "\":true,\"decimals\":2}]},\"tarife\":{\"title\":\"Tarifni brojevi\",\"table\":\"s_tbr\",\"tip\":\" \",\"key\":[\"tip\",\"s"
        "ifra\"],\"parent\":{},\"child\":\"tarife_magacini\",\"codeWidth\":4,\"right\":\"s_tbr\",\"module\":\"R\",\"columns\":[{"
        "\"field\":\"sifra\",\"title\":\"T.br.\",\"width\":100,\"required\":true},{\"field\":\"naziv\",\"title\":\"Opis\",\"width\""
        ":300,\"required\":true}]},\"tarife_magacini\":{\"title\":\"Magacini tarife (prazno = svi)\",\"table\":\"s_tbr\","
        "\"tip\":\"O\",\"key\":[\"tip\",\"sifra\",\"sifoj\"],\"parent\":{\"sifra\":\"sifra\"},\"child\":\"tarife_datumi\",\"right\":\""
        "s_tbr\",\"parentEntity\":\"tarife\",\"module\":\"R\",\"columns\":[{\"field\":\"sifoj\",\"title\":\"Magacin (OJ)\",\"widt"
        "h\":160,\"lookup\":\"magacini\"}]},\"tarife_datumi\":{\"title\":\"Va\\u017eenje tarifa po datumima\",\"table\":\"s_"
        "tbr\",\"tip\":\"*\",\"key\":[\"tip\",\"sifra\",\"sifoj\",\"datum\"],\"parent\":{\"sifra\":\"sifra\",\"sifoj\":\"sifoj\"},\"chi"
        "ld\":\"tarife_stope\",\"right\":\"s_tbr\",\"parentEntity\":\"tarife_magacini\",\"module\":\"R\",\"sort\":\"datum DESC\""
        ",\"columns\":[{\"field\":\"datum\",\"title\":\"Datum\",\"width\":130,\"required\":true,\"date\":true},{\"field\":\"stop"
        "a\",\"title\":\"Ukupna stopa %\",\"width\":160,\"numeric\":true,\"decimals\":2,\"readonly\":true},{\"field\":\"naziv"
        "\",\"title\":\"Opis\",\"width\":250,\"required\":true},{\"field\":\"konto_u1\",\"title\":\"Konto (U)\",\"width\":140,\"l"
        "ookup\":\"konta\"},{\"field\":\"konto_i1\",\"title\":\"Konto (I)\",\"width\":140,\"lookup\":\"konta\"},{\"field\":\"nkp_"
        "1\",\"title\":\"NKP 1\",\"width\":140,\"numeric\":true,\"decimals\":3},{\"field\":\"nkp_2\",\"title\":\"NKP 2\",\"width\""
        ":140,\"numeric\":true,\"decimals\":3},{\"field\":\"nkp_3\",\"title\":\"NKP 3\",\"width\":140,\"numeric\":true,\"decim"
        "als\":3}]},\"tarife_stope\":{\"title\":\"Stavke tarifne stope\",\"table\":\"s_tbr\",\"tip\":\"P\",\"key\":[\"tip\",\"sif"
        "ra\",\"sifoj\",\"datum\",\"rbr\"],\"parent\":{\"sifra\":\"sifra\",\"sifoj\":\"sifoj\",\"datum\":\"datum\"},\"right\":\"s_tbr"
        "\",\"parentEntity\":\"tarife_datumi\",\"module\":\"R\",\"sort\":\"rbr\",\"autoNumber\":\"rbr\",\"columns\":[{\"field\":\"r"
        "br\",\"title\":\"R.br.\",\"width\":70,\"numeric\":true,\"decimals\":0,\"readonly\":true},{\"field\":\"stopa\",\"title\""
        ":\"Stopa %\",\"width\":110,\"numeric\":true,\"decimals\":2,\"minimum\":0,\"required\":true},{\"field\":\"konto_u1\",\"title\":\"Konto 1"
        " (U)\",\"width\":130,\"lookup\":\"konta\"},{\"field\":\"konto_i1\",\"title\":\"Konto 1 (I)\",\"width\":130,\"lookup\":\""
        "konta\"},{\"field\":\"konto_u2\",\"title\":\"Konto 2 (U)\",\"width\":130,\"lookup\":\"konta\"},{\"field\":\"konto_i2\","
        "\"title\":\"Konto 2 (I)\",\"width\":130,\"lookup\":\"konta\"},{\"field\":\"konto_u3\",\"title\":\"Konto 3 (U)\",\"width"
        "\":130,\"lookup\":\"konta\"},{\"field\":\"konto_i3\",\"title\":\"Konto 3 (I)\",\"width\":130,\"lookup\":\"konta\"},{\"fi"
        "eld\":\"naziv\",\"title\":\"Opis\",\"width\":230}]},\"radni_nalozi\":{\"title\":\"Radni nalozi\",\"table\":\"s_rn\",\"ti"
        "p\":\" \",\"key\":[\"tip\",\"sifra\"],\"parent\":{},\"child\":\"radni_nalozi_stavke\",\"codeWidth\":12,\"right\":\"s_rn\""
        ",\"module\":\"R\",\"columns\":[{\"field\":\"sifra\",\"title\":\"Broj\",\"width\":150,\"required\":true},{\"field\":\"nazi"
        "v\",\"title\":\"Naziv\",\"width\":380,\"required\":true},{\"field\":\"konto_k\",\"title\":\"Konto (T)\",\"width\":100,\""
        "lookup\":\"konta\"},{\"field\":\"konto_d\",\"title\":\"Konto (P)\",\"width\":100,\"lookup\":\"konta\"}]},\"radni_naloz"
        "i_stavke\":{\"title\":\"Gotovi proizvodi radnog naloga\",\"table\":\"s_rn\",\"tip\":\"*\",\"key\":[\"tip\",\"sifra\",\"r"
        "br\"],\"parent\":{\"sifra\":\"sifra\"},\"right\":\"s_rn\",\"parentEntity\":\"radni_nalozi\",\"module\":\"R\",\"sort\":\"rb"
        "r\",\"autoNumber\":\"rbr\",\"columns\":[{\"field\":\"rbr\",\"title\":\"R.br.\",\"width\":70,\"numeric\":true,\"decimals\""
        ":0,\"readonly\":true},{\"field\":\"naziv\",\"title\":\"Gotov proizvod / repromaterijal\",\"width\":290,\"required"
        "\":true,\"lookup\":\"roba\"},{\"field\":\"porez\",\"title\":\"Koli\\u010dina\",\"width\":80,\"numeric\":true,\"decimals"
        "\":3,\"minimum\":0}]},\"sif_1\":{\"title\":\"Korisni\\u010dki \\u0161ifarnik 1\",\"table\":\"s_s1\",\"tip\":null,\"key"
        "\":[\"sifra\"],\"parent\":{},\"codeWidth\":5,\"right\":\"s_s1\",\"module\":\"shared\",\"columns\":[{\"field\":\"sifra\",\""
        "title\":\"\\u0160ifra\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":280,\"requi"
        "red\":true},{\"field\":\"opis_1\",\"title\":\"Opis 1\",\"width\":170},{\"field\":\"opis_2\",\"title\":\"Opis 2\",\"width"
        "\":170},{\"field\":\"iznos_1\",\"title\":\"Iznos 1\",\"width\":120,\"numeric\":true,\"decimals\":2},{\"field\":\"iznos"
        "_2\",\"title\":\"Iznos 2\",\"width\":120,\"numeric\":true,\"decimals\":2}]},\"sif_2\":{\"title\":\"Korisni\\u010dki \\"
        "u0161ifarnik 2\",\"table\":\"s_s2\",\"tip\":null,\"key\":[\"sifra\"],\"parent\":{},\"codeWidth\":5,\"right\":\"s_s2\",\""
        "module\":\"shared\",\"columns\":[{\"field\":\"sifra\",\"title\":\"\\u0160ifra\",\"width\":110,\"required\":true},{\"fie"
        "ld\":\"naziv\",\"title\":\"Naziv\",\"width\":280,\"required\":true},{\"field\":\"opis_1\",\"title\":\"Opis 1\",\"width\":"
        "170},{\"field\":\"opis_2\",\"title\":\"Opis 2\",\"width\":170},{\"field\":\"iznos_1\",\"title\":\"Iznos 1\",\"width\":12"
        "0,\"numeric\":true,\"decimals\":2},{\"field\":\"iznos_2\",\"title\":\"Iznos 2\",\"width\":120,\"numeric\":true,\"deci"
        "mals\":2}]},\"sif_3\":{\"title\":\"Korisni\\u010dki \\u0161ifarnik 3\",\"table\":\"s_s3\",\"tip\":null,\"key\":[\"sifr"
        "a\"],\"parent\":{},\"codeWidth\":5,\"right\":\"s_s3\",\"module\":\"shared\",\"columns\":[{\"field\":\"sifra\",\"title\":\""
        "\\u0160ifra\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":280,\"required\":tru"
        "e},{\"field\":\"opis_1\",\"title\":\"Opis 1\",\"width\":170},{\"field\":\"opis_2\",\"title\":\"Opis 2\",\"width\":170},{"
        "\"field\":\"iznos_1\",\"title\":\"Iznos 1\",\"width\":120,\"numeric\":true,\"decimals\":2},{\"field\":\"iznos_2\",\"tit"
        "le\":\"Iznos 2\",\"width\":120,\"numeric\":true,\"decimals\":2}]},\"objekti\":{\"title\":\"Objekti\",\"table\":\"s_obj"
        "\",\"tip\":null,\"key\":[\"sifra\"],\"parent\":{},\"codeWidth\":5,\"right\":\"s_obj\",\"columns\":[{\"field\":\"sifra\",\""
        "title\":\"\\u0160ifra\",\"width\":100,\"required\":true},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300,\"requi"
        "red\":true},{\"field\":\"adresa\",\"title\":\"Adresa\",\"width\":230},{\"field\":\"posta\",\"title\":\"Po\\u0161ta\",\"wi"
        "dth\":180},{\"field\":\"tel\",\"title\":\"Telefon\",\"width\":160}]},\"porez_usluge\":{\"title\":\"Porez na usluge\","
        "\"table\":\"s_ss\",\"tip\":\" \",\"key\":[\"tip\",\"sifra\"],\"parent\":{},\"codeWidth\":3,\"right\":\"s_ss\",\"module\":\"sh"
        "ared\",\"columns\":[{\"field\":\"sifra\",\"title\":\"Broj\",\"width\":90,\"required\":true},{\"field\":\"naziv\",\"title"
        "\":\"Opis\",\"width\":360,\"required\":true}]},\"amortizacione_grupe\":{\"title\":\"Amortizacione grupe\",\"table\""
        ":\"s_amg\",\"tip\":null,\"key\":[\"sifra\"],\"parent\":{},\"codeWidth\":6,\"right\":\"s_amg\",\"module\":\"R\",\"columns\""
        ":[{\"field\":\"sifra\",\"title\":\"AMG\",\"width\":110,\"required\":true},{\"field\":\"naziv\",\"title\":\"Opis\",\"width"
        "\":330,\"required\":true},{\"field\":\"porez\",\"title\":\"Godi\\u0161nja stopa %\",\"width\":150,\"numeric\":true,\""
        "decimals\":2,\"minimum\":0},{\"field\":\"konto_k\",\"title\":\"Konto\",\"width\":140,\"lookup\":\"konta\"}]},\"poreske"
        "_grupe\":{\"title\":\"Poreske grupe\",\"table\":\"s_rvg\",\"tip\":null,\"key\":[\"sifra\"],\"parent\":{},\"codeWidth\":"
        "6,\"right\":\"s_rvg\",\"module\":\"R\",\"columns\":[{\"field\":\"sifra\",\"title\":\"RVG\",\"width\":110,\"required\":true"
        "},{\"field\":\"naziv\",\"title\":\"Opis\",\"width\":330,\"required\":true},{\"field\":\"porez\",\"title\":\"Stopa %\",\"w"
        "idth\":150,\"numeric\":true,\"decimals\":2,\"minimum\":0},{\"field\":\"konto_k\",\"title\":\"Konto\",\"width\":140,\"l"
        "ookup\":\"konta\"}]},\"popis\":{\"title\":\"Datumi popisa\",\"table\":\"popis\",\"tip\":\"D\",\"key\":[\"status\",\"datum\""
        "],\"parent\":{},\"child\":\"popis_magacini\",\"right\":\"popis\",\"module\":\"R\",\"sort\":\"datum DESC\",\"discriminat"
        "or\":\"status\",\"live\":true,\"sortFields\":[\"datum\"],\"layout\":\"inventory\",\"columns\":[{\"field\":\"datum\",\"ti"
        "tle\":\"Datum popisa\",\"width\":150,\"required\":true,\"date\":true}]},\"popis_magacini\":{\"title\":\"Magacini p"
        "opisa\",\"table\":\"popis\",\"tip\":\"M\",\"key\":[\"status\",\"datum\",\"mag\"],\"parent\":{\"datum\":\"datum\"},\"child\":\""
        "popis_stavke\",\"right\":\"popis\",\"parentEntity\":\"popis\",\"module\":\"R\",\"sort\":\"mag\",\"discriminator\":\"stat"
        "us\",\"live\":true,\"sortFields\":[\"mag\",\"naziv\"],\"columns\":[{\"field\":\"mag\",\"title\":\"Magacin\",\"width\":125"
        ",\"required\":true,\"lookup\":\"magacini\"},{\"field\":\"naziv\",\"title\":\"Naziv\",\"width\":300}]},\"popis_stavke\""
        ":{\"title\":\"Stavke popisa\",\"table\":\"popis\",\"tip\":\"P\",\"key\":[\"status\",\"datum\",\"mag\",\"rbr\"],\"parent\":{\""
        "datum\":\"datum\",\"mag\":\"mag\"},\"right\":\"popis\",\"parentEntity\":\"popis_magacini\",\"module\":\"R\",\"sort\":\"rbr"
        "\",\"autoNumber\":\"rbr\",\"discriminator\":\"status\",\"live\":true,\"sortFields\":[\"rbr\",\"sifra\",\"naziv\",\"barko"
        "d\"],\"columns\":[{\"field\":\"rbr\",\"title\":\"R.br.\",\"width\":100,\"numeric\":true,\"decimals\":0,\"readonly\":true"
        "},{\"field\":\"sifra\",\"title\":\"\\u0160ifra\",\"width\":130,\"required\":true,\"lookup\":\"roba\"},{\"field\":\"naziv"
        "\",\"title\":\"Naziv\",\"width\":260},{\"field\":\"barkod\",\"title\":\"Barkod\",\"width\":135},{\"field\":\"kol\",\"title"
        "\":\"Popisna koli\\u010dina\",\"width\":140,\"numeric\":true,\"decimals\":3},{\"field\":\"cena\",\"title\":\"Popisna "
        "cena / iznos\",\"width\":165,\"numeric\":true,\"decimals\":2},{\"field\":\"tip_cen\",\"title\":\"Cena/ukupno\",\"wid"
        "th\":135,\"choices\":{\" \":\"Cena\",\"T\":\"Ukupno\"},\"default\":\" \"},{\"field\":\"k_kol\",\"title\":\"Knjig. koli\\u01"
        "0dina\",\"width\":140,\"numeric\":true,\"decimals\":3},{\"field\":\"k_cena\",\"title\":\"Knjig. cena / iznos\",\"wid"
        "th\":165,\"numeric\":true,\"decimals\":2},{\"field\":\"tip_kcen\",\"title\":\"Cena/ukupno\",\"width\":135,\"choices\""
        ":{\" \":\"Cena\",\"T\":\"Ukupno\"},\"default\":\" \"}]}}";

} // namespace

// Hands out the whole table, from entity name to description. Several entities can share a
// database table and then differ in tip: racuni, racuni_stavke and racuni_konta all name s_zr,
// with tip " ", "Z" and "*". The three popis entities name status as their discriminator, and
// their keys begin with status instead of tip. In subanalitike tip is null although the key
// contains it; there parent pairs tip with sifra, the key of the group above. An entry copied for
// a new entity needs these members to agree with each other.
const QJsonObject& zuvFinancialDictionarySpecs()
{
    // A local static is initialised once, on first use, even if several threads arrive together,
    // and so does not depend on the order in which other files set up their statics. fromJson does
    // not throw: text that is not valid JSON gives a null document, whose object() is empty, and
    // then every entity is unknown. The literals are joined before parsing and a break can fall
    // anywhere, even inside an escape: one line ends in the backslash of an escape and the next
    // opens with u010dun. Lines therefore cannot be moved or dropped one by one.
    static const QJsonObject specs = QJsonDocument::fromJson(QByteArray(kSpecs)).object();
    // The caller gets a reference to the one object, which lives until the program exits; const
    // keeps one caller from changing it for the others. QJsonObject keeps its members sorted by
    // name, so a loop over it starts with amortizacione_grupe, not with subanalitika as the text
    // does. An order meant for display has to come from elsewhere.
    return specs;
}

// Tells whether a name is an entity of the table, and serves zuvFinancialPanelChain as its
// stopping test. The name is compared as it stands, including case and blanks: "aop" is found,
// "AOP" and "aop " are not. A database table's name counts only if an entity bears it too, so
// "s_aop" gives false while "popis", which is both, gives true.
bool zuvIsFinancialEntity(const QString& entity)
{
    // contains looks at the top level only, so field names such as sifra or naziv, which sit
    // deeper, are not taken for entities. It tells that a name is present, not what kind of value
    // stands under it.
    return zuvFinancialDictionarySpecs().contains(entity);
}

// Gives the description of one entity, or no value for an unknown name; a plain QJsonObject could
// not tell an unknown name from an empty description. The caller must test the result before
// reading it. For "grupe" it holds table s_gr, key sifra and codeWidth 6. Members that an entity
// leaves out are not filled in: grupe has no child and no sort, so reading those from the result
// gives undefined values, and any default is up to the reader.
std::optional<QJsonObject> zuvFinancialEntity(const QString& entity)
{
    // For a missing name value() inserts nothing and returns an undefined value, so a single
    // lookup serves both the test and the result.
    const QJsonValue v = zuvFinancialDictionarySpecs().value(entity);
    // An undefined value fails this test, and so would a null, a text or a number stored under a
    // known name. Every entry is an object at present, so the answer agrees with
    // zuvIsFinancialEntity; an entry of another kind would be true there and have no value here.
    // Without the test toObject() would return an empty object, and an unknown name would look
    // like an entity with no table and no columns.
    if (!v.isObject())
        return std::nullopt;
    // The object goes out by value. Qt shares its data until one side writes, so the copy is
    // cheap, and a caller that changes it leaves the common table as it was.
    return v.toObject();
}

// Lists the entity and the levels below it, top first, by following the child names. "tarife"
// gives tarife, tarife_magacini, tarife_datumi and tarife_stope. Started at "tarife_datumi" it
// gives only the last two, because parentEntity is not read and the walk does not go up. An entity
// without a child, such as "grupe", gives a list of itself alone, and an unknown name gives an
// empty list. A list that is not empty therefore begins with the argument.
QStringList zuvFinancialPanelChain(const QString& entity)
{
    QStringList chain;
    // The walk replaces this name at each step, so it needs a copy of the caller's constant
    // string. Starting with the argument itself puts it through the same test as its children.
    QString next = entity;
    // An entity names its child; a chain never holds an entity twice.
    while (zuvIsFinancialEntity(next) && !chain.contains(next)) {
        // The name is added before next moves on, so that the loop test can see it. If a second
        // entity named the first as its child, the third test would find the first in the chain
        // and stop with two entries; without that the loop would not end. Searching the list each
        // time costs little, as the longest chain in the table has four entries.
        chain.append(next);
        // The loop test has just found next, so its entry exists. An entry without a child gives
        // an undefined value, which toString() turns into a null string; no entity has that name,
        // so the next test ends the walk. A child name that is not in the table ends it in the
        // same way and is not added. From "racuni", next becomes racuni_stavke, then racuni_konta,
        // then the null string, and the chain has three entries.
        next = zuvFinancialDictionarySpecs().value(next).toObject().value(QStringLiteral("child")).toString();
    }
    // Each entry is the child of the one before it, and in the present table it also names that
    // one as its parentEntity. The two links are written separately and only child is followed
    // here, so a new level needs both to agree: with parentEntity alone it would not appear in the
    // chain.
    return chain;
}

} // namespace zuv
