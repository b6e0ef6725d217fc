* Osnovice i PDV dokumenta po stopama, sa proverama
* Vraca {osnovica 1, osnovica 2, PDV 1, PDV 2, iznos, bez greske, izvor, greska}
PARAMETERS __utGross, __utManual, __utHint, __utBooked, __utFull, __utRates, __utText, __utIO, __utPayer, __utTol, __utTaxKnown, __utImport
IF __utImport==NIL
   __utImport := .F.
ENDIF
IF __utTaxKnown==NIL
   __utTaxKnown := .F.
ENDIF
__utG := Int_MP(__utGross)
__utB := {Int_MP(__utManual[1]),Int_MP(__utManual[2])}
__utP := {0,0}
__utKnown := {__utB[1]!=0,__utB[2]!=0}
__utSource := 'M'
__utError := ''
__utSign := IF(__utG<0,-1,1)
IF __utTol<0
   __utTol := 0
ENDIF
FOR __utI := 1 TO 2
   IF !__utKnown[__utI] .and. __utHint[__utI]!=0
      __utB[__utI] := Int_MP(__utHint[__utI])
      __utKnown[__utI] := .T.
      __utSource := 'D'
   ENDIF
   IF !__utKnown[__utI]
      __utLabel := 'OSN'+IF(__utI==1,'18','8')+':'
      __utAt := At(__utLabel,Upper(__utText))
      IF __utAt==0
         __utLabel := 'OSN'+LTrim(Str(__utRates[__utI],5,0))+':'
         __utAt := At(__utLabel,Upper(__utText))
      ENDIF
      IF __utAt>0
         __utB[__utI] := Int_MP(Val(StrTran(SubStr(__utText,__utAt+Len(__utLabel)),',','.')))
         __utKnown[__utI] := .T.
         __utSource := 'D'
      ENDIF
   ENDIF
NEXT
__utFlag := {LTrim(Str(__utRates[1],5,0))+'%' $ __utText,LTrim(Str(__utRates[2],5,0))+'%' $ __utText}
IF !__utKnown[1] .and. !__utKnown[2]
   __utSource := 'R'
   IF __utImport
* uvoz: osnovice iz unetog PDV-a
      IF __utBooked[1]!=0 .or. __utBooked[2]!=0
         FOR __utI := 1 TO 2
            IF __utRates[__utI]>0
               __utB[__utI] := Int_MP(__utBooked[__utI]*100/__utRates[__utI])
            ENDIF
         NEXT
      ELSE
         __utError := 'Uvoz: nema unete osnovice ni PDV-a za izvodjenje osnovice.'
      ENDIF
   ELSE
      IF __utIO
* interni obracun: osnovice iz obaveze na 47
         DO CASE
         CASE __utFull[1]!=0 .and. __utFull[2]==0
            __utB[1] := __utG
         CASE __utFull[2]!=0 .and. __utFull[1]==0
            __utB[2] := __utG
         CASE __utFull[1]!=0 .and. __utFull[2]!=0 .and. __utRates[1]>0
            __utB[1] := Int_MP(__utFull[1]*100/__utRates[1])
            __utB[2] := Int_MP(__utG-__utB[1])
         OTHERWISE
            __utError := 'IO: nema obaveznog PDV obracuna na 47.'
         ENDCASE
      ELSE
         DO CASE
         CASE __utFlag[1] .and. !__utFlag[2] .and. __utRates[1]>0
            __utB[1] := Int_MP(__utG*100/(100+__utRates[1]))
         CASE __utFlag[2] .and. !__utFlag[1] .and. __utRates[2]>0
            __utB[2] := Int_MP(__utG*100/(100+__utRates[2]))
         CASE __utTaxKnown .and. (__utBooked[1]!=0 .or. __utBooked[2]!=0)
            IF __utRates[1]>0
               __utB[1] := Int_MP(__utBooked[1]*100/__utRates[1])
            ENDIF
            IF __utRates[2]>0
               __utB[2] := Int_MP(__utBooked[2]*100/__utRates[2])
            ENDIF
         CASE __utBooked[1]!=0 .and. __utBooked[2]==0
            __utB[1] := Int_MP(__utG-__utBooked[1])
         CASE __utBooked[2]!=0 .and. __utBooked[1]==0
            __utB[2] := Int_MP(__utG-__utBooked[2])
         CASE __utBooked[1]!=0 .and. __utBooked[2]!=0 .and. __utRates[1]>0
            __utB[1] := Int_MP(__utBooked[1]*100/__utRates[1])
            __utB[2] := Int_MP(__utG-__utBooked[1]-__utBooked[2]-__utB[1])
