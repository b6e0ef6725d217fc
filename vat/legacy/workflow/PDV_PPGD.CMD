* Smernice rekapitulacije: dokumenti koji nisu dokazani i provera zbirnog odbitka odeljka 10
PARAMETERS __GDMEMBERS, __GDCONTEXT, __GDTOLERANCE, __GDP1, __GDGROUPS, __GDSENT, __GDEP
__GDOUT := {}
__GDROWS := PDV_FASTCMD("PDV_PRDM.CMD", __GDMEMBERS[1], __GDMEMBERS[2], __GDTOLERANCE, .F., __GDCONTEXT)
IF VALTYPE(__GDROWS) != "A"
   RETURN NIL
ENDIF
FOR __GDI := 1 TO LEN(__GDROWS)
   IF !PDV_PULSE("Priprema smernica")
      RETURN NIL
   ENDIF
   __GDR := __GDROWS[__GDI]
   __GDPROOF := PDV_FASTCMD("PDV_PPCM.CMD", __GDR, __GDTOLERANCE)
   IF !__GDPROOF[1] .AND. LEN(__GDR[14]) > 0
      IF PDV_FASTCMD("PDV_RKHP.CMD", __GDR, __GDR[14, 1, 9, 11], __GDGROUPS, __GDTOLERANCE)
         LOOP
      ENDIF
   ENDIF
   IF __GDPROOF[1]
      LOOP
   ENDIF
   __GDCOVERED := .F.
   IF __GDR[1] == "Samo ZUV" .AND. VALTYPE(__GDGROUPS) == "A" .AND. LEN(__GDR[14]) > 0
      __GDCOVERED := .T.
      FOR __GDC := 1 TO LEN(__GDR[14])
         IF !PDV_PULSE("Priprema smernica")
            RETURN NIL
         ENDIF
         __GDRAWMEMBER := __GDR[14, __GDC, 9]
         __GDHASGROUP := .F.
         IF EMPTY(__GDRAWMEMBER[3]) .AND. LEN(__GDGROUPS) > 0
            FOR __GDG := 1 TO LEN(__GDGROUPS)
               IF !PDV_PULSE("Priprema smernica")
                  RETURN NIL
               ENDIF
               IF ASCAN(__GDGROUPS[__GDG, 6], {|X| X[1] == __GDRAWMEMBER[11]}) > 0
                  __GDHASGROUP := .T.
               ENDIF
            NEXT
         ENDIF
         IF !__GDHASGROUP
            __GDCOVERED := .F.
         ENDIF
      NEXT
   ENDIF
   IF __GDCOVERED
      LOOP
   ENDIF
   IF __GDR[3] == "ZE" .OR. __GDR[3] == "EP"
      LOOP
   ENDIF
   __GDPOS := __GDR[2]
   IF LEN(__GDR[15]) > 0
      __GDPOS := __GDR[15, 1, 3]
      IF ASCAN(__GDR[15], {|X| X[3] == "6a.6"}) > 0
         __GDPOS := "6a.6"
      ENDIF
   ENDIF
   __GDBOOK := "SEF"
   __GDDOC := __GDR[5]
   __GDREC := 0
   IF LEN(__GDR[14]) > 0
      __GDRAW := __GDR[14, 1, 9]
      __GDBOOK := __GDRAW[1]
      __GDDOC := __GDRAW[4]
      __GDREC := __GDRAW[11]
   ENDIF
   __GDACTION := PDV_FASTCMD("PDV_PPAC.CMD", __GDR, __GDPOS, 0)
   IF __GDPROOF[3] .AND. __GDR[1] == "Uparen"
      __GDACTION := __GDPROOF[2] + " " + __GDACTION
   ENDIF
   __GDORDERS := __GDR[20]
   __GDLINE := {"SMERNICA", __GDBOOK, __GDDOC, __GDR[6], __GDORDERS, 0, __GDPOS, NIL, NIL, NIL, NIL, __GDR[3] + ":" + __GDR[4], "", __GDACTION, __GDREC, "KONTROLA"}
   AADD(__GDOUT, __GDLINE)
