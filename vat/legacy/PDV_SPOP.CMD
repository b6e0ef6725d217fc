_aRet := {}
FOR _v := 1 TO Len(cPDV_sPOPDV)
   _c := cPDV_sPOPDV [_v]
   _p := At(':',_c)
   IF _p = 0
      LOOP
   ENDIF
   _St := substr (_c,_p+1)
   _c := strTran(Upper(Left(_c,_p-1)),' ','')
   _a := {}
   DO WHILE !Empty(_c)
      _p := At(',',_c)
      IF _p=0
         aAdd (_a,_c)
         _c := ''
      ELSE
         aAdd (_a,Left(_c,_p-1))
         _c := substr(_c,_p+1)
      ENDIF
   ENDDO
   aAdd (_aRet,{_St,_a})
NEXT
RETURN _aRet
