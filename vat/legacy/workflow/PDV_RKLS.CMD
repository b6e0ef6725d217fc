* PDV_RKLS: stavke PDV knjiga po stanju usaglasenosti i nalazi kontrole bez stavke
PARAMETERS __LSLEDGER, __LSCONTROL, __LSONLYPROBLEMS, __LSDETAILS
__LSDETAILS := (__LSDETAILS == .T.)
__LSOUT := {}
__LSPROBLEMS := 0
__LSSEEN := {}
__LSORDER := {}
__LSPASSES := IIF(__LSONLYPROBLEMS, 4, 0)
FOR __LSPASS := 0 TO __LSPASSES
   IF LEN(__LSLEDGER) > 0
      FOR __LSI := 1 TO LEN(__LSLEDGER)
         __LSSTATE := __LSLEDGER[__LSI, 12]
         __LSRANK := 4
         IF __LSSTATE == "NIJE PRONADJENO U EVIDENCIJAMA" .OR. __LSSTATE == "DELIMICNA PUTANJA - SAMO ODBITAK" .OR. __LSSTATE == "POSTOJI SAMO PREDLOG PUTANJE"
            __LSRANK := 1
         ELSE
            IF __LSSTATE == "NEPOTVRDJENA SEF VEZA" .OR. __LSSTATE == "POVEZANO - DOPUNITI SEF OZNAKU"
               __LSRANK := 2
            ELSE
               IF __LSSTATE == "POVEZANO - PROVERITI RAZLIKU"
                  __LSRANK := 3
               ENDIF
            ENDIF
         ENDIF
         IF __LSSTATE == "NIJE PRONADJENO U EVIDENCIJAMA"
            __LSRANK := 0
         ENDIF
         IF .NOT. __LSONLYPROBLEMS .OR. __LSRANK == __LSPASS
            AADD(__LSORDER, __LSI)
         ENDIF
      NEXT
   ENDIF
NEXT
IF LEN(__LSORDER) > 0
   FOR __LSINDEX := 1 TO LEN(__LSORDER)
      __LSI := __LSORDER[__LSINDEX]
      __LSR := __LSLEDGER[__LSI]
      __LSNORMAL := __LSR[12] == "USAGLASENO SA PRELIMINARNOM" .OR. __LSR[12] == "KONTROLNI RED - BEZ NOVOG IZNOSA"
      IF __LSONLYPROBLEMS .AND. __LSNORMAL
         LOOP
      ENDIF
      IF __LSONLYPROBLEMS .AND. __LSR[12] == "KONTROLA NIJE ZAVRSENA"
         __LSPROBLEMS += 1
         IF ASCAN(__LSSEEN, "BEZ ANALITIKE") > 0
            LOOP
         ENDIF
         AADD(__LSSEEN, "BEZ ANALITIKE")
         IF __LSDETAILS
            AADD(__LSOUT, {__LSR[12], "Sve stavke knjiga", "", "", "", "", "", "", "", "", __LSR[14]})
         ELSE
            AADD(__LSOUT, {__LSR[12], "Sve stavke knjiga", "", "", "", "", __LSR[14]})
         ENDIF
         LOOP
      ENDIF
      __LSPATH := ""
      __LSPATHSEEN := {}
      IF LEN(__LSR[13]) > 0
         FOR __LSJ := 1 TO LEN(__LSR[13])
            __LSL := __LSR[13, __LSJ]
            IF .NOT. __LSDETAILS
               IF __LSL[1] == "ZUV" .AND. (__LSR[12] != "POVEZANO - PROVERITI RAZLIKU" .OR. LEFT(__LSL[3], 3) == "10.")
                  LOOP
               ENDIF
               IF LEFT(__LSL[4], 7) == "PREDLOG" .AND. __LSR[17]
                  LOOP
               ENDIF
            ENDIF
            __LSONE := __LSL[1] + IIF(EMPTY(__LSL[2]), "", ":" + ALLTRIM(__LSL[2]))
            IF .NOT. EMPTY(__LSL[3])
               __LSONE += " -> " + __LSL[3]
            ENDIF
            IF __LSDETAILS
               __LSONE += " / " + __LSL[4]
            ELSE
               IF LEFT(__LSL[4], 7) == "PREDLOG"
                  __LSONE := "Predlog " + __LSONE
               ENDIF
               IF __LSL[4] == "NIJE U IZABRANOJ PRELIMINARNOJ"
                  __LSONE += " (nije u prijavi)"
               ENDIF
            ENDIF
            IF ASCAN(__LSPATHSEEN, __LSONE) == 0
               AADD(__LSPATHSEEN, __LSONE)
               __LSPATH += IIF(EMPTY(__LSPATH), "", CHR(10)) + __LSONE
            ENDIF
         NEXT
      ENDIF
      __LSAMOUNT := "Nije potvrdjen"
      IF VALTYPE(__LSR[11, 5]) == "N"
         __LSAMOUNT := LTRIM(STR(__LSR[11, 5], 18, 2))
      ENDIF
      __LSREASON := __LSR[14]
      IF .NOT. EMPTY(__LSR[15])
         __LSREASON += " " + __LSR[15]
      ENDIF
      __LSDOCUMENT := __LSR[3] + CHR(10) + __LSR[2] + " / red knjige " + LTRIM(STR(__LSR[1], 8, 0)) + CHR(10) + "PIB " + __LSR[4] + CHR(10) + "POPDV " + __LSR[7]
      __LSJOURNAL := __LSR[5] + " / red " + LTRIM(STR(__LSR[6], 8, 0))
      IF __LSDETAILS
         __LSAMOUNTS := {}
         FOR __LSJ := 1 TO 4
            __LSV := "Nije potvrdjeno"
            IF VALTYPE(__LSR[11, __LSJ]) == "N"
               __LSV := LTRIM(STR(__LSR[11, __LSJ], 18, 2))
            ENDIF
            AADD(__LSAMOUNTS, __LSV)
         NEXT
         AADD(__LSOUT, {__LSR[12], __LSDOCUMENT, __LSJOURNAL, __LSPATH, __LSAMOUNTS[1], __LSAMOUNTS[2], __LSAMOUNTS[3], __LSAMOUNTS[4], ;
            __LSR[9] + ":" + __LSR[10], __LSR[7] + " / VK " + __LSR[8], __LSREASON})
      ELSE
         AADD(__LSOUT, {__LSR[12], __LSDOCUMENT, __LSJOURNAL, __LSPATH, __LSAMOUNT, IIF(EMPTY(__LSR[10]), "", __LSR[9] + ":" + __LSR[10] + CHR(10)) + IIF(__LSR[16], "Postoji u analitici", IIF(__LSR[17], "Postoji SEF zapis", "Veza nije potvrdjena")), __LSREASON})
      ENDIF
      IF .NOT. __LSNORMAL
         __LSPROBLEMS += 1
      ENDIF
   NEXT
