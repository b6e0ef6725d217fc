* PDV_PRDP: the correction proposed for one compared document: a PPP mark, another POPDV
* statement whose simulation reproduces the SEF amounts, or why none is proposed.
PARAMETERS __DPROW, __DPROWS, __DPCONTEXT, __DPTOLERANCE, __DPINDEX
IF __DPROW[1] == "Slaze se"
   RETURN {"", ""}
ENDIF
IF __DPROW[1] == "Uparen" .AND. LEN(__DPROW) >= 23
   IF __DPROW[22] == "Odgovara" .AND. __DPROW[23] == "Slaze se"
      RETURN {"", ""}
   ENDIF
ENDIF
__DPVK := PDV_FASTCMD("PDV_PPSG.CMD", __DPROW, __DPCONTEXT, __DPTOLERANCE)
IF VALTYPE(__DPVK) <> "A"
   RETURN NIL
ENDIF
IF .NOT. EMPTY(__DPVK[1])
   RETURN __DPVK
ENDIF
IF __DPROW[3] == "ZE"
   RETURN {"Potrebna provera", "Zbirna evidencija: grupni zbir ne odredjuje POPDV stav pojedinacnog dokumenta."}
ENDIF
IF __DPROW[1] == "Nejednoznacno" .OR. EMPTY(__DPROW[4]) .OR. EMPTY(__DPROW[6])
   RETURN {"Potrebna provera", "Za predlog treba jednoznacna veza dokumenta sa potvrdenim ID-em i PIB-om."}
ENDIF
IF __DPROW[3] != "IR" .AND. __DPROW[3] != "UR"
   RETURN {"Potrebna provera", "Pojedinacne i druge evidencije zahtevaju proveru vrste dokumenta i poreskog duznika."}
ENDIF
IF VALTYPE(__DPCONTEXT) <> "A"
   RETURN {"Potrebna provera", "Nema potvrdjenog konteksta seme za simulaciju."}
ENDIF
IF LEN(__DPCONTEXT) < 6 .OR. LEN(__DPCONTEXT[6]) == 0
   RETURN {"Potrebna provera", "Nema potvrdenog spiska POPDV stavova za simulaciju."}
ENDIF
*
__DPK := {}
__DPS := {}
__DPPOSITIONS := {}
*
FOR __DPH := 1 TO LEN(__DPAT := IIF(VALTYPE(__DPINDEX) == "U", PDV_KEYFIND(PDV_KEYINDEX(__DPROWS), NIL), PDV_KEYFIND(__DPINDEX, IIF(VALTYPE(__DPROW[4]) == "C", RTRIM(__DPROW[4]), "  "))))
   IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
      RETURN NIL
   ENDIF
   __DPR := __DPROWS[__DPI := __DPAT[__DPH]]
   IF .NOT. (__DPR[3] == __DPROW[3] .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DPR[4], __DPROW[4]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DPR[6], __DPROW[6]))
      LOOP
   ENDIF
   IF __DPR[1] == "Nejednoznacno"
      RETURN {"Potrebna provera", "Dokument ima nejednoznacnu vezu na drugoj poziciji."}
   ENDIF
   FOR __DPJ := 1 TO LEN(__DPR[14])
      *
      IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
         RETURN NIL
      ENDIF
      __DPM := __DPR[14, __DPJ]
      __DPKEY := X2CCC(__DPM[9])
      IF ASCAN(__DPK, {|X| X2CCC(X[9]) == __DPKEY}) == 0
         AADD(__DPK, __DPM)
      ENDIF
   NEXT
   FOR __DPJ := 1 TO LEN(__DPR[15])
      *
      IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
         RETURN NIL
      ENDIF
      __DPM := __DPR[15, __DPJ]
      AADD(__DPS, __DPM)
      IF ASCAN(__DPPOSITIONS, {|X| X == __DPM[3]}) == 0
         AADD(__DPPOSITIONS, __DPM[3])
      ENDIF
      *
      *
   NEXT
   *
NEXT
IF LEN(__DPK) != 1 .OR. LEN(__DPS) != 1 .OR. LEN(__DPPOSITIONS) != 1
   RETURN {"Potrebna provera", "Nadjen broj ZUV knjizenja: " + LTRIM(STR(LEN(__DPK))) + "; SEF redova: " + LTRIM(STR(LEN(__DPS))) + ". Proveriti avanse, storna, vise knjizenja ili nedostajuci dokument."}
ENDIF
__DPRAW := __DPK[1, 9]
__DPSEF := __DPS[1]
IF VALTYPE(__DPRAW) <> "A"
   RETURN {"Potrebna provera", "Nema izvornog ZUV knjizenja za simulaciju."}
