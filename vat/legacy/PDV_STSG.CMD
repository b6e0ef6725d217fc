* POPDV stav i stavke prijave za slog knjige (ili za stavku naloga izostavljenu iz PDV-a)
PARAMETERS cKnjiga, lClr_POPDV

IF lClr_POPDV = NIL
   lClr_POPDV := .F.
ENDIF

L_PDV := x[5]
c_VK  := allTrim(Upper(RunCMD('PDV_PPST.CMD',VK)))
_Kn_  := KONTO
_DUG_ := DUG
_POT_ := POT
_cO_A_ := Alias()
cPOPDV_Stav := POPDV_STAV
_aKnD_ := {}
_cBr_Dok_ := BRDOK
IF lClr_POPDV
   cPOPDV_Stav := ''
ENDIF
_OPORP_ := IF(isField('OSN_PORP'),OSN_PORP,0)
_OPOR_ := OSN_POR
__o20__:= 0
__o10__:= 0

__op20__ := OSN_POR
__op10__ := IF(isField('OSN_PORP'),OSN_PORP,0)

* konta svih stavki istog robnog dokumenta
IF !Empty(VD_ROB)
   USE_SQL(a_GLK,{{"VD_ROB",VD_ROB}})
   DO WHILE !Eof()
      aAdd (_aKnD_,{KONTO,BRDOK})
      dbSkip()
   ENDDO
   Close_SQL()
   cSelect (_cO_A_)
ENDIF
* stavka izostavljena iz PDV-a koja vec ima stav: slog 'XX' i stavka oznacena kao obuhvacena
IF !Empty(cKnjiga)

   IF Empty(cPOPDV_Stav)
      RETURN NIL
   ENDIF

   _a := {{'DAT_NAL',mDatNal},;
          {'BRDOK',BRDOK},;
          {'DAT_DOK',DATUM},;
          {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},;
          {'NALOG',VNAL+'-'+AllTrim(NALOG)},;
          {'NAZIV',x[1]},;
          {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},;
          {'PIB',x[4]},;
          {'TIP','XX'},;
          {'SA_PDV'  , DUG },;
          {'BEZ_PDV' , POT }}
   Add_Rec (_a,,cA_DBF,,.T.)
   cSelect (_co_A_)

   IF cServer=='MYSQL' .and. Sw_NVX_VT
      ccSQL := "UPDATE "+a_GLK+" SET IOS_DUG,-1 "+SQL_Prep (,{{"VNAL",VNAL},{"NALOG",NALOG},{"RBR",RBR}})
      Stmt_Exec ( ccSQL )
   ELSE
      IF USE_SQL (a_GLK,{{"VNAL",VNAL},{"NALOG",NALOG},{"RBR",RBR}})
         IF Reccount()=1
            _Repl ({{"IOS_DUG",-1}})
         ENDIF
         Close_SQL()
      ENDIF
   ENDIF

ENDIF

cSelect (cA_DBF)
IF Empty(KONTO) .or. Empty(cPOPDV_Stav)
   _c := ''
   aEval(_aKn_,{|x| _c += allTrim(x[1])+',' })
   Repl_DBF ('KONTO',_c)
ENDIF

cBook := TIP

IF Empty(cPOPDV_Stav)

*  stav se bira samo kada ga stavka naloga nema:
*  1. korisnicki program PDV_STSU.CMD (moze da postavi cPOPDV_Stav)
*  2. pravila po knjigama
*  3. pravila iz PDV parametara (aPDV_sPOPDV)
*  4. stav naveden u opisu iza '#'
*  izabrani stav se upisuje u stavku naloga



   IF File (Path_APL+"USER\PDV_STSU.CMD")
      RunCMD (Path_APL+"USER\PDV_STSU.CMD")
   ENDIF
   IF Empty(cPOPDV_Stav)
      DO CASE
      CASE cBook=="UR"

         cPOPDV_Stav := "8a.2"
         IF aScan(_aKn_,{|x| Left(x[1],3)='022' }) > 0
            cPOPDV_Stav := "8a.1"
         ENDIF

         IF "KNJ.ZAD" $ c_VK .or. "KNJ.ODO" $ c_VK .or. "$Z" $ c_VK  .or. "$O" $ c_VK
            IF _Pot_ < 0
               cPOPDV_Stav := "8a.5"
            ELSE
               cPOPDV_Stav := "8a.4"
            ENDIF
         ENDIF

