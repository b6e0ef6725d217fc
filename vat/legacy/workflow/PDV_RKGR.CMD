* Provera grupa EPP i Zbirne evidencije po celom putu: doprinosi stavki knjiga, konacan predlog,
* poslata evidencija i analitika izabrane prijave, za svako polje i vrstu izvornih dokumenata,
* sa jednim statusom i porukom po grupi
PARAMETERS __GRT, __GRZ, __GREP, __GRZE, __GRSENT, __GRS, __GRTOL
__GROUT := {}
__GRMAP := PDV_FASTCMD("PDV_PRFM.CMD")
__GRCODES := {"O20", "P20", "O10", "P10"}
__GRSUFFIX := {"1", "2", "3", "4", "6", "7"}
FOR __GRSIDE := 1 TO 2
   IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
      RETURN NIL
   ENDIF
   __GRROWS := IIF(__GRSIDE == 1, __GRT, __GRZ)
   __GRKIND := IIF(__GRSIDE == 1, "EP", "ZE")
   FOR __GRI := 1 TO LEN(__GRROWS)
      IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
         RETURN NIL
      ENDIF
      __GRROW := __GRROWS[__GRI]
      IF LEN(__GRROW) < 13 .OR. __GRROW[8] <= 0
         LOOP
      ENDIF
      __GRPOS := __GRROW[1]
      __GRCATEGORY := ""
      __GRDEST := ""
      __GRMASK := {.T., .T., .T., .T.}
      IF __GRSIDE == 1
         IF __GRPOS == "2.4.4"
            __GRCATEGORY := "smanjenje prethodnog poreza"
            __GRDEST := "6b.5"
            __GRMASK := {.F., .T., .F., .T.}
         ELSEIF __GRPOS == "2.6.4"
            __GRCATEGORY := "smanjenje prethodnog poreza"
            __GRDEST := "6b.8"
            __GRMASK := {.F., .T., .F., .T.}
         ELSEIF .NOT. (LEFT(__GRPOS, 2) == "1.")
            LOOP
         ELSEIF RIGHT(__GRPOS, 1) == "2"
            __GRCATEGORY := "fiskalni"
         ELSEIF RIGHT(__GRPOS, 1) == "3" .AND. ;
            (LEFT(__GRPOS, 4) == "1.4." .OR. LEFT(__GRPOS, 4) == "1.6.")
            __GRCATEGORY := "drugi dokumenti"
         ELSEIF RIGHT(__GRPOS, 1) == "3"
            __GRCATEGORY := "drugi racuni"
         ELSEIF RIGHT(__GRPOS, 1) == "4" .AND. (LEFT(__GRPOS, 4) == "1.4." .OR. LEFT(__GRPOS, 4) == "1.6.")
            __GRCATEGORY := "druga dokumentacija"
         ELSE
            LOOP
         ENDIF
         IF EMPTY(__GRDEST)
            __GRN := VAL(SUBSTR(__GRPOS, 3, 1))
            IF __GRN < 1 .OR. __GRN > 6
               LOOP
            ENDIF
            __GRDEST := "6a." + __GRSUFFIX[__GRN]
         ENDIF
      ELSE
         __GRAT := ASCAN(__GRMAP, {|X| X[1] == "ZE" .AND. X[2] == __GRPOS})
         IF __GRAT == 0
            LOOP
         ENDIF
         __GRDEST := __GRMAP[__GRAT, 4]
         __GRCATEGORY := "zbirna"
      ENDIF
      IF EMPTY(__GRDEST)
         LOOP
      ENDIF
      __GRAT := ASCAN(__GROUT, {|X| X[1] == __GRKIND .AND. X[2] == __GRDEST .AND. X[3] == __GRCATEGORY})
      IF __GRAT == 0
         AADD(__GROUT, {__GRKIND, __GRDEST, __GRCATEGORY, {}, {0, 0, 0, 0}, {}, {0, 0, 0, 0}, {0, 0, 0, 0}, ;
            {0, 0, 0, 0}, "", "", "", .T., {}, ACLONE(__GRMASK)})
         __GRAT := LEN(__GROUT)
      ENDIF
      __GRG := __GROUT[__GRAT]
      IF ASCAN(__GRG[4], __GRPOS) == 0
         AADD(__GRG[4], __GRPOS)
      ENDIF
      __GRMEMBER := __GRROW[8]
      __GRM := ASCAN(__GRG[6], {|X| X[1] == __GRMEMBER})
      IF __GRM == 0
         AADD(__GRG[6], {__GRROW[8], __GRROW[5], __GRROW[2], __GRROW[3], __GRROW[4], {0, 0, 0, 0}})
         __GRM := LEN(__GRG[6])
      ENDIF
      IF LEN(__GRROW[11]) != LEN(__GRROW[12])
         __GRG[13] := .F.
         LOOP
      ENDIF
      FOR __GRJ := 1 TO LEN(__GRROW[11])
         IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
            RETURN NIL
         ENDIF
         __GRF := ASCAN(__GRCODES, __GRROW[11, __GRJ])
         IF __GRF == 0 .OR. .NOT. __GRMASK[__GRF]
            LOOP
         ENDIF
         IF VALTYPE(__GRROW[12, __GRJ]) == "N"
            __GRG[5, __GRF] += __GRROW[12, __GRJ]
            __GRG[6, __GRM, 6, __GRF] += __GRROW[12, __GRJ]
         ELSE
            __GRG[13] := .F.
         ENDIF
      NEXT
   NEXT
