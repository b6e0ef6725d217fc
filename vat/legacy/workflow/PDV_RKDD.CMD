* Odbitak prethodnog poreza (POPDV 10.x): konacan predlog EPP, poslata EPP i izabrana preliminarna
PARAMETERS __DDEP, __DDSENT, __DDP1, __DDMEMBERS, __DDMAP, __DDTOLERANCE, __DDSCHEMA
__DDOUT := {}
__DDDIFFERENCES := {}
__DDFORMS := PDV_FASTCMD("PDV_PRFM.CMD")
__DDAT := 0
__DDCOUNT := 0
IF LEN(__DDSENT) > 0
   FOR __DDI := 1 TO LEN(__DDSENT)
      IF __DDSENT[__DDI, 1] .AND. __DDSENT[__DDI, 2] == "EP"
         __DDAT := __DDI
         __DDCOUNT += 1
      ENDIF
   NEXT
ENDIF
IF __DDCOUNT != 1
   AADD(__DDOUT, {"NEPOTPUNA ZBIRNA PROVERA", "KONTROLA", "Odbitak - nema jedne potvrdjene EPP", "", "", 0, "10", NIL, NIL, NIL, NIL, "", "", ;
      "Nije utvrdjena jedna evidentirana EPP za ovu firmu i period. Provera odbitka prema poslatoj evidenciji nije zavrsena.", 0, "KONTROLA"})
   RETURN __DDOUT
