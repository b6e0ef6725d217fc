* Da li sacuvani kljuc potvrde EPP jos odgovara kljucu reda knjige
* Vraca {.T., ""} ili {.F., prva nadjena razlika}
PARAMETERS __KCSAVED, __KCCURRENT
IF VALTYPE(__KCSAVED) != "A"
   RETURN {.F., "Nepotpuni kljucevi potvrde ili knjizenja."}
ENDIF
IF VALTYPE(__KCCURRENT) != "A"
   RETURN {.F., "Nepotpuni kljucevi potvrde ili knjizenja."}
ENDIF
IF LEN(__KCSAVED) != 9
   RETURN {.F., "Nepotpuni kljucevi potvrde ili knjizenja."}
ENDIF
IF LEN(__KCCURRENT) != 9
   RETURN {.F., "Nepotpuni kljucevi potvrde ili knjizenja."}
ENDIF
IF !(__KCSAVED[9] == __KCCURRENT[9])
   RETURN {.F., "Promenjen izvorni POPDV stav; potvrda [" + __KCSAVED[9] + "], knjiga [" + __KCCURRENT[9] + "]."}
ENDIF
__KCA := __KCSAVED[8]
__KCB := __KCCURRENT[8]
IF VALTYPE(__KCA) != "A" .OR. VALTYPE(__KCB) != "A"
   RETURN {.F., "Iznosi potvrde ili knjizenja nisu niz."}
ENDIF
__KCSETS := {__KCA, __KCB}
FOR __KCS := 1 TO 2
   __KCROWS := __KCSETS[__KCS]
   __KCSEEN := {}
   FOR __KCI := 1 TO LEN(__KCROWS)
      __KCR := __KCROWS[__KCI]
      IF VALTYPE(__KCR) != "A"
         RETURN {.F., "Nepotpun iznos potvrde ili knjizenja."}
      ENDIF
      IF LEN(__KCR) != 2
         RETURN {.F., "Nepotpun iznos potvrde ili knjizenja."}
      ENDIF
      IF VALTYPE(__KCR[1]) != "C" .OR. VALTYPE(__KCR[2]) != "N"
         RETURN {.F., "Iznos nema izvornu sifru i numericki iznos."}
      ENDIF
      IF ASCAN(__KCSEEN, {|X| X == __KCR[1]}) > 0
         RETURN {.F., "Ponovljena sifra iznosa u kljucu: [" + __KCR[1] + "]."}
      ENDIF
      AADD(__KCSEEN, __KCR[1])
   NEXT
NEXT
FOR __KCI := 1 TO LEN(__KCA)
   __KCCODE := __KCA[__KCI, 1]
   __KCAT := ASCAN(__KCB, {|X| X[1] == __KCCODE})
   IF __KCAT == 0
      RETURN {.F., "Nedostaje iznos u knjizi: [" + __KCCODE + "]."}
   ENDIF
   IF !(__KCA[__KCI, 2] == __KCB[__KCAT, 2])
      __KCMSG := "Promenjen iznos [" + __KCCODE + "]: potvrda " + LTRIM(STR(__KCA[__KCI, 2], 18, 6))
      __KCMSG := __KCMSG + ", knjiga " + LTRIM(STR(__KCB[__KCAT, 2], 18, 6)) + "."
      RETURN {.F., __KCMSG}
   ENDIF
NEXT
FOR __KCI := 1 TO LEN(__KCB)
   __KCCODE := __KCB[__KCI, 1]
   IF ASCAN(__KCA, {|X| X[1] == __KCCODE}) == 0
      RETURN {.F., "Nov iznos u knjizi: [" + __KCCODE + "]."}
   ENDIF
NEXT
RETURN {.T., ""}