NEXT
FOR __GRI := 1 TO LEN(__GROUT)
   IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
      RETURN NIL
   ENDIF
   __GRG := __GROUT[__GRI]
   __GRKIND := __GRG[1]
   __GRDEST := __GRG[2]
   __GRCATEGORY := __GRG[3]
   __GRFORM := IIF(__GRKIND == "EP", __GREP, __GRZE)
   __GRSENTROW := NIL
   __GRCOUNT := 0
   FOR __GRJ := 1 TO LEN(__GRSENT)
      IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
         RETURN NIL
      ENDIF
      IF __GRSENT[__GRJ, 1] .AND. __GRSENT[__GRJ, 2] == __GRKIND
         __GRCOUNT += 1
         __GRSENTROW := __GRSENT[__GRJ]
      ENDIF
   NEXT
   __GRVALIDSENT := __GRCOUNT == 1
   IF __GRVALIDSENT
      __GRG[12] := __GRSENTROW[3]
   ENDIF
   __GRFOUNDS := .F.
   __GRCOUNTS := {0, 0, 0, 0}
   IF LEN(__GRS) > 0 .AND. __GRVALIDSENT
      FOR __GRJ := 1 TO LEN(__GRS)
         IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
            RETURN NIL
         ENDIF
         __GRA := __GRS[__GRJ]
         IF __GRA[1] == __GRKIND .AND. ALLTRIM(__GRA[2]) == __GRG[12] .AND. __GRA[3] == __GRDEST .AND. __GRCATEGORY $ LOWER(UTF2ASCII(__GRA[8]))
            __GRFOUNDS := .T.
            FOR __GRF := 1 TO 4
               IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
                  RETURN NIL
               ENDIF
               IF __GRG[15, __GRF]
                  IF __GRA[7, __GRF]
                     __GRG[9, __GRF] += __GRA[6, __GRF]
                     __GRCOUNTS[__GRF] += 1
                  ELSE
                     __GRG[13] := .F.
                  ENDIF
               ENDIF
            NEXT
         ENDIF
      NEXT
   ENDIF
   __GRFINALKNOWN := .T.
   FOR __GRJ := 1 TO LEN(__GRG[4])
      IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
         RETURN NIL
      ENDIF
      __GRPOS := __GRG[4, __GRJ]
      __GRAT := ASCAN(__GRFORM, {|X| X[1] == __GRPOS})
      IF __GRAT == 0
         __GRG[13] := .F.
         __GRFINALKNOWN := .F.
      ELSE
         FOR __GRF := 1 TO 4
            IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
               RETURN NIL
            ENDIF
            IF __GRG[15, __GRF]
               IF VALTYPE(__GRFORM[__GRAT, 1 + __GRF]) == "N"
                  __GRG[7, __GRF] += __GRFORM[__GRAT, 1 + __GRF]
               ELSE
                  __GRG[13] := .F.
                  __GRFINALKNOWN := .F.
               ENDIF
            ENDIF
         NEXT
      ENDIF
      IF __GRVALIDSENT
         FOR __GRF := 1 TO 4
            IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
               RETURN NIL
            ENDIF
            IF __GRG[15, __GRF]
               __GRAT := ASCAN(__GRSENTROW[4], {|X| X[1] == __GRPOS .AND. X[2] == __GRF})
               IF __GRAT > 0 .AND. __GRSENTROW[4, __GRAT, 4]
                  __GRG[8, __GRF] += __GRSENTROW[4, __GRAT, 3]
               ELSE
                  __GRG[13] := .F.
               ENDIF
            ENDIF
         NEXT
      ENDIF
   NEXT
   __GRREDUCTION := (__GRKIND == "EP" .AND. (__GRDEST == "6b.5" .OR. __GRDEST == "6b.8")) .OR. LEFT(__GRDEST, 4) == "6a.4" .OR. LEFT(__GRDEST, 4) == "6a.7" .OR. (__GRKIND == "ZE" .AND. ASCAN({"1.6", "1.9", "2.5", "2.8"}, __GRDEST) > 0)
   __GRTRACEDIFF := .F.
   __GRSENTDIFF := .F.
   __GRANALYTICSDIFF := .F.
   FOR __GRF := 1 TO 4
      IF .NOT. PDV_PULSE("Provera grupa EPP/Zbirne")
         RETURN NIL
      ENDIF
      IF __GRG[15, __GRF]
         IF __GRREDUCTION
            __GRG[5, __GRF] := ABS(__GRG[5, __GRF])
         ENDIF
         IF ABS(__GRG[5, __GRF] - __GRG[7, __GRF]) > __GRTOL
            __GRTRACEDIFF := .T.
         ENDIF
         IF ABS(__GRG[7, __GRF] - __GRG[8, __GRF]) > __GRTOL
            __GRSENTDIFF := .T.
         ENDIF
         IF ABS(__GRG[8, __GRF] - __GRG[9, __GRF]) > __GRTOL
            __GRANALYTICSDIFF := .T.
         ENDIF
      ENDIF
   NEXT
   IF EMPTY(__GRFORM) .OR. .NOT. __GRFINALKNOWN
      __GRG[10] := "NEPOTPUNA ZBIRNA PROVERA"
      __GRG[11] := "Nedostaje konacan predlog za proveru celog puta; ne koristiti zbir traga kao dokaz slanja."
   ELSEIF __GRTRACEDIFF
      __GRG[10] := "ISPRAVITI PRAVILO"
      __GRG[11] := "Zbir doprinosa knjiga ne daje konacan predlog. Proveriti pravilo, predznak i trag obracuna; ne doknjizavati razliku."
   ELSEIF .NOT. __GRVALIDSENT
      __GRG[10] := "PROVERITI POSLATU EVIDENCIJU"
      __GRG[11] := "Nije utvrdjena jedna evidentirana verzija za ovu firmu i period. Predlog nije dokaz slanja."
   ELSEIF .NOT. __GRG[13]
      __GRG[10] := "NEPOTPUNA ZBIRNA PROVERA"
      __GRG[11] := "Nisu svi iznosi izvorno iskazani; nedostajuci podatak nije nula."
   ELSEIF __GRSENTDIFF
      __GRG[10] := "PROVERITI POSLATU EVIDENCIJU"
      __GRG[11] := "Konacan predlog se razlikuje od sacuvane poslate evidencije. Proveriti verziju pre novog slanja."
   ELSEIF .NOT. __GRFOUNDS
      __GRG[10] := "NIJE U IZABRANOJ PRELIMINARNOJ"
      __GRG[11] := "Poslata evidencija ID " + __GRG[12] + ;
         " nije prikazana na ovoj poziciji analitike izabrane prijave. Proveriti snimak prijave; ne slati istu evidenciju ponovo."
   ELSEIF __GRANALYTICSDIFF
      __GRG[10] := "PROVERITI ANALITIKU PRIJAVE"
      __GRG[11] := "Poslata evidencija i iskazani zbir analitike nisu jednaki. Proveriti ID, poziciju i snimak prijave."
   ELSE
      __GRG[10] := "ZBIRNO POTVRDJENO"
      __GRG[11] := "Clanovi knjiga, konacan predlog, poslata evidencija i analitika izabranog ID-a odgovaraju."
   ENDIF
   __GRG[14] := {__GRVALIDSENT, __GRFOUNDS, __GRCOUNTS}
   __GROUT[__GRI] := __GRG
NEXT
RETURN __GROUT
