== Parametri obracuna PDV-a demo firme: redovi PDV.INI firme (komentari sa ';' se preskacu)
<FN> = nH := FOpen('PDV.INI')
<FN> = aParam := {}
<FOR> = {'nRed', 1, 500, '! FEof(nH)'}
<FN> = cRed := AllTrim(FReadLine(nH))
<FN> = IIF(Empty(cRed) .OR. Left(cRed, 1) == ';', .T., AAdd(aParam, cRed))
<NEXT>
<FN> = FClose(nH)
<FN> = Info('PDV parametri: ' + LTrim(Str(Len(aParam))))
<RETURN>
