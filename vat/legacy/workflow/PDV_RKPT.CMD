* PDV_RKPT: stavke PDV knjiga sa putanjama do pozicija preliminarne prijave
PARAMETERS __PTSIG, __PTE, __PTZ, __PTCONTROL, __PTPROGRESS, __PTLEDGER
__PTOUT := {}
IF VALTYPE(__PTLEDGER) == "A"
   IF LEN(__PTLEDGER) > 0
      FOR __PTI := 1 TO LEN(__PTLEDGER)
         __PTR := __PTLEDGER[__PTI]
         __PTTEXT := __PTR[12] + CHR(10) + __PTR[14]
         IF LEN(__PTR[13]) > 0
            FOR __PTJ := 1 TO LEN(__PTR[13])
               __PTL := __PTR[13, __PTJ]
               __PTTEXT += CHR(10) + __PTL[1] + IIF(EMPTY(__PTL[2]), "", ":" + __PTL[2]) + " -> " + __PTL[3] + " / " + __PTL[4]
            NEXT
         ENDIF
         __PTA := {}
         FOR __PTJ := 1 TO 4
            __PTV := "?"
            IF VALTYPE(__PTR[11, __PTJ]) == "N"
               __PTV := LTRIM(STR(__PTR[11, __PTJ], 18, 2))
            ENDIF
            AADD(__PTA, __PTV)
         NEXT
         AADD(__PTOUT, {__PTR[2] + " / red " + LTRIM(STR(__PTR[1], 8, 0)) + " / " + __PTR[3] + " / PIB " + __PTR[4], __PTR[5] + " / red " + LTRIM(STR(__PTR[6], 8, 0)), ;
            __PTR[7], __PTA[1], __PTA[2], __PTA[3], __PTA[4], __PTTEXT})
      NEXT
   ENDIF
   RETURN __PTOUT
ENDIF
__PTFCOUNT := __PTSIG[3]
__PTCOUNT := __PTSIG[4]
__PTNAMES := {}
IF __PTFCOUNT > 0
   FOR __PTI := 1 TO __PTFCOUNT
      AADD(__PTNAMES, __PTSIG[4 + __PTI])
   NEXT
ENDIF
__PTFIELDS := {"TIP", "BRDOK", "NALOG", "RBR_U_NAL", "POPDV_STAV", "SEF_BOX", "SEF_ID", "USTAT", "UOSN_O", "UPOR_O", "UOSN_P", "UPOR_P", "OSN18", "PDV18", "OSN8", "PDV8", "PIB"}
__PTCOLS := {}
IF LEN(__PTFIELDS) > 0
   FOR __PTI := 1 TO LEN(__PTFIELDS)
      AADD(__PTCOLS, ASCAN(__PTNAMES, __PTFIELDS[__PTI]))
   NEXT
ENDIF
__PTAT := 4 + __PTFCOUNT
IF __PTCOUNT > 0
   FOR __PTREC := 1 TO __PTCOUNT
      IF VALTYPE(__PTPROGRESS) == "B"
         IF .NOT. EVAL(__PTPROGRESS, __PTREC, __PTCOUNT)
            RETURN NIL
         ENDIF
      ENDIF
      __PTDELETED := __PTSIG[__PTAT + 1]
      __PTV := {}
      IF LEN(__PTCOLS) > 0
         FOR __PTI := 1 TO LEN(__PTCOLS)
            AADD(__PTV, IIF(__PTCOLS[__PTI] > 0, __PTSIG[__PTAT + 1 + MAX(1, __PTCOLS[__PTI])], ""))
         NEXT
      ENDIF
      __PTAT += __PTFCOUNT + 1
      IF __PTDELETED
         LOOP
      ENDIF
      __PTAMOUNTS := {0, 0, 0, 0}
      FOR __PTI := 1 TO 4
         __PTAMOUNT := IIF(__PTV[8] == "V" .OR. __PTV[8] == "E", __PTV[8 + __PTI], __PTV[12 + __PTI])
         IF VALTYPE(__PTAMOUNT) == "N"
            __PTAMOUNTS[__PTI] := __PTAMOUNT
         ENDIF
      NEXT
      __PTNEGATIVE := ASCAN(__PTAMOUNTS, {|X| X < 0}) > 0
      __PTPATHS := {}
      FOR __PTSIDE := 1 TO 2
         __PTTRACE := IIF(__PTSIDE == 1, __PTE, __PTZ)
         IF LEN(__PTTRACE) > 0
            FOR __PTT := 1 TO LEN(__PTTRACE)
               __PTR := __PTTRACE[__PTT]
               __PTSAME := __PTR[8] == __PTREC .AND. RUNCMD("PDV_PRDE.CMD", __PTR[5], __PTV[1]) .AND. RUNCMD("PDV_PRDE.CMD", __PTR[4], __PTV[2])
               __PTAUTO := __PTR[5] == "SEF" .AND. __PTR[8] == 0
               IF __PTAUTO
                  __PTSOURCE := IIF(__PTR[9] == "PE", "Pojedinacna evidencija", "Elektronska faktura")
                  __PTROW := {__PTR[1], __PTR[4], __PTR[10], __PTSOURCE, "", "", "", "", "", "", "", ""}
                  __PTIDENT := RUNCMD("PDV_TPMI.CMD", __PTROW, RTRIM(__PTV[1]), __PTV[6] + ":" + __PTV[7], __PTV[17], __PTNEGATIVE, __PTV[2], .T.)
                  __PTSAME := __PTIDENT[1]
               ENDIF
               IF .NOT. __PTSAME
                  LOOP
               ENDIF
               IF LEN(__PTR[11]) > 0
                  FOR __PTF := 1 TO LEN(__PTR[11])
                     IF __PTR[12, __PTF] == 0
                        LOOP
                     ENDIF
                     __PTPATHS0 := RUNCMD("PDV_RKPF.CMD", IIF(__PTSIDE == 1, "EP", "ZE"), __PTR[1], __PTR[11, __PTF])
                     __PTPATH := IIF(__PTAUTO, "SEF Auto / ", "ZUV / ") + IIF(__PTSIDE == 1, "EPP ", "ZE ") + __PTR[1] + ":" + __PTR[11, __PTF]
                     IF LEN(__PTPATHS0) == 0
                        __PTPATH += " -> POZICIJA PRELIMINARNE NIJE UTVRDJENA"
                     ELSE
                        IF LEN(__PTPATHS0) > 0
                           FOR __PTM := 1 TO LEN(__PTPATHS0)
                              __PTPATH += IIF(__PTM == 1, " -> ", ", ") + __PTPATHS0[__PTM]
                           NEXT
                        ENDIF
                     ENDIF
                     IF ASCAN(__PTPATHS, __PTPATH) == 0
                        AADD(__PTPATHS, __PTPATH)
                     ENDIF
                  NEXT
               ENDIF
            NEXT
         ENDIF
      NEXT