* bez knjizenog PDV-a i bez oznake stope: osnovica se ne izvodi
*
         CASE __utBooked[1]==0 .and. __utBooked[2]==0 .and. !__utTaxKnown .and. !__utFlag[1] .and. !__utFlag[2]
*
            __utB := {0,0}
         CASE !__utPayer .or. '0%' $ StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(StrTran(__utText,',',''),'.',''),'00','0'),'00','0'),'00','0'),'00','0'),'10%',' '),'20%',' '),'30%',' '),'40%',' '),'50%',' '),'60%',' '),'70%',' '),'80%',' '),'90%',' ')
            __utB := {0,0}
         OTHERWISE
            __utError := 'Nema pouzdanih osnovica ni oznake poreske stope.'
         ENDCASE
      ENDIF
   ENDIF
ENDIF
IF __utTaxKnown .and. !__utIO .and. (__utKnown[1] .or. __utKnown[2])
   FOR __utI := 1 TO 2
      IF !__utKnown[__utI] .and. __utBooked[__utI]!=0 .and. __utRates[__utI]>0
         __utB[__utI] := Int_MP(__utBooked[__utI]*100/__utRates[__utI])
      ENDIF
   NEXT
ENDIF
FOR __utI := 1 TO 2
   __utB[__utI] := Int_MP(__utB[__utI])
   __utExpected := Int_MP(__utB[__utI]*__utRates[__utI]/100)
   __utP[__utI] := __utExpected
   IF __utIO
* interni obracun nema PDV-a za odbitak iz racuna
      __utP[__utI] := 0
   ELSE
      IF __utSource=='R' .and. !__utFlag[1] .and. !__utFlag[2]
         __utP[__utI] := Int_MP(__utBooked[__utI])
      ENDIF
   ENDIF
   IF __utB[__utI]!=0 .and. __utRates[__utI]<=0
      __utError += ' Neispravna poreska stopa.'
   ENDIF
   __utCheckTax := IF(__utIO,Int_MP(__utFull[__utI]),__utP[__utI])
   IF !__utIO .and. __utSource!='R' .and. __utBooked[__utI]!=0
      IF Abs(Int_MP(__utBooked[__utI]-__utExpected))<=__utTol
         __utP[__utI] := Int_MP(__utBooked[__utI])
         __utCheckTax := __utP[__utI]
      ENDIF
   ENDIF
   IF Abs(Int_MP(__utCheckTax-__utExpected))>__utTol
      __utError += ' Osnovica i PDV se ne slazu za stopu '+LTrim(Str(__utRates[__utI],5,0))+'%.'
   ENDIF
   IF __utB[__utI]*__utSign<0 .or. __utP[__utI]*__utSign<0
      __utError += ' Predznak osnovice/PDV ne odgovara racunu.'
   ENDIF
   IF Abs(Int_MP(__utBooked[__utI]))>Abs(__utCheckTax)+__utTol
      __utError += IF(__utIO,' PDV na 27 je veci od obaveze na 47.',' PDV na 27 je veci od ukupnog PDV racuna.')
   ENDIF
NEXT
IF __utG!=0 .and. (__utKnown[1] .or. __utKnown[2]) .and. __utB[1]==0 .and. __utB[2]==0
   __utError += ' Naznacena osnovica nije validan nenulti iznos.'
ENDIF
* mala razlika iznosa i zbira osnovica i PDV-a ide u vecu osnovicu,
* samo za osnovice izvedene ovde, van internog obracuna i uvoza
__utB := RunCMD('PDV_UBAL.CMD',__utG,__utB,__utP,__utRates,__utTol,__utSource=='R' .and. !__utIO .and. !__utImport)
__utTaxable := Int_MP(__utB[1]+__utB[2]+IF(__utIO,0,__utP[1]+__utP[2]))
IF !__utImport .and. Abs(__utTaxable)>Abs(__utG)
   __utError += ' Osnovica'+IF(__utIO,'',' + PDV')+' je veca od iznosa racuna dobavljaca.'
ENDIF
IF __utIO
   IF Int_MP(__utB[1]+__utB[2])!=__utG
      __utError += ' IO: osnovice nisu jednake iznosu racuna bez PDV-a.'
   ENDIF
   IF __utG!=0 .and. __utFull[1]==0 .and. __utFull[2]==0
      __utError += ' IO: nedostaje obavezan PDV na 47.'
   ENDIF
ENDIF
RETURN {__utB[1],__utB[2],__utP[1],__utP[2],__utG,Empty(__utError),__utSource,__utError}