*        storno: potrazna strana 43 i dugovna 27 negativne
         _i:=_iP:=0
         aEval (_aKn_,{|x| IF(Left(x[1],2)=='43',_i := _i+x[3],NIL) , IF(Left(x[1],2)=='27',_iP:=_iP+x[2],NIL)})
         IF _i < 0 .and. _iP < 0
            cPOPDV_Stav := "8a.5"
         ENDIF

      CASE cBook=="U0"

         cPOPDV_Stav := "8d.2"
         IF L_PDV .and. !('NIJEU'$c_VK .or. 'NIJE U'$c_VK)
            cPOPDV_Stav := "8a.2"
            IF aScan(_aKn_,{|x| Left(x[1],2)='27' .or. (('20%'$c_VK .or. '10%'$c_VK .or. _OPORP_<>0 .or. _OPOR_<>0 ) .and. !lClr_POPDV) }) = 0
*              nema PDV-a u dokumentu
               cPOPDV_Stav := "8v.2"
            ENDIF
            IF aScan(_aKn_,{|x| Left(x[1],3)='022' }) > 0
               cPOPDV_Stav := "8a.1"
            ENDIF
         ENDIF


         _i:=_iP:=0
         aEval (_aKn_,{|x| IF(Left(x[1],2)=='43',_i:=_i+x[3],NIL) })
         IF _i < 0 .and. ('20%'$c_VK .or. '10%'$c_VK .or. _OPORP_<>0 .or. _OPOR_<>0 )
            cPOPDV_Stav := "8a.5"
         ENDIF

         IF aScan(_aKn_,{|x| Left(x[1],3)='553' .or. Left(x[1],3)='552' .or. Left(x[1],3)='562' .or. Left(x[1],3)='5591' }) > 0
            cPOPDV_Stav := "8v.2"
         ENDIF

         p := aScan(_aKn_,{|x| Left(x[1],1)='5' .and. !Empty(x[6]) })
         IF p > 0
            cPOPDV_Stav := _aKn_[p,6]
         ENDIF

         IF Len(_aSt_Dob) > 0
            IF ( _p := aScan(_aSt_Dob,{|x| Left(_Kn_,Len(x[2]))==x[2] }) ) > 0 .and. !empty(_aSt_Dob[_p,3])
*              stav konta dobavljaca iz PDV parametara
               cPOPDV_Stav := _aSt_Dob[_p,3]

            ENDIF
         ENDIF

         IF aScan(_aKnD_,{|x| Left(x[1],3)='436'})>0 .and. aScan(_aKnD_,{|x| x[2]==_cBr_Dok_ .and. Left(x[1],2)='27'})=0
*           robni dokument sa 436, a bez PDV-a na 27 za isti broj dokumenta

            cPOPDV_Stav := "8v.2"
         ENDIF

         IF "KNJ.ZAD" $ c_VK .or. "KNJ.ODO" $ c_VK .or. "$Z" $ c_VK  .or. "$O" $ c_VK
            IF _Pot_ < 0
               cPOPDV_Stav := "8a.5"
            ELSE
               cPOPDV_Stav := "8a.4"
            ENDIF
         ENDIF

      CASE cBook=="PO"

         IF (SA_PDV = 0 .and. PDV8<>0) .or. "SAMOPDV" $ c_VK
            cPOPDV_Stav := "7.2"
         ELSE
            cPOPDV_Stav := "7.1"
         ENDIF

      CASE cBook=="UV"

         cPOPDV_Stav := "6.2.1"
         IF aScan(_aKn_,{|x| Left(x[1],3)=='274' .or. Left(x[1],3)=='275'}) = 0 .and. (_Kn_<>"274" .and. _Kn_<>"275")
            cPOPDV_Stav := "6.1"
         ENDIF
         IF aScan(_aKn_,{|x| Left(x[1],3)=='130' .or. Left(x[1],3)=='133'})>0
            cPOPDV_Stav := "8d.3"
         ENDIF
         _i:=0
         aEval (_aKn_,{|x| IF(Left(x[1],3)=='436',_i:=_i+x[3],NIL)})
         IF _i < 0 .and. !('STORNO'$c_VK)
            cPOPDV_Stav := "1.1"
         ENDIF

      CASE cBook=="DA"

         cPOPDV_Stav := "8a.7"

         IF ( aScan(_aKn_,{|x| ( Left(x[1],2)=='43' .and. x[2]>0) })>0 .or. (Left(c_VK,1)=='[' .and. Right(c_VK,1)==']') ) .and. (OSN18+OSN8) < 0
