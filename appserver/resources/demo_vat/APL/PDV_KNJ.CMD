* Knjiga stavke po poreskom kontu: avansi, uvoz, interni obracun, maloprodaja, povracaji i PDV bez
* prava na odbitak imaju svoja konta; naknadna ispravka obracunatog PDV-a (4709) koriguje zbir POPDV
* obrasca
PARAMETERS cKonto, lIzlaz
cKonto := AllTrim(cKonto)
IF lIzlaz
  IF cKonto == '4701'
    RETURN 'PA'
  ENDIF
  IF cKonto == '4702'
    RETURN 'IO'
  ENDIF
  IF cKonto == '4703'
    RETURN 'MP'
  ENDIF
  IF cKonto == '4705'
    RETURN 'SK'
  ENDIF
  IF cKonto == '4709'
    RETURN 'TT'
  ENDIF
  RETURN 'IR'
ENDIF
IF cKonto == '2701'
  RETURN 'DA'
ENDIF
IF cKonto == '2702'
  RETURN 'UV'
ENDIF
IF cKonto == '2703'
  RETURN 'IO'
ENDIF
IF cKonto == '2704'
  RETURN 'U0'
ENDIF
IF cKonto == '2705'
  RETURN 'SD'
ENDIF
RETURN 'UR'