ENDIF
IF LEN(__DPRAW) < 10
   RETURN {"Potrebna provera", "Izvorno ZUV knjizenje nema potrebne analiticke podatke."}
ENDIF
IF EMPTY(__DPRAW[3]) .OR. .NOT. PDV_FASTCMD("PDV_PRDE.CMD", __DPRAW[3], __DPROW[4]) .OR. __DPRAW[2] != __DPROW[3]
   RETURN {"Potrebna provera", "Dokument je povezan po broju i PIB-u; pre predloga treba potvrditi SEF izvor i ID u ZUV knjizenju."}
ENDIF
IF __DPRAW[1] != "IR" .AND. __DPRAW[1] != "UR" .AND. __DPRAW[1] != "U0"
   RETURN {"Potrebna provera", "Avansi, interni obracuni i posebne knjige zahtevaju zasebnu proveru; predlog nije automatski odredjen."}
ENDIF
IF (__DPROW[3] == "IR" .AND. __DPRAW[1] != "IR") .OR. (__DPROW[3] == "UR" .AND. __DPRAW[1] == "IR")
   RETURN {"Potrebna provera", "Smer izvora i ZUV knjiga nisu usaglaseni."}
ENDIF
*
__DPCANDIDATES := {}
FOR __DPI := 1 TO LEN(__DPCONTEXT[1])
   IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
      RETURN NIL
   ENDIF
   __DPMAP := __DPCONTEXT[1, __DPI]
   IF __DPMAP[2] != __DPPOSITIONS[1]
      LOOP
   ENDIF
   __DPP := ASCAN(__DPCONTEXT[2], {|X| X[1] == __DPMAP[1]})
   IF __DPP == 0
      LOOP
   ENDIF
   __DPREST := LOWER(STRTRAN(__DPCONTEXT[2, __DPP, 2], " ", "")) + "+"
   __DPTOKEN := ""
   FOR __DPQ := 1 TO LEN(__DPREST)
      IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
         RETURN NIL
      ENDIF
      __DPC := SUBSTR(__DPREST, __DPQ, 1)
      IF __DPC $ "+-"
         __DPAT := AT(":", __DPTOKEN)
         IF __DPAT >= 2 .AND. LEFT(__DPTOKEN, 1) != "#"
            __DPPOS := LEFT(__DPTOKEN, __DPAT - 1)
            IF ASCAN(__DPCONTEXT[6], {|X| X == __DPPOS}) > 0 .AND. ASCAN(__DPCANDIDATES, {|X| X == __DPPOS}) == 0
               AADD(__DPCANDIDATES, __DPPOS)
            ENDIF
         ENDIF
         __DPTOKEN := ""
      ELSE
         __DPTOKEN := __DPTOKEN + __DPC
      ENDIF
   NEXT
NEXT
__DPCURRENT := {}
__DPPREFIX := IIF(__DPRAW[1] == "IR", "3.", "8a.")
FOR __DPI := 1 TO LEN(__DPRAW[9])
   *
   IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
      RETURN NIL
   ENDIF
   __DPPAIR := __DPRAW[9, __DPI]
   __DPAT := AT(":", __DPPAIR[1])
   IF __DPAT >= 2 .AND. __DPPAIR[2] != 0
      __DPPOS := LEFT(__DPPAIR[1], __DPAT - 1)
      IF LEFT(__DPPOS, LEN(__DPPREFIX)) == __DPPREFIX .AND. ASCAN(__DPCURRENT, {|X| X == __DPPOS}) == 0
         AADD(__DPCURRENT, __DPPOS)
      ENDIF
   ENDIF
   *
NEXT
IF LEN(__DPCURRENT) != 1
   RETURN {"Potrebna provera", "Nije potvrdjen jedan izvorni POPDV stav; proveriti stvarne iznose dokumenta."}
