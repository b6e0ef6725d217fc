== Lokalni obracun PDV-a (ispitni primer): osnovica i porez svake stavke
<FN> = lTestP := ChoiceYN('Kontrola iznosa na poreskom kontu?', .F.)
<FN> = lTestUP := ChoiceYN('Kontrola PDV statusa ucesnika?', .F.)
<FN> = lSayNeuPDV := ChoiceYN('Prikaz stavki van obracuna?', .T.)
<FN> = lBrisiPOPDV := ChoiceYN('Brisanje POPDV oznaka?', .F.)
<FN> = aKn_PP := {'60'}
<FN> = aKn_PDV := {'43'}
<FN> = _aVNAL_NE := {'99'}
<FN> = Fn_IO('PDV_GET.IO')
<FN> = Error('stari deo obracuna')
<FN> = s18 := pStopa('20')
// Za sva konta koja se proveravaju polje IOS_DUG
<FN> = Error('stara priprema')
<IF> = lTestP
<FN> = Info('kontrola')
<ENDIF>
<OPEN_BASE> = {DBNAME, .T., {'TIP','C',2,0}, {'RBR','N',5,0}, {'NALOG','C',8,0}, {'STAVKA','N',5,0}, {'POPDV_STAV','C',10,0}, {'OSNOVICA','N',15,2}, {'STOPA','N',6,2}, {'POREZ','N',15,2}}
<FN> = nRbr := 0
<FN> = nUkupno := 0
<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')
<DO> = {'GLK', 0}
<LOOP> = NE_U_PDV
<FN> = nStopa := pStopa(TARIFA, DATUM)
<FN> = lAvans := Left(KONTO, 2) == '43'
<FN> = nIznos := POT - DUG
== avans: iznos sadrzi porez
<FN> = nOsn := IIF(lAvans, nIznos * 100 / (100 + nStopa), nIznos)
<FN> = nOsn := IIF(nOsn >= 0, Int(nOsn * 100 + 0.5) / 100, -Int(-nOsn * 100 + 0.5) / 100)
<FN> = nPorez := nOsn * nStopa / 100
<FN> = nPorez := IIF(lAvans, nIznos - nOsn, IIF(nPorez >= 0, Int(nPorez * 100 + 0.5) / 100, -Int(-nPorez * 100 + 0.5) / 100))
<FN> = cOznaka := IIF(lAvans, '3.6', IIF(nStopa == 20, '3.2', '3.3'))
<FN> = nRbr := nRbr + 1
<FN> = nUkupno := nUkupno + nPorez
<ADD_REC> = {{'TIP', 'IR'}, {'RBR', nRbr}, {'NALOG', NALOG}, {'STAVKA', RBR}, {'POPDV_STAV', cOznaka}, {'OSNOVICA', nOsn}, {'STOPA', nStopa}, {'POREZ', nPorez}}
<FN> = _Repl({{'OSN_POR', nOsn}, {'POPDV_STAV', cOznaka}})
<ENDDO>
<CLOSE_BASE>
<IF> = ! l_Obrada
<FN> = Error('ne izvrsava se')
<ENDIF>
// Kod internog obracuna
<FN> = Info('PDV ukupno: ' + LTrim(Str(nUkupno, 15, 2)))
<FN> = _nMax := Len(aOpcije)
<FN> = Error('meni opcija')
