* PDV_PRDM: the book and SEF documents paired, compared, traced and given proposals.
PARAMETERS __DMKMEMBERS, __DMSMEMBERS, __DMTOLERANCE, __DMALLOWZE, __DMSUGGESTCONTEXT, __DMPULSE
__DMLINKED := RUNCMD("PDV_PRCL.CMD", __DMKMEMBERS)
__DMK := PDV_FASTCMD("PDV_PRDR.CMD", __DMLINKED, "KD")
__DMS0 := PDV_FASTCMD("PDV_PRDR.CMD", __DMSMEMBERS, "SD")
__DMS := {}
FOR __DMPASS := 1 TO 3
   IF .NOT. PDV_PULSE("Poredjenje dokumenata")
      RETURN NIL
   ENDIF
   FOR __DMI := 1 TO LEN(__DMS0)
      IF .NOT. PDV_PULSE("Poredjenje dokumenata")
         RETURN NIL
      ENDIF
      __DMSROW := __DMS0[__DMI]
      IF (__DMPASS == 1 .AND. __DMSROW[1] != "ZE" .AND. .NOT. EMPTY(__DMSROW[2])) .OR. (__DMPASS == 2 .AND. __DMSROW[1] != "ZE" .AND. EMPTY(__DMSROW[2])) .OR. (__DMPASS == 3 .AND. __DMSROW[1] == "ZE")
         AADD(__DMS, __DMSROW)
      ENDIF
   NEXT
   *
NEXT
* a SEF document's candidates and rivals are looked for only among the documents of its SEF ID or number
* (trailing blanks aside, PDV_KEYINDEX): each loop still makes its own comparison
__DMIDX := {PDV_KEYINDEX(__DMK, {|X| IIF(VALTYPE(X[2]) == "C", RTRIM(X[2]), " ")}), PDV_KEYINDEX(__DMK, {|X| IIF(VALTYPE(X[4]) == "C", RTRIM(X[4]), " ")}), PDV_KEYINDEX(__DMS, {|Y| Y}, {|X| {IIF(VALTYPE(X[4]) == "C", RTRIM(X[4]), " "), IIF(VALTYPE(X[2]) == "C", RTRIM(X[2]), " ")}})}
* one mark a book document (ARRAY stops at 10,000 elements; a firm-year has more documents)
__DMUSED := {}
FOR __DMI := 1 TO LEN(__DMK)
   AADD(__DMUSED, .F.)
NEXT
__DMOUT := {}
__DMZEIDS := {}
FOR __DMI := 1 TO LEN(__DMS)
   IF .NOT. PDV_PULSE("Poredjenje dokumenata")
      RETURN NIL
   ENDIF
   IF VALTYPE(__DMPULSE) == "A"
      IF .NOT. RUNCMD("PDV_RKPUL.CMD", __DMPULSE, "Priprema SEF dokumenata", __DMI, LEN(__DMS))
         RETURN NIL
      ENDIF
   ENDIF
   IF __DMS[__DMI, 1] == "ZE" .AND. ASCAN(__DMZEIDS, {|X| X == __DMS[__DMI, 2]}) == 0
      AADD(__DMZEIDS, __DMS[__DMI, 2])
   ENDIF
   *
