* Polja Priloga 1 u koja ulazi jedno polje EPP ili Zbirne evidencije (sa zbirovima EPP)
PARAMETERS __PFKIND, __PFPOS, __PFFIELD
__PFMAP := PDV_FASTCMD("PDV_PRFM.CMD")
__PFTOTALS := PDV_FASTCMD("PDV_ETOT.CMD")
__PFFIELDS := {"O20", "P20", "O10", "P10", "P"}
__PFQUEUE := {}
AADD(__PFQUEUE, __PFPOS + ":" + __PFFIELD)
__PFOUT := {}
__PFI := 1
DO WHILE __PFI <= LEN(__PFQUEUE)
   __PFKEY := __PFQUEUE[__PFI]
   __PFSEP := AT(":", __PFKEY)
   __PFPOSITION := LEFT(__PFKEY, __PFSEP - 1)
   __PFCOL := SUBSTR(__PFKEY, __PFSEP + 1)
   __PFCOL := ASCAN(__PFFIELDS, __PFCOL)
   FOR __PFJ := 1 TO LEN(__PFMAP)
      __PFM := __PFMAP[__PFJ]
      IF __PFM[1] == __PFKIND .AND. __PFM[2] == __PFPOSITION .AND. __PFM[3] == __PFCOL
         __PFDEST := "Prilog 1 " + __PFM[4] + ":" + __PFFIELDS[__PFM[5]]
         IF __PFM[6] < 0
            __PFDEST += " (oduzima se)"
         ENDIF
         IF ASCAN(__PFOUT, __PFDEST) == 0
            AADD(__PFOUT, __PFDEST)
         ENDIF
      ENDIF
   NEXT
   IF __PFKIND == "EP"
      FOR __PFT := 1 TO LEN(__PFTOTALS)
         IF ASCAN(__PFTOTALS[__PFT, 2], __PFKEY) > 0 .AND. ASCAN(__PFQUEUE, __PFTOTALS[__PFT, 1]) == 0
            AADD(__PFQUEUE, __PFTOTALS[__PFT, 1])
         ENDIF
      NEXT
   ENDIF
   __PFI += 1
ENDDO
RETURN __PFOUT