*           povracaj avansa: dugovna strana 43 ili opis u uglastim zagradama,
*           uz negativne osnovice
            cPOPDV_Stav := "8a.2"
         ENDIF

         IF _DUG_ < 0
            IF "$O" $ c_VK
               cPOPDV_Stav := "8a.5"
            ELSE
               cPOPDV_Stav := "8a.2"
            ENDIF
         ENDIF

      CASE cBook=="IR"

         cPOPDV_Stav := "3.2"
         IF aScan(_aKn_,{|x| Left(x[1],2)=='47'})=0
            IF (_p:=aScan(_aKn_,{|x| Left(x[1],4)=='4970'})) > 0
               __o20__ := _aKn_[_p,3] / .2
            ENDIF
            IF (_p:=aScan(_aKn_,{|x| Left(x[1],4)=='4971'})) > 0
               __o10__ := _aKn_[_p,3] / .1
            ENDIF
            IF l_SaiBezPP
               cPOPDV_Stav := ""
            ELSE
               cPOPDV_Stav := "1.4"
            ENDIF
            IF aScan(_aKn_,{|x| Left(x[1],3)=='022'})>0 .and. "BEZPRAVA" $ c_VK
               cPOPDV_Stav := "2.3"
            ENDIF
            IF "CL.10" $ c_VK
               cPOPDV_Stav := "3.4"
               IF aScan(_aKn_,{|x| Left(x[1],3)=='022' .or. Left(x[1],3)=='026'})>0
                  cPOPDV_Stav := "3.3"
               ENDIF
            ENDIF
            IF aScan(_aKn_,{|x| Left(x[1],3)=='023'})>0 .and. "BEZPRAVA" $ c_VK
               cPOPDV_Stav := "2.4"
            ENDIF
            IF "BEZPRAVA" $ c_VK
               _i:=0
               aEval (_aKn_,{|x| IF(Left(x[1],2)=='20',_i:=_i+x[2],NIL)})
               IF str_z(_i)==str_z(0)
                  IF aScan(_aKn_,{|x| Left(x[1],3)=='020' .or. Left(x[1],3)=='021'}) >0
                     cPOPDV_Stav := "2.2"
                  ELSE
                     cPOPDV_Stav := "2.6"
                  ENDIF
               ELSE
                  cPOPDV_Stav := "2.4"
               ENDIF
            ENDIF
         ELSE
            IF aScan(_aKn_,{|x| Left(x[1],2)=='57' .and. Left(x[1],3)>='574' })>0
               cPOPDV_Stav := "3.7"
            ENDIF
         ENDIF
         IF "KNJ.ZAD" $ c_VK .or. "STORNO" $ c_VK .or. "KNJ.ODO" $ c_VK .or. "$Z" $ c_VK  .or. "$O" $ c_VK
            IF _Dug_ < 0
               cPOPDV_Stav := "3.6"
            ELSE
               cPOPDV_Stav := "3.5"
            ENDIF
         ENDIF
         IF "SAMOPDV" $ c_VK .and. Left(_Kn_,2)=='47'
            IF _Pot_ < 0
               cPOPDV_Stav := "3.6"
            ELSE
               cPOPDV_Stav := "3.5"
            ENDIF
         ENDIF


         _i:=_iP:=0
         aEval (_aKn_,{|x| IF(Left(x[1],1)=='2',_i:=_i+x[2],NIL) , IF(Left(x[1],2)=='47',_iP:=_iP+x[3],NIL)})
         IF _i < 0 .and. _iP < 0
            cPOPDV_Stav := "3.6"
         ENDIF

         IF Len(_aSt_Kup) > 0
            IF ( _p := aScan(_aSt_Kup,{|x| Left(_Kn_,Len(x[2]))==x[2] }) ) > 0 .and. !empty(_aSt_Kup[_p,3])
