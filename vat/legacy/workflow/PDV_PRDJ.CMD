* Predlog pozicija Priloga 1 za jedan red PDV knjige: formule seme nad iznosima reda
* i kontrolnim kljucevima, oznaka raspodele iz VK, pa PDV_PRIF.CMD
PARAMETERS __DJROW, __DJMAP, __DJSCHEMA, __DJDEFS, __DJGUARDS, __DJSEED, __DJEVENTS, __DJINPUT
__DJPO := {}
FOR __DJI := 1 TO LEN(__DJSEED)
   AADD(__DJPO, {__DJSEED[__DJI], {0, 0, 0, 0, 0, 0, 0, 0, 0}, .F.})
NEXT
FOR __DJI := 1 TO LEN(__DJROW[9])
   __DJPAIR := __DJROW[9, __DJI]
   __DJAT := AT(":", __DJPAIR[1])
   IF __DJAT <= 1
      LOOP
   ENDIF
   __DJPOS := LEFT(__DJPAIR[1], __DJAT - 1)
   __DJCOL := SUBSTR(__DJPAIR[1], __DJAT + 1)
   __DJCOL := VAL(__DJCOL)
   __DJK := ASCAN(__DJPO, {|X| X[1] == __DJPOS})
   IF __DJK > 0 .AND. __DJCOL >= 1 .AND. __DJCOL <= 9
      __DJPO[__DJK, 2, __DJCOL] += __DJPAIR[2]
   ENDIF
NEXT
__DJRK := {}
FOR __DJI := 1 TO LEN(__DJDEFS)
   __DJD := __DJDEFS[__DJI]
   __DJSUM := 0
   IF LEN(__DJD[3]) == 0 .OR. ASCAN(__DJD[3], __DJROW[1]) > 0
      FOR __DJJ := 1 TO LEN(__DJROW[9])
         __DJPAIR := __DJROW[9, __DJJ]
         IF ASCAN(__DJD[2], __DJPAIR[1]) > 0
            IF __DJD[4] == "*"
               __DJSUM += __DJPAIR[2]
            ENDIF
            IF __DJD[4] == "+" .AND. __DJPAIR[2] > 0
               __DJSUM += __DJPAIR[2]
            ENDIF
            IF __DJD[4] == "-" .AND. __DJPAIR[2] < 0
               __DJSUM += __DJPAIR[2]
            ENDIF
         ENDIF
      NEXT
   ENDIF
   AADD(__DJRK, {__DJD[1], __DJSUM, ""})
NEXT
__DJEVENT := PDV_FASTCMD("PDV_PEAD.CMD", __DJROW, __DJEVENTS)
FOR __DJI := 1 TO 2
   __DJKEY := "#P1.STORNO." + IF(__DJI == 1, "PO", "PP")
   __DJK := ASCAN(__DJRK, {|X| X[1] == __DJKEY})
   IF __DJEVENT[1] == 1
      __DJRK[__DJK, 2] := __DJEVENT[__DJI + 1]
   ENDIF
   IF __DJEVENT[1] == -1
      __DJRK[__DJK, 3] := __DJEVENT[4]
   ENDIF
NEXT
FOR __DJI := 1 TO LEN(__DJGUARDS)
   __DJG := __DJGUARDS[__DJI]
   __DJISSUE := ""
   IF !(LEFT(__DJG[1], 13) == "#KONTROLA.RC." .AND. __DJROW[1] == "DA")
      IF LEN(__DJG[3]) == 0 .OR. ASCAN(__DJG[3], __DJROW[1]) > 0
         FOR __DJJ := 1 TO LEN(__DJROW[9])
            __DJPAIR := __DJROW[9, __DJJ]
            IF __DJPAIR[2] != 0 .AND. ASCAN(__DJG[2], __DJPAIR[1]) > 0
               __DJISSUE := __DJG[4]
            ENDIF
         NEXT
      ENDIF
   ENDIF
   AADD(__DJRK, {__DJG[1], 0, __DJISSUE})
NEXT
__DJISSUE := ""
IF __DJROW[1] == "UV" .OR. ASCAN(__DJROW[9], {|X| (X[1] == "6.4:1" .OR. X[1] == "9a.1:1") .AND. X[2] != 0}) > 0
   __DJISSUE := "Knjizenje ne dokazuje ukupan placeni uvozni PDV po stopama."
