* Poslate evidencije perioda: {potvrdjena, vrsta, identifikator, redovi polja}
* Red polja je {kljuc pozicije, kolona 1 do 5, iznos, poznat}; polja sacuvane evidencije idu na kljuceve
* pozicija traga obracuna. Polje koje dokument ne sadrzi ne daje red: taj iznos nije poznat.
PARAMETERS __SAFILES, __SACTX
__SAOUT := {}
IF VALTYPE(__SAFILES) != "A"
   RETURN __SAOUT
ENDIF
__SAEP := "TurnoverAsSupplier|TurnoverExceptForTransferOfTheRight|"
__SAMAP := {{"EP", "1.1.3", 1, __SAEP + "TurnoverAtRateOf20Percent|Invoice_Base"}, ;
            {"EP", "1.1.3", 2, __SAEP + "TurnoverAtRateOf20Percent|Invoice_Vat"}, ;
            {"EP", "1.1.3", 3, __SAEP + "TurnoverAtRateOf10Percent|Invoice_Base"}, ;
            {"EP", "1.1.3", 4, __SAEP + "TurnoverAtRateOf10Percent|Invoice_Vat"}, ;
            {"EP", "1.1.3", 5, __SAEP + "TurnoverAtRateOf20Percent|Deduction_Vat"}, ;
            {"EP", "3.1", 2, "VatForImport|PaidVatRate20"}, ;
            {"EP", "3.1", 4, "VatForImport|PaidVatRate10"}, ;
            {"EP", "5.1", 2, "VatPaidToFarmer|TotalVatPaidToFarmer"}, ;
            {"ZE", "2.b", 1, "baseAmount20"}, ;
            {"ZE", "2.b", 2, "calculatedVat20"}, ;
            {"ZE", "2.b", 3, "baseAmount10"}, ;
            {"ZE", "2.b", 4, "calculatedVat10"}}
FOR __SAI := 1 TO LEN(__SAFILES)
   __SADOC := IIF(FILE(__SAFILES[__SAI, 4]), AGETRESPONSE(__SAFILES[__SAI, 4]), NIL)
   __SAITEMS := {}
   IF VALTYPE(__SADOC) == "A"
      FOR __SAJ := 1 TO LEN(__SAMAP)
         IF __SAMAP[__SAJ, 1] == __SAFILES[__SAI, 1]
            __SAPATH := {}
            __SAREST := __SAMAP[__SAJ, 4]
            DO WHILE AT("|", __SAREST) > 0
               AADD(__SAPATH, LEFT(__SAREST, AT("|", __SAREST) - 1))
               __SAREST := SUBSTR(__SAREST, AT("|", __SAREST) + 1)
            ENDDO
            AADD(__SAPATH, __SAREST)
            __SAV := PDV_JSONVALUE(__SADOC, __SAPATH)
            IF __SAV[1]
               AADD(__SAITEMS, {__SAMAP[__SAJ, 2], __SAMAP[__SAJ, 3], IIF(VALTYPE(__SAV[2]) == "C", VAL(__SAV[2]), __SAV[2]), VALTYPE(__SAV[2]) $ "CN"})
            ENDIF
         ENDIF
      NEXT
   ENDIF
   AADD(__SAOUT, {VALTYPE(__SADOC) == "A", __SAFILES[__SAI, 1], __SAFILES[__SAI, 2], __SAITEMS})
NEXT
RETURN __SAOUT
