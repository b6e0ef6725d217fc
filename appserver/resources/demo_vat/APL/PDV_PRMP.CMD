* Pozicije Priloga 1 demo firme po kljucu seme PDV_PRSC: kljuc, pozicija Priloga 1, naziv, kolona iznosa (3 do 7)
* Izdati e-racuni idu na 1.2 (promet osim prvog prenosa novih objekata), primljeni na 6a.2, svaki sa osnovicom i PDV-om po obe stope
RETURN {{'IR.O20', '1.2', 'Osnovica 20%', 3}, {'IR.P20', '1.2', 'PDV 20%', 4}, {'IR.O10', '1.2', 'Osnovica 10%', 5}, {'IR.P10', '1.2', 'PDV 10%', 6}, {'UR.O20', '6a.2', 'Osnovica 20%', 3}, {'UR.P20', '6a.2', 'PDV 20%', 4}, {'UR.O10', '6a.2', 'Osnovica 10%', 5}, {'UR.P10', '6a.2', 'PDV 10%', 6}}
