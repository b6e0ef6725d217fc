* PDV_RKUN: provera potvrda tragova EPP i zbirne evidencije
* {bez gresaka, tekstovi gresaka, broj prebrojanih komponenti}
PARAMETERS __UNEP, __UNZE
__UNSEEN := {}
__UNERRORS := {}
__UNSETS := {__UNEP, __UNZE}
FOR __UNKIND := 1 TO 2
   __UNROWS := __UNSETS[__UNKIND]
   IF LEN(__UNROWS) > 0
      FOR __UNI := 1 TO LEN(__UNROWS)
         __UNR := __UNROWS[__UNI]
         IF LEN(__UNR) < 14 .OR. __UNR[8] <= 0
            LOOP
         ENDIF
         IF LEN(__UNR[11]) != LEN(__UNR[12])
            AADD(__UNERRORS, "Neispravan trag: " + __UNR[4])
            LOOP
         ENDIF
         IF LEN(__UNR[11]) > 0
            FOR __UNF := 1 TO LEN(__UNR[11])
               IF VALTYPE(__UNR[12, __UNF]) != "N"
                  AADD(__UNERRORS, "Nepotvrdjena komponenta: " + __UNR[4])
                  LOOP
               ENDIF
               IF __UNR[12, __UNF] == 0
                  LOOP
               ENDIF
* vlasnik polja: zbirna evidencija cela, kod EPP izvor, odbitak i ispravka,
* odbitak po internom obracunu, a ostale pozicije svaka za sebe
               __UNOWNER := __UNR[1]
               IF __UNKIND == 2
                  __UNOWNER := "ZE"
               ELSE
                  IF LEFT(__UNR[1], 2) == "1." .AND. RIGHT(__UNR[1], 1) $ "1234"
                     __UNOWNER := "EPP-IZVOR"
                  ENDIF
*
                  IF LEFT(__UNR[1], 2) == "1." .AND. RIGHT(__UNR[1], 1) == "5" .OR. LEFT(__UNR[1], 2) == "5."
                     __UNOWNER := "EPP-ODBITAK-ISPRAVKA"
                  ENDIF
                  IF LEFT(__UNR[1], 2) == "2." .AND. RIGHT(__UNR[1], 1) == "4"
                     __UNOWNER := "EPP-ODBITAK-IO"
                  ENDIF
               ENDIF
               __UNAT := ASCAN(__UNSEEN, {|X| X[1] == __UNKIND .AND. (X[2] == __UNR[8] .OR. (X[6] == __UNR[5] .AND. PDV_FASTCMD("PDV_PRDE.CMD", X[7], __UNR[2]) .AND. X[8] == __UNR[3] .AND. PDV_FASTCMD("PDV_PRDE.CMD", X[9], __UNR[4]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", X[10], __UNR[6]))) .AND. X[3] == __UNR[11, __UNF] .AND. X[4] == __UNOWNER})
               IF __UNAT > 0
                  AADD(__UNERRORS, __UNR[5] + " / " + RTRIM(__UNR[2]) + " / " + LTRIM(STR(__UNR[3])) + " / " + RTRIM(__UNR[4]) + " / " + __UNR[11, __UNF] + ": " + __UNSEEN[__UNAT, 5] + " i " + __UNR[1])
               ELSE
                  AADD(__UNSEEN, {__UNKIND, __UNR[8], __UNR[11, __UNF], __UNOWNER, __UNR[1], __UNR[5], __UNR[2], __UNR[3], __UNR[4], __UNR[6]})
               ENDIF
            NEXT
         ENDIF
      NEXT
   ENDIF
NEXT
RETURN {EMPTY(__UNERRORS), __UNERRORS, LEN(__UNSEEN)}