NEXT
FOR __DMI := 1 TO LEN(__DMS)
   IF .NOT. PDV_PULSE("Poredjenje dokumenata")
      RETURN NIL
   ENDIF
   IF VALTYPE(__DMPULSE) == "A"
      IF .NOT. RUNCMD("PDV_RKPUL.CMD", __DMPULSE, "Povezivanje SEF analitike i knjiga", __DMI, LEN(__DMS))
         RETURN NIL
      ENDIF
   ENDIF
   __DMSROW := __DMS[__DMI]
   __DMCANDIDATES := {}
   __DMMETHOD := "ID"
   __DMNOTE := __DMSROW[11]
   __DMAMBIGUOUS := __DMSROW[12]
   IF __DMSROW[1] == "ZE"
      __DMMETHOD := "Grupni kandidati / trag predloga"
      __DMNOTE := __DMNOTE + "Trag predloga nije potvrda pripadnosti poslatoj evidenciji. "
      IF LEN(__DMZEIDS) == 1 .AND. .NOT. EMPTY(__DMSROW[2]) .AND. __DMALLOWZE
         FOR __DMJ := 1 TO LEN(__DMK)
            IF .NOT. PDV_PULSE("Poredjenje dokumenata")
               RETURN NIL
            ENDIF
            __DMKR := __DMK[__DMJ]
            IF .NOT. __DMUSED[__DMJ] .AND. __DMKR[10]
               __DMELIGIBLE := .T.
               FOR __DMQ := 1 TO LEN(__DMKR[9])
                  IF .NOT. PDV_PULSE("Poredjenje dokumenata")
                     RETURN NIL
                  ENDIF
                  IF .NOT. __DMKR[9, __DMQ, 10]
                     __DMELIGIBLE := .F.
                  ENDIF
               NEXT
               IF __DMELIGIBLE
                  AADD(__DMCANDIDATES, __DMJ)
               ENDIF
            ENDIF
         NEXT
      ENDIF
   ELSE
      IF LEN(__DMK) > 0 .AND. .NOT. EMPTY(__DMSROW[2])
         FOR __DMH := 1 TO LEN(__DMAT := PDV_KEYFIND(__DMIDX[1], IIF(VALTYPE(__DMSROW[2]) == "C", RTRIM(__DMSROW[2]), "  ")))
            IF .NOT. PDV_PULSE("Poredjenje dokumenata")
               RETURN NIL
            ENDIF
            __DMKR := __DMK[__DMJ := __DMAT[__DMH]]
            IF .NOT. __DMUSED[__DMJ] .AND. __DMKR[1] == __DMSROW[1] .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DMKR[2], __DMSROW[2])
               IF PDV_FASTCMD("PDV_PRDE.CMD", __DMKR[5], __DMSROW[5]) .OR. EMPTY(__DMKR[5]) .OR. EMPTY(__DMSROW[5])
                  AADD(__DMCANDIDATES, __DMJ)
               ENDIF
            ENDIF
         NEXT
      ENDIF
      *
      IF LEN(__DMCANDIDATES) == 0 .AND. .NOT. EMPTY(__DMSROW[4]) .AND. .NOT. EMPTY(__DMSROW[5])
         __DMMETHOD := "Broj dokumenta + PIB + smer"
         FOR __DMH := 1 TO LEN(__DMAT := PDV_KEYFIND(__DMIDX[2], IIF(VALTYPE(__DMSROW[4]) == "C", RTRIM(__DMSROW[4]), "  ")))
            IF .NOT. PDV_PULSE("Poredjenje dokumenata")
               RETURN NIL
            ENDIF
            __DMKR := __DMK[__DMJ := __DMAT[__DMH]]
            IF .NOT. __DMUSED[__DMJ] .AND. __DMKR[1] == __DMSROW[1] .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DMKR[4], __DMSROW[4]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DMKR[5], __DMSROW[5])
               AADD(__DMCANDIDATES, __DMJ)
               IF .NOT. EMPTY(__DMKR[2]) .AND. .NOT. EMPTY(__DMSROW[2]) .AND. .NOT. PDV_FASTCMD("PDV_PRDE.CMD", __DMKR[2], __DMSROW[2])
                  __DMAMBIGUOUS := .T.
                  __DMNOTE := __DMNOTE + "Broj i PIB se podudaraju, ali se poznati SEF ID razlikuje. "
               ENDIF
            ENDIF
         NEXT
      ENDIF
      *
      *
      IF LEN(__DMCANDIDATES) > 1
         __DMAMBIGUOUS := .T.
      ENDIF
   ENDIF
   *
   FOR __DMJ := 1 TO LEN(__DMCANDIDATES)
      IF .NOT. PDV_PULSE("Poredjenje dokumenata")
         RETURN NIL
      ENDIF
      __DMP := __DMCANDIDATES[__DMJ]
      __DMKR := __DMK[__DMP]
      IF __DMKR[12]
         __DMAMBIGUOUS := .T.
      ENDIF
      IF __DMSROW[1] != "ZE"
         FOR __DMH := 1 TO LEN(__DMAT := PDV_KEYFIND(__DMIDX[3], IIF(VALTYPE(__DMSROW[4]) == "C", RTRIM(__DMSROW[4]), "  "), IIF(VALTYPE(__DMSROW[2]) == "C", RTRIM(__DMSROW[2]), "  ")))
            IF .NOT. PDV_PULSE("Poredjenje dokumenata")
               RETURN NIL
            ENDIF
            IF (__DMQ := __DMAT[__DMH]) != __DMI .AND. __DMS[__DMQ, 1] == __DMSROW[1]
               IF EMPTY(__DMKR[2]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DMS[__DMQ, 4], __DMSROW[4]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DMS[__DMQ, 5], __DMSROW[5])
                  __DMAMBIGUOUS := .T.
               ENDIF
               IF EMPTY(__DMKR[5]) .AND. .NOT. EMPTY(__DMKR[2]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __DMS[__DMQ, 2], __DMSROW[2])
                  __DMAMBIGUOUS := .T.
               ENDIF
            ENDIF
         NEXT
      ENDIF
      *
      *
   NEXT
   __DMDETAILK := {}
   __DMREFS := ""
   FOR __DMJ := 1 TO LEN(__DMCANDIDATES)
      IF .NOT. PDV_PULSE("Poredjenje dokumenata")
         RETURN NIL
      ENDIF
      __DMKR := __DMK[__DMCANDIDATES[__DMJ]]
      __DMREFS := __DMREFS + IIF(EMPTY(__DMREFS), "", "; ") + __DMKR[8]
      __DMNOTE := __DMNOTE + __DMKR[11]
      FOR __DMQ := 1 TO LEN(__DMKR[9])
         IF .NOT. PDV_PULSE("Poredjenje dokumenata")
            RETURN NIL
         ENDIF
         AADD(__DMDETAILK, __DMKR[9, __DMQ])
      NEXT
      IF .NOT. __DMAMBIGUOUS
         __DMUSED[__DMCANDIDATES[__DMJ]] := .T.
      ENDIF
      *
      *
      *
   NEXT
   __DMSTATUS := IIF(LEN(__DMDETAILK) > 0, "Uparen", "Samo SEF")
   IF __DMSROW[1] == "ZE"
      __DMSTATUS := "Grupna kontrola"
   ENDIF
   IF __DMAMBIGUOUS
      __DMSTATUS := "Nejednoznacno"
   ENDIF
   __DMCHECK := PDV_FASTCMD("PDV_PRDK.CMD", __DMDETAILK, __DMSROW[9], __DMTOLERANCE)
   IF __DMSTATUS != "Uparen"
      __DMCHECK[1] := "Nije potvrdjeno"
      __DMCHECK[2] := "Nije uporedivo"
   ENDIF
   AADD(__DMOUT, {__DMSTATUS, __DMCHECK[9], __DMSROW[1], __DMSROW[2], __DMSROW[4], __DMSROW[5], __DMREFS, __DMCHECK[3], __DMCHECK[4], __DMCHECK[5], __DMCHECK[6], __DMCHECK[7], __DMMETHOD + "; " + __DMNOTE, __DMDETAILK, __DMSROW[9], "", "", "", "", "", "", __DMCHECK[1], __DMCHECK[2], __DMCHECK[8]})
