// Otpremnica u grafičkoj štampi
REPORT PAPER A4
FONT "14.Arial Bold"
? "Otpremnica br. 17"
FONT "10.Arial"
GRAPH BOX AT 3,0 TO 8,80 PEN 2
? "Kupac: Petrovi} d.o.o., Ni{" AT 4,2
GRAPH LINE AT 9,0 TO 9,80
GRAPH BARCODE AT 10,2 WIDTH 30 HEIGHT 4 DATA "860012345678" TYPE EAN13 TEXT "860012345678"
GRAPH TABLE AT 16,0 WIDTH 80 DATA {{"1","Jabuka","10,00"},{"2","Kru{ka","5,50"}} SIZE {1,4,2} HEADER {"Rb","Naziv",{"Iznos","RSD"}}
REPORT END
