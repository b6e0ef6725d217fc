* Vrsta dogadjaja reda knjige iz njegove VK oznake: {vrsta, prepoznat, objasnjenje, broj vezanog dokumenta}
* {PDV:S} ili S je storno, {PDV:SM} ili SM stvarno smanjenje avansa, Z:<broj> zatvaranje avansa tim dokumentom
PARAMETERS __ETVK
IF VALTYPE(__ETVK) != "C"
   RETURN {"", .F., "Vrsta dogadjaja nije prepoznata: nema VK oznake.", ""}
ENDIF
__ETK := UPPER(ALLTRIM(__ETVK))
IF __ETK == "{PDV:SM}" .OR. __ETK == "SM"
   RETURN {"ADV_REDUCE", .T., "Stvarno smanjenje avansa prema oznaci {PDV:SM}.", ""}
ENDIF
IF __ETK == "{PDV:S}" .OR. __ETK == "S" .OR. __ETK == "$S"
   RETURN {"STORNO", .T., "Storno prema oznaci {PDV:S}.", ""}
ENDIF
IF LEFT(__ETK, 2) == "Z:"
   RETURN {"ADV_CLOSE", .T., "Zatvaranje avansa dokumentom " + ALLTRIM(SUBSTR(__ETVK, AT(":", __ETVK) + 1)) + ".", ALLTRIM(SUBSTR(__ETVK, AT(":", __ETVK) + 1))}
ENDIF
RETURN {"ORDINARY", .T., "Redovan red knjige.", ""}
