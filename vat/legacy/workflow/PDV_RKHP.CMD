* Druga provera uparenog dokumenta koji nije prosao neposredno poredjenje: po kolonama iz XML
* iznosa, neposrednog poredjenja ili zbirno potvrdjene grupe koja sadrzi stavku
PARAMETERS __HYD, __HYREC, __HYGROUPS, __HYTOL
IF .NOT. (__HYD[1] == "Uparen")
   RETURN .F.
ENDIF
FOR __HYI := 1 TO LEN(__HYD[14])
   IF EMPTY(__HYD[14, __HYI, 3]) .AND. .NOT. PDV_FASTCMD("PDV_PPAIR.CMD", __HYD[14, __HYI], __HYD[14], __HYTOL)
      RETURN .F.
   ENDIF
NEXT
__HYCOMPARED := 0
__HYUSEDGROUP := .F.
FOR __HYI := 1 TO LEN(__HYD[24])
   __HYP := __HYD[24, __HYI]
   __HYHASS := ASCAN(__HYD[15], {|X| X[3] == __HYP[1]}) > 0
   IF LEFT(__HYP[1], 3) == "10." .AND. .NOT. __HYHASS
      LOOP
   ENDIF
   FOR __HYF := 1 TO 5
      __HYGROUP := .F.
      __HYXML := PDV_FASTCMD("PDV_XPRO.CMD", __HYD, __HYP[1], __HYF)
      IF __HYP[3, __HYF] .AND. __HYXML[1]
         IF ABS(__HYP[2, __HYF] - __HYXML[2]) > __HYTOL
            RETURN .F.
         ENDIF
         __HYCOMPARED += 1
         __HYUSEDGROUP := .T.
         LOOP
      ENDIF
      IF __HYF <= 4 .AND. .NOT. EMPTY(__HYGROUPS)
         FOR __HYJ := 1 TO LEN(__HYGROUPS)
            __HYG := __HYGROUPS[__HYJ]
            IF __HYG[10] == "ZBIRNO POTVRDJENO" .AND. __HYG[2] == __HYP[1] .AND. LEN(__HYG) >= 15 .AND. ;
               __HYG[15, __HYF] .AND. ASCAN(__HYG[6], {|X| X[1] == __HYREC}) > 0
               __HYCAPTURED := 0
               __HYCAPTUREDKNOWN := .T.
               FOR __HYN := 1 TO LEN(__HYG[6])
                  __HYMEMBER := __HYG[6, __HYN]
                  IF ASCAN(__HYD[14], {|X| X[9][11] == __HYMEMBER[1]}) > 0
                     IF LEN(__HYMEMBER) < 6
                        __HYCAPTUREDKNOWN := .F.
                     ELSE
                        __HYCAPTURED += __HYMEMBER[6, __HYF]
                     ENDIF
                  ENDIF
               NEXT
               __HYGROUP := __HYCAPTUREDKNOWN .AND. __HYP[3, __HYF] .AND. ABS(__HYCAPTURED - __HYP[2, __HYF]) <= __HYTOL
            ENDIF
         NEXT
      ENDIF
      IF __HYP[3, __HYF] .AND. __HYP[5, __HYF]
         __HYCOMPARED += 1
         IF ABS(__HYP[2, __HYF] - __HYP[4, __HYF]) > __HYTOL
            RETURN .F.
         ENDIF
      ELSE
         __HYNEED := __HYP[2, __HYF] != 0 .OR. __HYP[4, __HYF] != 0
         IF __HYF <= 4 .AND. __HYHASS
            __HYOTHER := __HYF + 1
            IF __HYF == 2 .OR. __HYF == 4
               __HYOTHER := __HYF - 1
            ENDIF
            __HYNEED := __HYNEED .OR. __HYP[2, __HYOTHER] != 0 .OR. __HYP[4, __HYOTHER] != 0
         ENDIF
         IF __HYNEED
            IF .NOT. __HYGROUP
               RETURN .F.
            ENDIF
            __HYCOMPARED += 1
            __HYUSEDGROUP := .T.
         ENDIF
      ENDIF
   NEXT
NEXT
RETURN __HYCOMPARED > 0 .AND. __HYUSEDGROUP
