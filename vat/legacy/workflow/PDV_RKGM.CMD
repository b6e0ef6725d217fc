* Doprinos jedne stavke knjige u zbirno potvrdjenoj grupi prema njenoj raspodeli iz PDV knjige
PARAMETERS __GMREC, __GMGROUP, __GMK, __GMTOL
__GMAT := ASCAN(__GMGROUP[6], {|X| X[1] == __GMREC})
IF __GMAT == 0
   RETURN .F.
ENDIF
IF LEN(__GMGROUP[6, __GMAT]) < 6 .OR. LEN(__GMGROUP) < 15
   RETURN .F.
ENDIF
__GMSEEN := 0
FOR __GMF := 1 TO 4
   IF .NOT. __GMGROUP[15, __GMF]
      LOOP
   ENDIF
   __GMSUM := 0
   __GMKNOWN := 0
   FOR __GMI := 1 TO LEN(__GMK)
      __GMM := __GMK[__GMI]
      IF __GMM[9, 11] == __GMREC .AND. __GMM[3] == __GMGROUP[2]
         IF .NOT. __GMM[7, __GMF]
            RETURN .F.
         ENDIF
         __GMKNOWN += 1
         __GMSUM += __GMM[6, __GMF]
      ENDIF
   NEXT
   __GMVALUE := __GMGROUP[6, __GMAT, 6, __GMF]
   IF (__GMGROUP[1] == "EP" .AND. __GMGROUP[3] == "smanjenje prethodnog poreza" .AND. ;
      (__GMGROUP[2] == "6b.5" .OR. __GMGROUP[2] == "6b.8")) .OR. __GMGROUP[2] == "6a.4" .OR. __GMGROUP[2] == "6a.7" .OR. ;
      (__GMGROUP[1] == "ZE" .AND. ASCAN({"1.6", "1.9", "2.5", "2.8"}, __GMGROUP[2]) > 0)
      __GMSUM := ABS(__GMSUM)
      __GMVALUE := ABS(__GMVALUE)
   ENDIF
   IF ABS(__GMSUM - __GMVALUE) > __GMTOL
      RETURN .F.
   ENDIF
   __GMSEEN += __GMKNOWN
NEXT
RETURN __GMSEEN > 0
