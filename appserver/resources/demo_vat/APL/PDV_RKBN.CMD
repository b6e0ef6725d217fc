* Evidencija ZE ili EPP demo firme prema REKAPITULACIJI: ispravka vazece evidencije ili nacrta
* kada postoji, inace nova
PARAMETERS cVrsta, cJson, xPrvi, aTabela, aClanovi
LOCAL aJ := PDV_JSON(cJson), aZapisi, nRed, aStatus, aId, cId := '', cNaziv
cNaziv := IIF(cVrsta == 'ZE', 'ZE', 'EPP')
IF !aJ[1] .OR. ValType(aJ[2]) != 'A'
  RETURN {'NONE', 'Provera ' + cNaziv, .F., '', 'Evidencije nisu čitljive.'}
ENDIF
aZapisi := aJ[2]
FOR nRed := 1 TO Len(aZapisi)
  aStatus := PDV_JSONValue(aZapisi[nRed], {IIF(cVrsta == 'ZE', 'vatRecordingStatus', 'Status')})
  IF aStatus[1] .AND. ValType(aStatus[2]) == 'C' .AND. (aStatus[2] == 'Recorded' .OR. aStatus[2] == 'Draft')
    aId := PDV_JSONValue(aZapisi[nRed], {IIF(cVrsta == 'ZE', 'GroupVatId', 'Id')})
    IF aId[1]
      cId := IIF(ValType(aId[2]) == 'N', LTrim(Str(aId[2])), aId[2])
    ENDIF
  ENDIF
NEXT
IF Empty(cId)
  RETURN {'NEW', 'Nova evidencija ' + cNaziv, .T., '', 'Nema važeće evidencije: predlog je spreman za novu.'}
ENDIF
RETURN {'CHANGE', 'Ispravka evidencije ' + cNaziv + ' ID ' + cId, .T., cId, 'Važeća evidencija ID ' + cId + ' se ispravlja prema predlogu.'}
