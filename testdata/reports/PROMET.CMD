// Otvara tabelu artikala i štampa promet
DBF_OPEN "ARTIKLI.DBF"
DBF_INDEX "NAZIV"
I_MAG := "0001"
CALL_FRP("PROMET")