ENDIF
__DDSENTFIELDS := __DDSENT[__DDAT, 4]
__DDUNKNOWN := ""
FOR __DDI := 1 TO LEN(__DDMAP)
   __DDM := __DDMAP[__DDI]
   __DDPOS := __DDM[2]
   IF LEFT(__DDPOS, 3) != "10."
      LOOP
   ENDIF
   __DDA := ASCAN(__DDP1, {|X| X[1] == __DDM[1]})
   __DDKNOWN := __DDA > 0
   __DDEXPECTED := 0
   __DDPOSTED := 0
   __DDTERMS := 0
   __DDNOTERMS := .T.
   FOR __DDJ := 1 TO LEN(__DDFORMS)
      __DDF := __DDFORMS[__DDJ]
      IF __DDF[1] == "EP" .AND. __DDF[4] == __DDPOS
         __DDTERMS += 1
         __DDV := PDV_FASTCMD("PDV_RKFV.CMD", __DDEP, __DDF[2], __DDF[3], .F.)
         __DDW := PDV_FASTCMD("PDV_RKFV.CMD", __DDSENTFIELDS, __DDF[2], __DDF[3], .T.)
         __DDKNOWN := __DDKNOWN .AND. __DDV[1] .AND. __DDW[1]
         IF .NOT. __DDV[1]
            __DDNOTERMS := .F.
         ELSE
            __DDNOTERMS := __DDNOTERMS .AND. __DDV[2] == 0
         ENDIF
         IF __DDW[1]
            __DDNOTERMS := __DDNOTERMS .AND. __DDW[2] == 0
         ENDIF
         IF __DDV[1] .AND. __DDW[1]
            __DDEXPECTED += __DDV[2] * __DDF[6]
            __DDPOSTED += __DDW[2] * __DDF[6]
         ENDIF
      ENDIF
   NEXT
   __DDP1VALUE := NIL
   IF __DDA > 0
      __DDNUMBER := PDV_FASTCMD("PDV_PWNU.CMD", ALLTRIM(IIF(VALTYPE(__DDP1[__DDA, 2]) == "N", STR(__DDP1[__DDA, 2], 30, 2), X2C(__DDP1[__DDA, 2]))))
      IF __DDNUMBER[1]
         __DDP1VALUE := __DDNUMBER[2]
      ENDIF
   ENDIF
   __DDKNOWN := __DDKNOWN .AND. __DDTERMS > 0 .AND. VALTYPE(__DDP1VALUE) == "N"
   __DDEMPTY := .F.
   IF VALTYPE(__DDP1VALUE) == "N" .AND. __DDP1VALUE == 0 .AND. __DDEXPECTED == 0 .AND. __DDPOSTED == 0 .AND. __DDNOTERMS
      __DDEMPTY := PDV_FASTCMD("PDV_DZRO.CMD", __DDMEMBERS, __DDM, __DDSCHEMA)
   ENDIF
   IF __DDEMPTY
      LOOP
   ENDIF
   IF .NOT. __DDKNOWN
      __DDUNKNOWN += IIF(EMPTY(__DDUNKNOWN), "", ", ") + __DDPOS
      LOOP
   ENDIF
   __DDRAW := PDV_FASTCMD("PDV_PRSM.CMD", __DDMEMBERS, __DDPOS, 5)
   __DDAGREES := ABS(__DDPOSTED - __DDP1VALUE) <= 0.5 .AND. (__DDPOSTED == __DDP1VALUE .OR. (__DDP1VALUE == INT(__DDP1VALUE) .AND. VAL(STR(__DDPOSTED, 18, 0)) == __DDP1VALUE))
   __DDSTATE := ""
   __DDWHY := ""
   * prvi slucaj koji vazi odlucuje
   IF ABS(__DDEXPECTED - __DDPOSTED) > __DDTOLERANCE
      __DDSTATE := "PROVERITI POSLATU EVIDENCIJU"
      __DDWHY := "Konacan predlog odbitka " + __DDPOS + "=" + LTRIM(STR(__DDEXPECTED, 18, 2)) + "; poslata EPP=" + LTRIM(STR(__DDPOSTED, 18, 2)) + "."
      __DDCHANGED := {}
      FOR __DDJ := 1 TO LEN(__DDFORMS)
         __DDF := __DDFORMS[__DDJ]
         IF __DDF[1] != "EP" .OR. __DDF[4] != __DDPOS .OR. ASCAN(__DDCHANGED, __DDF[2]) > 0
            LOOP
         ENDIF
         AADD(__DDCHANGED, __DDF[2])
         __DDV := PDV_FASTCMD("PDV_RKFV.CMD", __DDEP, __DDF[2], 5, .F.)
         __DDW20 := PDV_FASTCMD("PDV_RKFV.CMD", __DDSENTFIELDS, __DDF[2], 2, .T.)
         __DDW10 := PDV_FASTCMD("PDV_RKFV.CMD", __DDSENTFIELDS, __DDF[2], 4, .T.)
         __DDW := {.F., 0}
         IF __DDW20[1] .AND. __DDW10[1]
            __DDW := {.T., __DDW20[2] + __DDW10[2]}
         ENDIF
         IF __DDV[1] .AND. __DDW[1]
            __DDEFFECT := (__DDV[2] - __DDW[2]) * __DDF[6]
            IF ABS(__DDEFFECT) > __DDTOLERANCE
               __DDWHY += " EPP " + __DDF[2] + ": predlog " + LTRIM(STR(__DDV[2], 18, 2)) + " / poslato " + LTRIM(STR(__DDW[2], 18, 2)) + " / uticaj na odbitak " + LTRIM(STR(__DDEFFECT, 18, 2)) + "."
            ENDIF
         ENDIF
      NEXT
      __DDWHY += " Posle provere navedenih izvora napraviti izmenu EPP prema predlogu, pa novu preliminarnu; ova razlika sama nije nalog za GLK."
   ELSEIF .NOT. __DDAGREES
      __DDSTATE := "PROVERITI ANALITIKU PRIJAVE"
      __DDWHY := "Odbitak " + __DDPOS + ": iz poslate EPP=" + LTRIM(STR(__DDPOSTED, 18, 2)) + "; preliminarna=" + LTRIM(STR(__DDP1VALUE, 18, 2)) + ". Proveriti ID i polje evidencije."
   ELSEIF __DDRAW[1]
      IF ABS(__DDRAW[2] - __DDEXPECTED) > __DDTOLERANCE
         AADD(__DDDIFFERENCES, {__DDPOS, ROUND(__DDRAW[2] - __DDEXPECTED, 2), .F.})
         __DDSTATE := "USAGLASENO PREKO EPP"
         __DDWHY := "Odbitak " + __DDPOS + ": neposredno iz POPDV=" + LTRIM(STR(__DDRAW[2], 18, 2)) + "; konacan predlog i poslata EPP=" + LTRIM(STR(__DDEXPECTED, 18, 2)) + ". Raspodela konacnog predloga EPP odgovara preliminarnoj; izvorni POPDV je prikazan odvojeno. Nema naloga za doknjizavanje zbog ove razlike."
      ENDIF
   ELSE
      IF ABS(__DDEXPECTED) > 0.005 .OR. __DDRAW[5] > 0 .OR. __DDRAW[6] > 0
         __DDUNKNOWN += IIF(EMPTY(__DDUNKNOWN), "", ", ") + __DDPOS
      ENDIF
   ENDIF
   IF .NOT. EMPTY(__DDSTATE)
      AADD(__DDOUT, {__DDSTATE, "KONTROLA", "Odbitak " + __DDPOS, "", "", 0, __DDPOS, NIL, NIL, NIL, NIL, "EP:" + __DDSENT[__DDAT, 3], "", __DDWHY, 0, "KONTROLA"})
   ENDIF
