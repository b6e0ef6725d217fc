== Vrednost zalihe jednog artikla: kolicina puta cena
<FN>=nKolicina := 12
<FN>=nCena := 150
<RETURN>=nKolicina * nCena
