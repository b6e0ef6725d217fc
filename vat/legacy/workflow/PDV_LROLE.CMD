* PDV_LROLE: uloga reda knjige sa negativnim iznosom (zatvaranje, smanjenje avansa, storno)
* {uloga, potvrdjeno, objasnjenje}
PARAMETERS __LRRAW, __LRALL, __LRLINKS
__LRFLAG := RUNCMD("PDV_EVTYP.CMD", __LRRAW[15, 2])
IF !__LRFLAG[2]
   RETURN {"UNKNOWN", .F., __LRFLAG[3]}
ENDIF
__LRNEGATIVE := .F.
FOR __LRF := 1 TO 4
   IF VALTYPE(__LRRAW[14, __LRF]) == "N"
      __LRNEGATIVE := __LRNEGATIVE .OR. __LRRAW[14, __LRF] < 0
   ENDIF
NEXT
IF !__LRNEGATIVE
   IF __LRFLAG[1] == "ADV_CLOSE"
      RETURN {"UNKNOWN", .F., "Oznaka zatvaranja nije potvrdjena negativnim doprinosom."}
   ENDIF
   RETURN {__LRFLAG[1], .T., __LRFLAG[3]}
ENDIF
IF __LRFLAG[1] == "STORNO" .OR. __LRFLAG[1] == "ADV_REDUCE"
   RETURN {__LRFLAG[1], .T., __LRFLAG[3]}
ENDIF
* smanjenje avansa u knjizi DA, stav 8a.5: osnovice i PDV potvrdjeni parovima pozicija
*
IF __LRRAW[1] == "DA" .AND. __LRRAW[12] == "8a.5" .AND. __LRFLAG[1] == "ORDINARY"
   __LRPOSTED := .T.
   FOR __LRF := 1 TO 4
      __LRPAIRKEY := "8a.5:" + LTRIM(STR(__LRF, 1))
      __LRPAIRSUM := 0
      __LRPAIRFOUND := .F.
      IF LEN(__LRRAW[9]) > 0
         FOR __LRI := 1 TO LEN(__LRRAW[9])
            IF __LRRAW[9, __LRI, 1] == __LRPAIRKEY
               __LRPAIRFOUND := .T.
               IF VALTYPE(__LRRAW[9, __LRI, 2]) != "N"
                  __LRPOSTED := .F.
               ELSE
                  __LRPAIRSUM += __LRRAW[9, __LRI, 2]
               ENDIF
            ENDIF
         NEXT
      ENDIF
      IF VALTYPE(__LRRAW[14, __LRF]) != "N"
         __LRPOSTED := .F.
      ELSE
         __LRPOSTED := __LRPOSTED .AND. __LRRAW[14, __LRF] <= 0 .AND. ABS(__LRPAIRSUM - __LRRAW[14, __LRF]) <= 0.005
         IF __LRRAW[14, __LRF] != 0 .AND. !__LRPAIRFOUND
            __LRPOSTED := .F.
         ENDIF
      ENDIF
   NEXT
   IF __LRPOSTED
      RETURN {"ADV_DECREASE", .T., "Smanjenje avansa je utvrdjeno u knjizi DA, stav 8a.5, sa potvrdjenim osnovicama i PDV. Raspodela se preuzima iz vazece seme."}
   ENDIF
ENDIF
IF ASCAN({"PA", "DA", "IO"}, __LRRAW[1]) == 0
   RETURN {__LRFLAG[1], .T., __LRFLAG[3]}
ENDIF
__LRHITS := 0
IF !EMPTY(__LRFLAG[4])
   IF LEN(__LRALL) > 0
      FOR __LRI := 1 TO LEN(__LRALL)
         __LRT := __LRALL[__LRI]
         IF __LRT[1] == IIF(__LRRAW[1] == "PA", "IR", IIF(__LRRAW[1] == "IO", "IO", "UR")) .AND. ;
            PDV_TEXTEQUAL(__LRT[4], __LRFLAG[4]) .AND. PDV_TEXTEQUAL(__LRT[5], __LRRAW[5])
            IF __LRT[11] != __LRRAW[11] .AND. PDV_TEXTEQUAL(__LRT[6], __LRRAW[6])
               __LRFITS := .T.
               FOR __LRF := 1 TO 4
                  IF VALTYPE(__LRT[14, __LRF]) != "N" .OR. VALTYPE(__LRRAW[14, __LRF]) != "N"
                     __LRFITS := .F.
                  ELSE
                     __LRFITS := __LRFITS .AND. __LRRAW[14, __LRF] <= 0 .AND. __LRT[14, __LRF] >= ABS(__LRRAW[14, __LRF]) - 0.005
                  ENDIF
               NEXT
               IF __LRFITS
                  __LRHITS += 1
               ENDIF
            ENDIF
         ENDIF
      NEXT
   ENDIF
ENDIF
IF __LRHITS == 1
   RETURN {"ADV_CLOSE", .T., "Zatvaranje prema jedinstvenoj vezi [" + __LRFLAG[4] + "]; nije novi dokument o smanjenju."}
