* Sirovi redovi knjiga REKAPITULACIJE: iz clanova knjiga koje je PDV_RKPA procitao (svaki red jednom)
* red se trazi samo medju vec uzetim redovima istog zapisa (PDV_KEYINDEX)
PARAMETERS __LBSIG
__LBOUT := {}
__LBIDX := PDV_KEYINDEX({})
FOR __LBI := 1 TO LEN(__RDMEMBERS[1])
   __LBRAW := __RDMEMBERS[1, __LBI, 9]
   IF PDV_KEYSCAN(__LBOUT, __LBIDX, __LBRAW[11], {|X| X[11] == __LBRAW[11]}) == 0
      AADD(__LBOUT, __LBRAW)
      PDV_KEYADD(__LBIDX, __LBRAW[11], LEN(__LBOUT))
   ENDIF
NEXT
RETURN __LBOUT