*              stav konta kupca iz PDV parametara
               cPOPDV_Stav := _aSt_Kup[_p,3]

            ENDIF
         ENDIF
         IF "$Z" $ c_VK
            cPOPDV_Stav := "3.5"
         ENDIF
         IF "$O" $ c_VK
            cPOPDV_Stav := "3.6"
         ENDIF

      CASE cBook=="MP"

         cPOPDV_Stav := "3.2"
         IF _DUG_ < 0
            cPOPDV_Stav := "3.6"
         ENDIF
         IF aScan(_aKn_,{|x| Left(x[1],2)=='47'})>0
            IF aScan(_aKn_,{|x| Left(x[1],2)=='57'})>0
               cPOPDV_Stav := "3.7"
            ENDIF
         ELSE
            cPOPDV_Stav := "2.4"
         ENDIF

      CASE cBook=="IZ"

         cPOPDV_Stav := "1.1"
         _i:=0
         aEval (_aKn_,{|x| IF(Left(x[1],3)=='470',_i:=_i+x[3],NIL)})
         IF str_z(_i)==str_z(0) .and. aScan(_aKn_,{|x| Left(x[1],3)=='204'})>0
            cPOPDV_Stav := "1.4"
         ENDIF

         _i:=0
         aEval (_aKn_,{|x| IF(Left(x[1],2)=='20',_i:=_i+x[2],NIL)})
         IF str_z(_i)==str_z(0) .and. _POT_ > 0
            cPOPDV_Stav := "1.6"
         ENDIF
         IF _i < 0 .and. !('STORNO'$c_VK)
            cPOPDV_Stav := "6.1"
         ENDIF

      CASE cBook=="PA"

         IF _POT_ < 0 .and.aScan(_aKn_,{|x| Left(x[1],2)=='20' })>0 .and.aScan(_aKn_,{|x| Left(x[1],2)=='27' })=0 .and.aScan(_aKn_,{|x| Left(x[1],2)=='47' })=0
*           povracaj primljenog avansa bez PDV-a:
*           stav odredjuju naredna pravila

         ELSE
            IF _POT_ > 0 .and.aScan(_aKn_,{|x| Left(x[1],3)=='205' .and. x[3]<0 })>0 .and.aScan(_aKn_,{|x| Left(x[1],2)=='27' })=0 .and.aScan(_aKn_,{|x| Left(x[1],2)=='47' })=0
*              avans bez PDV-a (prodaja oslobodjena PDV-a)


               cPOPDV_Stav := "1.7"
            ELSE
               cPOPDV_Stav := "3.9"
            ENDIF
         ENDIF
         IF aScan(_aKn_,{|x| Left(x[1],2)=='20' .and. x[3]>0 })>0 .and. (OSN18+OSN8) < 0