NEXT
* razlike izvornog POPDV prema konacnom predlogu: par razlika suprotnog znaka je samo raspodela
* izmedju polja, svaka druga se proverava u knjigama
IF LEN(__DDDIFFERENCES) > 0
   FOR __DDI := 1 TO LEN(__DDDIFFERENCES)
      IF __DDDIFFERENCES[__DDI, 3]
         LOOP
      ENDIF
      __DDOPPOSITE := 0
      __DDOPPOSITECOUNT := 0
      FOR __DDJ := 1 TO LEN(__DDDIFFERENCES)
         IF __DDJ != __DDI .AND. .NOT. __DDDIFFERENCES[__DDJ, 3]
            IF ABS(__DDDIFFERENCES[__DDI, 2] + __DDDIFFERENCES[__DDJ, 2]) <= __DDTOLERANCE
               __DDOPPOSITE := __DDJ
               __DDOPPOSITECOUNT += 1
            ENDIF
         ENDIF
      NEXT
      IF __DDOPPOSITECOUNT == 1
         __DDDIFFERENCES[__DDI, 3] := .T.
         __DDDIFFERENCES[__DDOPPOSITE, 3] := .T.
      ENDIF
   NEXT
   FOR __DDI := 1 TO LEN(__DDDIFFERENCES)
      IF __DDDIFFERENCES[__DDI, 3]
         LOOP
      ENDIF
      __DDAT := ASCAN(__DDOUT, {|X| X[7] == __DDDIFFERENCES[__DDI, 1]})
      IF __DDAT > 0
         __DDOUT[__DDAT, 1] := "PROVERITI ODBITAK U KNJIGAMA"
         __DDOUT[__DDAT, 14] := "Razlika odbitka knjige - konacan predlog za " + __DDDIFFERENCES[__DDI, 1] + " iznosi " + LTRIM(STR(__DDDIFFERENCES[__DDI, 2], 18, 2)) + ". Nije potvrdeno da je ovo samo raspodela izmedju polja. Poslata EPP odgovara preliminarnoj, ali treba proveriti stvarno koriscen odbitak, predznak i trag REKAPITULACIJE pre dalje predaje. Bez automatskog doknjizavanja."
      ENDIF
   NEXT
ENDIF
IF .NOT. EMPTY(__DDUNKNOWN)
   AADD(__DDOUT, {"NEPOTPUNA ZBIRNA PROVERA", "KONTROLA", "Odbitak - nepotpuna provera", "", "", 0, "10", NIL, NIL, NIL, NIL, "", "", ;
      "Nisu potvrdjena sva polja odbitka: " + __DDUNKNOWN + ". Nedostajuci iznos nije nula; proveriti mapu polja i izvor.", 0, "KONTROLA"})
ENDIF
RETURN __DDOUT
