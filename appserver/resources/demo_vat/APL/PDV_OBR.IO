== Obracun PDV-a demo firme: porez sa poreskih konta, osnovica iz stope tarife, POPDV i PP PDV
== Pitanja obracuna (lokalni obracun ih cita iz unapred zadatih opcija)
<FN> = lTestP := ChoiceYN('Kontrola iznosa na poreskom kontu u okviru naloga?', .F.)
<FN> = lTestUP := ChoiceYN('Kontrola PDV statusa ucesnika?', .F.)
<FN> = lSayNeuPDV := ChoiceYN('Prikaz stavki van obracuna PDV-a?', .T.)
<FN> = lBrisiPOPDV := ChoiceYN('Brisanje POPDV oznaka i ponovni predlog?', .F.)
== Poreska konta: izlazni PDV (47) i prethodni PDV (27); pocetno stanje ne ulazi u obracun
<FN> = aKn_PP := {'47'}
<FN> = aKn_PDV := {'27'}
<FN> = _aVNAL_NE := {'90'}
== Prihodi od izvoza (oslobodjen promet sa pravom na odbitak): knjiga IZ, POPDV 2.1
<FN> = aKn_IZ := {'612'}
<FN> = Fn_IO('PDV_GET.IO')
== Izbor perioda na radnoj stanici (lokalni obracun ga dobija od strane PDV-a)
<FN> = aOpcije := {'Obracun', 'Stampa knjiga', 'Izlaz'}
<FN> = s18 := pStopa(20)
<FN> = s8 := pStopa(10)
<FN> = aZbir := {}
<FN> = nRbr := 0
// Za sva konta koja se proveravaju polje IOS_DUG
<FN> = Stmt_Exec("UPDATE GLK SET IOS_DUG=0 WHERE KONTO LIKE '47%' OR KONTO LIKE '27%'")
<IF> = lTestP
<FN> = RunCmd('PDV_STSG.CMD', aKn_PP, aKn_PDV)
<ENDIF>
<OPEN_BASE> = {DBNAME, .T., {'TIP','C',2,0}, {'RBR','N',6,0}, {'VNAL','C',2,0}, {'NALOG','C',8,0}, {'STAVKA','N',6,0}, {'KONTO','C',10,0}, {'BRDOK','C',30,0}, {'DATUM','D',8,0}, {'POPDV_STAV','C',10,0}, {'OPIS','C',60,0}, {'OSNOVICA','N',15,2}, {'STOPA','N',6,2}, {'POREZ','N',15,2}, {'PDV_STI_1','N',15,2}, {'SA_PDV','N',15,2}, {'OSN18','N',15,2}, {'PDV18','N',15,2}, {'OSN8','N',15,2}, {'PDV8','N',15,2}, {'BEZ_PDV','N',15,2}, {'INO_OSL','N',15,2}, {'DAT_DOK','D',8,0}, {'RBR_U_NAL','N',6,0}}
<FN> = Use_SQL('GLK', {}, 'VNAL,NALOG,RBR')
<DO> = {'GLK', 0}
<LOOP> = AScan(aKn_PP, {|c| Left(KONTO, Len(c)) == c}) == 0 .AND. AScan(aKn_PDV, {|c| Left(KONTO, Len(c)) == c}) == 0 .AND. AScan(aKn_IZ, {|c| Left(KONTO, Len(c)) == c}) == 0
<LOOP> = AScan(_aVNAL_NE, AllTrim(VNAL)) > 0
<LOOP> = DATUM < I_DOD .OR. DATUM > I_DDO
<IF> = NE_U_PDV
<FN> = IIF(lSayNeuPDV, Info('Van obracuna PDV-a: nalog ' + AllTrim(VNAL) + '/' + AllTrim(NALOG) + ' stavka ' + LTrim(Str(RBR))), .T.)
== Stavka van obracuna se prikazuje u knjizi XX (bez POPDV oznake, ne ulazi u zbirove)
<IF> = lSayNeuPDV
<FN> = lIzlaz := AScan(aKn_PP, {|c| Left(KONTO, Len(c)) == c}) > 0
<FN> = nPorez := IIF(lIzlaz, POT - DUG, DUG - POT)
<FN> = nStopa := pStopa(Srch_Fld('S_TBR', {{IIF(lIzlaz, 'KONTO_I1', 'KONTO_U1'), KONTO}}, 'STOPA', NIL, NIL, 20), DATUM)
<FN> = nRbr := nRbr + 1
<ADD_REC> = {{'TIP', 'XX'}, {'RBR', nRbr}, {'VNAL', VNAL}, {'NALOG', NALOG}, {'STAVKA', RBR}, {'KONTO', KONTO}, {'BRDOK', BRDOK}, {'DATUM', DATUM}, {'STOPA', nStopa}, {'POREZ', nPorez}, {'PDV18', IIF(nStopa == s18, nPorez, 0)}, {'PDV8', IIF(nStopa == s18, 0, nPorez)}, {'DAT_DOK', DATUM}, {'RBR_U_NAL', RBR}}
<ENDIF>
<LOOP>
<ENDIF>
== Izvoz: naknada bez PDV-a u knjizi IZ i POPDV 2.1
<IF> = AScan(aKn_IZ, {|c| Left(KONTO, Len(c)) == c}) > 0
<FN> = nIzvoz := POT - DUG
<FN> = nRbr := nRbr + 1
<ADD_REC> = {{'TIP', 'IZ'}, {'RBR', nRbr}, {'VNAL', VNAL}, {'NALOG', NALOG}, {'STAVKA', RBR}, {'KONTO', KONTO}, {'BRDOK', BRDOK}, {'DATUM', DATUM}, {'POPDV_STAV', '2.1'}, {'OSNOVICA', nIzvoz}, {'STOPA', 0}, {'POREZ', 0}, {'BEZ_PDV', nIzvoz}, {'SA_PDV', nIzvoz}, {'INO_OSL', nIzvoz}, {'DAT_DOK', DATUM}, {'RBR_U_NAL', RBR}}
<FN> = _Repl({{'OSN_POR', nIzvoz}, {'POPDV_STAV', '2.1'}})
<FN> = RunCmd('PDV_UTOT.CMD', aZbir, '2.1', nIzvoz, 0)
<LOOP>
<ENDIF>
<FN> = lIzlaz := AScan(aKn_PP, {|c| Left(KONTO, Len(c)) == c}) > 0
<FN> = nPorez := IIF(lIzlaz, POT - DUG, DUG - POT)
== Tarifa poreskog konta (stopa tarife je sifra stope u S_SS); konto bez tarife: opsta stopa
<FN> = nTarifa := Srch_Fld('S_TBR', {{IIF(lIzlaz, 'KONTO_I1', 'KONTO_U1'), KONTO}}, 'STOPA', NIL, NIL, 20)
<FN> = nStopa := pStopa(nTarifa, DATUM)
<FN> = nOsn := RunCmd('PDV_USRC.CMD', nPorez, nStopa)
<FN> = cOznaka := IIF(lIzlaz, IIF(nStopa == s18, '3.2', '3.3'), IIF(nStopa == s18, '8a.2', '8a.3'))
<FN> = nRbr := nRbr + 1
<FN> = cKnjiga := RunCmd('PDV_KNJ.CMD', KONTO, lIzlaz)
<ADD_REC> = {{'TIP', cKnjiga}, {'RBR', nRbr}, {'VNAL', VNAL}, {'NALOG', NALOG}, {'STAVKA', RBR}, {'KONTO', KONTO}, {'BRDOK', BRDOK}, {'DATUM', DATUM}, {'POPDV_STAV', cOznaka}, {'OSNOVICA', nOsn}, {'STOPA', nStopa}, {'POREZ', nPorez}, {'SA_PDV', nOsn + nPorez}, {'OSN18', IIF(nStopa == s18, nOsn, 0)}, {'PDV18', IIF(nStopa == s18, nPorez, 0)}, {'OSN8', IIF(nStopa == s18, 0, nOsn)}, {'PDV8', IIF(nStopa == s18, 0, nPorez)}, {'BEZ_PDV', IIF(cKnjiga == 'TT', nPorez, 0)}, {'DAT_DOK', DATUM}, {'RBR_U_NAL', RBR}}
<FN> = _Repl({{'OSN_POR', nOsn}, {'POPDV_STAV', cOznaka}})
<FN> = RunCmd('PDV_UTOT.CMD', aZbir, cOznaka, nOsn, nPorez)
<ENDDO>
<FN> = RunCmd('PDV_UBAL.CMD', aZbir)
<FOR> = {'nI', 1, Len(aZbir)}
<FN> = nRbr := nRbr + 1
<ADD_REC> = {{'TIP', 'PO'}, {'RBR', nRbr}, {'POPDV_STAV', aZbir[nI][1]}, {'OPIS', isPOPDV_Stav(aZbir[nI][1], 'OPIS')}, {'OSNOVICA', aZbir[nI][2]}, {'POREZ', aZbir[nI][3]}}
<NEXT>
<FN> = aPP := RunCmd('PDV_PPST.CMD', aZbir)
<FOR> = {'nI', 1, Len(aPP)}
<FN> = nRbr := nRbr + 1
<ADD_REC> = {{'TIP', '**'}, {'RBR', nRbr}, {'POPDV_STAV', aPP[nI][1]}, {'PDV_STI_1', aPP[nI][2]}}
<NEXT>
<CLOSE_BASE>
<IF> = ! l_Obrada
== Stampa knjiga posle obracuna na radnoj stanici bez lokalnog obracuna
<FN> = Fn_IO('PDV_STAMPA.IO')
<ENDIF>
// Kod internog obracuna
<FN> = RunCmd('PDV_SPOP.CMD', aZbir)
<FN> = Info('PDV ukupno: ' + LTrim(Str(RunCmd('PDV_ZBIR.CMD', aZbir), 15, 2)))
<FN> = _nMax := Len(aOpcije)
== Meni opcija posle obracuna (samo na radnoj stanici bez lokalnog obracuna)
<FN> = _nIzbor := 1