NEXT
*
FOR __DMJ := 1 TO LEN(__DMK)
   IF .NOT. PDV_PULSE("Poredjenje dokumenata")
      RETURN NIL
   ENDIF
   IF .NOT. __DMUSED[__DMJ]
      __DMKR := __DMK[__DMJ]
      __DMCHECK := PDV_FASTCMD("PDV_PRDK.CMD", __DMKR[9], {}, __DMTOLERANCE)
      AADD(__DMOUT, {"Samo ZUV", "", __DMKR[1], __DMKR[2], "", __DMKR[5], __DMKR[8], __DMCHECK[3], __DMCHECK[4], __DMCHECK[5], __DMCHECK[6], {"", "", "", "", ""}, "Nema potvrdjene veze sa SEF dokumentom; " + __DMKR[11], __DMKR[9], {}, "", "", "", "", "", "", "Nije potvrdjeno", "Nije uporedivo", __DMCHECK[8]})
   ENDIF
   *
   *
NEXT
*
FOR __DMI := 1 TO LEN(__DMOUT)
   IF .NOT. PDV_PULSE("Poredjenje dokumenata")
      RETURN NIL
   ENDIF
   IF VALTYPE(__DMPULSE) == "A"
      IF .NOT. RUNCMD("PDV_RKPUL.CMD", __DMPULSE, "Provera iznosa dokumenata", __DMI, LEN(__DMOUT))
         RETURN NIL
      ENDIF
   ENDIF
   __DMR := __DMOUT[__DMI]
   *
   __DMSEEN := {}
   __DMDOCS := {}
   __DMBOOKS := {}
   __DMORDERS := {}
   __DMPOPDV := {}
   FOR __DMJ := 1 TO LEN(__DMR[14])
      IF .NOT. PDV_PULSE("Poredjenje dokumenata")
         RETURN NIL
      ENDIF
      __DMM := __DMR[14, __DMJ]
      __DMRAW := __DMM[9]
      IF VALTYPE(__DMRAW) <> "A"
         LOOP
      ENDIF
      IF LEN(__DMRAW) < 10
         LOOP
      ENDIF
      __DMTEXT := X2CCC(__DMRAW)
      IF ASCAN(__DMSEEN, {|X| X2CCC(X) == __DMTEXT}) > 0
         LOOP
      ENDIF
      *
      AADD(__DMSEEN, __DMRAW)
      IF ASCAN(__DMDOCS, {|X| PDV_FASTCMD("PDV_PRDE.CMD", X, __DMRAW[4])}) == 0
         AADD(__DMDOCS, __DMRAW[4])
      ENDIF
      IF ASCAN(__DMBOOKS, {|X| X == __DMRAW[1]}) == 0
         AADD(__DMBOOKS, __DMRAW[1])
      ENDIF
      AADD(__DMORDERS, __DMRAW[1] + " / " + __DMRAW[6] + " / r.br. " + LTRIM(STR(__DMRAW[7])))
      IF LEN(__DMRAW) >= 12
         __DMPRIMARY := __DMRAW[12]
         IF .NOT. EMPTY(__DMPRIMARY) .AND. ASCAN(__DMPOPDV, {|X| PDV_FASTCMD("PDV_PRDE.CMD", X, __DMPRIMARY)}) == 0
            AADD(__DMPOPDV, __DMPRIMARY)
         ENDIF
      ELSE
         FOR __DMQ := 1 TO LEN(__DMRAW[9])
            IF .NOT. PDV_PULSE("Poredjenje dokumenata")
               RETURN NIL
            ENDIF
            __DMKEY := __DMRAW[9, __DMQ, 1]
            __DMAT := AT(":", __DMKEY)
            IF __DMAT >= 2 .AND. ASCAN(__DMPOPDV, {|X| X == LEFT(__DMKEY, __DMAT - 1)}) == 0
               AADD(__DMPOPDV, LEFT(__DMKEY, __DMAT - 1))
            ENDIF
         NEXT
      ENDIF
      *
      *
   NEXT
   __DMLISTS := {__DMDOCS, __DMBOOKS, __DMORDERS, __DMPOPDV}
   FOR __DMJ := 1 TO 4
      IF .NOT. PDV_PULSE("Poredjenje dokumenata")
         RETURN NIL
      ENDIF
      __DMTEXT := ""
      FOR __DMQ := 1 TO LEN(__DMLISTS[__DMJ])
         IF .NOT. PDV_PULSE("Poredjenje dokumenata")
            RETURN NIL
         ENDIF
         __DMTEXT := __DMTEXT + IIF(EMPTY(__DMTEXT), "", "; ") + __DMLISTS[__DMJ, __DMQ]
      NEXT
      __DMR[17 + __DMJ] := __DMTEXT
   NEXT
   *
   *
NEXT
* the proposal compares a document only with those of its SEF ID (trailing blanks aside)
__DMOUTIDX := PDV_KEYINDEX(__DMOUT, {|X| IIF(VALTYPE(X[4]) == "C", RTRIM(X[4]), " ")})
FOR __DMI := 1 TO LEN(__DMOUT)
   IF .NOT. PDV_PULSE("Poredjenje dokumenata")
      RETURN NIL
   ENDIF
   IF VALTYPE(__DMPULSE) == "A"
      IF .NOT. RUNCMD("PDV_RKPUL.CMD", __DMPULSE, "Zavrsna kontrola dokumenata", __DMI, LEN(__DMOUT))
         RETURN NIL
      ENDIF
   ENDIF
   __DMPROPOSAL := PDV_FASTCMD("PDV_PRDP.CMD", __DMOUT[__DMI], __DMOUT, __DMSUGGESTCONTEXT, __DMTOLERANCE, __DMOUTIDX)
   IF VALTYPE(__DMPROPOSAL) <> "A"
      RETURN NIL
   ENDIF
   __DMOUT[__DMI, 16] := __DMPROPOSAL[1]
   __DMOUT[__DMI, 17] := __DMPROPOSAL[2]
NEXT
*
RETURN __DMOUT
