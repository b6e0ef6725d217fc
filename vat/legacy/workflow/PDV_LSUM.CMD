* PDV_LSUM: zbir lokalne raspodele stavki knjiga po pozicijama POPDV
PARAMETERS __LSMEMBERS
__LSMAP := RUNCMD("PDV_PRMP.CMD")
__LSAPPLIES := {}
IF 1 <= LEN(__LSMAP)
   FOR __LSI := 1 TO LEN(__LSMAP)
      __LSA := ASCAN(__LSAPPLIES, {|X| X[1] == __LSMAP[__LSI, 2]})
      IF __LSA == 0
         AADD(__LSAPPLIES, {__LSMAP[__LSI, 2], {.F., .F., .F., .F., .F.}})
         __LSA := LEN(__LSAPPLIES)
      ENDIF
      __LSAPPLIES[__LSA, 2, __LSMAP[__LSI, 4] - 2] := .T.
   NEXT
ENDIF
__LSROWS := {}
__LSDOCS := {}
__LSNOTES := {}
IF LEN(__LSMEMBERS) > 0
   FOR __LSI := 1 TO LEN(__LSMEMBERS)
      __LSR := __LSMEMBERS[__LSI]
      IF LEN(__LSR) < 11
         RETURN NIL
      ENDIF
      __LSPOS := __LSR[3]
      IF EMPTY(__LSPOS)
         AADD(__LSNOTES, __LSR[4] + " / " + __LSR[8] + ": nije utvrdjeno odrediste; doprinos nije nula.")
         LOOP
      ENDIF
      __LSAT := ASCAN(__LSROWS, {|X| X[1] == __LSPOS})
      IF __LSAT == 0
         AADD(__LSROWS, {__LSPOS, {0, 0, 0, 0, 0}, {.T., .T., .T., .T., .T.}, "ZBIR - lokalni predlog; nije dokaz slanja."})
         __LSAT := LEN(__LSROWS)
      ENDIF
      __LSA := ASCAN(__LSAPPLIES, {|X| X[1] == __LSPOS})
      __LSMASK := {.T., .T., .T., .T., .T.}
      IF __LSA > 0
         __LSMASK := __LSAPPLIES[__LSA, 2]
      ENDIF
      __LSDOC := {__LSPOS}
      FOR __LSF := 1 TO 5
         IF .NOT. __LSMASK[__LSF]
            AADD(__LSDOC, "")
            LOOP
         ENDIF
         IF __LSR[7, __LSF]
            __LSROWS[__LSAT, 2, __LSF] += __LSR[6, __LSF]
            AADD(__LSDOC, LTRIM(STR_Z(__LSR[6, __LSF])))
         ELSE
            __LSROWS[__LSAT, 3, __LSF] := .F.
            AADD(__LSDOC, "Proveriti")
         ENDIF
      NEXT
      __LSREF := __LSR[4] + ", " + __LSR[8]
      IF VALTYPE(__LSR[9]) == "A"
         IF LEN(__LSR[9]) >= 11
            __LSREF := __LSR[4] + ", " + __LSR[9, 6] + ", Rbr " + LTRIM(STR(__LSR[9, 7], 6, 0))
         ENDIF
      ENDIF
      AADD(__LSDOC, __LSREF)
      AADD(__LSDOCS, __LSDOC)
   NEXT
ENDIF
RETURN {__LSROWS, __LSDOCS, __LSNOTES}