*           zatvaranje avansa

            IF Sw_ZatvAv39
               cPOPDV_Stav := "3.9"
            ELSE
               cPOPDV_Stav := "3.2"
            ENDIF
         ENDIF

         IF _POT_ < 0
            IF '$O' $ c_VK
               cPOPDV_Stav := "3.6"
            ELSE
               cPOPDV_Stav := "3.2"
            ENDIF
         ENDIF

      CASE cBook=="IO"

         cPOPDV_Stav := "3a.3"
         IF _DUG_ < 0 .or. _POT_ < 0
            cPOPDV_Stav := "3a.5"
         ENDIF

         IF aScan(_aKn_,{|x| Left(x[1],3)=='436' .or. Left(x[1],3)=='489' })>0
            cPOPDV_Stav := "3a.2"
         ENDIF
         IF aScan(_aKn_,{|x| Left(x[1],3)=='022'})>0
            cPOPDV_Stav := "3a.1"
         ENDIF
         IF SA_PDV=0
            cPOPDV_Stav := "3a.6"
         ENDIF
         IF aScan(_aKn_,{|x| Left(x[1],2)=='15' })>0
            cPOPDV_Stav := "3a.8"
         ENDIF
      CASE cBook=="SK"

         cPOPDV_Stav := "8a.2"
      CASE cBook=="SD"

         cPOPDV_Stav := "3.2"
      ENDCASE
   ENDIF
   IF Len(aPDV_sPOPDV) > 0
      FOR _n := 1 TO Len(aPDV_sPOPDV)
         _St := aPDV_sPOPDV[_n,1]
         _aK := aPDV_sPOPDV[_n,2]
         _l  := .T.
         FOR _k := 1 TO Len(_aK)
            _DP := Left(_aK[_k],1)
            _cK := substr(_aK[_k],2)
            _p := aScan(_aKn_,{|x| Left(x[1],Len(_cK))==_cK})
            DO CASE
            CASE _DP=='D'
               _l := IF(_p=0,.F., _aKn_[_p,2] != 0 )
            CASE _DP=='P'
               _l := IIF(_p=0,.F., _aKn_[_p,3] != 0 )
            CASE _DP=='X'
               _l := (_p>0)
            OTHERWISE
               _l := .F.
            ENDCASE
            IF !_l
               EXIT
            ENDIF
         NEXT
         IF _l
            cPOPDV_Stav := _St
            EXIT
         ENDIF
      NEXT
   ENDIF

   IF !Empty(cPOPDV_Stav)
      IF '#'$c_VK
         _p := At('#',c_VK)
         _c := substr(c_VK,_p+1)
         _p := At(' ',_c)
         IF _p>0
            _c := left(_c,_p-1)
         ENDIF
         cPOPDV_Stav := allTrim(Lower(_c))
      ENDIF

      cSelect (_cO_A_)

      IF cServer=='MYSQL' .and. Sw_NVX_VT
         ccSQL := "UPDATE "+a_GLK+" SET POPDV_STAV='"+cPOPDV_Stav+"' "
         IF __o20__ <> 0
            ccSQL += ', OSN_POR='+lTrim(str(__o20__,14,2))
         ENDIF
         IF __o10__ <> 0
            ccSQL += ', OSN_PORP='+lTrim(str(__o10__,14,2))
         ENDIF
         ccSQL += SQL_Prep (,{{"VNAL",VNAL},{"NALOG",NALOG},{"RBR",RBR},{'POPDV_STAV',''}})
         Stmt_Exec ( ccSQL )
      ELSE
         IF USE_SQL (a_GLK,{{"VNAL",VNAL},{"NALOG",NALOG},{"RBR",RBR}})
            IF Reccount()=1 .and. Empty(POPDV_STAV)
               _a := {{"POPDV_STAV",cPOPDV_Stav}}
               IF __o20__ <> 0
                  aAdd (_a,{'OSN_POR',__o20__})
               ENDIF
               IF __o10__ <> 0 .and. isField('OSN_PORP')
                  aAdd (_a,{'OSN_PORP',__o10__})
               ENDIF
               _Repl (_a)
            ENDIF
            Close_SQL()
         ENDIF
      ENDIF

      cSelect (cA_DBF)
   ENDIF
ENDIF

IF cBook=="U0"
*  stavke na 5 izostavljene iz PDV-a (opis NEUPDV ili oznaka) umanjuju iznos bez PDV-a

   IF L_PDV .and. aScan(_aKn_,{|x| Left(x[1],2)='27' }) > 0
      _i:=BEZ_PDV
      FOR _p := 1 TO Len(_aKn_)
         IF Left(_aKn_[_p,1],1)=='5' .and. ("NEUPDV" $ _aKn_[_p,5] .or. _aKn_[_p,4])
            _i -= _aKn_[_p,2]
         ENDIF
      NEXT
      l_Korek := .F.
      IF _i <> BEZ_PDV
         IF str_z(_i)==str_z(0)
*           slog vise ne pripada knjizi
            Repl_DBF ('TIP','XX')
         ENDIF
         l_Korek := .T.
      ENDIF
      _p := aScan(_aKn_,{|x| Left(x[1],1)='5' .and.!("NEUPDV" $ x[5] .or. x[4]) })


      IF i_XOsnov18 = 0 .and. i_XOsnov8 = 0
         cPOPDV_Stav := "8v.2"
      ENDIF

      IF _p > 0
         _p := aScan(_aKn_,{|x| Left(x[1],1)='5' .and.!Empty(x[6]) .and. !("NEUPDV" $ x[5] .or. x[4]) })
*        stavka na 5 u PDV-u sa svojim stavom

         IF _p > 0
            IF ! ( '20%' $ _aKn_[_p,5] .or. '10%' $ _aKn_[_p,5]  .or. _OPORP_<>0 .or. _OPOR_<>0 )
               l_Korek := .F.
            ENDIF
            cPOPDV_Stav := _aKn_[_p,6]
         ENDIF
      ENDIF
      IF l_Korek
*        ispravljen iznos bez PDV-a
         Repl_DBF ('BEZ_PDV',_i)
      ENDIF
   ENDIF
ENDIF

