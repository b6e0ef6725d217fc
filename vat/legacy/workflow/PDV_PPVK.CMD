* Oznaka raspodele {PPP:kod} u VK tekstu stavke naloga
* Vraca {oznaka postoji, ispravno, kod, poruka}
PARAMETERS __VKTEXT
IF VALTYPE(__VKTEXT) != "C"
   RETURN {.F., .T., "", ""}
ENDIF
__VKTEXT := UPPER(__VKTEXT)
__VKAT := AT("{PPP:", __VKTEXT)
IF __VKAT == 0
   RETURN {.F., .T., "", ""}
ENDIF
__VKREST := SUBSTR(__VKTEXT, __VKAT + 5)
__VKEND := AT("}", __VKREST)
IF __VKEND == 0
   RETURN {.T., .F., "", "VK oznaka {PPP:...} nije zatvorena."}
ENDIF
__VKCODE := LEFT(__VKREST, __VKEND - 1)
IF AT("{PPP:", SUBSTR(__VKREST, __VKEND + 1)) > 0
   RETURN {.T., .F., "", "Dozvoljena je jedna PPP oznaka po stavci naloga."}
ENDIF
__VKALLOWED := {"2.1", "2.2", "2.3", "5.1", "5.2", "5.3", "5.4", "10.4", "10.6", "10.8"}
IF ASCAN(__VKALLOWED, {|X| X == __VKCODE}) == 0
   RETURN {.T., .F., "", "Nepoznata VK PPP oznaka: " + __VKCODE + ". Ona ne sme da kreira iznos ili zameni dokument."}
ENDIF
RETURN {.T., .T., __VKCODE, ""}
