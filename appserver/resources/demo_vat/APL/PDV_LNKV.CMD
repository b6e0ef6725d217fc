* Ocena SEF veze jedne stavke knjige demo firme: stavka sa SEF ID-jem je povezana
PARAMETERS aStavka, aIndeks, dOd, dDo
LOCAL cKutija := aStavka[9], cId := aStavka[10]
IF ValType(cId) == 'C' .AND. !Empty(cId)
  RETURN {'POVEZAN', IIf(ValType(cKutija) == 'C', AllTrim(cKutija), ''), AllTrim(cId), 'Dokument je povezan sa SEF dokumentom.'}
ENDIF
RETURN {'BEZ VEZE', '', '', 'Dokument nema SEF vezu; proverite da li je primljen ili poslat kroz SEF.'}