ENDIF
AADD(__DJRK, {"#KONTROLA.UVOZ.PO", 0, __DJISSUE})
AADD(__DJRK, {"#KONTROLA.UVOZ.PP", 0, __DJISSUE})
__DJPREFIXES := {"#PA.MINUS.", "#DA.MINUS.", "#RC.MINUS."}
FOR __DJI := 1 TO 3
   FOR __DJJ := 1 TO 2
      __DJKEY := __DJPREFIXES[__DJI] + IF(__DJJ == 1, "OO", "OP")
      __DJTAXKEY := __DJPREFIXES[__DJI] + IF(__DJJ == 1, "PO", "PP")
      __DJK := ASCAN(__DJRK, {|X| X[1] == __DJKEY})
      __DJBASE := __DJRK[__DJK, 2]
      __DJAT := ASCAN(__DJRK, {|X| X[1] == __DJTAXKEY})
      __DJTAX := __DJRK[__DJAT, 2]
      IF __DJI == 3
         __DJAT := ASCAN(__DJRK, {|X| X[1] == "#RC.DA.MINUS." + IF(__DJJ == 1, "OO", "OP")})
         __DJBASE += __DJRK[__DJAT, 2]
         __DJAT := ASCAN(__DJRK, {|X| X[1] == "#RC.DA.MINUS." + IF(__DJJ == 1, "PO", "PP")})
         __DJTAX += __DJRK[__DJAT, 2]
      ENDIF
      IF __DJTAX < 0 .AND. __DJBASE == 0
         __DJRK[__DJK, 3] := "Smanjenje avansa nema potvrdenu osnovicu."
      ENDIF
   NEXT
NEXT
__DJOUT := {}
FOR __DJI := 1 TO LEN(__DJMAP)
   __DJM := __DJMAP[__DJI]
   __DJS := ASCAN(__DJSCHEMA, {|X| X[1] == __DJM[1]})
   IF __DJS == 0
      LOOP
   ENDIF
   __DJF := STRTRAN(UPPER(__DJSCHEMA[__DJS, 2]), " ", "") + "+"
   __DJTOKEN := ""
   __DJTOUCH := .F.
   FOR __DJJ := 1 TO LEN(__DJF)
      __DJCH := SUBSTR(__DJF, __DJJ, 1)
      IF __DJCH == "+" .OR. __DJCH == "-"
         IF LEN(__DJTOKEN) > 0
            IF LEFT(__DJTOKEN, 1) == "#"
               __DJK := ASCAN(__DJRK, {|X| UPPER(X[1]) == __DJTOKEN})
               IF __DJK > 0
                  IF __DJRK[__DJK, 2] != 0 .OR. !EMPTY(__DJRK[__DJK, 3])
                     __DJTOUCH := .T.
                  ENDIF
               ENDIF
            ELSE
               IF ASCAN(__DJROW[9], {|X| UPPER(X[1]) == __DJTOKEN .AND. X[2] != 0}) > 0
                  __DJTOUCH := .T.
               ENDIF
            ENDIF
         ENDIF
         __DJTOKEN := ""
      ELSE
         __DJTOKEN := __DJTOKEN + __DJCH
      ENDIF
   NEXT
   IF !__DJTOUCH
      LOOP
   ENDIF
   __DJX := PDV_FASTCMD("PDV_PRX.CMD", __DJSCHEMA[__DJS, 2], __DJPO, __DJRK, "")
   __DJK := ASCAN(__DJOUT, {|X| X[1] == __DJM[2]})
   IF __DJK == 0
      AADD(__DJOUT, {__DJM[2], {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, ""})
      __DJK := LEN(__DJOUT)
   ENDIF
   __DJCOL := __DJM[4] - 2
   __DJOUT[__DJK, 3, __DJCOL] := __DJX[1]
   IF __DJX[1]
      __DJOUT[__DJK, 2, __DJCOL] := ROUND(__DJX[2], 2)
   ELSE
      __DJOUT[__DJK, 4] := __DJOUT[__DJK, 4] + __DJM[2] + ": " + __DJX[3] + "; "
   ENDIF
NEXT
IF LEN(__DJOUT) > 0
   FOR __DJI := 1 TO LEN(__DJMAP)
      __DJM := __DJMAP[__DJI]
      __DJK := ASCAN(__DJOUT, {|X| X[1] == __DJM[2]})
      IF __DJK == 0
         LOOP
      ENDIF
      __DJS := ASCAN(__DJSCHEMA, {|X| X[1] == __DJM[1]})
      IF __DJS == 0
         LOOP
      ENDIF
      __DJX := PDV_FASTCMD("PDV_PRX.CMD", __DJSCHEMA[__DJS, 2], __DJPO, __DJRK, "")
      IF __DJX[1]
         __DJCOL := __DJM[4] - 2
         __DJOUT[__DJK, 3, __DJCOL] := .T.
         __DJOUT[__DJK, 2, __DJCOL] := ROUND(__DJX[2], 2)
      ENDIF
   NEXT
ENDIF
IF __DJEVENT[1] == 1 .AND. LEN(__DJOUT) > 0
   FOR __DJI := 1 TO LEN(__DJOUT)
      IF __DJOUT[__DJI, 1] == "6a.4"
         __DJOUT[__DJI, 4] := __DJOUT[__DJI, 4] + "Potvrdjen EPP dogadjaj: " + __DJEVENT[4] + "; osnovica ostaje, PDV odbitka se ne ponavlja u 6a.4. "
      ENDIF
   NEXT
ENDIF
__DJFINAL := PDV_FASTCMD("PDV_PPRT.CMD", __DJROW, __DJOUT, __DJSCHEMA, __DJMAP)
RETURN RUNCMD("PDV_PRIF.CMD", __DJROW, __DJFINAL, __DJINPUT, __DJSCHEMA, __DJMAP)
