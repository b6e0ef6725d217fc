IF Len(_aZbir_PDV) = 0
   RETURN
ENDIF

* Liste stavova cije se negativne vrednosti posle formula nuliraju (':n' samo kolona n)

_aNeg := {'1.5','2.5','3.8:1','3.8:3','4.1.3','4.1.4','5.2','5.3','5.7','6.3','8a.6','8b.6','8v.4','8g.5','8e.6','8dj'}

* Iznosi u celim jedinicama


FOR v := 1 TO Len(_aZbir_PDV)
   FOR p := 2 TO Len(_aZbir_PDV[v])
      IF _aZbir_PDV[v,p] <> 0
         _aZbir_PDV[v,p] := Int_MP(_aZbir_PDV[v,p],0)
      ENDIF
   NEXT
NEXT

* Izvedeni stavovi po formulama iz tabele POPDV stavova, pa korekcije totala
FOR v := 1 TO Len(_aZbir_PDV)
   a2 := isPOPDV_Stav (_aZbir_PDV[v,1],"ALL")
   a2 := a2 [4]
   IF Len(a2) > 0
      FOR z := 1 TO Len(a2)
*        cilj: NIL je sam stav, 'stav' ili 'stav:kolona'
         cTo   := a2[z,1]
         IF cTo = NIL
            cTo := _aZbir_PDV [v,1]
         ENDIF
         _nPosTo := At(':',cTo)
         IF _nPosTo > 0
            n := Val(substr(cTo,_nPosTo+1,1))
            cTo := Left (cTo,_nPosTo-1)
            _nPosTo := n
         ENDIF
         cFrom := a2[z,2]
         IF '[' $ cFrom
            nPosTo := At(':',cTo)
            IF nPosTo = 0
               nPosTo := 0
            ELSE
               nPosTo := Val(substr(cTo,nPosTo+1,1))
            ENDIF
            nStav := aScan (_aZbir_PDV,{|x| allTrim(x[1])==AllTrim(cTo)})
            lExit := .F.
            FOR n9 := 1 TO 9
               cFrom := a2[z,2]
               DO WHILE .T.
                  n1 := At('[',cFrom)
                  n2 := At(']',cFrom)
                  IF n1 = 0 .or. n2 = 0
                     EXIT
                  ENDIF
                  IF (n1>0.and.n2=0) .or. (n1=0.and.n2>0)
                     Info ("Greska !!!",,"Lo{e definisan stav: "+cTo,a2[z,2])
                     EXIT
                  ENDIF
                  s := substr(cFrom,n1+1,n2-n1-1)
                  n := At(':',s)
                  IF n>0
                     nPos := val(substr(s,n+1))
                     lExit := .T.
                     s := Left(s,n-1)
                  ELSE
                     nPos := n9
                  ENDIF
                  p1 := aScan(_aZbir_PDV,{|x| allTrim(x[1])==alltrim(s) })
                  IF p1=0
                     Info ("Greska !","Ne postoji zbirna pozicija ["+s+"]","Stav: "+cTo,a2[z,2])

                     EXIT
                  ENDIF
                  IF nPos=0
                     i := 0
                     FOR r := 1 TO 9
                        i := i + _aZbir_PDV [p1,r+1]
                     NEXT
                  ELSE
                     i := _aZbir_PDV [p1,nPos+1]
                  ENDIF
                  cFrom := Left(cFrom,n1-1) +"("+lTrim(str(i,16,2))+")"+ substr(cFrom,n2+1)
               ENDDO
               IF _nPosTo > 0
                  nPosTo := _nPosTo
               ENDIF
               i := &cFrom
               IF nPosTo > 0
                  _aZbir_PDV [nStav,nPosTo+1] := i
                  EXIT
               ELSE
                  _aZbir_PDV [nStav,n9+1] := i
               ENDIF
               IF lExit
                  EXIT
               ENDIF
            NEXT
         ENDIF

         cTo := rTrim(cTo)
*        negativni rezultati stavova iz liste postaju nula

         FOR _n := 1 TO Len(_aNeg)
            _c := _aNeg[_n]
            _cc := _c
            _z := At(':',_c)
            IF _z > 0
               _c := Left(_c,_z-1)
               _z := Val(substr(_cc,_z+1))+1
            ENDIF
            IF cTo == _c
               nStav := aScan(_aZbir_PDV,{|x| rTrim(x[1])==cTo})
               IF nStav > 0
                  FOR _s := 2 TO Len(_aZbir_PDV[nStav])
                     IF _aZbir_PDV[nStav,_s] < 0 .and. (_z=0 .or. _z=_s)
*                       nula se pamti (red, element) da bi se oznacila u PDV_YES0




                        _aZbir_PDV[nStav,_s] := 0
                        aAdd(_aYes0,{nStav,_s})
                     ENDIF
                  NEXT
               ENDIF
            ENDIF
         NEXT

      NEXT
   ENDIF

   cSt := _aZbir_PDV[v,1]
   _z := aScan(_aIKor_TOT,{|x| x[1]==cSt})
   IF _z>0
      FOR _n := 2 TO Len(_aZbir_PDV[v])
         _aZbir_PDV[v,_n] := _aZbir_PDV[v,_n] + _aIKor_TOT[_z,_n]
      NEXT
   ENDIF

NEXT

IF .F.
   IF Len(_aKorek) > 0
      FOR _n := 1 TO Len(_aKorek)
         _p := aScan (_aZbir_PDV,{|x| x[1]==_aKorek[_n,1]})
         IF _p > 0
            _aZbir_PDV [_p,_aKorek[_n,2]] += _aKorek[_n,3]
         ENDIF
      NEXT
   ENDIF
