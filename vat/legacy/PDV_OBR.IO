<FN> = l_SaiBezPP := .F.
<IF> = !(G_BrPPP $ "13")
<FN> = WInfo ('Morate u osnovnim podatcima odabrati poreski period !',,'1 - Mesecni   ili   3 - Kvartalni')
<STOP> = .T.
<ENDIF>
<FN> = _aIKor_Tot:={}
<IF> = Sw_Ansi
<FN> = _aSimb_ := {"'",'"'}
<ELSE>
<FN> = _aSimb_ := {"'",'"','Ő','Ü','đ','­','Ä','×','╚','Ŕ','Ă','Š'}
<ENDIF>
<FN> = _cSimb_ := '' ; aEval(_aSimb_,{|x| _cSimb_ += x })
<FN> = c_SQL_OJ := ''
<IF> = .F.
<FN> = l__OJ_Not := .F.
<IF> = ! SetParam_I (5,5,{'M:O.J',"{'','l__OJ_Not','Izuzev ove OJ'}"},,,.F.)
<STOP>
<ENDIF>
<FN> = c_SQL_OJ := "SIFOJ"+IF(l__OJ_Not,"<>","=")+"'"+I_Mag+"'"
<ENDIF>
<FN> = _aNeuPDV := {}
<FN> = lOsn_Auto := .F.
<FN> = l2Kup := .F.
<FN> = lRn_DP := .F.
<FN> = lRW := .T.
<FN> = aMP_Mag    := NIL
<FN> = i_XOsnov18 := i_XOsnov8 := 0
<FN> = c_Opsta   := '   1'
<FN> = c_Posebna := '   2'
<FN> = c_Polj    := '   3'
<FN> = _nToler := 0.50
<FN> = Dob_Dom    := {}
<FN> = PDV_Ul_18  := {}
<FN> = PDV_Ul_8   := {}
<FN> = Dob_Ino    := {}
<FN> = PDV_Ino_18 := {}
<FN> = PDV_Ino_8  := {}
<FN> = PDV_Polj   := {}
<FN> = Kup_VP     := {}
<FN> = PDV_VP_18  := {}
<FN> = PDV_VP_8   := {}
<FN> = Kn_MP_Prih := {}
<FN> = Kup_MP     := {}
<FN> = PDV_MP_18  := {}
<FN> = PDV_MP_8   := {}
<FN> = Kup_Ino    := {}
<FN> = Dob_Avans  := {}
<FN> = PDV_DA_18  := {}
<FN> = PDV_DA_8   := {}
<FN> = Kup_Avans  := {}
<FN> = PDV_PA_18  := {}
<FN> = PDV_PA_8   := {}
<FN> = PDV_INO_OSL:= {}
<FN> = PP_IO      := {}
<FN> = PDV_IO_18  := {}
<FN> = PDV_IO_8   := {}
<FN> = _aSt_Dob   := {}
<FN> = _aSt_Kup   := {}
<FN> = _aVNAL_NE := {GLK_PSNal}
<FN> = cPDV_sPOPDV := {}
<FN> = _aKorek_TOT := {}
<FN> = Fn_IO('PDV_GET.IO')
<FN> = l_Obrada := .T.
<FN> = s18 := pStopa(c_Opsta,I_Dod)
<FN> = s8  := pStopa(c_Posebna,I_Dod)
<FN> = s5  := pStopa(c_Polj,I_Dod)
<FN> = s18 := IF(s18=0,20,s18)
<FN> = s8  := IF(s8=0,10,s8)
<FN> = s5  := IF(s5=0,8,s5)
<FN> = c18:=AllTrim(str_k(s18))
<FN> = c8:=AllTrim(str_k(s8))
<FN> = c5:=AllTrim(str_k(s5))
<FN> = x57Osn8    := 0
<FN> = x57Osn18   := 0
<FN> = x57PDV8    := 0
<FN> = x57PDV18   := 0
<FN> = x57MOsn8   := 0
<FN> = x57MOsn18  := 0
<FN> = x57MPDV8   := 0
<FN> = x57MPDV18  := 0
<FN> = nBezPrava  := 0
<FN> = nCL_10     := 0
<FN> = t_Deo2_PDV := 0
<FN> = izDob_Dom  := 0
<FN> = izDob_Ino  := 0
<FN> = izKup_VP   := 0
<FN> = izKup_MP   := 0
<FN> = izKup_Ino  := 0
<FN> = izDomUvoz := 0
<FN> = aC_Knjige := {'UR','U0','PO','UV','DA','IR','MP','IZ','PA','IO','SK','SD','TT'}
<FN> = aN_Knjige := {'Knjiga ulaznih ra~una', 'Knjiga ulaznih ra~una ( deo II - bez PDV-a )', 'Knjiga ulaznih ra~una - poljoprivrednik', 'Knjiga ulaznih ra~una - uvoz', 'Knjiga datih avansa', 'Knjiga izlaznih ra~una', 'Knjiga izlaznih ra~una - maloprodaja', 'Knjiga izlaznih ra~una - izvoz', 'Knjiga primljenih avansa', 'Knjiga - interni obracun PDV-a', 'Knjiga - povra}aj robe od kupaca', 'Knjiga - povra}aj robe dobavlja~ima', 'Knjiga - korekcija totala POPDV prijave'}
<FN> = aL_Knjige := array(Len(aC_Knjige))
<FN> = aL_Knjige := aFill(aL_Knjige,.F.)
<FN> = PP_IO_DP := {}
<IF> = Len(PP_IO)>0
<FN> = aEval(PP_IO,{|x,p| l:=('#'$x), x:=strTran(x,'#',''), c := IF(Left(x,1)$"DP",substr(x,2),x), aAdd(PP_IO_DP,{c,IF(Left(x,1)$"DP",Left(x,1),""),l}), PP_IO[p]:=c })
<ENDIF>
<IF> = Len(PDV_IO_18)>0
<FN> = aEval(PDV_IO_18,{|x,p| c := IF(Left(x,1)$"DP",substr(x,2),x), aAdd(PP_IO_DP,{c,IF(Left(x,1)$"DP",Left(x,1),""),.F.}), PDV_IO_18[p]:=c })
<ENDIF>
<IF> = Len(PDV_IO_8)>0
<FN> = aEval(PDV_IO_8,{|x,p| c := IF(Left(x,1)$"DP",substr(x,2),x), aAdd(PP_IO_DP,{c,IF(Left(x,1)$"DP",Left(x,1),""),.F.}), PDV_IO_8[p]:=c })
<ENDIF>
<IF> = Len(_aSt_Dob)>0
<FOR> = {'v',1,Len(_aSt_Dob)}
<FN> = c := _aSt_Dob[v]
<IF> = Left(c,1) $ "DP"
<FN> = cDP := Left(c,1)
<FN> = c := substr(c,2)
<ELSE>
<FN> = cDP := IF(Left(c,1)='5','D','P')
<ENDIF>
<FN> = p:=At(':',c)
<IF> = p > 0
<FN> = cSt := substr(c,p+1)
<FN> = c := Left(c,p-1)
<ELSE>
<FN> = cSt := ''
<ENDIF>
<FN> = _aSt_Dob [v] := {cDP,c,cSt}
<FN> = aAdd (Dob_Dom,c)
<NEXT>
<ENDIF>
<IF> = Len(_aSt_Kup)>0
<FOR> = {'v',1,Len(_aSt_Kup)}
<FN> = c := _aSt_Kup[v]
<IF> = Left(c,1) $ "DP"
<FN> = cDP := Left(c,1)
<FN> = c := substr(c,2)
<ELSE>
<FN> = cDP := IF(Left(c,1)='6','P','D')
<ENDIF>
<FN> = p:=At(':',c)
<IF> = p > 0
<FN> = cSt := substr(c,p+1)
<FN> = c := Left(c,p-1)
<ELSE>
<FN> = cSt := ''
<ENDIF>
<FN> = _aSt_Kup [v] := {cDP,c,cSt}
<FN> = aAdd (Kup_VP,c)
<NEXT>
<ENDIF>
<FN> = aKn_PP  := {}
<FN> = aEval(Dob_Dom,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Dob_Ino,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Kup_VP,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Kup_MP,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Kup_Ino,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Dob_Dom,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Dob_Avans,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Kup_Avans,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(PP_IO,{|x| aAdd(aKn_PP,x)})
<FN> = aEval(Kn_MP_Prih,{|x| aAdd(aKn_PP,x)})
<FN> = aKn_PDV := {}
<FN> = aEval(PDV_Ul_18,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_Ul_8,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_Ino_18,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_Ino_8,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_Polj,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_VP_18,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_VP_8,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_MP_18,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_MP_8,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_DA_18,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_DA_8,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_PA_18,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_PA_8,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_INO_OSL,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_IO_8,{|x| aAdd(aKn_PDV,x)})
<FN> = aEval(PDV_IO_18,{|x| aAdd(aKn_PDV,x)})
<FN> = aT_Osn18  := array(Len(aC_Knjige))
<FN> = aT_Osn8   := array(Len(aC_Knjige))
<FN> = aT_PDV18  := array(Len(aC_Knjige))
<FN> = aT_PDV8   := array(Len(aC_Knjige))
<FN> = aT_SaPDV  := array(Len(aC_Knjige))
<FN> = aT_BezPDV := array(Len(aC_Knjige))
<FN> = aT_NeuPDV := array(Len(aC_Knjige))
<FN> = aT_Osn18  := aFill(aT_Osn18,0)
<FN> = aT_Osn8   := aFill(aT_Osn8,0)
<FN> = aT_PDV18  := aFill(aT_PDV18,0)
<FN> = aT_PDV8   := aFill(aT_PDV8,0)
<FN> = aT_SaPDV  := aFill(aT_SaPDV,0)
<FN> = aT_BezPDV := aFill(aT_BezPDV,0)
<FN> = aT_NeuPDV := aFill(aT_NeuPDV,0)
<FN> = I_N1:=IF(I_N1=0,1,I_N1)
<FN> = I_N2:=IF(I_N2=0,9999,I_N2)
<FN> = l_Print := .F.
<FN> = lSayNeuPDV := .F.
<FN> = lBrisiPOPDV:= .F.
<IF> = l_Obrada
<FN> = lTestP     := ChoiceYN('Provera knji`enja istog iznosa u nalogu na kontu poreza u istom nalogu ? ',.F.)
<FN> = lTestUP    := ChoiceYN('Provera u~esnika u PDV-u ?',.F.)
<FN> = lSayNeuPDV := ChoiceYN('Prikaz isklju~enih stavova za obra~un PDV-a ?',.T.)
<FN> = lBrisiPOPDV:= ChoiceYN('Brisanje POPDV stavova u nalozima i ponovni predlog istih ?',.F.)
<ENDIF>
<OPEN_BASE> = {dbName,l_Obrada,  {'TIP','C',2,0},  {'RBR','N',4,0},  {'DAT_NAL','D',8,0},  {'BRDOK','C',22,0},  {'VK','C',128,0},  {'DAT_DOK','D',8,0},  {'DAT_PRIJ','D',8,0},  {'NALOG','C',8,0},  {'RBR_U_NAL','N',5,0},  {'NAZIV','C',25,0},  {'ADRESA','C',25,0},  {'PIB','C',13,0},  {'PDV','L',1,0},  {'UOSN_O','N',14,2},  {'UOSN_P','N',14,2},  {'UPOR_O','N',14,2},  {'UPOR_P','N',14,2},  {'UIZNOS','N',14,2},  {'USTAT','C',1,0},  {'USRC','C',1,0},  {'UERR','C',200,0},  {'NEU_PDV','N',12,2},  {'BEZ_PDV','N',12,2},  {'SA_PDV','N',12,2},  {'OSN18','N',12,2},  {'OSN8','N',12,2},  {'PDV18','N',12,2},  {'PDV8','N',12,2},  {'PDVU','N',12,2},  {'KONTO','C',40,0},  {'NE_PDV18','N',12,2},  {'NE_PDV8','N',12,2},  {'BEZ_PDV18','N',12,2},  {'BEZ_PDV8','N',12,2},  {'INO_OSL','N',12,2},  {'VRSTA','C',1,0},  {'POPDV_STAV','C',6,0},  {'PDV_STP_1','C',8,0},  {'PDV_STI_1','N',12,2},  {'PDV_STP_2','C',8,0},  {'PDV_STI_2','N',12,2},  {'PDV_STP_3','C',8,0},  {'PDV_STI_3','N',12,2},  {'PDV_STP_4','C',8,0},  {'PDV_STI_4','N',12,2},  {'PDV_STP_5','C',8,0},  {'PDV_STI_5','N',12,2},  {'PDV_STP_6','C',8,0},  {'PDV_STI_6','N',12,2},  {'PDV_STP_7','C',8,0},  {'PDV_STI_7','N',12,2},  {'PDV_STP_8','C',8,0},  {'PDV_STI_8','N',12,2},  {'PDV_STP_9','C',8,0},  {'PDV_STI_9','N',12,2},  {'PDV_YES0' ,'C',9,0},  {'SEF_VEZE' ,'C',254,0},  {'SEF_BOX'  ,'C',2,0},  {'SEF_ID'   ,'C',12,0},  {'ERAC_ID'  ,'C',12,0},  {'PPDV_ID'  ,'C',12,0},  {'OZNDOK'   ,'C',1,0},  {'ERAC_MSG' ,'C',10,0}}
<FN> = cA_DBF := ""
<DBF_NAME> = cA_DBF
<FN> = aPDV_sPOPDV := {}
<IF> = l_Obrada
<FN> = IF(Sw_Ansi,Set_ANSI(),)
<FN> = __sec__ := seconds()
<FN> = ___n1 := ___n2 := 0
<IF> = Len(cPDV_sPOPDV)>0
<FN> = aPDV_sPOPDV := RunCMD("PDV_SPOP.CMD")
<ENDIF>
<FN> = _aZbir_PDV := {}
<FOR> = {'v',1,Len(aPOPDV_Stav)}
<FN> = aAdd (_aZbir_PDV,{aPOPDV_Stav[v,1],0,0,0,0,0,0,0,0,0})
<NEXT>
<FN> = _aStat_Err := {}
<FN> = _aStat2_Err := {}
<PRINT_YX> = {'DN_LOG',0}
// Za sva konta koja se proveravaju polje IOS_DUG se postavlja na nulu, a POPDV stav se brise po izboru
<IF> = lTestP
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,PadR('Test istih iznosa u nalogu',40))
<FN> = cSQL := "SELECT * FROM F_NALOG WHERE STATUS<>' ' AND DATUM>="+d2Sqlc(I_Dod)+" AND DATUM<="+d2Sqlc(I_Ddo)+" ORDER BY VNAL,NALOG"
<FN> = USE_SQL (cSQL)
<FN> = cAlias1 := Alias()
<DO> = {cAlias1,,,'.T.'}
<FN> = xVN := VNAL
<FN> = xNal:= NALOG
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+xVN+'-'+xNal+'   '+Stat_Do())
<FN> = cSQL := "SELECT * FROM GLK WHERE VNAL='"+xVN+"' AND NALOG='"+xNal+"'"+IF(Empty(c_SQL_OJ),'',' AND '+c_SQL_OJ)+" ORDER BY KONTO"
<FN> = USE_SQL (cSQL)
<FN> = cAlias2 := Alias()
<FN> = axKn := {}
<DO> = {cAlias2,,,'.T.'}
<IF> = aScan (aKn_PDV,{|y| Left(KONTO,Len(y))==y}) > 0
<FN> = x := aScan (axKn,{|y| y[1]==KONTO .and. ( (Val(y[2])<>0 .and. y[2]==lTrim(str_z(DUG))) .or. (Val(y[3])<>0 .and. y[3]==lTrim(str_z(POT))) ) })
<IF> = x > 0
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Na kontu:'+AllTrim(KONTO)+' postoje knji`enja istog iznosa pod rbr.'+lTrim(str(axKn[x,4]))+' i rbr.'+lTrim(str(RBR,6))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = aAdd(axKn,{KONTO,lTrim(str_z(DUG)),lTrim(str_z(POT)),RBR})
<ENDIF>
<ENDDO>
<FN> = Close_SQL()
<ENDDO>
<FN> = Close_SQL()
<FN> = Wnd_Clr (1,1,4,41)
<ENDIF>
<FN> = __aOzD := {'F','O','Z','S','K','D'}
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (1/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Interni obracun PDV-a',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',PP_IO) }
<IF> = Len(PP_IO)=0
<FN> = aAdd(_a,"1=2")
<ENDIF>
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = _aRepl_ := {}
<FN> = _aKn_ := {}
<FN> = cAlias1 := Alias()
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<FN> = p := aScan(PP_IO_DP,{|x| x[1]==Left(KONTO,len(x[1]))})
<FN> = cDP := Left(IF(p=0,'',PP_IO_DP [p,2])+'P',1)
<FN> = lOsn := ! IF(p=0,.F.,PP_IO_DP [p,3])
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = !lOsn .and. ( OSN_POR<>0 .or. __oP <> 0 )
<FN> = lOsn := .T.
<ENDIF>
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<LOOP> = IF(cDP='D',DUG,POT) = 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","IO")
<LOOP>
<ENDIF>
<FN> = i_PDV_27V := 0
<FN> = i_PDV_27N := 0
<FN> = i_PDV_47V := 0
<FN> = i_PDV_47N := 0
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = lIO  := ( "INT.OBR" $ Upper(VK) .or. Left(VK,3)=="IO:" )
<FN> = x_Izn := 0
<FN> = lImaPor := .F.
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP> = .T.
<ENDIF>
<FN> = _a:= {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = l27 := l47 := .F.
<FN> = aRcn := {}
<FN> = _aKn_ := {}
<FN> = __uRows := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<FN> = aAdd(__uRows,{KONTO,DUG,POT,VK,OSN_POR,IF(isField('OSN_PORP'),OSN_PORP,0),SUBANAL})
<LOOP> = IOS_DUG<>0
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = aScan(PDV_IO_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = p := aScan(PP_IO_DP,{|x| x[1]==Left(KONTO,len(x[1]))})
<FN> = c_DP := IF(p=0,'',PP_IO_DP [p,2])
<IF> = Empty(c_DP)
<FN> = c_DP := IF(Left(KONTO,2)='27','D','P')
<ENDIF>
<IF> = IF(c_DP='D',DUG,POT)<>0
<FN> = aAdd (aRcn,Recno())
<IF> = Left(KONTO,2)='27'
<FN> = i_PDV_27V := i_PDV_27V + IF(c_DP='D',DUG,POT)
<FN> = l27 := .T.
<ELSE>
<FN> = i_PDV_47V := i_PDV_47V + IF(c_DP='D',DUG,POT)
<FN> = l47 := .T.
<ENDIF>
<ENDIF>
<ENDIF>
<IF> = aScan(PDV_IO_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = p := aScan(PP_IO_DP,{|x| x[1]==Left(KONTO,len(x[1]))})
<FN> = c_DP := IF(p=0,'',PP_IO_DP [p,2])
<IF> = Empty(c_DP)
<FN> = c_DP := IF(Left(KONTO,2)='27','D','P')
<ENDIF>
<IF> = IF(c_DP='D',DUG,POT)<>0
<FN> = aAdd (aRcn,Recno())
<IF> = Left(KONTO,2)='27'
<FN> = i_PDV_27N := i_PDV_27N + IF(c_DP='D',DUG,POT)
<FN> = l27 := .T.
<ELSE>
<FN> = i_PDV_47N := i_PDV_47N + IF(c_DP='D',DUG,POT)
<FN> = l47 := .T.
<ENDIF>
<ENDIF>
<ENDIF>
<IF> = KONTO==xKn .and. xPP==SUBANAL .and. !( NE_U_PDV .or. ('NEUPDV' $ Upper(VK)) )
<FN> = x_Izn := x_Izn + IF(cDP='P',POT,DUG) - IF(lRn_DP,IF(cDP='P',DUG,POT),0)
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<FN> = aAdd (aRcn,Recno())
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<IF> = !l47 .and. !lIO
<FN> = Close_SQL()
<LOOP>
<ENDIF>
<FOR> = {'v',1,Len(aRcn)}
<FN> = dbGoto(aRcn[v]) ; isLockRepl ('IOS_DUG',-1)
<NEXT>
<FN> = Close_SQL()
<FN> = x2 := x_Izn
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = OSN_POR <> 0 .or. __oP <> 0
<FN> = x2 := OSN_POR + __oP
<ENDIF>
<FN> = x_Osn8 := x_Osn18 := 0
<IF> = lOsn
<FN> = x_Osn18 := x2
<IF> = (i_PDV_27N<>0 .or. i_PDV_47N<>0) .and. (i_PDV_27V=0 .and. i_PDV_47V=0)
<FN> = x_Osn8 := x2
<FN> = x_Osn18 := 0
<ENDIF>
<IF> = (i_PDV_27V<>0 .or. i_PDV_47V<>0) .and. (i_PDV_27N<>0 .or. i_PDV_47N<>0)
<IF> = i_PDV_27N <> 0 .and. s8>0
<FN> = _x := Int_MP(i_PDV_27N / (s8/100))
<FN> = x_Osn8 := _x
<FN> = x_Osn18 := x2-_x
<ELSE>
<IF> = i_PDV_47N <> 0 .and. s8>0
<FN> = _x := Int_MP(i_PDV_47N / (s8/100))
<FN> = x_Osn8 := _x
<FN> = x_Osn18 := x2-_x
<ENDIF>
<ENDIF>
<ENDIF>
<ENDIF>
<FN> = __uSrc := RunCMD('PDV_USRC.CMD',__uRows,{}, {}, {}, {},xKn,xPP,{OSN_POR,__oP},VK,{s18,s8})
<FN> = __uDoc := RunCMD('PDV_UTOT.CMD',x_Izn,__uSrc[1],__uSrc[2],{i_PDV_27V,i_PDV_27N},{i_PDV_47V,i_PDV_47N},{s18,s8},__uSrc[4],.T.,.T.,_nToler)
<IF> = !Empty(__uSrc[5])
<FN> = __uDoc[6] := .F.
<FN> = __uDoc[8] := __uDoc[8]+' '+__uSrc[5]
<ENDIF>
<IF> = !__uDoc[6]
<FN> = l_Print := .T.
<FN> = __uPrint := {}
<FN> = aAdd(__uPrint,'> Nalog:'+VNAL+'-'+NALOG+', Rbr.'+LTrim(Str(RBR,6)))
<FN> = aAdd(__uPrint,'  Dokument: '+BRDOK)
<FN> = aAdd(__uPrint,'  PROVERA UKUPNIH OSNOVICA I PDV:')
<FN> = aAdd(__uPrint,'  '+__uDoc[8])
<FN> = aAdd(__uPrint,'  Opsta stopa: osnovica='+LTrim(Str(__uDoc[1],18,2))+' PDV='+LTrim(Str(__uDoc[3],18,2)))
<FN> = aAdd(__uPrint,'  Posebna stopa: osnovica='+LTrim(Str(__uDoc[2],18,2))+' PDV='+LTrim(Str(__uDoc[4],18,2)))
<FN> = aAdd(__uPrint,'  Iznos racuna='+LTrim(Str(__uDoc[5],18,2)))
<FOR> = {'__uLine',1,Len(__uPrint)}
<FOR> = {'__uPart',1,Int((Len(__uPrint[__uLine])+67)/68)}
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<PRINT> = SubStr(__uPrint[__uLine],(__uPart-1)*68+1,68)
<NEXT>
<NEXT>
<ENDIF>
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<ADD_REC> = {{'DAT_NAL',mDatNal},  {'BRDOK',IF(Left(RunCMD('PDV_PPST.CMD',VK),3)=='IO:',substr(RunCMD('PDV_PPST.CMD',VK),4),BRDOK)},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'PIB',x[4]},  {'OZNDOK', __cOzD },  {'TIP',aC_Knjige[10]},  {'SA_PDV'   , x_Izn },  {'BEZ_PDV'  , IF(lOsn,x2,0) },  {'PDV18'    , i_PDV_27V },  {'PDV8'     , i_PDV_27N },  {'BEZ_PDV18', x_Osn18 },  {'BEZ_PDV8' , x_Osn8  },  {'OSN18' , i_PDV_47V },  {'OSN8'  , i_PDV_47N }}
<REPL> = {{'UOSN_O',__uDoc[1]},{'UOSN_P',__uDoc[2]},{'UPOR_O',__uDoc[3]},{'UPOR_P',__uDoc[4]},{'UIZNOS',__uDoc[5]},{'USTAT',IF(__uDoc[6],'V','E')},{'USRC',__uDoc[7]},{'UERR',__uDoc[8]}}
<FN> = RunCMD("PDV_STSG.CMD")
<FN> = aL_Knjige[10] := .T.
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (2/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga ulaznih ra~una - doma}i dobavlja~i',40))
<FN> = aKn_5 := {}
<FN> = aEval(_aSt_Dob,{|x| IF(x[1]='D',aAdd(aKn_5,x[2]),) })
<IF> = Len(aKn_5) = 0
<FN> = c := "GLK.POT<>0"
<ELSE>
<FN> = c := "IIF("+SQL_aLike('GLK.KONTO',aKn_5)+",GLK.DUG,GLK.POT)<>0"
<ENDIF>
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo}, c , 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',Dob_Dom) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = cAlias1 := Alias()
<FN> = is_PORP := isField('OSN_PORP')
<FN> = _aRepl_ := {}
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',Left(KONTO,1)=='5'}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = x[5] .and. (('NIJE U' $ Upper(VK)) .or. ('NIJEU' $ Upper(VK)) )
<FN> = x[5] := .F.
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","UR")
<LOOP>
<ENDIF>
<FN> = i_PDV18   := 0
<FN> = i_PDV8    := 0
<FN> = i_PDVPolj := 0
<FN> = i_NE18    := 0
<FN> = i_NE8     := 0
<FN> = xVD  := BRDOK
<FN> = xVK  := VK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<IF> = ! x[5] .and. Empty(xPP) .and. ('0%' $ VK)
<FN> = x[5] := .T.
<ENDIF>
<FN> = z_Osn8  := 0
<FN> = z_Osn18 := 0
<FN> = lUvoz := .F.
<FN> = lIma47m := .F.
<FN> = lIma47v := .F.
<FN> = x_Izn := 0
<FN> = iz_Zatv := 0
<FN> = lImaPor := .F.
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP> = .T.
<ENDIF>
<FN> = _a:= {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<FN> = pp1 := At('[$',xVK)
<FN> = pp2 := At(']',xVK)
<IF> = pp1>0 .and. pp2>pp1
<FN> = cc5 := substr(xVK,pp1,pp2-pp1+1)
<FN> = cc5 := substr(cc5,2)
<FN> = aAdd(_a,"VK LIKE '%"+cc5+"%'")
<ENDIF>
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,c_SQL_OJ)
<ENDIF>
<FN> = _lIznBez_ := 0
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<FN> = __uRows := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<FN> = aAdd(__uRows,{KONTO,DUG,POT,VK,OSN_POR,IF(isField('OSN_PORP'),OSN_PORP,0),SUBANAL})
<LOOP> = IOS_DUG<>0
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = DUG <> 0
<IF> = aScan(PDV_Ul_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_Ul_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_Polj,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDVPolj := i_PDVPolj + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_Ino_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<FN> = lUvoz := .T.
<ENDIF>
<IF> = aScan(PDV_Ino_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<FN> = lUvoz := .T.
<ENDIF>
<ENDIF>
<IF> = POT<>0
<IF> = aScan(PDV_MP_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma47m := .T.
<ENDIF>
<IF> = aScan(PDV_MP_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma47m := .T.
<ENDIF>
<IF> = aScan(PDV_VP_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma47v := .T.
<ENDIF>
<IF> = aScan(PDV_VP_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma47v := .T.
<ENDIF>
<ENDIF>
<IF> = KONTO==xKn .and. lImaPor .and. xPP<>SUBANAL .and. POT <> 0
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Postoje vi{e knji`enja na kontu ('+AllTrim(xKn)+') po istom dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = p5 := aScan(aKn_5,{|x| x==Left(xKn,Len(x)) })
<LOOP> = (!lRn_DP.and.(IF(p5>0,POT,DUG) <> 0))
<IF> = KONTO==xKn .and. xPP==SUBANAL .and. !( NE_U_PDV .or. ('NEUPDV' $ Upper(VK)) )
<FN> = x_Izn := x_Izn + IF(p5>0,DUG,POT) - IF(lRn_DP,DUG,0)
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<FN> = x2_Izn := POT - IF(lRn_DP,DUG,0)
<FN> = iz_Zatv := iz_Zatv + IF(p5>0,DUG,POT)
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = __oP := IF(is_PORP,OSN_PORP,0)
<IF> = ! lImaPor
<IF> = OSN_POR <> 0 .or. __oP <> 0
<IF> = is_PORP
<FN> = i_NE18 := i_NE18 + OSN_POR*s18/100
<FN> = i_NE8  := i_NE8  + __oP*s8/100
<FN> = _lIznBez_ := OSN_POR + __oP + i_NE18 + i_NE8
<ELSE>
<FN> = i_NE18 := i_NE18 + if(c18+'%' $ VK,OSN_POR*s18/100,0)
<FN> = i_NE8  := i_NE8  + if(c8+'%' $ VK .and.!(c18+'%'$VK),OSN_POR*s8/100,0)
<FN> = _lIznBez_ := OSN_POR + i_NE18 + i_NE8
<ENDIF>
<ELSE>
<FN> = i_NE18 := i_NE18 + if(c18+'%' $ VK,x2_Izn*s18/(100+s18),0)
<FN> = i_NE8  := i_NE8  + if(c8+'%' $ VK .and.!(c18+'%'$VK),x2_Izn*s8/(100+s8),0)
<ENDIF>
<ENDIF>
<IF> = !( OSN_POR <> 0 .or. __oP <> 0 )
<IF> = ( p:=at('OSN18:',Upper(VK)) ) > 0
<FN> = z_Osn18 := z_Osn18 + Val(substr(VK,p+6))
<ELSE>
<IF> = ( p:=at('OSN'+c18+':',Upper(VK)) ) > 0
<FN> = z_Osn18 := z_Osn18 + Val(substr(VK,p+4+Len(c18)))
<ENDIF>
<ENDIF>
<IF> = ( p:=at('OSN8:',Upper(VK)) ) > 0
<FN> = z_Osn8 := z_Osn8 + Val(substr(VK,p+5))
<ELSE>
<IF> = ( p:=at('OSN'+c8+':',Upper(VK)) ) > 0
<FN> = z_Osn8 := z_Osn8 + Val(substr(VK,p+4+Len(c8)))
<ENDIF>
<ENDIF>
<ENDIF>
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<FN> = Close_SQL ()
<IF> = (lIma47m .or. lIma47v) .and. x_Izn < 0
<FN> = x_Izn := - x_Izn
<ENDIF>
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = !lTestUP .and. !x[5] .and. lImaPor
<FN> = x[5] := .T.
<ENDIF>
<FN> = __l18 := (c18+'%' $ VK)
<FN> = __l8  := (c8+'%' $ VK)
<IF> = lImaPor .and. ( __l18 .or. __l8 ) .and. OSN_POR=0 .and. __oP=0
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Proverite da li je ispravno postojanje ulaznog PDV-a obzirom na opis '+IF(__l18,c18,'')+IF(__l8,c8,'')+"%"
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = pp := i_PDV18+i_PDV8+i_PDVPolj
<FN> = __uSrc := RunCMD('PDV_USRC.CMD',__uRows,PDV_Ul_18,PDV_Ul_8,PDV_DA_18,PDV_DA_8,xKn,xPP,{OSN_POR,__oP},VK,{s18,s8})
<IF> = !lUvoz .and. !__uSrc[6] .and. Empty(__uSrc[5])
<FN> = __uTax47 := {0,0}
<IF> = lIma47m .or. lIma47v
<FN> = __uTax47 := {i_PDV18,i_PDV8}
<ELSE>
<IF> = Len(__uRows)>0
<FOR> = {'__u47I',1,Len(__uRows)}
<FN> = __u47Row := __uRows[__u47I]
<FN> = __u47Account := __u47Row[1]
<IF> = Left(__u47Account,2)=='47' .and. __u47Row[2]<>0
<FN> = __u47General := AScan(PDV_VP_18,{|q| Left(__u47Account,Len(q))==q})>0 .or. AScan(PDV_MP_18,{|q| Left(__u47Account,Len(q))==q})>0
<FN> = __u47Special := AScan(PDV_VP_8,{|q| Left(__u47Account,Len(q))==q})>0 .or. AScan(PDV_MP_8,{|q| Left(__u47Account,Len(q))==q})>0
<IF> = __u47General .and. __u47Special
<FN> = __uSrc[5] := 'Konto PDV na 47 je dodeljen obema stopama.'
<ELSE>
<IF> = __u47General
<FN> = __uTax47[1] += __u47Row[2]
<ENDIF>
<IF> = __u47Special
<FN> = __uTax47[2] += __u47Row[2]
<ENDIF>
<ENDIF>
<ENDIF>
<NEXT>
<ENDIF>
<ENDIF>
<IF> = Empty(__uSrc[5]) .and. (__uTax47[1]<>0 .or. __uTax47[2]<>0)
<FN> = __uSrc[3] := __uTax47
<FN> = __uSrc[6] := .T.
<ENDIF>
<ENDIF>
<FN> = __uIsIO := ("INT.OBR" $ Upper(xVK) .or. Left(xVK,3)=="IO:")
<FN> = __uIOFull := {0,0}
<FOR> = {'__uIOI',1,Len(__uRows)}
<FN> = __uIORow := __uRows[__uIOI]
<FN> = __uIOAccount := __uIORow[1]
<IF> = Left(__uIOAccount,2)=='47'
<FN> = __uIODir := AScan(PP_IO_DP,{|q| q[1]==Left(__uIOAccount,Len(q[1]))})
<FN> = __uIOValue := IF(IF(__uIODir==0,'P',PP_IO_DP[__uIODir,2])=='D',__uIORow[2],__uIORow[3])
<FN> = __uIOGeneral := AScan(PDV_IO_18,{|q| Left(__uIOAccount,Len(q))==q})>0
<FN> = __uIOSpecial := AScan(PDV_IO_8,{|q| Left(__uIOAccount,Len(q))==q})>0
<IF> = __uIOGeneral .and. __uIOSpecial
<FN> = __uSrc[5] += ' Konto internog PDV na 47 je dodeljen obema stopama.'
<ELSE>
<IF> = __uIOGeneral
<FN> = __uIOFull[1] += __uIOValue
<ENDIF>
<IF> = __uIOSpecial
<FN> = __uIOFull[2] += __uIOValue
<ENDIF>
<ENDIF>
<ENDIF>
<NEXT>
<FN> = __uIsIO := __uIsIO .or. __uIOFull[1]<>0 .or. __uIOFull[2]<>0
<FN> = __uDoc := RunCMD('PDV_UTOT.CMD',x_Izn,__uSrc[1],__uSrc[2],__uSrc[3],__uIOFull,{s18,s8},__uSrc[4],__uIsIO,x[5],_nToler,__uSrc[6])
<IF> = lUvoz
<FN> = __uSrc := RunCMD('PDV_USRC.CMD',__uRows,PDV_Ino_18,PDV_Ino_8,{}, {},xKn,xPP,{OSN_POR,__oP},VK,{s18,s8})
<FN> = __uDoc := RunCMD('PDV_UTOT.CMD',x_Izn,__uSrc[1],__uSrc[2],__uSrc[3],{0,0},{s18,s8},__uSrc[4],.F.,.T.,_nToler,__uSrc[6],.T.)
<ENDIF>
<IF> = !Empty(__uSrc[5])
<FN> = __uDoc[6] := .F.
<FN> = __uDoc[8] := __uDoc[8]+' '+__uSrc[5]
<ENDIF>
<IF> = !__uDoc[6]
<FN> = l_Print := .T.
<FN> = __uPrint := {}
<FN> = aAdd(__uPrint,'> Nalog:'+VNAL+'-'+NALOG+', Rbr.'+LTrim(Str(RBR,6)))
<FN> = aAdd(__uPrint,'  Dokument: '+BRDOK)
<FN> = aAdd(__uPrint,'  PROVERA UKUPNIH OSNOVICA I PDV:')
<FN> = aAdd(__uPrint,'  '+__uDoc[8])
<FN> = aAdd(__uPrint,'  Opsta stopa: osnovica='+LTrim(Str(__uDoc[1],18,2))+' PDV='+LTrim(Str(__uDoc[3],18,2)))
<FN> = aAdd(__uPrint,'  Posebna stopa: osnovica='+LTrim(Str(__uDoc[2],18,2))+' PDV='+LTrim(Str(__uDoc[4],18,2)))
<FN> = aAdd(__uPrint,'  Iznos racuna='+LTrim(Str(__uDoc[5],18,2)))
<FOR> = {'__uLine',1,Len(__uPrint)}
<FOR> = {'__uPart',1,Int((Len(__uPrint[__uLine])+67)/68)}
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<PRINT> = SubStr(__uPrint[__uLine],(__uPart-1)*68+1,68)
<NEXT>
<NEXT>
<ENDIF>
<FN> = x2 := 0
<FN> = x_Izn2 := x_Izn3 := 0
<FN> = x_Izn0 := x_Izn
<IF> = OSN_POR <> 0 .or. __oP <> 0
<IF> = _lIznBez_ = 0
<FN> = x2    := x_Izn - OSN_POR - __oP - pp
<ELSE>
<FN> = x2    := x_Izn - _lIznBez_
<ENDIF>
<FN> = x_Izn := OSN_POR + __oP + pp
<ENDIF>
<FN> = i_Osnov18 := i_Osnov8 := 0
<FN> = i_XOsnov18 := i_XOsnov8 := 0
<IF> = z_Osn18=0 .and. z_Osn8=0 .and. ( OSN_POR <> 0 .or. __oP <> 0 )
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := Int_MP(i_PDV18 /(s18/100))
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := Int_MP(i_PDV8 /(s8/100))
<ENDIF>
<IF> = OSN_POR <> 0
<FN> = i_XOsnov18 := OSN_POR - i_Osnov18
<IF> = Abs(i_XOsnov18) < 0.1
<FN> = i_Osnov18 := OSN_POR
<FN> = i_XOsnov18 := 0
<ENDIF>
<FN> = x_Izn2 := x_Izn2 + i_XOsnov18 * (1+s18/100)
<IF> = Abs(i_Osnov18) > Abs(OSN_POR)+0.5
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Preracunata osnovica (opsta stopa) je veca od unete osnovice !'
<ENDIF>
<ENDIF>
<IF> = __oP <> 0
<FN> = i_XOsnov8 := __oP - i_Osnov8
<IF> = Abs(i_XOsnov8) < 0.1
<FN> = i_Osnov8 := __oP
<FN> = i_XOsnov8 := 0
<ENDIF>
<FN> = x_Izn2 := x_Izn2 + i_XOsnov8 * (1+s8/100)
<IF> = Abs(i_Osnov8) > Abs(__oP)+0.5
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Preracunata osnovica (posebna stopa) je veca od unete osnovice !'
<ENDIF>
<ENDIF>
<FN> = x_Izn := i_Osnov18 + i_Osnov8 + i_PDV18 + i_PDV8
<FN> = x_Izn3 := x_Izn0 - x_Izn - x_Izn2
<IF> = x_Izn3 <> 0 .and. Abs(x_Izn3) < 0.1
<FN> = x_Izn := x_Izn + x_Izn3
<FN> = x_Izn3 := 0
<ENDIF>
<ELSE>
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := if (i_PDV8=0, x_Izn - i_PDV18 , Int_MP(i_PDV18 /(s18/100)) )
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := if (i_PDV18=0, x_Izn - i_PDV8, x_Izn - i_PDV8 - i_PDV18 - i_Osnov18 )
<ENDIF>
<IF> = z_Osn8<>0
<FN> = i_Osnov8  := z_Osn8
<ENDIF>
<IF> = z_Osn18<>0
<FN> = i_Osnov18 := z_Osn18
<ENDIF>
<ENDIF>
<IF> = ( x_Izn2 < 0 .and. x_Izn0 > 0 ) .or. ( x_Izn2 > 0 .and. x_Izn0 < 0 )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Racun je podeljen na knjigu sa PDV-om i knjigu bez PDV-a jer je uneta osnovica kod dobavljaca.'
<PRINT> = '  Ova preraspodela nema logike !'
<ENDIF>
<IF> = ! x[5] .and. (pp+i_NE8+i_NE18) != 0
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Poslovni partner ('+AllTrim(SUBANAL)+') nije u~esnik PDV-a a knji`ena je preneta poreza po dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = l_Poljopr := .F.
<IF> = i_PDVPolj <> 0 .or. At('POLJOPR',Upper(VK))>0
<IF> = i_PDV8<>0 .or. i_PDV18<>0
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Postoji preneta poreza '+c18+'% i/ili '+c8+'% i PDV poljop. po dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = x[5] := .T.
<FN> = i_PDV8   := i_PDVPolj
<FN> = i_Osnov8 := x_Izn - i_PDV8
<FN> = i_PDV18  := 0
<FN> = i_Osnov18:= 0
<FN> = l_Poljopr := .T.
<ENDIF>
<FN> = _lErr := .T.
<IF> = lUvoz .and. i_Osnov18=0.and.i_Osnov8=0
<FN> = _lErr := .F.
<ENDIF>
<IF> = i_PDVPolj = 0 .and. At('POLJOPR',Upper(VK))>0 .and. c5+'%' $ VK
<FN> = i_Osnov8 := i_Osnov8 * (1-s5/(100+s5))
<FN> = x_Izn := i_Osnov8
<ENDIF>
<IF> = (i_PDVPolj = 0 .and. At('POLJOPR',Upper(VK))>0) .or. (At('SAMO PDV',Upper(VK))>0 .or. At('SAMOPDV',Upper(VK))>0)
<FN> = _lErr := .F.
<ENDIF>
<IF> = OSN_POR=0 .and. IF(isField('OSN_PORP'),OSN_PORP,0)=0 .and. !lUvoz .and. z_Osn18=0 .and. z_Osn8=0 .and. i_PDVPolj=0
<FN> = __uBalanced := RunCMD('PDV_UBAL.CMD',x_Izn,{i_Osnov18,i_Osnov8},{i_PDV18,i_PDV8},{s18,s8},_nToler,.T.)
<FN> = i_Osnov18 := __uBalanced[1]
<FN> = i_Osnov8 := __uBalanced[2]
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = _lErr .and. ( l_Err .or. ( i_Osnov18 <> 0 .and. Abs(Int_MP(i_Osnov18 * (s18/100)) - i_PDV18)>_nToler ) )  .and. (OSN_POR=0 .and. __oP=0)
<FN> = l_Print := .T.
<PRINT> = '>1 Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c18+'% ('+lTrim(str_z(i_Osnov18))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV18))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = _lErr .and. ( l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * if(i_PDVPolj<>0,s5,s8)/100) - i_PDV8)>_nToler ) ) .and. OSN_POR=0 .and. __oP=0
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+if(i_PDVPolj<>0,c5,c8)+'% ('+lTrim(str_z(i_Osnov8))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV8))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<ADD_REC> = {{'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]}}
<REPL> = {{'UOSN_O',__uDoc[1]},{'UOSN_P',__uDoc[2]},{'UPOR_O',__uDoc[3]},{'UPOR_P',__uDoc[4]},{'UIZNOS',__uDoc[5]},{'USTAT',IF(__uDoc[6],'V','E')},{'USRC',__uDoc[7]},{'UERR',__uDoc[8]}}
<IF> = lIma47m .or. lIma47v
<FN> = nK_No := IF(lIma47m.or.lIma47v,12,7)
<FN> = aL_Knjige [nK_No] := .T.
<REPL> = {{'TIP',aC_Knjige [nK_No] },  {'SA_PDV'   , x_Izn },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<FN> = RunCMD("PDV_STSG.CMD")
<LOOP>
<ENDIF>
<IF> = lUvoz
<FN> = aL_Knjige[4] := .T.
<REPL> = {{'TIP',aC_Knjige[4]},  {'SA_PDV'   , 0 },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<FN> = izDomUvoz := izDomUvoz + x_Izn
<IF> = 'BEZOSN' $ Upper(VK)
<REPL> = {{'OSN18'    , 0 }, {'OSN8'     , 0 }}
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<LOOP>
<ENDIF>
<IF> = at('UVOZ',Upper(VK)) > 0 .and. pp = 0
<FN> = aL_Knjige[4] := .T.
<FN> = izDomUvoz := izDomUvoz + x_Izn
<FN> = izDob_Ino := izDob_Ino + iz_Zatv
<REPL> = {{'TIP',aC_Knjige[4]}, {'SA_PDV',x_Izn}}
<FN> = RunCMD("PDV_STSG.CMD")
<LOOP>
<ELSE>
<FN> = izDob_Dom := izDob_Dom + iz_Zatv
<ENDIF>
<IF> = ! x[5]
<REPL> = {{'NEU_PDV',x_Izn}}
<ELSE>
<IF> = .F. .and. isField('OSN_PORP') .and. ( i_PDVPolj = 0 .and. At('POLJOPR',Upper(VK))=0 )
<IF> = i_PDV18 <> 0 .and. s18 > 0 .and. Abs ( i_Osnov18 - Int_MP(i_PDV18 / (s18/100)) ) > 0.1
<FN> = i_Osnov18 := Int_MP(i_PDV18 / (s18/100) )
<ENDIF>
<IF> = i_PDV8 <> 0 .and. s8 > 0 .and. Abs ( i_Osnov8 - Int_MP(i_PDV8 / (s8/100)) ) > 0.1
<FN> = i_Osnov8 := Int_MP(i_PDV8 / (s8/100) )
<ENDIF>
<IF> = Abs(i_Osnov8-OSN_PORP) > .5 .and. OSN_PORP <> 0
<FN> = i_XOsnov8 := OSN_PORP-i_Osnov8
<ENDIF>
<IF> = Abs(i_Osnov18-OSN_POR) > .5 .and. OSN_POR <> 0
<FN> = i_XOsnov18 := OSN_POR-i_Osnov18
<ENDIF>
<IF> = (i_XOsnov18 <> 0 .or. i_XOsnov8 <> 0)
<FN> = xx := x_Izn - (i_XOsnov18 + i_XOsnov8 + i_PDV18 + i_PDV8)
<IF> = Abs(xx) < .5
<IF> = i_PDV18 = 0
<FN> = i_XOsnov8 -= xx
<ELSE>
<FN> = i_XOsnov18 -= xx
<ENDIF>
<ENDIF>
<IF> = Abs(x_Izn - (i_Osnov18 + i_Osnov8 + i_PDV18 + i_PDV8)) > .5
<FN> = x_Izn2 := x_Izn0 - x_Izn
<ENDIF>
<ENDIF>
<ENDIF>
// iznosi knjige za obveznika PDV-a
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = pp = 0
<FN> = x_Izn2 := 0
<IF> = i_PDVPolj = 0 .and. At('POLJOPR',Upper(VK))>0
<REPL> = {{'BEZ_PDV'  , x_Izn   },  {'OSN8'     , x_Izn   }}
<FN> = x_Izn2 := 0
<ELSE>
<IF> = __oP <> 0 .or. OSN_POR<>0
<REPL> = {{'BEZ_PDV'  , IF(_lIznBez_=0,x_Izn,_lIznBez_)   },  {'OSN18'    , OSN_POR },  {'OSN8'     , __oP },  {'NE_PDV18' , i_NE18 },  {'NE_PDV8'  , i_NE8  },  {'BEZ_PDV18' , OSN_POR },  {'BEZ_PDV8'  , __oP }}
<ELSE>
<REPL> = {{'BEZ_PDV'  , IF(_lIznBez_=0,x_Izn,_lIznBez_)   },  {'OSN18'    , IF(i_NE8=0,x_Izn-i_NE18-i_NE8,0) },  {'OSN8'     , IF(i_NE8=0,0,x_Izn-i_NE18-i_NE8) },  {'NE_PDV18' , IF(i_NE18<0,0,i_NE18) },  {'NE_PDV8'  , IF(i_NE8<0,0,i_NE8)  },  {'BEZ_PDV18' , if(c18+'%' $ VK,x_Izn,0) },  {'BEZ_PDV8'  , if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0)  }}
<ENDIF>
<ENDIF>
<ELSE>
<IF> = .F.
<IF> = __oP <> 0 .and. Abs(i_Osnov8 - __oP) < 1
<FN> = i_Osnov8 := __oP
<FN> = x_Izn := x_Izn0
<ENDIF>
<IF> = OSN_POR <> 0 .and. Abs(i_Osnov18 - OSN_POR) < 1
<FN> = i_Osnov18 := OSN_POR
<FN> = x_Izn := x_Izn0
<ENDIF>
<FN> = __n := x_Izn - (i_Osnov18+i_Osnov8+i_PDV18+i_PDV8)
<IF> = Abs(__n) < 0.05
<IF> = i_Osnov18 <> 1
<FN> = i_Osnov18 += __n
<ELSE>
<FN> = i_Osnov8 += __n
<ENDIF>
<ELSE>
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '    ne slaze se sa unetim osnovicama + PDV = '+lTrim(str_z(i_Osnov18+i_Osnov8+i_PDV18+i_PDV8))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<ENDIF>
// iznosi knjige sa prethodnim porezom
<IF> = ! l_Obrada
// Kod internog obracuna
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<IF> = .F.
<IF> = x_Izn <> x_Izn0
<IF> = OSN_POR<>0 .and. OSN_POR<>i_Osnov18
<FN> = i_XOsnov18 := OSN_POR - i_Osnov18
<IF> = Abs(i_XOsnov18) > 0.03
<FN> = x_Izn2 := x_Izn2 + i_XOsnov18 * (1+s18/100)
<ENDIF>
<ENDIF>
<IF> = __oP<>0 .and. __oP<>i_Osnov8
<FN> = i_XOsnov8 := __oP - i_Osnov8
<IF> = Abs(i_XOsnov8) > 0.03
<FN> = x_Izn2 := x_Izn2 + i_XOsnov8 * (1+s8/100)
<ENDIF>
<ENDIF>
<FN> = x_Izn := x_Izn0
<ENDIF>
<ENDIF>
<ENDIF>
<ENDIF>
// knjiga prema vrsti racuna
// racun poljoprivrednika, racun bez PDV-a ili racun sa PDV-om

<IF> = i_PDVPolj <> 0 .or. At('POLJOPR',Upper(VK))>0
<REPL> = {{'TIP',aC_Knjige[3]}}
<FN> = aL_Knjige[3] := .T.
<ELSE>
<FN> = z := dbName+'->SA_PDV'
<FN> = z := &z
<IF> = z=0
<REPL> = {{'TIP',aC_Knjige[2]}}
<FN> = aL_Knjige[2] := .T.
<ELSE>
<REPL> = {{'TIP',aC_Knjige[1]}}
<FN> = aL_Knjige[1] := .T.
<ENDIF>
<ENDIF>
<IF> = 'BEZOSN' $ Upper(VK)
<REPL> = {{'OSN18'    , 0 }, {'OSN8'     , 0 }}
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<IF> = 'NEKAM' $ Upper(VK)
<FN> = x2 := 0
<ENDIF>
<IF> = x_Izn2 <> 0 .and. (i_XOsnov18 <> 0 .or. i_XOsnov8 <> 0)
<ADD_REC> = {{'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]}}
<REPL> = {{'USTAT','C'}}
<REPL> = {{'TIP',aC_Knjige[2]}}
<FN> = aL_Knjige[2] := .T.
<IF> = .F.
<FN> = x3 := i_XOsnov18 + i_XOsnov8 + Int_MP(i_XOsnov18 * s18/100) + Int_MP(i_XOsnov8 * s8/100)
<FN> = x2 := x_Izn2 - x3
<FN> = x_Izn2 := x3
<IF> = Abs(x2) < 0.1
<FN> = x2 := 0
<ENDIF>
<ENDIF>
<REPL> = {{'BEZ_PDV'  , x_Izn2   },  {'OSN18'    , i_XOsnov18 },  {'OSN8'     , i_XOsnov8 },  {'NE_PDV18' , i_XOsnov18 * s18/100 },  {'NE_PDV8'  , i_XOsnov8 * s8/100 },  {'BEZ_PDV18', 0 },  {'BEZ_PDV8' , 0 }}
<FN> = RunCMD("PDV_STSG.CMD",,.T.)
<FN> = i_XOsnov18 := i_XOsnov8 := 0
<ENDIF>
<IF> = str_z(x_Izn3) <> str_z(0)
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<ADD_REC> = {{'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]}}
<REPL> = {{'USTAT','C'}}
<REPL> = {{'BEZ_PDV'  , x_Izn3 }}
<REPL> = {{'TIP',aC_Knjige[2]}}
<FN> = aL_Knjige[2] := .T.
<IF> = 'BEZOSN' $ Upper(VK)
<REPL> = {{'OSN18'    , 0 }, {'OSN8'     , 0 }}
<ENDIF>
<IF> = x_Izn3 > 0
<FN> = RunCMD("PDV_STSG.CMD",,.T.)
<ENDIF>
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (3/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga ulaznih ra~una - ino dobavlja~i',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo},{'GLK.POT<>',0}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',Dob_Ino) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = cAlias1 := Alias()
<FN> = _aRepl_ := {}
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","UV")
<LOOP>
<ENDIF>
<FN> = i_PDV18   := 0
<FN> = i_PDV8    := 0
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = lImaPor := .F.
<FN> = x_Izn := 0
<FN> = x_Osn18 := 0
<FN> = x_Osn8  := 0
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP> = .T.
<ENDIF>
<FN> = _a := {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<FN> = __uRows := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<FN> = aAdd(__uRows,{KONTO,DUG,POT,VK,OSN_POR,IF(isField('OSN_PORP'),OSN_PORP,0),SUBANAL})
<LOOP> = IOS_DUG<>0
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = DUG<>0 .and. aScan(PDV_Ino_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = DUG<>0 .and. aScan(PDV_Ino_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = POT<>0 .and. KONTO==xKn .and. lImaPor .and. xPP<>SUBANAL
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Postoje vi{e knji`enja na kontu ('+AllTrim(xKn)+') po istom dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<LOOP> = (!lRn_DP.and.(DUG<>0))
<IF> = KONTO==xKn .and. xPP==SUBANAL .and. !( NE_U_PDV .or. ('NEUPDV' $ Upper(VK)) )
<FN> = x_Izn := x_Izn + POT - IF(lRn_DP,DUG,0)
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<IF> = ( p:=at('OSN18:',Upper(VK)) ) > 0
<FN> = x_Osn18 := x_Osn18 + Val(substr(VK,p+6))
<ELSE>
<IF> = ( p:=at('OSN'+c18+':',Upper(VK)) ) > 0
<FN> = x_Osn18 := x_Osn18 + Val(substr(VK,p+4+Len(c18)))
<ENDIF>
<ENDIF>
<IF> = ( p:=at('OSN8:',Upper(VK)) ) > 0
<FN> = x_Osn8 := x_Osn8 + Val(substr(VK,p+5))
<ELSE>
<IF> = ( p:=at('OSN'+c8+':',Upper(VK)) ) > 0
<FN> = x_Osn8 := x_Osn8 + Val(substr(VK,p+4+Len(c8)))
<ENDIF>
<ENDIF>
<IF> = lOsn_Auto
<IF> = i_PDV18 <> 0 .and. s18 > 0
<FN> = x_Osn18 := i_PDV18 / (s18/100)
<ENDIF>
<IF> = i_PDV8 <> 0 .and. s8 > 0
<FN> = x_Osn8 := i_PDV8 / (s8/100)
<ENDIF>
<ENDIF>
<FN> = izDob_Ino := izDob_Ino + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<FN> = Close_SQL ()
<FN> = pp := i_PDV18+i_PDV8
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<FN> = __uSrc := RunCMD('PDV_USRC.CMD',__uRows,PDV_Ino_18,PDV_Ino_8,{}, {},xKn,xPP,{OSN_POR,__oP},VK,{s18,s8})
<FN> = __uDoc := RunCMD('PDV_UTOT.CMD',x_Izn,__uSrc[1],__uSrc[2],__uSrc[3],{0,0},{s18,s8},__uSrc[4],.F.,.T.,_nToler,__uSrc[6],.T.)
<IF> = !Empty(__uSrc[5])
<FN> = __uDoc[6] := .F.
<FN> = __uDoc[8] := __uDoc[8]+' '+__uSrc[5]
<ENDIF>
<IF> = !__uDoc[6]
<FN> = l_Print := .T.
<FN> = __uPrint := {}
<FN> = aAdd(__uPrint,'> Nalog:'+VNAL+'-'+NALOG+', Rbr.'+LTrim(Str(RBR,6)))
<FN> = aAdd(__uPrint,'  Dokument: '+BRDOK)
<FN> = aAdd(__uPrint,'  PROVERA UKUPNIH OSNOVICA I PDV:')
<FN> = aAdd(__uPrint,'  '+__uDoc[8])
<FN> = aAdd(__uPrint,'  Opsta stopa: osnovica='+LTrim(Str(__uDoc[1],18,2))+' PDV='+LTrim(Str(__uDoc[3],18,2)))
<FN> = aAdd(__uPrint,'  Posebna stopa: osnovica='+LTrim(Str(__uDoc[2],18,2))+' PDV='+LTrim(Str(__uDoc[4],18,2)))
<FN> = aAdd(__uPrint,'  Iznos racuna='+LTrim(Str(__uDoc[5],18,2)))
<FOR> = {'__uLine',1,Len(__uPrint)}
<FOR> = {'__uPart',1,Int((Len(__uPrint[__uLine])+67)/68)}
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<PRINT> = SubStr(__uPrint[__uLine],(__uPart-1)*68+1,68)
<NEXT>
<NEXT>
<ENDIF>
<FN> = x2 := x_Izn
<IF> = OSN_POR <> 0 .or. __oP <> 0
<FN> = x_Izn := OSN_POR + __oP
<ENDIF>
<FN> = i_Osnov18 := 0
<FN> = i_Osnov8  := 0
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := if (i_PDV8=0, x_Izn, Int_MP(i_PDV18 /(s18/100)) )
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := if (i_PDV18=0, x_Izn, x_Izn - i_Osnov18 )
<ENDIF>
<FN> = x_Izn := x2
<IF> = (i_PDV18 = 0 .and. i_PDV8 = 0) .and. OSN_POR <> 0
<FN> = x_Osn18 := OSN_POR
<FN> = i_Osnov18 := OSN_POR
<ENDIF>
<IF> = x_Osn18 <> 0 .or. x_Osn8 <> 0
<FN> = i_Osnov18 := x_Osn18
<IF> = __oP <> 0
<FN> = i_Osnov8  := OSN_PORP
<ELSE>
<FN> = i_Osnov8  := x_Osn8
<ENDIF>
<ENDIF>
<IF> = i_Osnov8=0 .and. i_Osnov18=0 .and. __oP <> 0
<FN> = i_Osnov8 := __oP
<FN> = x_Osn8 := __oP
<ENDIF>
<FN> = _lErr := .T.
<IF> = (i_Osnov18<>0.or.i_Osnov8<>0).and.(i_PDV18=0 .and. i_PDV8=0)
<FN> = _lErr := .F.
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = _lErr .and. ( l_Err .or. ( i_Osnov18 <> 0 .and. Abs(Int_MP(i_Osnov18 * (s18/100)) - i_PDV18)>_nToler ) .and. i_PDV18<>0  )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c18+'% ('+lTrim(str_z(i_Osnov18))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV18))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * (s8/100)) - i_PDV8)>_nToler .and. i_PDV8<>0 )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c8+'% ('+lTrim(str_z(i_Osnov8))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV8))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = _nK_ := IF(x_Izn<0.and.i_PDV18=0.and.i_PDV8=0.and.!('STORNO'$Upper(VK)),8,4)
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<FN> = aL_Knjige[_nK_] := .T.
<ADD_REC> = {{'TIP',aC_Knjige[_nK_]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]}}
<REPL> = {{'UOSN_O',__uDoc[1]},{'UOSN_P',__uDoc[2]},{'UPOR_O',__uDoc[3]},{'UPOR_P',__uDoc[4]},{'UIZNOS',__uDoc[5]},{'USTAT',IF(__uDoc[6],'V','E')},{'USRC',__uDoc[7]},{'UERR',__uDoc[8]}}
<IF> = x_Izn < 0 .and. !('STORNO'$Upper(VK))
<FN> = x_Izn := - x_Izn
<ENDIF>
<IF> = 'BEZNAKN' $ Upper(VK)
<FN> = x_Izn := 0
<ENDIF>
<IF> = (x_Osn18<>0 .or. x_Osn8<>0) .and. i_PDV18=0 .and. i_PDV8=0
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  }}
<ELSE>
<IF> = pp = 0 .and. at('UVOZ',Upper(VK)) = 0
<IF> = __oP <> 0
<REPL> = {{'BEZ_PDV'  , x_Izn},  {'BEZ_PDV18' , OSN_POR },  {'BEZ_PDV8'  , __oP }}
<ELSE>
<REPL> = {{'BEZ_PDV'  , x_Izn},  {'BEZ_PDV18' , if(c18+'%' $ VK,x_Izn,0) },  {'BEZ_PDV8'  , if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0) }}
<ENDIF>
<ELSE>
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<ENDIF>
<ENDIF>
<IF> = 'BEZOSN' $ Upper(VK)
<REPL> = {{'OSN18'    , 0 }, {'OSN8'     , 0 }}
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (4/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga izlaznih ra~una - maloprodaja',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo},{'GLK.DUG<>',0}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',Kup_MP) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = USE_SQL (cSQL)
<FN> = cAlias1 := Alias()
<FN> = _aRepl_ := {}
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := srch_fld(a_K_SIF,{{'SIFRA',KONTO}},'NAZIV')
<FN> = x := {x,'','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","MP")
<LOOP>
<ENDIF>
<IF> = aMP_Mag <> NIL .and. !empty(SIFOJ)
<LOOP> = aScan (aMP_Mag,{|x| x==SIFOJ }) = 0
<ENDIF>
<FN> = i_PDV18   := 0
<FN> = i_PDV8    := 0
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = lBezPrava := ( 'BEZPRAVA' $ Upper(VK) )
<FN> = lCL_10    := ( 'CL.10' $ Upper(VK) )
<FN> = lIma27 := .F.
<FN> = lImaPor := .F.
<FN> = lKnVir := IF ( Kup_MP[1] == Left(xKn,Len(Kup_MP[1])) , .T., .F. )
<FN> = lMP_Rn  := ! ( Len(Kn_MP_Prih)>0 .and. lKnVir )
<FN> = x_Izn := 0
<FN> = _l57 := .F.
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP>
<ENDIF>
<FN> = _a := {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<DO> = {cAlias2,,,'.T.'}
<IF> = aMP_Mag <> NIL .and. !empty(SIFOJ)
<LOOP> = aScan (aMP_Mag,{|x| x==SIFOJ }) = 0
<ENDIF>
<IF> = Left(KONTO,2)='57'
<FN> = _l57 := .T.
<ENDIF>
<LOOP> = IOS_DUG<>0
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = POT <> 0
<IF> = Len(Kn_MP_Prih)>0 .and. lKnVir
<IF> = aScan(Kn_MP_Prih,{|x| Left(KONTO,Len(x))==x})>0
<FN> = lMP_Rn := .T.
<ENDIF>
<ENDIF>
<ENDIF>
<ENDDO>
<FN> = Close_SQL()
<LOOP> = ! lMP_Rn
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP>
<ENDIF>
<FN> = _a := {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<LOOP> = IOS_DUG<>0
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = aMP_Mag <> NIL .and. !empty(SIFOJ)
<LOOP> = aScan (aMP_Mag,{|x| x==SIFOJ }) = 0
<ENDIF>
<IF> = POT <> 0
<IF> = aScan(PDV_MP_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_MP_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<ENDIF>
<IF> = DUG<>0
<IF> = aScan(PDV_UL_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma27 := .T.
<ENDIF>
<IF> = aScan(PDV_UL_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma27 := .T.
<ENDIF>
<ENDIF>
<IF> = DUG<>0 .and. aScan(Kup_MP,{|x| Left(KONTO,Len(x))==x})>0 .and. lImaPor .and. xPP<>SUBANAL
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Postoje vi{e knji`enja na kontu ('+AllTrim(xKn)+') po istom dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<LOOP> = (!lRn_DP.and.(POT <> 0 .and. DUG=0))
<IF> = aMP_Mag <> NIL .and. !empty(SIFOJ)
<LOOP> = aScan (aMP_Mag,{|x| x==SIFOJ }) = 0
<ENDIF>
<IF> = (pp:=aScan(Kup_MP,{|x| Left(KONTO,Len(x))==x})>0)
<FN> = x_Izn := x_Izn + DUG - IF(lRn_DP,POT,0)
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<FN> = izKup_MP := izKup_MP + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<FN> = Close_SQL()
<IF> = lIma27 .and. x_Izn < 0
<FN> = x_Izn := - x_Izn
<ENDIF>
<FN> = pp := i_PDV18+i_PDV8
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<FN> = x2 := 0
<IF> = OSN_POR <> 0 .or. __oP <> 0
<FN> = x2 := x_Izn
<FN> = x_Izn := OSN_POR + __oP + pp
<FN> = x2 -= x_Izn
<ENDIF>
<FN> = i_Osnov18 := 0
<FN> = i_Osnov8  := 0
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := if (i_PDV8=0, x_Izn - i_PDV18 , Int_MP(i_PDV18 /(s18/100)) )
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := if (i_PDV18=0, x_Izn - i_PDV8, x_Izn - i_PDV8 - i_PDV18 - i_Osnov18 )
<ENDIF>
<IF> = OSN_POR=0 .and. IF(isField('OSN_PORP'),OSN_PORP,0)=0
<FN> = __uBalanced := RunCMD('PDV_UBAL.CMD',x_Izn,{i_Osnov18,i_Osnov8},{i_PDV18,i_PDV8},{s18,s8},_nToler,.T.)
<FN> = i_Osnov18 := __uBalanced[1]
<FN> = i_Osnov8 := __uBalanced[2]
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov18 <> 0 .and. Abs(Int_MP(i_Osnov18 * (s18/100)) - i_PDV18)>_nToler )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c18+'% ('+lTrim(str_z(i_Osnov18))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV18))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * (s8/100)) - i_PDV8)>_nToler )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c8+'% ('+lTrim(str_z(i_Osnov8))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV8))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = nK_No := IF(lIma27,11,7)
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<FN> = aL_Knjige[nK_No] := .T.
<ADD_REC> = {{'TIP',aC_Knjige[nK_No]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',if(empty(x[1]),'Pazar - gotovina',x[1])},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]}}
<IF> = lIma27
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<ELSE>
<IF> = pp = 0
<REPL> = {{'BEZ_PDV'  , x_Izn},  {'BEZ_PDV18' , if(c18+'%' $ VK,x_Izn,0) },  {'BEZ_PDV8'  , if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0) }}
<ELSE>
<IF> = _l57
<FN> = x57MOsn18 := x57MOsn18 + i_Osnov18
<FN> = x57MOsn8  := x57MOsn8 + i_Osnov8
<FN> = x57MPDV18 := x57MPDV18 + i_PDV18
<FN> = x57MPDV8  := x57MPDV8 + i_PDV8
<REPL> = {{'VRSTA','5'}}
<ENDIF>
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<IF> = x2 <> 0
<FN> = x_Izn := x2
<REPL> = {{'BEZ_PDV'  , x_Izn},  {'BEZ_PDV18' , if(c18+'%' $ VK,x_Izn,0) },  {'BEZ_PDV8'  , if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0) }}
<IF> = lBezPrava
<FN> = nBezPrava := nBezPrava + x_IZn
<ENDIF>
<IF> = lCL_10
<FN> = nCL_10 := nCL_10 + x_IZn
<ENDIF>
<ENDIF>
<ENDIF>
<ENDIF>
<IF> = 'BEZOSN' $ Upper(VK)
<REPL> = {{'OSN18'    , 0 }, {'OSN8'     , 0 }}
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (5/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga izlaznih ra~una - ne maloprodaja',40))
<FN> = aKn_6 := {}
<FN> = aEval(_aSt_Kup,{|x| IF(x[1]='P',aAdd(aKn_6,x[2]),) })
<IF> = Len(aKn_6) = 0
<FN> = c := "GLK.DUG<>0"
<ELSE>
<FN> = c := "IIF("+SQL_aLike('GLK.KONTO',aKn_6)+",GLK.POT,GLK.DUG)<>0"
<ENDIF>
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo},c, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',Kup_VP) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = cAlias1 := Alias()
<FN> = _aRepl_ := {}
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","IR")
<LOOP>
<ENDIF>
<IF> = aMP_Mag <> NIL .and. !empty(SIFOJ)
<LOOP> = aScan (aMP_Mag,{|x| x==SIFOJ }) > 0
<ENDIF>
<FN> = i_PDV18   := 0
<FN> = i_PDV8    := 0
<FN> = lBezPrava := ( 'BEZPRAVA' $ Upper(VK) )
<FN> = lCL_10    := ( 'CL.10' $ Upper(VK) )
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = lIma27 := .F.
<FN> = lImaPor := .F.
<FN> = x_Izn := 0
<FN> = _l57 := .F.
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP>
<ENDIF>
<FN> = _a := {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<IF> = aMP_Mag <> NIL .and. !empty(SIFOJ)
<LOOP> = aScan (aMP_Mag,{|x| x==SIFOJ }) > 0
<ENDIF>
<IF> = Left(KONTO,2)='57'
<FN> = _l57 := .T.
<ENDIF>
<LOOP> = IOS_DUG<>0
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = DUG<>0
<IF> = aScan(PDV_UL_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma27 := .T.
<ENDIF>
<IF> = aScan(PDV_UL_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lIma27 := .T.
<ENDIF>
<ENDIF>
<IF> = POT <> 0
<IF> = aScan(PDV_VP_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_VP_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<ENDIF>
<FN> = p6 := aScan(aKn_6,{|x| x==Left(xKn,Len(x)) })
<IF> = IF(p6>0,POT,DUG)<>0 .and. KONTO==xKn .and. xPP==SUBANAL .and. !( NE_U_PDV .or. ('NEUPDV' $ Upper(VK)) )
<FN> = x_Izn := x_Izn + IF(p6>0,POT-DUG,DUG-POT)
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<FN> = izKup_VP := izKup_VP + IF(p6>0,DUG,POT)
<FN> = isLockRepl ('IOS_DUG',-1)
<ENDIF>
<IF> = DUG<>0 .and. KONTO==xKn .and. lImaPor .and. xPP<>SUBANAL
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Postoje vi{e knji`enja na kontu ('+AllTrim(xKn)+') po istom dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<FN> = Close_SQL()
<IF> = lIma27 .and. x_Izn < 0
<FN> = x_Izn := - x_Izn
<ENDIF>
<FN> = pp := i_PDV18+i_PDV8
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<FN> = x2 := 0
<IF> = OSN_POR <> 0 .or. __oP <> 0
<FN> = x2 := x_Izn
<FN> = x_Izn := OSN_POR + __oP + pp
<FN> = x2 -= x_Izn
<ENDIF>
<FN> = i_Osnov18 := 0
<FN> = i_Osnov8  := 0
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := if (i_PDV8=0, x_Izn - i_PDV18 , Int_MP(i_PDV18 /(s18/100)) )
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := if (i_PDV18=0, x_Izn - i_PDV8, x_Izn - i_PDV8 - i_PDV18 - i_Osnov18 )
<ENDIF>
<FN> = x2_Izn := 0
<IF> = l_SaiBezPP .and. ( i_PDV18<>0 .or. i_PDV8<>0 )
<FN> = n_Osnov18 := Int_MP(i_PDV18 / (s18/100) )
<FN> = n_Osnov8 := Int_MP(i_PDV8 / (s8/100) )
<IF> = ABS(x_Izn - n_Osnov18+n_Osnov8+i_PDV18+i_PDV8) > 1
<FN> = i_Osnov18 := n_Osnov18
<FN> = i_Osnov8 := n_Osnov8
<FN> = n := n_Osnov18+n_Osnov8+i_PDV18+i_PDV8
<FN> = x2_Izn := x_Izn - n
<FN> = x_Izn := n
<ENDIF>
<ENDIF>
<IF> = OSN_POR=0 .and. IF(isField('OSN_PORP'),OSN_PORP,0)=0
<FN> = __uBalanced := RunCMD('PDV_UBAL.CMD',x_Izn,{i_Osnov18,i_Osnov8},{i_PDV18,i_PDV8},{s18,s8},_nToler,.T.)
<FN> = i_Osnov18 := __uBalanced[1]
<FN> = i_Osnov8 := __uBalanced[2]
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov18 <> 0 .and. Abs(Int_MP(i_Osnov18 * (s18/100)) - i_PDV18)>_nToler )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c18+'% ('+lTrim(str_z(i_Osnov18))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV18))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * (s8/100)) - i_PDV8)>_nToler )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c8+'% ('+lTrim(str_z(i_Osnov8))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV8))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = nK_No := IF(lIma27,11,6)
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<FN> = aL_Knjige[nK_No] := .T.
<ADD_REC> = {{'TIP',aC_Knjige[nK_No]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]},  {'PDV',x[5]}}
<IF> = lIma27
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<ELSE>
<IF> = pp = 0
<IF> = 'CL.10'$Upper(VK) .or. c18+'%' $ VK
<FN> = _o20 := if(c18+'%' $ VK,x_Izn,0)
<FN> = _o10 := if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0)
<ELSE>
<FN> = _o20 := if(c18+'%' $ VK,x_Izn*(1-s18/(s18+100)),0)
<FN> = _o10 := if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn*(1-s8/(s8+100)),0)
<ENDIF>
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = __oP <> 0
<FN> = _o10 := __oP
<ENDIF>
<IF> = OSN_POR <> 0
<FN> = _o20 := OSN_POR
<ENDIF>
<IF> = ( '20%'$Upper(VK) .or. '10%'$Upper(VK) ) .and. ('$O'$Upper(VK) .or. '$Z'$Upper(VK) .or. 'KNJ.ODO'$Upper(VK) .or. 'KNJ.ZAD'$Upper(VK) .or. 'STORNO'$Upper(VK))
<REPL> = {{'SA_PDV'   , x_Izn },  {'OSN18'    , _o20  },  {'OSN8'     , _o10  }}
<ELSE>
<REPL> = {{'BEZ_PDV'   , x_Izn},  {'BEZ_PDV18' , _o20 },  {'BEZ_PDV8'  , _o10 }}
<ENDIF>
<IF> = lBezPrava
<FN> = nBezPrava := nBezPrava + x_IZn
<ENDIF>
<IF> = lCL_10
<FN> = nCL_10 := nCL_10 + x_IZn
<ENDIF>
<ELSE>
<IF> = _l57
<FN> = x57Osn18 := x57Osn18 + i_Osnov18
<FN> = x57Osn8  := x57Osn8 + i_Osnov8
<FN> = x57PDV18 := x57PDV18 + i_PDV18
<FN> = x57PDV8  := x57PDV8 + i_PDV8
<REPL> = {{'VRSTA','5'}}
<ENDIF>
<REPL> = {{'SA_PDV'   , x_Izn    },  {'BEZ_PDV'   , x2_Izn},  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<IF> = x2 <> 0
<FN> = x_Izn := x2
<REPL> = {{'BEZ_PDV'  , x_Izn},  {'BEZ_PDV18' , if(c18+'%' $ VK,x_Izn,0) },  {'BEZ_PDV8'  , if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0) }}
<IF> = lBezPrava
<FN> = nBezPrava := nBezPrava + x_IZn
<ENDIF>
<IF> = lCL_10
<FN> = nCL_10 := nCL_10 + x_IZn
<ENDIF>
<ENDIF>
<ENDIF>
<ENDIF>
<IF> = 'BEZOSN' $ Upper(VK)
<REPL> = {{'OSN18'    , 0 }, {'OSN8'     , 0 }}
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (6/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga izlaznih ra~una - ino kupci',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo},{'GLK.DUG<>',0}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',Kup_Ino) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = USE_SQL (cSQL)
<FN> = cAlias1 := Alias()
<FN> = _aRepl_ := {}
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","IZ")
<LOOP>
<ENDIF>
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = i_PDV18   := 0
<FN> = i_PDV8    := 0
<FN> = lImaPor   := .F.
<FN> = i_InoOsl := 0
<FN> = x_Izn := 0
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP>
<ENDIF>
<FN> = _a := {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<LOOP> = IOS_DUG<>0
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = aScan(PDV_INO_OSL,{|x| Left(KONTO,Len(x))==x}) > 0 .and. POT<>0
<FN> = i_InoOsl := i_InoOsl + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<ENDIF>
<IF> = POT <> 0
<IF> = aScan(PDV_VP_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_VP_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<ENDIF>
<LOOP> = (!lRn_DP.and.(POT<>0))
<IF> = KONTO==xKn .and. xPP==SUBANAL .and. !( NE_U_PDV .or. ('NEUPDV' $ Upper(VK)) )
<FN> = x_Izn := x_Izn + DUG - IF(lRn_DP,POT,0)
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<FN> = izKup_Ino := izKup_Ino + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<FN> = Close_SQL()
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = OSN_POR <> 0 .or. __oP <> 0
<FN> = x_Izn := OSN_POR + __oP
<ENDIF>
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<IF> = lImaPor
<FN> = i_Osnov18 := 0
<FN> = i_Osnov8  := 0
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := if (i_PDV8=0, x_Izn - i_PDV18 , Int_MP(i_PDV18 /(s18/100)) )
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := if (i_PDV18=0, x_Izn - i_PDV8, x_Izn - i_PDV8 - i_PDV18 - i_Osnov18 )
<ENDIF>
<FN> = _nK_ := 6
<FN> = aL_Knjige[_nK_] := .T.
<ADD_REC> = {{'TIP',aC_Knjige[_nK_]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]},  {'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<ELSE>
<FN> = _nK_ := IF(x_Izn<0.and.i_PDV18=0.and.i_PDV8=0.and.!('STORNO'$Upper(VK)),4,8)
<FN> = aL_Knjige[_nK_] := .T.
<ADD_REC> = {{'TIP',aC_Knjige[_nK_]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]},  {'INO_OSL',i_InoOsl},  {'BEZ_PDV',IF('STORNO'$Upper(VK),x_Izn,Abs(x_Izn))-i_InoOsl}}
<IF> = x_Izn<0.and.i_PDV18=0.and.i_PDV8=0.and.!('STORNO'$Upper(VK))
<FN> = x_Osn8 := x_Osn18 := 0
<IF> = ( p:=at('OSN18:',Upper(VK)) ) > 0
<FN> = x_Osn18 := x_Osn18 + Val(substr(VK,p+6))
<ELSE>
<IF> = ( p:=at('OSN'+c18+':',Upper(VK)) ) > 0
<FN> = x_Osn18 := x_Osn18 + Val(substr(VK,p+4+Len(c18)))
<ENDIF>
<ENDIF>
<IF> = ( p:=at('OSN8:',Upper(VK)) ) > 0
<FN> = x_Osn8 := x_Osn8 + Val(substr(VK,p+5))
<ELSE>
<IF> = ( p:=at('OSN'+c8+':',Upper(VK)) ) > 0
<FN> = x_Osn8 := x_Osn8 + Val(substr(VK,p+4+Len(c8)))
<ENDIF>
<ENDIF>
<IF> = OSN_POR <> 0 .or. __oP <> 0
<FN> = x_Osn8 := __oP
<FN> = x_Osn18 := OSN_POR
<ENDIF>
<REPL> = {{'OSN18' , x_Osn18 },  {'OSN8'  , x_Osn8  },  {'BEZ_PDV',x_Izn  }}
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (7/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga datih avansa',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo},{'GLK.DUG<>',0}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',Dob_Avans) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = cAlias1 := Alias()
<FN> = _aRepl_ := {}
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","DA")
<LOOP>
<ENDIF>
<FN> = i_PDV18   := 0
<FN> = i_PDV8    := 0
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = xVK := VK
<FN> = lRnOpis := ( Left(AllTrim(RunCMD('PDV_PPST.CMD',xVK)),1)=='[' .and. Right(AllTrim(RunCMD('PDV_PPST.CMD',xVK)),1)==']' )
<FN> = lImaPor := .F.
<FN> = x_Izn := 0
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP>
<ENDIF>
<FN> = _a := {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a)
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<FN> = __uRows := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<IF> = !lRnOpis .or. AllTrim(RunCMD('PDV_PPST.CMD',xVK))==AllTrim(RunCMD('PDV_PPST.CMD',VK))
<FN> = aAdd(__uRows,{KONTO,DUG,POT,VK,OSN_POR,IF(isField('OSN_PORP'),OSN_PORP,0),SUBANAL})
<ENDIF>
<LOOP> = IOS_DUG<>0 .or. DUG=0
<LOOP> = IF(lRnOpis,!(AllTrim(RunCMD('PDV_PPST.CMD',xVK))==AllTrim(RunCMD('PDV_PPST.CMD',VK))),.F.)
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = aScan(PDV_DA_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_DA_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + DUG
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = KONTO==xKn .and. xPP==SUBANAL .and. !( NE_U_PDV .or. ('NEUPDV' $ Upper(VK)) )
<FN> = x_Izn := x_Izn + DUG
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<FN> = isLockRepl ('IOS_DUG',-1)
<ENDIF>
<IF> = KONTO==xKn .and. lImaPor .and. xPP<>SUBANAL
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Postoje vi{e knji`enja na kontu ('+AllTrim(xKn)+') po istom dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<FN> = Close_SQL()
<FN> = pp := i_PDV18+i_PDV8
<FN> = i_Osnov18 := 0
<FN> = i_Osnov8  := 0
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := if (i_PDV8=0, x_Izn - i_PDV18 , Int_MP(i_PDV18 /(s18/100)) )
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := if (i_PDV18=0, x_Izn - i_PDV8, x_Izn - i_PDV8 - i_PDV18 - i_Osnov18 )
<ENDIF>
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = __oP <> 0
<FN> = i_Osnov8 := __oP
<FN> = i_Osnov18 := OSN_POR
<ELSE>
<IF> = OSN_POR <> 0
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := OSN_POR
<ELSE>
<FN> = i_Osnov18 := OSN_POR
<ENDIF>
<ENDIF>
<ENDIF>
<IF> = OSN_POR=0 .and. IF(isField('OSN_PORP'),OSN_PORP,0)=0
<FN> = __uBalanced := RunCMD('PDV_UBAL.CMD',x_Izn,{i_Osnov18,i_Osnov8},{i_PDV18,i_PDV8},{s18,s8},_nToler,.T.)
<FN> = i_Osnov18 := __uBalanced[1]
<FN> = i_Osnov8 := __uBalanced[2]
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov18 <> 0 .and. Abs(Int_MP(i_Osnov18 * (s18/100)) - i_PDV18)>_nToler .and. i_PDV18<>0)
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c18+'% ('+lTrim(str_z(i_Osnov18))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV18))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * (s8/100)) - i_PDV8)>_nToler .and. i_PDV8<>0)
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c8+'% ('+lTrim(str_z(i_Osnov8))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV8))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = __uSrc := RunCMD('PDV_USRC.CMD',__uRows,PDV_DA_18,PDV_DA_8,PDV_Ul_18,PDV_Ul_8,xKn,xPP,{OSN_POR,__oP},VK,{s18,s8})
<FN> = __uIsIO := ("INT.OBR" $ Upper(xVK) .or. Left(xVK,3)=="IO:")
<FN> = __uIOFull := {0,0}
<FOR> = {'__uIOI',1,Len(__uRows)}
<FN> = __uIORow := __uRows[__uIOI]
<FN> = __uIOAccount := __uIORow[1]
<IF> = Left(__uIOAccount,2)=='47'
<FN> = __uIODir := AScan(PP_IO_DP,{|q| q[1]==Left(__uIOAccount,Len(q[1]))})
<FN> = __uIOValue := IF(IF(__uIODir==0,'P',PP_IO_DP[__uIODir,2])=='D',__uIORow[2],__uIORow[3])
<FN> = __uIOGeneral := AScan(PDV_IO_18,{|q| Left(__uIOAccount,Len(q))==q})>0
<FN> = __uIOSpecial := AScan(PDV_IO_8,{|q| Left(__uIOAccount,Len(q))==q})>0
<IF> = __uIOGeneral .and. __uIOSpecial
<FN> = __uSrc[5] += ' Konto internog PDV na 47 je dodeljen obema stopama.'
<ELSE>
<IF> = __uIOGeneral
<FN> = __uIOFull[1] += __uIOValue
<ENDIF>
<IF> = __uIOSpecial
<FN> = __uIOFull[2] += __uIOValue
<ENDIF>
<ENDIF>
<ENDIF>
<NEXT>
<FN> = __uIsIO := __uIsIO .or. __uIOFull[1]<>0 .or. __uIOFull[2]<>0
<FN> = __uDoc := RunCMD('PDV_UTOT.CMD',x_Izn,__uSrc[1],__uSrc[2],__uSrc[3],__uIOFull,{s18,s8},__uSrc[4],__uIsIO,x[5],_nToler,__uSrc[6])
<IF> = !Empty(__uSrc[5])
<FN> = __uDoc[6] := .F.
<FN> = __uDoc[8] := __uDoc[8]+' '+__uSrc[5]
<ENDIF>
<IF> = !__uDoc[6]
<FN> = l_Print := .T.
<FN> = __uPrint := {}
<FN> = aAdd(__uPrint,'> Nalog:'+VNAL+'-'+NALOG+', Rbr.'+LTrim(Str(RBR,6)))
<FN> = aAdd(__uPrint,'  Dokument: '+BRDOK)
<FN> = aAdd(__uPrint,'  PROVERA UKUPNIH OSNOVICA I PDV:')
<FN> = aAdd(__uPrint,'  '+__uDoc[8])
<FN> = aAdd(__uPrint,'  Opsta stopa: osnovica='+LTrim(Str(__uDoc[1],18,2))+' PDV='+LTrim(Str(__uDoc[3],18,2)))
<FN> = aAdd(__uPrint,'  Posebna stopa: osnovica='+LTrim(Str(__uDoc[2],18,2))+' PDV='+LTrim(Str(__uDoc[4],18,2)))
<FN> = aAdd(__uPrint,'  Iznos racuna='+LTrim(Str(__uDoc[5],18,2)))
<FOR> = {'__uLine',1,Len(__uPrint)}
<FOR> = {'__uPart',1,Int((Len(__uPrint[__uLine])+67)/68)}
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<PRINT> = SubStr(__uPrint[__uLine],(__uPart-1)*68+1,68)
<NEXT>
<NEXT>
<ENDIF>
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<FN> = aL_Knjige[5] := .T.
<ADD_REC> = {{'TIP',aC_Knjige[5]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]}}
<REPL> = {{'UOSN_O',__uDoc[1]},{'UOSN_P',__uDoc[2]},{'UPOR_O',__uDoc[3]},{'UPOR_P',__uDoc[4]},{'UIZNOS',__uDoc[5]},{'USTAT',IF(__uDoc[6],'V','E')},{'USRC',__uDoc[7]},{'UERR',__uDoc[8]}}
<IF> = pp = 0
<FN> = n1 := if(c18+'%' $ VK,x_Izn*s18/(100+s18),0)
<FN> = n2 := if(c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn*s8/(100+s8),0)
<FN> = n3 := if(c18+'%' $ VK,x_Izn,0)
<FN> = n4 := if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0)
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = OSN_POR <> 0 .or. __oP <> 0
<IF> = __oP <> 0
<FN> = n4 := __oP
<FN> = n3 := OSN_POR
<ELSE>
<IF> = n2 <> 0
<FN> = n4 := OSN_POR
<ELSE>
<FN> = n3 := OSN_POR
<ENDIF>
<ENDIF>
<FN> = n1 := if(c18+'%%' $ VK,x_Izn*s18/(100+s18),0)
<FN> = n2 := if(c8+'%%' $ VK .and.!(c18+'%'$VK),x_Izn*s8/(100+s8),0)
<ENDIF>
<FN> = p1 := IF('%%'$VK,1,0)*n1
<FN> = p2 := IF('%%'$VK,1,0)*n2
<FN> = o1 := n3-n1
<FN> = o2 := n4-n2
<IF> = OSN_POR <> 0
<FN> = o1 := OSN_POR
<FN> = p1 := o1 * s18/100
<ENDIF>
<IF> = __oP <> 0
<FN> = o2 := __oP
<FN> = p2 := o2 * s8/100
<ENDIF>
<REPL> = {{'BEZ_PDV'  , x_Izn},  {'NE_PDV18' , p1 },  {'NE_PDV8'  , p2 },  {'BEZ_PDV18', n3 },  {'BEZ_PDV8' , n4 },  {'OSN18'    , o1 },  {'OSN8'     , o2 }}
<ELSE>
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (8/8)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga primljenih avansa',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo},{'GLK.POT<>',0}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',Kup_Avans) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = cAlias1 := Alias()
<FN> = _aRepl_ := {}
<FN> = NVX_VT('START',cAlias1)
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+0,Wnd_x+33,SecToTime(abs(seconds()-__sec__)))
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<LOOP> = IOS_DUG <> 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD","PA")
<LOOP>
<ENDIF>
<FN> = i_PDV18   := 0
<FN> = i_PDV8    := 0
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = xVK := VK
<FN> = lRnOpis := ( Left(AllTrim(RunCMD('PDV_PPST.CMD',xVK)),1)=='[' .and. Right(AllTrim(RunCMD('PDV_PPST.CMD',xVK)),1)==']' )
<FN> = lImaPor := .F.
<FN> = x_Izn := 0
<FOR> = {'_s',1,Len(rTrim(BRDOK))}
<IF> = Asc(substr(BRDOK,_s,1))>126 .and. !Sw_Ansi
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6)),"Broj dokumenta: "+BRDOK,"Sadr`i nedozvoljeni simbol na poziciji br."+str(_s,2)+" -> "+substr(BRDOK,_s,1)+" !!!",,"Izmenite broj dokumenta da bi dobili korektan POPDV obracun.")
<ENDIF>
<NEXT>
<IF> = aScan(_aSimb_,{|x| x$BRDOK}) > 0
<FN> = Info ("Nalog: "+allTrim(VNAL)+"-"+allTrim(NALOG)+", Rbr "+ltrim(str(RBR,6))+".  Broj dokumenta sad`i nedozvoljeni simbol: "+_cSimb_,,"Mora se izmeniti u broju dokumenta !")
<STOP>
<ENDIF>
<FN> = _a := {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = USE_SQL (a_GLK,_a,'KONTO')
<FN> = cAlias2 := Alias()
<FN> = _aKn_ := {}
<FN> = NVX_VT('START',cAlias2)
<DO> = {cAlias2,,,'.T.'}
<LOOP> = IOS_DUG<>0
<LOOP> = IF(lRnOpis,!(AllTrim(RunCMD('PDV_PPST.CMD',xVK))==AllTrim(RunCMD('PDV_PPST.CMD',VK))),.F.)
<FN> = aAdd (_aKn_,{KONTO,DUG,POT,NE_U_PDV,VK,POPDV_STAV})
<IF> = POT <> 0
<IF> = aScan(PDV_PA_18,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV18 := i_PDV18 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<IF> = aScan(PDV_PA_8,{|x| Left(KONTO,Len(x))==x}) > 0
<FN> = i_PDV8 := i_PDV8 + POT
<FN> = isLockRepl ('IOS_DUG',-1)
<FN> = lImaPor := .T.
<ENDIF>
<ENDIF>
<IF> = POT<>0 .and. KONTO==xKn .and. lImaPor .and. xPP<>SUBANAL
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Postoje vi{e knji`enja na kontu ('+AllTrim(xKn)+') po istom dokumentu: '+BRDOK
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<LOOP> = (!lRn_DP.and.(DUG<>0))
<IF> = KONTO==xKn .and. xPP==SUBANAL .and. !( NE_U_PDV .or. ('NEUPDV' $ Upper(VK)) )
<FN> = x_Izn := x_Izn + POT - IF(lRn_DP,DUG,0)
<FN> = aAdd (_aRepl_,VNAL+NALOG+str(RBR,5))
<FN> = isLockRepl ('IOS_DUG',-1)
<ENDIF>
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias2)
<FN> = NVX_VT('CANCEL',cAlias2)
<FN> = Close_SQL()
<FN> = pp := i_PDV18+i_PDV8
<FN> = i_Osnov18 := 0
<FN> = i_Osnov8  := 0
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := if (i_PDV8=0, x_Izn - i_PDV18 , Int_MP(i_PDV18 /(s18/100)) )
<ENDIF>
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := if (i_PDV18=0, x_Izn - i_PDV8, x_Izn - i_PDV8 - i_PDV18 - i_Osnov18 )
<ENDIF>
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = __oP <> 0
<FN> = i_Osnov8 := __oP
<FN> = i_Osnov18 := OSN_POR
<ELSE>
<IF> = OSN_POR <> 0
<IF> = i_PDV8 <> 0
<FN> = i_Osnov8 := OSN_POR
<ELSE>
<IF> = i_PDV18 <> 0
<FN> = i_Osnov18 := OSN_POR
<ENDIF>
<ENDIF>
<ENDIF>
<ENDIF>
<IF> = OSN_POR=0 .and. IF(isField('OSN_PORP'),OSN_PORP,0)=0
<FN> = __uBalanced := RunCMD('PDV_UBAL.CMD',x_Izn,{i_Osnov18,i_Osnov8},{i_PDV18,i_PDV8},{s18,s8},_nToler,.T.)
<FN> = i_Osnov18 := __uBalanced[1]
<FN> = i_Osnov8 := __uBalanced[2]
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov18 <> 0 .and. Abs(Int_MP(i_Osnov18 * (s18/100)) - i_PDV18)>_nToler )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c18+'% ('+lTrim(str_z(i_Osnov18))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV18))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = l_Err := ( i_Osnov18=0.and.i_Osnov8=0.and.(i_PDV18<>0 .or. i_PDV8<>0) )
<IF> = l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * (s8/100)) - i_PDV8)>_nToler )
<FN> = l_Print := .T.
<PRINT> = '> Nalog:'+AllTRim(VNAL)+'-'+AllTrim(NALOG)+', Rbr.'+Alltrim(str(RBR,6))+', Konto: '+AllTrim(KONTO)+', Suban: '+AllTrim(SUBANAL)
<PRINT> = '  Iznos po veznom dokumentu ('+AllTrim(BRDOK)+') = '+lTrim(str_z(x_Izn))
<PRINT> = '  Izvedena osnovica '+c8+'% ('+lTrim(str_z(i_Osnov8))+') se ne slaze sa pronadjenim porezom = '+lTrim(str_z(i_PDV8))
<IF> = Max_Buf_Ln > 60
<EJECT>
<ENDIF>
<ENDIF>
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<FN> = aL_Knjige[9] := .T.
<ADD_REC> = {{'TIP',aC_Knjige[9]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]}}
<IF> = pp = 0
<FN> = n1 := if(c18+'%' $ VK,x_Izn*s18/(100+s18),0)
<FN> = n2 := if(c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn*s8/(100+s8),0)
<FN> = n3 := if(c18+'%' $ VK,x_Izn,0)
<FN> = n4 := if(c8<>c18 .and. c8+'%' $ VK .and.!(c18+'%'$VK),x_Izn,0)
<FN> = __oP := IF(isField('OSN_PORP'),OSN_PORP,0)
<IF> = OSN_POR <> 0 .or. __oP <> 0
<IF> = __oP <> 0
<FN> = n4 := __oP
<FN> = n3 := OSN_POR
<ELSE>
<IF> = n2 <> 0
<FN> = n4 := OSN_POR
<ELSE>
<FN> = n3 := OSN_POR
<ENDIF>
<ENDIF>
<FN> = n1 := if(c18+'%%' $ VK,x_Izn*s18/(100+s18),0)
<FN> = n2 := if(c8+'%%' $ VK .and.!(c18+'%'$VK),x_Izn*s8/(100+s8),0)
<ENDIF>
<FN> = p1 := IF('%%'$VK,1,0)*n1
<FN> = p2 := IF('%%'$VK,1,0)*n2
<FN> = o1 := n3-n1
<FN> = o2 := n4-n2
<IF> = OSN_POR <> 0
<FN> = o1 := OSN_POR
<ENDIF>
<IF> = __oP <> 0
<FN> = o2 := __oP
<ENDIF>
<REPL> = {{'BEZ_PDV'  , x_Izn},  {'NE_PDV18' , p1 },  {'NE_PDV8'  , p2 },  {'BEZ_PDV18', n3 },  {'BEZ_PDV8' , n4 },  {'OSN18'    , o1 },  {'OSN8'     , o2 }}
<ELSE>
<REPL> = {{'SA_PDV'   , x_Izn    },  {'OSN18'    , i_Osnov18 },  {'OSN8'     , i_Osnov8  },  {'PDV18'    , i_PDV18 },  {'PDV8'     , i_PDV8 }}
<ENDIF>
<FN> = RunCMD("PDV_STSG.CMD")
<ENDDO>
<FN> = NVX_VT('FLUSH',cAlias1)
<FN> = NVX_VT('CANCEL',cAlias1)
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+1,Wnd_x+1,'Proces (9/9)')
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Knjiga korekcije totala POPDV prijave',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',_aKorek_Tot) }
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = Say_YX (Wnd_y+2,Wnd_x+1,'Ukupno stavki: '+lTrim(str(Reccount(),10)))
<FN> = cAlias1 := Alias()
<FN> = _aRepl_ := {}
<FN> = _aIKor_Tot:={}
<DO> = {cAlias1,,,'.T.'}
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = aScan (_aRepl_,{|x| x==VNAL+NALOG+str(RBR,5)}) > 0
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<IF> = Empty(SUBANAL)
<FN> = x := {'','','','',.F.}
<ELSE>
<FN> = x := srch_fld(a_PP_SIF,'P'+gGS(KONTO)+SUBANAL,'{NAZIV,ADRESA,POSTA,PIB,PDV}')
<ENDIF>
<IF> = NE_U_PDV .or. ('NEUPDV' $ Upper(VK))
<IF> = lSayNeuPDV
<IF> = aScan (_aNeuPDV,{|x| x[1]==VNAL.and.x[2]==NALOG.and.x[3]==RBR})=0
<FN> = aAdd (_aNeuPDV,{VNAL,NALOG,RBR,KONTO,SUBANAL,DATUM,DUG,POT})
<ENDIF>
<ENDIF>
<LOOP>
<ENDIF>
<LOOP> = Left(VK,1) <> '$'
<FN> = p := At('=',VK)
<FN> = cSt := substr(Left(VK,p-1),2)
<IF> = !(':' $ cSt)
<FN> = cSt := cSt + ':1'
<ENDIF>
<FN> = cSt0 := Left(cSt,Len(cSt)-2)
<FN> = nIzn := Val(substr(VK,p+1))
<FN> = xVD  := BRDOK
<FN> = xVNal:= VNAL
<FN> = xNal := NALOG
<FN> = xKn  := KONTO
<FN> = xPP  := SUBANAL
<FN> = _nK_ := 13
<FN> = aL_Knjige[_nK_] := .T.
<FN> = __cOzD := ''
<FN> = aEval (__aOzD,{|x| IF(Empty(__cOzD) .and. '$'+x $ Upper(VK), __cOzD:=x ,) })
<IF> = Empty(__cOzD) .and. isField('ESERV') .and. isField('CODE')
<FN> = __cOzD := IF(rTrim(ESERV)=='UF','F', IF(rTrim(ESERV)=='UR', IF(CODE=='381','O',IF(CODE=='383','Z','')), '') )
<ENDIF>
<ADD_REC> = {{'TIP',aC_Knjige[_nK_]},  {'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'NAZIV',x[1]},  {'ADRESA',if(empty(x[3]),'',AllTrim(x[3])+', ')+x[2]},  {'OZNDOK', __cOzD },  {'PIB',x[4]},  {'POPDV_STAV',cSt0},  {'PDV_STP_1',cSt},{'PDV_STI_1',nIzn},  {'BEZ_PDV', nIzn }}
<FN> = p := aScan(_aIKor_TOT,{|x| x[1]==cSt0})
<IF> = p=0
<FN> = aAdd (_aIKor_TOT,{cSt0,0,0,0,0,0,0,0,0,0})
<FN> = p := Len(_aIKor_TOT)
<ENDIF>
<FN> = n := Val(Right(cSt,1))+1
<FN> = _aIKor_TOT[p,n] := _aIKor_TOT[p,n] + nIzn
<ENDDO>
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = t_id := t_ip := 0
<FN> = lPrvi := .T.
<FN> = aU_PDV := {}
<FN> = aEval(PDV_Ul_18,{|x| aAdd(aU_PDV,x)})
<FN> = aEval(PDV_Ul_8,{|x| aAdd(aU_PDV,x)})
<FN> = aEval(PDV_Ino_18,{|x| aAdd(aU_PDV,x)})
<FN> = aEval(PDV_Ino_8,{|x| aAdd(aU_PDV,x)})
<FN> = aEval(PDV_Polj,{|x| aAdd(aU_PDV,x)})
<FN> = aEval(PDV_DA_18,{|x| aAdd(aU_PDV,x)})
<FN> = aEval(PDV_DA_8,{|x| aAdd(aU_PDV,x)})
<FN> = aI_PDV := {}
<FN> = aEval(PDV_VP_18,{|x| aAdd(aI_PDV,x)})
<FN> = aEval(PDV_VP_8,{|x| aAdd(aI_PDV,x)})
<FN> = aEval(PDV_MP_18,{|x| aAdd(aI_PDV,x)})
<FN> = aEval(PDV_MP_8,{|x| aAdd(aI_PDV,x)})
<FN> = aEval(PDV_PA_18,{|x| aAdd(aI_PDV,x)})
<FN> = aEval(PDV_PA_8,{|x| aAdd(aI_PDV,x)})
<FN> = aEval(PDV_INO_OSL,{|x| aAdd(aI_PDV,x)})
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Provera neobuhva}enih konta ulaznog PDV-a',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',aU_PDV), {'GLK.DUG<>',0},{'GLK.IOS_DUG',0}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<FN> = _aKn_ := {}
<DO> = {Alias(),,,'.T.'}
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = DUG=0
<IF> = At('SAMOPDV',Upper(VK))>0 .or. At('SAMO PDV',Upper(VK))>0 .or. ( "INT.OBR" $ Upper(VK) .or. Left(VK,3)=="IO:" )
<FN> = n_K := NIL
<IF> = aScan(PDV_Ul_18,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 1
<FN> = c_Kn := 'PDV18'
<ENDIF>
<IF> = aScan(PDV_Ul_8,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 1
<FN> = c_Kn := 'PDV8'
<ENDIF>
<IF> = aScan(PDV_Ino_18,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 4
<FN> = c_Kn := 'PDV18'
<ENDIF>
<IF> = aScan(PDV_Ino_8,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 4
<FN> = c_Kn := 'PDV8'
<ENDIF>
<IF> = aScan(PDV_DA_18,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 5
<FN> = c_Kn := 'PDV18'
<ENDIF>
<IF> = aScan(PDV_DA_8,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 5
<FN> = c_Kn := 'PDV8'
<ENDIF>
<IF> = aScan(PDV_Polj,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 3
<FN> = c_Kn := 'PDV8'
<ENDIF>
<IF> = ( "INT.OBR" $ Upper(VK) .or. Left(VK,3)=="IO:" )
<FN> = n_K := 10
<ENDIF>
<IF> = n_K <> NIL
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<ADD_REC> = {{'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'TIP',aC_Knjige[n_K]},  {c_Kn ,DUG }}
<FN> = aL_Knjige[n_K] := .T.
<FN> = x := {'','','','',.T.}
<FN> = RunCMD("PDV_STSG.CMD")
<LOOP>
<ENDIF>
<ENDIF>
<IF> = lPrvi
<FN> = lPrvi := .F.
<PRINT> = ''
<PRINT> = 'Nisu obuhva}ena slede}a knji`enja poreze:'
<PRINT> = ''
<PRINT> = ' Nalog   │R.br│Konto   │Suban.│Datum     │Duguje        │Potra`uje'
<PRINT> = '─────────┴────┴────────┴──────┴──────────┴──────────────┴───────────────'
<ENDIF>
<PRINT> = ' '+VNAL+'-'+NALOG+' '+STR(RBR,4)+' '+KONTO+' '+SUBANAL+'  '+dToc(DATUM)+' '+STR_Z(DUG,14)+' '+STR_Z(POT,14)
<FN> = l_Print := .T.
<FN> = t_id := t_id + DUG
<FN> = t_ip := t_ip + POT
<IF> = Max_Buf_Ln > 60
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<EJECT>
<FN> = lPrvi := .T.
<ENDIF>
<ENDDO>
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Say_YX (Wnd_y+3,Wnd_x+1,PadR('Provera neobuhva}enih konta izlaznog PDV-a',40))
<FN> = _a := {{'N.STATUS<>',' '}, {'N.DATUM>=',i_Dod},{'N.DATUM<=',i_Ddo}, 'GLK.VNAL=N.VNAL','GLK.NALOG=N.NALOG', SQL_aLike('GLK.KONTO',aI_PDV), {'GLK.POT<>',0},{'GLK.IOS_DUG',0}}
<IF> = !Empty(c_SQL_OJ)
<FN> = aAdd (_a,'GLK.'+c_SQL_OJ)
<ENDIF>
<FN> = aEval(_aVNAL_NE,{|x| aAdd(_a,{'N.VNAL<>',x}) })
<FN> = cSQL := "SELECT * FROM GLK, F_NALOG AS N "+SQL_Prep(,_a)+" ORDER BY GLK.VNAL,GLK.NALOG,GLK.RBR"
<FN> = USE_SQL (cSQL)
<DO> = {Alias(),,,'.T.'}
<FN> = Say_YX (Wnd_y+4,Wnd_x+1,'Nalog: '+VNAL+'-'+NALOG+'   '+Stat_Do())
<LOOP> = POT=0
<IF> = At('SAMOPDV',Upper(VK))>0 .or. At('SAMO PDV',Upper(VK))>0 .or. ( "INT.OBR" $ Upper(VK) .or. Left(VK,3)=="IO:" )
<FN> = n_K := NIL
<IF> = aScan(PDV_VP_18,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 6
<FN> = c_Kn := 'PDV18'
<ENDIF>
<IF> = aScan(PDV_VP_8,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 6
<FN> = c_Kn := 'PDV8'
<ENDIF>
<IF> = aScan(PDV_MP_18,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 7
<FN> = c_Kn := 'PDV18'
<ENDIF>
<IF> = aScan(PDV_MP_8,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 7
<FN> = c_Kn := 'PDV8'
<ENDIF>
<IF> = aScan(PDV_PA_18,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 9
<FN> = c_Kn := 'PDV18'
<ENDIF>
<IF> = aScan(PDV_PA_8,{|x| x==Left(KONTO,Len(x)) }) > 0
<FN> = n_K := 9
<FN> = c_Kn := 'PDV8'
<ENDIF>
<IF> = ( "INT.OBR" $ Upper(VK) .or. Left(VK,3)=="IO:" ) .and. !Empty(c_Kn)
<FN> = n_K := 10
<FN> = c_Kn := strTran(c_Kn,"PDV","OSN")
<ENDIF>
<IF> = n_K <> NIL
<FN> = mDatNal := srch_fld(a_FNAL,{{"VNAL",VNAL},{"NALOG",NALOG}},'DATUM')
<ADD_REC> = {{'DAT_NAL',mDatNal},  {'BRDOK',BRDOK},  {'VK',VK},  {'DAT_DOK',DATUM},  {'DAT_PRIJ',IF(Empty(DATPRIJ),mDatNal,DATPRIJ)},  {'NALOG',VNAL+'-'+AllTrim(NALOG)},  {'RBR_U_NAL',RBR},  {'TIP',aC_Knjige[n_K]},  {c_Kn ,POT }}
<FN> = aL_Knjige[n_K] := .T.
<FN> = x := {'','','','',.T.}
<FN> = RunCMD("PDV_STSG.CMD")
<LOOP>
<ENDIF>
<ENDIF>
<IF> = lPrvi
<FN> = lPrvi := .F.
<PRINT> = ''
<PRINT> = 'Nisu obuhva}ena slede}a knji`enja poreze:'
<PRINT> = ''
<PRINT> = ' Nalog   │R.br│Konto   │Suban.│Datum     │Duguje        │Potra`uje'
<PRINT> = '─────────┴────┴────────┴──────┴──────────┴──────────────┴───────────────'
<ENDIF>
<PRINT> = ' '+VNAL+'-'+NALOG+' '+STR(RBR,4)+' '+KONTO+' '+SUBANAL+'  '+dToc(DATUM)+' '+STR_Z(DUG,14)+' '+STR_Z(POT,14)
<FN> = l_Print := .T.
<FN> = t_id := t_id + DUG
<FN> = t_ip := t_ip + POT
<IF> = Max_Buf_Ln > 60
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<EJECT>
<FN> = lPrvi := .T.
<ENDIF>
<ENDDO>
<FN> = Close_SQL ()
<FN> = Wnd_Clr (1,1,4,41)
<FN> = Msg_Off()
<IF> = cServer=='MYSQL'
<FN> = MsgBox (SecToTime(abs(seconds()-__sec__)),,,___n1, ___n2 )
<ENDIF>
<IF> = l_Print
<IF> = ! lPrvi
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<PRINT> = ' Ukupno ................................: '+STR_Z(t_id,14)+' '+STR_Z(t_ip,14)
<ENDIF>
<ENDIF>
<IF> = Len(_aNeuPDV) > 0 .and. lSayNeuPDV
<FN> = lNew_Pg := .T.
<IF> = l_Print
<EJECT>
<ENDIF>
<FN> = l_Print := .T.
<FOR> = {'v',1,Len(_aNeuPDV)}
<IF> = Max_Buf_Ln > 60
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<EJECT>
<FN> = lNew_Pg := .T.
<ENDIF>
<IF> = lNew_Pg
<FN> = lNew_Pg := .F.
<PRINT> = ' Stavovi koji ne ulaze u PDV (isklju~eni su od strane korisnika)'
<PRINT> = ''
<PRINT> = ' Nalog   │R.br│Konto   │Suban.│Datum     │Duguje        │Potra`uje'
<PRINT> = '─────────┴────┴────────┴──────┴──────────┴──────────────┴───────────────'
<ENDIF>
<FN> = x := _aNeuPDV [v]
<PRINT> = ' '+x[1]+'-'+x[2]+' '+str(x[3],4)+' '+x[4]+' '+x[5]+'  '+dToc(x[6])+' '+str_z(x[7],14)+' '+str_z(x[8],14)
<NEXT>
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<ENDIF>
<IF> = Len(_aStat_Err) > 0
<IF> = l_Print
<EJECT>
<ENDIF>
<FN> = lNew_Pg := .T.
<FN> = l_Print := .T.
<FOR> = {'v',1,Len(_aStat_Err)}
<IF> = Max_Buf_Ln > 60
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<EJECT>
<FN> = lNew_Pg := .T.
<ENDIF>
<IF> = lNew_Pg
<FN> = lNew_Pg := .F.
<PRINT> = ' Stavovi koji nemaju definisanu oznaku pomocne evidencije PDV-a'
<PRINT> = ''
<PRINT> = ' Nalog   │R.br│Konto   │Suban.│Datum     │Duguje        │Potra`uje'
<PRINT> = '─────────┴────┴────────┴──────┴──────────┴──────────────┴───────────────'
<ENDIF>
<FN> = x := _aStat_Err [v]
<PRINT> = ' '+x[1]+'-'+x[2]+' '+str(x[3],4)+' '+x[4]+' '+x[5]+'  '+dToc(x[6])+' '+str_z(x[7],14)+' '+str_z(x[8],14)
<NEXT>
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<ENDIF>
<IF> = Len(_aStat2_Err) > 0
<IF> = l_Print
<EJECT>
<ENDIF>
<FN> = lNew_Pg := .T.
<FN> = l_Print := .T.
<FOR> = {'v',1,Len(_aStat2_Err)}
<IF> = Max_Buf_Ln > 60
<PRINT> = '──────────────────────────────────────────────────────────'
<EJECT>
<FN> = lNew_Pg := .T.
<ENDIF>
<IF> = lNew_Pg
<FN> = lNew_Pg := .F.
<PRINT> = ' Stavovi PDV knjiga koji nemaju definisan POPDV stav'
<PRINT> = ' Napomena: Proverite u nalogu za knjizenje POPDV stav - pogresan je'
<PRINT> = ''
<PRINT> = ' Knjiga │Datum     │Broj dokumenta  │Opis'
<PRINT> = '────────┴──────────┴────────────────┴─────────────────────'
<ENDIF>
<FN> = x := _aStat2_Err [v]
<PRINT> = ' '+PadR(x[1],7)+' '+d2c(x[2])+' '+PadR(x[3],16)+' '+x[4]
<PRINT> = '──────────────────────────────────────────────────────────'
<NEXT>
<ENDIF>
<FN> = h := FCreate (cPath+dbName+'.INI')
<FN> = FWriteLine(h,x2c( x57Osn8    ))
<FN> = FWriteLine(h,x2c( x57Osn18   ))
<FN> = FWriteLine(h,x2c( izDob_Dom  ))
<FN> = FWriteLine(h,x2c( izDob_Ino  ))
<FN> = FWriteLine(h,x2c( izKup_VP   ))
<FN> = FWriteLine(h,x2c( izKup_MP   ))
<FN> = FWriteLine(h,x2c( izKup_Ino  ))
<FN> = FWriteLine(h,x2c( izDomUvoz  ))
<FN> = FWriteLine(h,ArrToc( aL_Knjige  ))
<FN> = FWriteLine(h,ArrToc( Dob_Dom    ))
<FN> = FWriteLine(h,ArrToc( PDV_Ul_18  ))
<FN> = FWriteLine(h,ArrToc( PDV_Ul_8   ))
<FN> = FWriteLine(h,ArrToc( Dob_Ino    ))
<FN> = FWriteLine(h,ArrToc( PDV_Ino_18 ))
<FN> = FWriteLine(h,ArrToc( PDV_Ino_8  ))
<FN> = FWriteLine(h,ArrToc( PDV_Polj   ))
<FN> = FWriteLine(h,ArrToc( Kup_VP     ))
<FN> = FWriteLine(h,ArrToc( PDV_VP_18  ))
<FN> = FWriteLine(h,ArrToc( PDV_VP_8   ))
<FN> = FWriteLine(h,ArrToc( Kn_MP_Prih ))
<FN> = FWriteLine(h,ArrToc( Kup_MP     ))
<FN> = FWriteLine(h,ArrToc( PDV_MP_18  ))
<FN> = FWriteLine(h,ArrToc( PDV_MP_8   ))
<FN> = FWriteLine(h,ArrToc( Kup_Ino    ))
<FN> = FWriteLine(h,ArrToc( Dob_Avans  ))
<FN> = FWriteLine(h,ArrToc( PDV_DA_18  ))
<FN> = FWriteLine(h,ArrToc( PDV_DA_8   ))
<FN> = FWriteLine(h,ArrToc( Kup_Avans  ))
<FN> = FWriteLine(h,ArrToc( PDV_PA_18  ))
<FN> = FWriteLine(h,ArrToc( PDV_PA_8   ))
<FN> = FWriteLine(h,ArrToc( PDV_INO_OSL   ))
<FN> = FWriteLine(h,x2c( x57PDV8    ))
<FN> = FWriteLine(h,x2c( x57PDV18   ))
<FN> = FWriteLine(h,x2c( x57MOsn8    ))
<FN> = FWriteLine(h,x2c( x57MOsn18   ))
<FN> = FWriteLine(h,x2c( x57MPDV8    ))
<FN> = FWriteLine(h,x2c( x57MPDV18   ))
<FN> = FWriteLine(h,x2c( nBezPrava   ))
<FN> = FWriteLine(h,x2c( nCL_10      ))
<FN> = FWriteLine(h,x2c( t_Deo2_PDV  ))
<FN> = FWriteLine(h,ArrToc( PP_IO  ))
<FN> = FWriteLine(h,ArrToc( PDV_IO_18 ))
<FN> = FWriteLine(h,ArrToc( PDV_IO_8 ))
<FN> = FClose(h)
<FN> = _aErr := {}
<FN> = _aYes0 := {}
<FN> = RunCMD ("PDV_ZBIR.CMD")
<FOR> = {'v',1,Len(_aZbir_PDV)}
<FN> = _c_ := ''
<FN> = _a := {{'TIP','**'},{"POPDV_STAV",_aZbir_PDV[v,1]}}
<FOR> = {'z',2,Len(_aZbir_PDV[v])}
<FN> = _c_ := _c_ + IF(aScan(_aYes0,{|x| x[1]=v .and. x[2]=z })=0,' ','*')
<FN> = i := _aZbir_PDV[v,z]
<FN> = i := Int_MP(i,0)
<FN> = _aZbir_PDV[v,z] := i
<IF> = i<0 .and. (rTrim(_aZbir_PDV[v,1])=="001" .or. rTrim(_aZbir_PDV[v,1])=="002")
<FN> = i:=0
<ENDIF>
<FN> = aAdd (_a,{"PDV_STI_"+str(z-1,1),i})
<NEXT>
<FN> = aAdd(_a,{"PDV_YES0",_c_})
<ADD_REC> = _a
<NEXT>
<IF> = Len(_aErr) > 0
<IF> = l_Print
<EJECT>
<ENDIF>
<FN> = lNew_Pg := .T.
<FN> = l_Print := .T.
<FOR> = {'v',1,Len(_aErr)}
<IF> = Max_Buf_Ln > 60
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<EJECT>
<FN> = lNew_Pg := .T.
<ENDIF>
<IF> = lNew_Pg
<FN> = lNew_Pg := .F.
<PRINT> = ' Stavovi POPDV koji ne mogu biti minusni:'
<PRINT> = ''
<ENDIF>
<PRINT> = ' '+_aErr[v]
<NEXT>
<PRINT> = ''
<PRINT> = ' Komentar: pronadjite knjizenja po ovim POPDV stavovima u finansijskim'
<PRINT> = '           nalozima i promenite POPDV stav.'
<PRINT> = '────────────────────────────────────────────────────────────────────────'
<ENDIF>
<IF> = l_Print
<IZV_END>
<IF> = !ChoiceYN ('Izrada izvestaja ?',.T.)
<STOP> = .T.
<ENDIF>
<ELSE>
<FN> = MSG_OFF()
<ENDIF>
<ENDIF>
<FN> = IF(Sw_Ansi,Set_OEM(),)
<INDEX> = TIP+dTos(DAT_NAL)+BRDOK
<FN> = MSG_ON()
<FN> = _aPP_PDV_ := {}
<DO> = {cA_DBF,1,'"**"','TIP=="**"'}
<FN> = aAdd (_aPP_PDV_,{POPDV_STAV,PDV_STI_1,PDV_STI_2,PDV_STI_3,PDV_STI_4,PDV_STI_5,PDV_STI_6,PDV_STI_7,PDV_STI_8,PDV_STI_9})
<ENDDO>
<FN> = _aPP_PDV_ := aSort(_aPP_PDV_,,,{|a,b| a[1]<b[1]})
<FN> = t_Deo2_PDV := 0
<FN> = t_Deo2_OSN := 0
<FOR> = {'v',1,Len(aC_Knjige)}
<DO> = {dbName,1,'aC_Knjige[v]','TIP==aC_Knjige[v]'}
<IF> = Left(aC_Knjige[v],2) <> 'U0'
<FN> = aT_Osn18 [v] := aT_Osn18 [v] + OSN18
<FN> = aT_Osn8  [v] := aT_Osn8  [v] + OSN8
<ELSE>
<FN> = t_Deo2_PDV := t_Deo2_PDV + NE_PDV18 + NE_PDV8
<FN> = t_Deo2_OSN := t_Deo2_OSN + OSN18 + OSN8
<ENDIF>
<FN> = aT_PDV18 [v] := aT_PDV18 [v] + PDV18
<FN> = aT_PDV8  [v] := aT_PDV8  [v] + PDV8
<FN> = aT_SaPDV [v] := aT_SaPDV [v] + SA_PDV
<FN> = aT_BezPDV[v] := aT_BezPDV[v] + BEZ_PDV
<FN> = aT_NeuPDV[v] := aT_NeuPDV[v] + NEU_PDV + INO_OSL
<ENDDO>
<NEXT>
<FN> = aFilt   := {}
<FN> = aOpcije := {}
<FOR> = {'v',1,Len(aL_Knjige)}
<IF> = aL_Knjige[v]
<FN> = aAdd(aFilt,aC_Knjige[v])
<FN> = aAdd(aOpcije,aN_Knjige[v])
<ENDIF>
<NEXT>
<IF> = Len(aFilt) = 0
<FN> = Info ('Nema podataka za PDV obracun !')
<ENDIF>
<FN> = aDno := array (Len(aFilt))
<FN> = aDno := aFill (aDno,0)
<IF> = Len(aFilt)>0
<FOR> = {'V',1,Len(aFilt)}
<FN> = mRbr    :=  0
<DO> = {dbName,1,'aFilt[v]','TIP==aFilt[v]'}
<FN> = mRbr := mRbr + 1
<REPL> = {{'RBR',mRbr}}
<FN> = aDno[v] := Recno()
<ENDDO>
<NEXT>
<ENDIF>
<FN> = _nMax := Len(aOpcije)
