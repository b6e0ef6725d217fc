* Zatvara malu razliku bruto iznosa i zbira osnovica i PDV-a u jednoj osnovici
*
PARAMETERS __ubGross, __ubBase, __ubTax, __ubRates, __ubTol, __ubAllow
__ubResult := AClone(__ubBase)
IF !__ubAllow .or. __ubTol<0
   RETURN __ubResult
ENDIF
__ubDelta := Int_MP(Int_MP(__ubGross)-Int_MP(__ubBase[1]+__ubBase[2]+__ubTax[1]+__ubTax[2]))
IF __ubDelta==0 .or. Abs(__ubDelta)>__ubTol
   RETURN __ubResult
ENDIF
* razliku preuzima veca osnovica, kod jednakih prva
__ubSide := 1
IF Abs(__ubBase[2])>Abs(__ubBase[1])
   __ubSide := 2
ENDIF
IF __ubBase[__ubSide]==0 .or. __ubTax[__ubSide]==0 .or. __ubRates[__ubSide]<=0
   RETURN __ubResult
ENDIF
__ubNew := Int_MP(__ubBase[__ubSide]+__ubDelta)
IF __ubNew*__ubBase[__ubSide]<=0
   RETURN __ubResult
ENDIF
IF Abs(Int_MP(Int_MP(__ubNew*__ubRates[__ubSide]/100)-__ubTax[__ubSide]))>__ubTol
   RETURN __ubResult
ENDIF
__ubResult[__ubSide] := __ubNew
RETURN __ubResult