ENDIF

* Stavovi sa negativnim iznosom, osim onih koji smeju biti negativni


_aNeg := {'1.1','1.2','1.3','1.4','2.1','2.2','2.3','2.4','3.6','3a.5','4.1.2','4.2.2','6.1','6.2.3','7.1','8a.5','8b.5','8v.1','8v.2','8g.4','8d.1','8d.2','8d.3','8e.1','8e.2','8e.4'}







_cLn := ''
FOR p := 1 TO Len(_aZbir_PDV)
   _s := _aZbir_PDV[p,1]
   IF aScan (_aNeg,{|x| x==_s }) = 0
      FOR _n := 2 TO Len(_aZbir_PDV[p])
         IF _aZbir_PDV[p,_n] < 0
            _cLn += IF(Empty(_cLn),'',', ')+_s
            IF Len(_cLn)>70
               aAdd (_aErr,_cLn)
               _cLn := ''
            ENDIF
            EXIT
         ENDIF
      NEXT
   ENDIF
NEXT
IF !Empty(_cLn)
   aAdd (_aErr,_cLn)
ENDIF

* Polja PP-PDV prijave po formulama iz PPPDV.INI (redovi koji pocinju sa '=')


_aPP_PDV := {}
IF !File(Path_SYS+"PPPDV.INI")
   Info ("Fajl "+Path_SYS+"PPPDV.INI ne postoji !!!",,"Iz njega se popunjava PP-PDV prijava.")

   RETURN
ENDIF

h := FOpen (Path_SYS+"PPPDV.INI")
DO WHILE !FEof(h)
   c := FReadLine(h)
   IF Left(c,1) <> "="
      LOOP
   ENDIF
   c := substr(c,2)
   c := &c
   aAdd (_aPP_PDV,c)
ENDDO
FClose(h)

IF Len(_aPP_PDV)=0
   Info ("Fajl "+Path_SYS+"PPPDV.INI je prazan !!!",,"Iz njega se popunjava PP-PDV prijava.")

ELSE


   FOR z := 1 TO Len(_aPP_PDV)
      cTo   := _aPP_PDV[z,1]
      nStav := aScan (_aZbir_PDV,{|x| allTrim(x[1])==AllTrim(cTo)})
      IF nStav=0
         aAdd(_aZbir_PDV,{cTo,0})
         nStav := Len(_aZbir_PDV)
      ENDIF
      cFrom := _aPP_PDV[z,2]
      DO WHILE .T.
         n1 := At('[',cFrom)
         n2 := At(']',cFrom)
         IF n1 = 0 .or. n2 = 0
            EXIT
         ENDIF
         IF (n1>0.and.n2=0) .or. (n1=0.and.n2>0)
            Info ("Greska !!!",,"Lo{e definisan stav: "+cTo,_aPP_PDV[z,2])
            EXIT
         ENDIF
         s := substr(cFrom,n1+1,n2-n1-1)
         n := At(':',s)
         IF n>0
            nPos := val(substr(s,n+1))
            lExit := .T.
            s := Left(s,n-1)
         ELSE
            nPos := n9
         ENDIF
         p1 := aScan(_aZbir_PDV,{|x| allTrim(x[1])==alltrim(s) })
         IF p1=0
            Info ("Greska !","Ne postoji zbirna pozicija ["+s+"]","Stav: "+cTo,_aZbir_PDV[z,2])

            EXIT
         ENDIF
         IF nPos=0
            i := 0
            FOR r := 1 TO 9
               i := i + _aZbir_PDV [p1,r+1]
            NEXT
         ELSE
            i := _aZbir_PDV [p1,nPos+1]
         ENDIF
         cFrom := Left(cFrom,n1-1) +lTrim(str(i,16,2))+ substr(cFrom,n2+1)
      ENDDO
      cFrom := strTran(cFrom,'--','+')
      _aZbir_PDV [nStav,2] := _aZbir_PDV [nStav,2] + &cFrom
   NEXT

*  spisak gresaka se ovde prazni: prijava je popunjena
   _aErr := {}

   p := aScan (_aZbir_PDV,{|x| rTrim(x[1])=='9a.4'})
   IF p>0 .and. _aZbir_PDV[p,2] < 0
      Info("UPOZORENJE !",,,"Stav POPDV 9a.4 je negativan.",,"Morate intervenisati knji`enjem.",,,)
   ENDIF

   p := aScan (_aZbir_PDV,{|x| rTrim(x[1])=='3.10'})
   IF p>0 .and. (_aZbir_PDV[p,3] < 0 .or. _aZbir_PDV[p,5] < 0 )
      Info("UPOZORENJE !",,,"Stav POPDV 3.10 (PDV) je negativan.",,"Morate intervenisati knji`enjem.",,,)
   ENDIF

ENDIF

RETURN

* Ranije prebacivanje 5.2 u 8e.6 i ranije nuliranje po listi; ne izvrsava se
n52 := aScan (_aZbir_PDV,{|x| x[1]=='5.2'})
IF n52 > 0
   i := _aZbir_PDV [n52,2]
   n8e2 := aScan (_aZbir_PDV,{|x| x[1]=='8e.6'})
   IF n8e2 > 0
      _aZbir_PDV [n8e2,2] += Abs(i)
      _aZbir_PDV [n52,2] := 0
   ENDIF
ENDIF
FOR _n := 1 TO Len(_aNeg)
   _c := _aNeg[_n]
   _z := At(':',_c)
   IF _z > 0
      _z := Val(substr(_c,_z+1))+1
   ENDIF
   nStav := aScan (_aZbir_PDV,{|x| x[1]==_c })
NEXT
