== Parametri obracuna (ispitni primer)
<FN> = Info('PDV parametri: ' + Str(Len(IZV_PARAM), 1))
<RETURN>