ENDIF
* nalazi kontrole koje nijedna stavka knjiga ne pokriva
IF LEN(__LSCONTROL) > 0
   FOR __LSI := 1 TO LEN(__LSCONTROL)
      __LSC := __LSCONTROL[__LSI]
      IF __LSC[15] > 0 .OR. __LSC[1] == "USAGLASENO PREKO EPP"
         LOOP
      ENDIF
      __LSHASSOURCEROW := .F.
      IF (.NOT. EMPTY(__LSC[3]) .AND. __LSC[16] == "SEF") .OR. __LSC[1] == "SMERNICA"
         IF LEN(__LSLEDGER) > 0
            FOR __LSJ := 1 TO LEN(__LSLEDGER)
               __LSR := __LSLEDGER[__LSJ]
               IF RUNCMD("PDV_PRDE.CMD", __LSR[3], __LSC[3])
                  IF (.NOT. EMPTY(__LSC[4]) .AND. RUNCMD("PDV_PRDE.CMD", __LSR[4], __LSC[4])) .OR. (.NOT. EMPTY(__LSR[10]) .AND. RUNCMD("PDV_PRDE.CMD", __LSR[9] + ":" + __LSR[10], __LSC[12]))
                     __LSHASSOURCEROW := .T.
                  ENDIF
               ENDIF
            NEXT
         ENDIF
      ENDIF
      IF __LSHASSOURCEROW
         LOOP
      ENDIF
      __LSKEY := __LSC[1] + "|" + __LSC[3] + "|" + __LSC[12] + "|" + __LSC[14]
      IF ASCAN(__LSSEEN, __LSKEY) > 0
         LOOP
      ENDIF
      AADD(__LSSEEN, __LSKEY)
      IF __LSDETAILS
         AADD(__LSOUT, {__LSC[1], __LSC[3], __LSC[5], __LSC[7], "", "", "", "", __LSC[12], "", __LSC[14]})
      ELSE
         AADD(__LSOUT, {__LSC[1], __LSC[3], __LSC[5], __LSC[7], "", __LSC[12], __LSC[14]})
      ENDIF
      __LSPROBLEMS += 1
   NEXT
ENDIF
RETURN {__LSOUT, LEN(__LSLEDGER), __LSPROBLEMS}
