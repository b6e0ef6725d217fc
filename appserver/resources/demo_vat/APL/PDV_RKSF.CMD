* Polja ZE i EPP demo firme iz predloga REKAPITULACIJE: vrsta, stav, kolona (1 O20, 2 P20, 3 O10,
* 4 P10, 5 P20 + P10) i putanja polja
LOCAL aPolja := {}, cA := 'TurnoverAsSupplier', cB := 'TurnoverExceptForTransferOfTheRight'
LOCAL cC := 'TurnoverAtRateOf20Percent'
AAdd(aPolja, {'ZE', '1.1', 1, {'baseAmount20'}})
AAdd(aPolja, {'ZE', '1.1', 2, {'calculatedVat20'}})
AAdd(aPolja, {'ZE', '1.1', 3, {'baseAmount10'}})
AAdd(aPolja, {'ZE', '1.1', 4, {'calculatedVat10'}})
AAdd(aPolja, {'EP', '1.2.5', 1, {cA, cB, cC, 'Invoice_Base'}})
AAdd(aPolja, {'EP', '1.2.5', 2, {cA, cB, cC, 'Invoice_Vat'}})
AAdd(aPolja, {'EP', '1.2.5', 1, {cA, cB, cC, 'Total_Base'}})
AAdd(aPolja, {'EP', '1.2.5', 2, {cA, cB, cC, 'Total_Vat'}})
AAdd(aPolja, {'EP', '1.2.5', 2, {cA, cB, cC, 'Deduction_Vat'}})
RETURN aPolja
