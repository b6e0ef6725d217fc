* Pregled zaliha: IO skripta sa Windows krajevima redova
<IZV_START>
<FN>=ukupno := 0
<PRINT>="Zalihe na dan " + D2C(CTOD("31.12.2025"))
<FOR>={"I", 1, 3}
<FN>=ukupno := ukupno + I * 10;
<PRINT>={"Stavka " + STR(I, 1) + " kolicina " + STR(I * 10, 3), 0}
<NEXT>
<IF>=ukupno > 50
<PRINT>="Ukupno: " +
=  STR(ukupno, 3)
<ELSE>
<PRINT>="Malo"
<ENDIF>
<IZV_END>