NEXT
IF VALTYPE(__GDSENT) == "A" .AND. VALTYPE(__GDEP) == "A" .AND. VALTYPE(__GDP1) == "A"
   __GDDED := PDV_FASTCMD("PDV_RKDD.CMD", __GDEP, __GDSENT, __GDP1, __GDMEMBERS[1], __GDCONTEXT[1], __GDTOLERANCE, __GDCONTEXT[2])
   IF VALTYPE(__GDDED) != "A"
      RETURN NIL
   ENDIF
   FOR __GDK := 1 TO LEN(__GDDED)
      IF !PDV_PULSE("Priprema smernica")
         RETURN NIL
      ENDIF
      AADD(__GDOUT, __GDDED[__GDK])
   NEXT
   RETURN __GDOUT
ENDIF
__GDUNKNOWNDED := ""
IF VALTYPE(__GDP1) == "A"
   __GDMAP := __GDCONTEXT[1]
   FOR __GDK := 1 TO LEN(__GDMAP)
      IF !PDV_PULSE("Priprema smernica")
         RETURN NIL
      ENDIF
      __GDPOS := __GDMAP[__GDK, 2]
      IF LEFT(__GDPOS, 3) != "10."
         LOOP
      ENDIF
      __GDAT := ASCAN(__GDP1, {|X| X[1] == __GDMAP[__GDK, 1]})
      __GDKNOWN := PDV_FASTCMD("PDV_PRSM.CMD", __GDMEMBERS[1], __GDPOS, __GDMAP[__GDK, 4] - 2)
      __GDNUM := {.F., 0}
      IF __GDAT > 0
         __GDNUM := PDV_FASTCMD("PDV_PWNU.CMD", ALLTRIM(IF(VALTYPE(__GDP1[__GDAT, 2]) == "N", STR(__GDP1[__GDAT, 2], 30, 2), X2C(__GDP1[__GDAT, 2]))))
      ENDIF
      IF !__GDNUM[1] .OR. !__GDKNOWN[1]
         IF !EMPTY(__GDUNKNOWNDED)
            __GDUNKNOWNDED := __GDUNKNOWNDED + ", "
         ENDIF
         __GDUNKNOWNDED := __GDUNKNOWNDED + __GDPOS
         LOOP
      ENDIF
      __GDDIFF := __GDKNOWN[2] - __GDNUM[2]
      __GDDIFF := VAL(STR(__GDDIFF, 18, 2))
      IF ABS(__GDDIFF) <= 0.5
         IF __GDKNOWN[2] == __GDNUM[2] .OR. (__GDNUM[2] == INT(__GDNUM[2]) .AND. VAL(STR(__GDKNOWN[2], 18, 0)) == __GDNUM[2])
            LOOP
         ENDIF
      ENDIF
      __GDWHY := "Zbirni odbitak " + __GDPOS + ": ZUV=" + LTRIM(STR(__GDKNOWN[2], 18, 2)) + " / P1=" + LTRIM(STR(__GDNUM[2], 18, 2)) + ". Proveriti odbitak i EPP; ne menjati ispravan POPDV svakog racuna zbog zbirne razlike."
      __GDLINE := {"ODBITAK PROVERITI", "KONTROLA", "Zbirni odbitak " + __GDPOS, "", "", 0, __GDPOS, NIL, NIL, NIL, NIL, "P1", "", __GDWHY, 0, "KONTROLA"}
      AADD(__GDOUT, __GDLINE)
   NEXT
ENDIF
IF !EMPTY(__GDUNKNOWNDED)
   __GDWHY := "Nije potvrden zbirni odbitak za pozicije " + __GDUNKNOWNDED + ". Proveriti odeljak 10 izabrane prijave, PDV knjige i EPP; nepotvrden podatak nije nula."
   __GDLINE := {"ODBITAK PROVERITI", "KONTROLA", "Nepotpuna provera odbitka", "", "", 0, "10", NIL, NIL, NIL, NIL, "P1", "", __GDWHY, 0, "KONTROLA"}
   AADD(__GDOUT, __GDLINE)
ENDIF
RETURN __GDOUT
