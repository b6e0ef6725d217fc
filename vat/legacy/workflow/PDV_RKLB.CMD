* Sirovi redovi knjiga REKAPITULACIJE: iz clanova knjiga koje je PDV_RKPA procitao (svaki red jednom)
PARAMETERS __LBSIG
__LBOUT := {}
FOR __LBI := 1 TO LEN(__RDMEMBERS[1])
   __LBRAW := __RDMEMBERS[1, __LBI, 9]
   IF ASCAN(__LBOUT, {|X| X[11] == __LBRAW[11]}) == 0
      AADD(__LBOUT, __LBRAW)
   ENDIF
NEXT
RETURN __LBOUT