ENDIF
* zatvaranje iz same knjige IO: prvobitni avans i konacni racun
IF __LRRAW[1] == "IO" .AND. __LRRAW[12] == "3a.8" .AND. EMPTY(__LRFLAG[4])
   __LRBOOKADVANCE := 0
   __LRBOOKFINAL := 0
   IF LEN(__LRALL) > 0
      FOR __LRI := 1 TO LEN(__LRALL)
         __LRT := __LRALL[__LRI]
         IF __LRT[1] != "IO" .OR. __LRT[11] == __LRRAW[11] .OR. !PDV_TEXTEQUAL(__LRT[5], __LRRAW[5])
            LOOP
         ENDIF
         __LREXACT := .T.
         __LRCOVERS := .T.
         FOR __LRF := 1 TO 4
            IF VALTYPE(__LRT[14, __LRF]) != "N" .OR. VALTYPE(__LRRAW[14, __LRF]) != "N"
               __LREXACT := .F.
               __LRCOVERS := .F.
            ELSE
               __LREXACT := __LREXACT .AND. __LRRAW[14, __LRF] <= 0 .AND. ABS(__LRT[14, __LRF] + __LRRAW[14, __LRF]) <= 0.005
               __LRCOVERS := __LRCOVERS .AND. __LRRAW[14, __LRF] <= 0 .AND. __LRT[14, __LRF] >= ABS(__LRRAW[14, __LRF]) - 0.005
            ENDIF
         NEXT
         IF __LRT[12] == "3a.8" .AND. PDV_TEXTEQUAL(__LRT[4], __LRRAW[4]) .AND. __LREXACT
            __LRBOOKADVANCE += 1
         ENDIF
         IF __LRT[12] != "3a.8" .AND. ASCAN({"3a.1", "3a.2", "3a.3"}, __LRT[12]) > 0 .AND. PDV_TEXTEQUAL(__LRT[6], __LRRAW[6]) .AND. ;
            !PDV_TEXTEQUAL(__LRT[4], __LRRAW[4]) .AND. __LRCOVERS
            __LRBOOKFINAL += 1
         ENDIF
      NEXT
   ENDIF
   IF __LRBOOKADVANCE == 1 .AND. __LRBOOKFINAL == 1
      RETURN {"ADV_CLOSE", .T., "Zatvaranje utvrdjeno iz knjiga: jedan prvobitni avans suprotnog iznosa i jedan konacni IO istog partnera u istom nalogu."}
   ENDIF
ENDIF
IF __LRRAW[1] == "IO" .AND. VALTYPE(__LRLINKS) == "A"
   IF LEN(__LRLINKS) > 0
      FOR __LRI := 1 TO LEN(__LRLINKS)
         __LRLINK := __LRLINKS[__LRI]
         IF PDV_TEXTEQUAL(__LRLINK[5], __LRRAW[4]) .AND. PDV_TEXTEQUAL(__LRLINK[3], __LRRAW[5])
            __LRFINAL := 0
            __LRADVANCE := 0
            IF LEN(__LRALL) > 0
               FOR __LRJ := 1 TO LEN(__LRALL)
                  __LRT := __LRALL[__LRJ]
                  IF __LRT[1] != "IO" .OR. __LRT[2] != "PE" .OR. !PDV_TEXTEQUAL(__LRT[5], __LRRAW[5])
                     LOOP
                  ENDIF
                  IF PDV_TEXTEQUAL(__LRT[4], __LRLINK[2]) .AND. PDV_TEXTEQUAL(__LRT[3], __LRLINK[1]) .AND. PDV_TEXTEQUAL(__LRT[6], __LRRAW[6])
                     __LRFINAL += 1
                  ENDIF
                  IF PDV_TEXTEQUAL(__LRT[4], __LRLINK[5]) .AND. PDV_TEXTEQUAL(__LRT[3], __LRLINK[4])
                     __LREXACT := .T.
                     FOR __LRF := 1 TO 4
                        IF VALTYPE(__LRT[14, __LRF]) != "N" .OR. VALTYPE(__LRRAW[14, __LRF]) != "N"
                           __LREXACT := .F.
                        ELSE
                           __LREXACT := __LREXACT .AND. ABS(__LRT[14, __LRF] + __LRRAW[14, __LRF]) <= 0.005
                        ENDIF
                     NEXT
                     IF __LREXACT
                        __LRADVANCE += 1
                     ENDIF
                  ENDIF
               NEXT
            ENDIF
            IF __LRFINAL == 1 .AND. __LRADVANCE == 1
               __LRHITS += 1
            ENDIF
         ENDIF
      NEXT
   ENDIF
   IF __LRHITS == 1
      RETURN {"ADV_CLOSE", .T., "Zatvaranje potvrdjeno sacuvanom PE vezom i iznosima; nije nova negativna PE."}
   ENDIF
ENDIF
RETURN {"UNKNOWN", .F., "Negativni avans: nedostaje jednoznacna veza. Proverite zatvaranje, $S/{PDV:S} za storno ili {PDV:SM} za stvarno smanjenje."}
