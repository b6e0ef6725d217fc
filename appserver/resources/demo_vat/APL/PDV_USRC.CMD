* Osnovica stavke iz poreza i stope, zaokruzena na paru (polovina od nule)
PARAMETERS nPorez, nStopa
IF nStopa == 0
  RETURN 0
ENDIF
nOsn := nPorez * 100 / nStopa
IF nOsn >= 0
  nOsn := Int(nOsn * 100 + 0.5) / 100
ELSE
  nOsn := -Int(-nOsn * 100 + 0.5) / 100
ENDIF
RETURN nOsn