ENDIF
__DPMATCHES := {}
FOR __DPI := 1 TO LEN(__DPCANDIDATES)
   *
   IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
      RETURN NIL
   ENDIF
   __DPCANDIDATE := __DPCANDIDATES[__DPI]
   IF LEFT(__DPCANDIDATE, LEN(__DPPREFIX)) != __DPPREFIX
      LOOP
   ENDIF
   __DPPAIRS := {}
   FOR __DPJ := 1 TO LEN(__DPRAW[9])
      IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
         RETURN NIL
      ENDIF
      __DPPAIR := __DPRAW[9, __DPJ]
      __DPKEY := __DPPAIR[1]
      __DPAT := AT(":", __DPKEY)
      IF __DPAT >= 2
         IF LEFT(__DPKEY, __DPAT - 1) == __DPCURRENT[1]
            __DPKEY := __DPCANDIDATE + SUBSTR(__DPKEY, __DPAT)
         ENDIF
      ENDIF
      AADD(__DPPAIRS, {__DPKEY, __DPPAIR[2]})
   NEXT
   *
   __DPHYPOTHESIS := ACLONE(__DPRAW)
   __DPHYPOTHESIS[9] := __DPPAIRS
   __DPEVENTS := {}
   IF LEN(__DPCONTEXT) >= 7
      __DPEVENTS := __DPCONTEXT[7]
   ENDIF
   __DPPROJECTED := PDV_FASTCMD("PDV_PRDJ.CMD", __DPHYPOTHESIS, __DPCONTEXT[1], __DPCONTEXT[2], __DPCONTEXT[3], __DPCONTEXT[4], __DPCONTEXT[5], __DPEVENTS)
   __DPP := ASCAN(__DPPROJECTED, {|X| X[1] == __DPSEF[3]})
   __DPMATCH := __DPP > 0
   __DPCOMPARED := 0
   IF __DPP > 0
      __DPV := __DPPROJECTED[__DPP]
      IF .NOT. EMPTY(__DPV[4])
         __DPMATCH := .F.
      ENDIF
      FOR __DPJ := 1 TO 5
         IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
            RETURN NIL
         ENDIF
         IF __DPSEF[7, __DPJ]
            IF .NOT. __DPV[3, __DPJ]
               IF __DPSEF[6, __DPJ] != 0
                  __DPMATCH := .F.
               ENDIF
            ELSE
               __DPCOMPARED += 1
               IF ABS(ROUND(__DPV[2, __DPJ] - __DPSEF[6, __DPJ], 2)) > __DPTOLERANCE
                  __DPMATCH := .F.
               ENDIF
            ENDIF
         ELSE
            IF __DPV[2, __DPJ] != 0
               __DPMATCH := .F.
            ENDIF
            IF __DPJ <= 4
               __DPOTHER := IIF(__DPJ == 1, 2, IIF(__DPJ == 2, 1, IIF(__DPJ == 3, 4, 3)))
               IF __DPV[2, __DPOTHER] != 0 .OR. __DPSEF[6, __DPOTHER] != 0
                  __DPMATCH := .F.
               ENDIF
            ENDIF
         ENDIF
      NEXT
      *
      FOR __DPJ := 1 TO LEN(__DPPROJECTED)
         IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
            RETURN NIL
         ENDIF
         IF __DPPROJECTED[__DPJ, 1] != __DPSEF[3]
            FOR __DPQ := 1 TO 5
               IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
                  RETURN NIL
               ENDIF
               IF __DPPROJECTED[__DPJ, 2, __DPQ] != 0 .OR. .NOT. EMPTY(__DPPROJECTED[__DPJ, 4])
                  __DPMATCH := .F.
               ENDIF
            NEXT
         ENDIF
      NEXT
   ENDIF
   IF __DPMATCH .AND. __DPCOMPARED > 0
      AADD(__DPMATCHES, __DPCANDIDATE)
   ENDIF
NEXT
*
IF LEN(__DPMATCHES) == 1
   IF __DPMATCHES[1] == __DPCURRENT[1]
      RETURN {"Potrebna provera", "Postojeci stav " + __DPCURRENT[1] + " vec odgovara SEF poziciji " + __DPSEF[3] + ". Proveriti iznose, datum, status i nedostajuca knjizenja."}
   ENDIF
   RETURN {__DPMATCHES[1], "U nalogu " + RTRIM(__DPRAW[6]) + " / red " + LTRIM(STR(__DPRAW[7], 8)) + " promeniti POPDV " + __DPCURRENT[1] + " u " + __DPMATCHES[1] + ". Simulacija odgovara SEF P1 " + __DPSEF[3] + " i iskazanim iznosima. Potvrditi vrstu prometa i poreski datum pre izmene."}
ENDIF
IF LEN(__DPMATCHES) > 1
   __DPLIST := ""
   FOR __DPI := 1 TO LEN(__DPMATCHES)
      IF .NOT. PDV_PULSE("Simulacija ispravke dokumenta")
         RETURN NIL
      ENDIF
      __DPLIST := __DPLIST + IIF(__DPI > 1, " / ", "") + __DPMATCHES[__DPI]
   NEXT
   RETURN {"Potrebna provera", "Vise stavova daje iste iznose: " + __DPLIST + ". Vrsta prometa se ne moze odrediti samo iz zbira analitike."}
ENDIF
RETURN {"Potrebna provera", "Promena POPDV stava sama ne daje potvrdjeno slaganje. Proveriti iznos, predznak, avans, status dokumenta i poreski datum."}