* potvrde grupa i SEF analitike iz kontrolnih redova
      IF LEN(__PTCONTROL) > 0
         FOR __PTI := 1 TO LEN(__PTCONTROL)
            __PTC := __PTCONTROL[__PTI]
            IF __PTC[15] == __PTREC .AND. (__PTC[1] == "ZBIRNO POTVRDJENO" .OR. __PTC[1] == "CLAN GRUPE ZA PROVERU")
               __PTGROUPPATH := __PTC[1] + " / " + __PTC[14]
               IF ASCAN(__PTPATHS, __PTGROUPPATH) == 0
                  AADD(__PTPATHS, __PTGROUPPATH)
               ENDIF
            ENDIF
            IF __PTC[15] == __PTREC .AND. __PTC[1] == "SEF POVEZANO"
               __PTPATH := "SEF analitika -> " + __PTC[7]
               IF ASCAN(__PTPATHS, __PTPATH) == 0
                  AADD(__PTPATHS, __PTPATH)
               ENDIF
            ENDIF
         NEXT
      ENDIF
      __PTTEXT := ""
      IF LEN(__PTPATHS) > 0
         FOR __PTI := 1 TO LEN(__PTPATHS)
            __PTONEPATH := __PTPATHS[__PTI]
            IF .NOT. EMPTY(__PTTEXT)
               __PTTEXT := __PTTEXT + CHR(10)
            ENDIF
            __PTTEXT := __PTTEXT + __PTONEPATH
         NEXT
      ENDIF
      IF EMPTY(__PTTEXT)
         __PTTEXT := "NIJE UTVRDJENA VEZA DO PRELIMINARNE."
         IF __PTV[8] == "C"
            __PTTEXT := "Kontrolni red dokumenta; nije novi iznos."
         ELSE
            IF ASCAN(__PTAMOUNTS, {|X| X != 0}) == 0
               __PTTEXT := "Bez osnovice i PDV-a u prikazanim poljima; nema novog iznosa za rasporedjivanje."
            ENDIF
         ENDIF
      ENDIF
      AADD(__PTOUT, {RTRIM(__PTV[1]) + " / red " + LTRIM(STR(__PTREC)) + " / " + RTRIM(__PTV[2]) + " / PIB " + RTRIM(__PTV[17]), ;
         RTRIM(__PTV[3]) + " / " + IIF(VALTYPE(__PTV[4]) == "N", LTRIM(STR(__PTV[4])), __PTV[4]), RTRIM(__PTV[5]), ;
         LTRIM(STR_Z(__PTAMOUNTS[1])), LTRIM(STR_Z(__PTAMOUNTS[2])), LTRIM(STR_Z(__PTAMOUNTS[3])), LTRIM(STR_Z(__PTAMOUNTS[4])), __PTTEXT})
   NEXT
ENDIF
RETURN __PTOUT