IF !Empty(cPOPDV_Stav)

   IF cBook=="IO" .and. AllTrim(cPOPDV_STAV)=="3a.3" .and.Left(_Kn_,2)='15' .and. _DUG_ < 0

      Repl_DBF ( {{'BEZ_PDV',0},{'BEZ_PDV18',0},{'BEZ_PDV8',0}} )
   ENDIF
   IF cBook=="DA" .and. AllTrim(cPOPDV_STAV)=="8a.2" .and.Left(_Kn_,2)='15' .and. _DUG_ < 0

      Repl_DBF ( {{'OSN18',0},{'OSN8',0}} )
   ENDIF
   IF cBook=="PA" .and. AllTrim(cPOPDV_STAV)=="3.2" .and.Left(_Kn_,2)='43' .and. _POT_ < 0

      Repl_DBF ( {{'OSN18',0},{'OSN8',0}} )
   ENDIF

   IF cBook=="IR" .and. Left(cPOPDV_STAV,3)=="4.2" .and. ('SAMO PDV' $ c_VK .or. 'SAMOPDV' $ c_VK)
      Repl_DBF ( {{'OSN18',__op20__},{'OSN8',__op10__}} )
   ENDIF

   IF TIP=="U0" .and. BEZ_PDV=0 .and. NEU_PDV<>0 .and. NE_PDV18=0 .and. NE_PDV8=0 .and. aScan ({'3','8a','8g','8e'},{|x| left(cPOPDV_Stav,Len(x))==x }) > 0
*     slog bez PDV-a sa stavom koji mora imati PDV

      cSelect (_cO_A_)
      Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr: "+ltrim(str(RBR,6))+". nema PDV !",,"Odabrani stav POPDV: "+cPOPDV_Stav+" mora imati definisan PDV.",,"U finansijskom nalogu u polju OPIS treba uneti 20% ili 10%")


      cSelect (cA_DBF)
   ENDIF

   _a_ := isPOPDV_Stav (cPOPDV_Stav,"ALL")
   _a_ := _a_ [4]
   IF Len(_a_)>0
      FOR _v_ := 1 TO Len(_a_)
         _c_ := _a_[_v_,1]
         IF _c_ = NIL
            _c_ := cPOPDV_Stav
         ENDIF
         _cc_ := allTrim(_c_)
         IF Upper(Left(_cc_,2))=='IF'
            _cc_ := &_cc_

            _c_ := _cc_
         ENDIF
         _p_ := At(":",_c_)
         IF _p_ > 0
            _z_ := Val(substr(_c_,_p_+1))
            _c_ := Left(_c_,_p_-1)
         ELSE
            _z_ := 1
            _cc_ += ':1'
         ENDIF
         _i_ := _a_[_v_,2]
         IF Left(_i_,1) == "#"
            LOOP
         ENDIF

         _i_ := &_i_
         IF ValType(_i_)='C'
            _i_ := &_i_
         ENDIF
         IF ValType(_i_)='A'
            _p_ := aScan(_i_,{|_x_| _x_<>0 })
            IF _p_ > 0
               _i_ := _i_ [_p_]
            ELSE
               _i_ := 0
            ENDIF
         ENDIF

         _p_ := aScan (_aZbir_PDV,{|x| allTrim(x[1])==allTrim(_c_)})
         IF _p_=0
            aAdd (_aZbir_PDV,{_c_,0,0,0,0,0,0,0,0,0})
            _p_ := Len(_aZbir_PDV)
         ENDIF
         _z_ := _z_ + 1
*        kolona n stava je element n+1 reda zbira



         IF '3' $ cPOPDV_Stav
*           iznosi stavova prometa se sabiraju kao i ostali
         ENDIF

         _aZbir_PDV [_p_,_z_] := _aZbir_PDV [_p_,_z_] + _i_

         IF .F.
            IF _i_ <> 0
               FOR _g_ := 1 TO 9
                  _s_ := 'PDV_STP_'+str(_g_,1)
                  _s_ := &_s_
                  IF Empty(_s_)
                     Repl_DBF ( {{'PDV_STP_'+str(_g_,1),_cc_},{'PDV_STI_'+str(_g_,1),_i_}} )
                     EXIT
                  ENDIF
               NEXT
            ENDIF
         ENDIF
         Repl_DBF ( {{'PDV_STP_'+str(_v_,1),_cc_},{'PDV_STI_'+str(_v_,1),_i_}} )
      NEXT
      Repl_DBF ({{'POPDV_STAV',cPOPDV_Stav}})
   ENDIF

ELSE

*  bez stava nema stavki prijave; slog ostaje kakav jeste































ENDIF
